// What the sound tree tests share: a sound manager made on the EE for each
// test, and a sound whose instances record what reaches them.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/KeywordSet.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"

namespace soundtree {

class ProbeSound;

// An instance that plays from Start while `plays` says so, counts itself and
// records the notifications, refreshes, updates and stops it receives.
class ProbeInst : public vrk::SoundInst {
 public:
  explicit ProbeInst(ProbeSound* sound);
  ~ProbeInst() override { --s_live; }

  void OnParamChanged(int32_t kind, const vrk::SoundParams& parent) override {
    kinds.push_back(kind);
    parentReverb = parent.reverb;
    if (s_order) s_order->push_back(this);
  }
  void Release() override { delete this; }
  vrk::Sound* GetSound() override;
  void Start() override { playing = plays; }
  void StopNow() override {
    ++stops;
    playing = false;
  }
  bool IsPlaying() override { return playing; }
  void RefreshVolume() override { ++refreshes; }
  void Update(float dt) override {
    updates.push_back(dt);
    if (onUpdate) onUpdate(this);
  }

  static int s_live;
  // When set, every notification appends the instance that received it.
  static std::vector<ProbeInst*>* s_order;

  bool plays = true;
  bool playing = false;
  std::vector<int32_t> kinds;
  float parentReverb = 0.0f;
  int refreshes = 0;
  int stops = 0;
  std::vector<float> updates;
  std::function<void(ProbeInst*)> onUpdate;

 private:
  vrk::RefPtr<vrk::Sound> sound_;
};

// A sound that makes ProbeInsts (ones that play, unless told otherwise).
class ProbeSound : public vrk::Sound {
 public:
  explicit ProbeSound(const char* name) : Sound(vrk::Symbol(name)) {}
  ProbeSound(const char* name, const vrk::Symbol& group) : Sound(vrk::Symbol(name), group) {}
  bool instancesPlay = true;

 protected:
  vrk::SoundInst* NewInstance() override {
    auto* instance = new ProbeInst(this);
    instance->plays = instancesPlay;
    return instance;
  }
};

inline ProbeInst::ProbeInst(ProbeSound* sound) : sound_(sound) { ++s_live; }
inline vrk::Sound* ProbeInst::GetSound() { return sound_.Get(); }
inline int ProbeInst::s_live = 0;
inline std::vector<ProbeInst*>* ProbeInst::s_order = nullptr;

class SoundTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    OnEe([&] {
      ownStreamManager_ = GetStreamManager() == nullptr;
      if (ownStreamManager_) CreateStreamManager();
      vrk::CreateSoundManager();
      probe_ = vrk::RefPtr<ProbeSound>(new ProbeSound("probe"));
    });
    ProbeInst::s_live = 0;
  }
  void TearDown() override {
    OnEe([&] {
      probe_ = vrk::RefPtr<ProbeSound>();
      vrk::DestroySoundManager();
      if (ownStreamManager_) DestroyStreamManager();
    });
    EXPECT_EQ(ProbeInst::s_live, 0) << "every instance was released";
    EXPECT_EQ(vrk::SoundInst::GetActiveCount(), 0u);
  }
  static void OnEe(const std::function<void()>& fn) { console::test::RunOnEe(fn); }
  static vrk::SoundManager& Manager() { return *vrk::GetSoundManager(); }
  static vrk::SoundGroup* Group(const char* path) { return Manager().GetSound(vrk::Symbol(path)); }
  // A started instance of the probe sound under group, not handed over.
  ProbeInst* Started(vrk::SoundGroup* group) {
    auto* instance = static_cast<ProbeInst*>(probe_->CreateInstance(group));
    instance->Start();
    return instance;
  }
  // A started instance handed over to the manager.
  ProbeInst* Playing(vrk::SoundGroup* group) {
    ProbeInst* instance = Started(group);
    instance->Play();
    return instance;
  }

  vrk::RefPtr<ProbeSound> probe_;
  bool ownStreamManager_ = false;
};

}  // namespace soundtree
