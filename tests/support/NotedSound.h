// A sound for tests whose instances note what is done to them: "name" when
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

}  // namespace testsupport
