// Test sounds. NotedSound's instances note what is done to them: "name" when
// started and "stop name" when stopped, in one log every test clears
// before it looks. The instances are silent at once.
#pragma once
#include <string>
#include <vector>

#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"

namespace testsupport {

inline std::vector<std::string>& NotedSounds() {
  static std::vector<std::string> noted;
  return noted;
}

class NotedSound : public vrk::Sound {
 public:
  explicit NotedSound(const char* name) : Sound(vrk::Symbol(name)) {}

 protected:
  class Inst : public vrk::SoundInst {
   public:
    explicit Inst(NotedSound* sound) : sound_(sound) {}
    void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
    void Release() override { delete this; }
    vrk::Sound* GetSound() override { return sound_.Get(); }
    void Start() override { NotedSounds().push_back(sound_->GetName().GetText()); }
    void Stop() override { NotedSounds().push_back(std::string("stop ") + sound_->GetName().GetText()); }
    void StopNow() override {}
    bool IsPlaying() override { return false; }
    void Update(float) override {}

   private:
    vrk::RefPtr<NotedSound> sound_;
  };
  vrk::SoundInst* NewInstance() override { return new Inst(this); }
};

// A sound whose instances count how many were made and how many play.
struct SoundCounts {
  int made = 0;
  int playing = 0;
};
inline SoundCounts& CountedSounds() {
  static SoundCounts counts;
  return counts;
}

class CountedSound : public vrk::Sound {
 public:
  explicit CountedSound(const char* name) : Sound(vrk::Symbol(name)) {}

 protected:
  class Inst : public vrk::SoundInst {
   public:
    explicit Inst(vrk::Sound* sound) : sound_(sound) { ++CountedSounds().made; }
    ~Inst() override { StopNow(); }
    void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
    void Release() override { delete this; }
    vrk::Sound* GetSound() override { return sound_.Get(); }
    void Start() override {
      if (!playing_) ++CountedSounds().playing;
      playing_ = true;
    }
    void StopNow() override {
      if (playing_) --CountedSounds().playing;
      playing_ = false;
    }
    bool IsPlaying() override { return playing_; }

   private:
    vrk::RefPtr<vrk::Sound> sound_;
    bool playing_ = false;
  };
  vrk::SoundInst* NewInstance() override { return new Inst(this); }
};

}  // namespace testsupport
