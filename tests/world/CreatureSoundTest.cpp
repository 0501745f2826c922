// Sound helpers: sounds played by name, at a place, at a creature or into a
// handle slot; volume layers and reverb requests resolved by the mix.
#include "world/creatures/CreatureSound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BehaviorRecorder.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"

namespace {

using vrk::SoundEmitter;
using vrk::SoundGroup;
using vrk::SoundInst;
using vrk::Symbol;
using vrk::Vector4;

// What happened to the instances of the test's sounds, in order.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

class TapeSound;

// An instance that plays from Start until stopped and logs each operation.
class TapeInst : public SoundInst {
 public:
  explicit TapeInst(TapeSound* sound);
  ~TapeInst() override { Events().push_back("delete"); }
  void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
  void Release() override {
    Events().push_back("release");
    delete this;
  }
  vrk::Sound* GetSound() override;
  void Start() override {
    Events().push_back("start");
    playing_ = true;
  }
  void Stop() override {
    Events().push_back("stop");
    StopNow();
  }
  void StopNow() override { playing_ = false; }
  bool IsPlaying() override { return playing_; }
  void Update(float) override { Events().push_back("update"); }

 private:
  vrk::RefPtr<TapeSound> sound_;
  bool playing_ = false;
};

class TapeSound : public vrk::Sound {
 public:
  explicit TapeSound(const char* name) : Sound(Symbol(name)) {}

 protected:
  SoundInst* NewInstance() override { return new TapeInst(this); }
};

TapeInst::TapeInst(TapeSound* sound) : sound_(sound) {}
vrk::Sound* TapeInst::GetSound() { return sound_.Get(); }

class CreatureSoundTest : public behavior_test::CreatureTest {
 protected:
  void SetUp() override {
    behavior_test::CreatureTest::SetUp();
    console::test::RunOnEe([this] {
      ownStreams_ = GetStreamManager() == nullptr;
      if (ownStreams_) CreateStreamManager();
      vrk::CreateSoundManager();
      bell_ = vrk::RefPtr<TapeSound>(new TapeSound("bell"));
      horn_ = vrk::RefPtr<TapeSound>(new TapeSound("horn"));
    });
    Events().clear();
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      bell_ = vrk::RefPtr<TapeSound>();
      horn_ = vrk::RefPtr<TapeSound>();
      vrk::DestroySoundManager();
      if (ownStreams_) DestroyStreamManager();
    });
    EXPECT_EQ(SoundInst::GetActiveCount(), 0u);
    behavior_test::CreatureTest::TearDown();
  }
  static SoundEmitter* Mix() { return vrk::GetSoundEmitter(); }
  static SoundGroup* Group(const char* name) { return vrk::GetSoundManager()->GetSound(Symbol(name)); }

  vrk::RefPtr<TapeSound> bell_;
  vrk::RefPtr<TapeSound> horn_;
  bool ownStreams_ = false;
};

TEST_F(CreatureSoundTest, VolumeLayersResolveToOneVolumePerGroup) {
  console::test::RunOnEe([] {
    SoundGroup* music = Group("music");
    SoundGroup* sfx = Group("sfx");
    struct Step {
      const char* what;
      void (*apply)(SoundGroup*);
      float volume;
    };
    const Step steps[] = {
        {"layer 3 at 0.5", [](SoundGroup* g) { SoundEmitter::SetVolumeLayer(Mix(), g, 3, 0.5f); }, 0.5f},
        {"layer 5 at 0.2 is above it", [](SoundGroup* g) { SoundEmitter::SetVolumeLayer(Mix(), g, 5, 0.2f); }, 0.2f},
        {"clearing layer 5", [](SoundGroup* g) { SoundEmitter::ClearVolumeLayer(Mix(), g, 5); }, 0.5f},
        {"factor 0 multiplies", [](SoundGroup* g) { SoundEmitter::SetVolumeLayer(Mix(), g, 0, 0.5f); }, 0.25f},
        {"factor 1 counts once", [](SoundGroup* g) { SoundEmitter::SetVolumeLayer(Mix(), g, 1, 0.5f); }, 0.125f},
        {"layers outside 0..6 are ignored",
         [](SoundGroup* g) {
           SoundEmitter::SetVolumeLayer(Mix(), g, 7, 0.0f);
           SoundEmitter::SetVolumeLayer(Mix(), g, -1, 0.0f);
           SoundEmitter::ClearVolumeLayer(Mix(), g, 7);
         },
         0.125f},
        {"clearing factors 0 and 1 makes them 1", [](SoundGroup* g) {
           SoundEmitter::ClearVolumeLayer(Mix(), g, 0);
           SoundEmitter::ClearVolumeLayer(Mix(), g, 1);
         },
         0.5f},
    };
    for (const Step& s : steps) {
      s.apply(music);
      EXPECT_FLOAT_EQ(music->GetVolume(), s.volume) << s.what;
    }
    EXPECT_FLOAT_EQ(sfx->GetVolume(), 1.0f) << "other groups keep their volume";
    SoundEmitter::SetVolumeLayer(Mix(), Group("vo"), 1, 0.5f);
    EXPECT_FLOAT_EQ(Group("vo")->GetVolume(), 0.5f) << "factor 1 alone is not counted twice";

    // A layer cleared everywhere leaves the others; clearing keeps the
    // record, resetting removes it and gives full volume back.
    SoundEmitter::SetVolumeLayer(Mix(), sfx, 3, 0.4f);
    SoundEmitter::SetVolumeLayer(Mix(), sfx, 4, 0.8f);
    SoundEmitter::ClearLayerEverywhere(Mix(), 4);
    EXPECT_FLOAT_EQ(sfx->GetVolume(), 0.4f);
    EXPECT_FLOAT_EQ(music->GetVolume(), 0.5f);
    SoundEmitter::ClearLayerEverywhere(Mix(), 3);
    EXPECT_FLOAT_EQ(music->GetVolume(), 1.0f);
    EXPECT_TRUE(Mix()->HasRecord(music));
    SoundEmitter::SetVolumeLayer(Mix(), music, 6, 0.3f);
    SoundEmitter::ResetAll(Mix());
    EXPECT_FLOAT_EQ(music->GetVolume(), 1.0f);
    EXPECT_FALSE(Mix()->HasRecord(music));
    EXPECT_FALSE(Mix()->HasRecord(sfx));
    SoundEmitter::ClearVolumeLayer(Mix(), music, 6);
    EXPECT_FALSE(Mix()->HasRecord(music)) << "clearing makes no record";

    // A group that goes leaves the table, so a later reset touches no
    // freed node.
    SoundEmitter::SetVolumeLayer(Mix(), Group("gone"), 2, 0.5f);
    const SoundGroup* gone = Group("gone");
    vrk::GetSoundManager()->Clear();
    EXPECT_FALSE(Mix()->HasRecord(gone));
    SoundEmitter::ResetAll(Mix());
  });
}

TEST_F(CreatureSoundTest, TheHighestReverbRequestSetIsTheTarget) {
  console::test::RunOnEe([] {
    vrk::SoundManager* manager = vrk::GetSoundManager();
    SoundEmitter::SetReverbRequest(Mix(), 0, 0.3f);
    SoundEmitter::SetReverbRequest(Mix(), 2, 0.9f);
    EXPECT_FLOAT_EQ(manager->GetReverbTarget(), 0.9f);
    SoundEmitter::SetReverbRequest(Mix(), 4, 0.1f);
    SoundEmitter::ClearReverbRequest(Mix(), 4);
    EXPECT_FLOAT_EQ(manager->GetReverbTarget(), 0.9f) << "slots outside 0..3 are ignored";
    SoundEmitter::ClearReverbRequest(Mix(), 2);
    EXPECT_FLOAT_EQ(manager->GetReverbTarget(), 0.3f);
    EXPECT_FALSE(Mix()->IsParamSet(2));
    SoundEmitter::ClearReverbRequest(Mix(), 0);
    EXPECT_FLOAT_EQ(manager->GetReverbTarget(), 0.0f);
  });
}

TEST_F(CreatureSoundTest, LayersSetAndFadedByNames) {
  console::test::RunOnEe([] {
    const char* const names[] = {"music", nullptr, "vo"};
    const vrk::SoundLevelSpec spec{names, 3, 0.2f};
    vrk::SetVolumeLayerByNames(spec, 2);
    EXPECT_FLOAT_EQ(Group("music")->GetVolume(), 0.2f);
    EXPECT_FLOAT_EQ(Group("vo")->GetVolume(), 0.2f);
    struct Case {
      bool towards;
      float fraction;
      float volume;
    };
    const Case cases[] = {
        {true, 0.0f, 1.0f}, {true, 0.5f, 0.6f}, {true, 1.0f, 0.2f},
        {false, 0.0f, 0.2f}, {false, 0.25f, 0.4f}, {false, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
      vrk::FadeVolumeLayerByNames(spec, c.towards, 4, c.fraction);
      EXPECT_FLOAT_EQ(Group("music")->GetVolume(), c.volume) << c.towards << " " << c.fraction;
      EXPECT_FLOAT_EQ(Group("vo")->GetVolume(), c.volume) << c.towards << " " << c.fraction;
    }
  });
}

TEST_F(CreatureSoundTest, SoundsPlayByNameAtAPlaceOrACreature) {
  console::test::RunOnEe([this] {
    EXPECT_EQ(vrk::PlaySound(nullptr, nullptr), nullptr);
    EXPECT_EQ(vrk::PlaySound("nothing", nullptr), nullptr);
    EXPECT_TRUE(Events().empty()) << "a name without a sound plays nothing";

    const Vector4 place(1, 2, 3, 1);
    SoundInst* at = vrk::PlaySound("bell", &place);
    ASSERT_NE(at, nullptr);
    EXPECT_TRUE(at->IsPositioned());
    EXPECT_EQ(at->GetPosition().y, 2.0f);
    EXPECT_EQ(at->GetParent(), Group("sfx")) << "under the sound's own group";
    SoundInst* plain = vrk::PlaySound("bell", nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->IsPositioned());
    EXPECT_EQ(SoundInst::GetActiveCount(), 2u) << "both handed over to the manager";

    // A creature's sounds play where it stands, through its group's layer.
    vrk::Creature* creature = behavior_test::Spawn(nullptr);
    creature->SetPosition(Vector4(7, 8, 9, 1));
    SoundEmitter::SetVolumeLayer(Mix(), Group("sfx"), 2, 0.25f);
    const char* const names[] = {"horn", "nothing", nullptr, "bell"};
    SoundInst* last = vrk::PlaySoundList(names, 4, creature);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetSound(), bell_.Get()) << "the last one played";
    EXPECT_EQ(last->GetPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(last->GetParentParams().volume, 0.25f);
    EXPECT_EQ(SoundInst::GetActiveCount(), 4u);
    EXPECT_EQ(vrk::PlaySoundList(names, 0, creature), nullptr);
    EXPECT_EQ(vrk::PlaySoundList(nullptr, 4, creature), nullptr);
    vrk::GetSoundManager()->StopAll(false);
  });
}

TEST_F(CreatureSoundTest, HandleSlotsHoldOneStartedInstance) {
  console::test::RunOnEe([this] {
    SoundInst* slot = nullptr;
    const Vector4 place(4, 5, 6, 1);
    vrk::PlaySoundWithHandle("nothing", &slot, &place);
    EXPECT_EQ(slot, nullptr);
    vrk::PlaySoundWithHandle("bell", &slot, &place);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetPosition().z, 6.0f);
    EXPECT_TRUE(slot->IsPlaying());
    EXPECT_EQ(SoundInst::GetActiveCount(), 0u) << "the caller keeps it";
    EXPECT_EQ(Events(), (std::vector<std::string>{"start"}));

    // Filling a filled slot releases what it held.
    vrk::StartSoundInstance(horn_.Get(), &slot, nullptr);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetSound(), horn_.Get());
    EXPECT_FALSE(slot->IsPositioned());
    EXPECT_EQ(Events(), (std::vector<std::string>{"start", "release", "delete", "start"}));

    Events().clear();
    vrk::StopSoundHandle(&slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"stop", "update", "release", "delete"}))
        << "stopped, updated, then released once silent";

    vrk::PlaySoundWithHandle("bell", &slot, nullptr);
    Events().clear();
    vrk::ReleaseSoundHandle(&slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"release", "delete"})) << "no stop request";

    // Empty slots and missing sounds are left alone.
    vrk::StopSoundHandle(&slot);
    vrk::ReleaseSoundHandle(&slot);
    vrk::StopSoundHandle(nullptr);
    vrk::StartSoundInstance(nullptr, &slot, nullptr);
    vrk::StartSoundInstance(bell_.Get(), nullptr, nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"release", "delete"}));
  });
}

}  // namespace
