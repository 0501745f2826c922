#include "game/core/FeedbackCue.h"

#include "foundation/Symbol.h"
#include "platform/RumbleManager.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"

namespace game {

namespace {

constexpr const char* kReader = "feedback cue";

}  // namespace

const FeedbackCue* CheckFeedbackCue(const void* p, const vrk::RecordExtent& extent) {
  const auto* cue = vrk::CheckedRecord<FeedbackCue>(p, extent, kReader);
  if (cue == nullptr || !vrk::ListFits(cue->sounds, cue->soundCount, extent, kReader, "sound names") ||
      !vrk::NameFits(cue->rumble, extent, kReader))
    return nullptr;
  for (int32_t i = 0; i < cue->soundCount; ++i) {
    if (!vrk::NameFits(cue->sounds.get()[i], extent, kReader)) return nullptr;
  }
  return cue;
}

int32_t PlayFeedbackCue(const FeedbackCue& cue) {
  int32_t started = 0;
  vrk::SoundManager* sounds = vrk::GetSoundManager();
  for (int32_t i = 0; i < cue.soundCount && sounds != nullptr; ++i) {
    const char* name = cue.sounds.get()[i].get();
    if (name == nullptr) continue;
    vrk::Sound* sound = sounds->FindSound(vrk::Symbol(name));
    if (sound == nullptr) continue;
    sound->Play(nullptr, false, 1.0f);
    ++started;
  }
  if (const char* rumble = cue.rumble.get()) {
    if (RumbleManager* manager = GetRumbleManager()) manager->Play(rumble, 0);
  }
  return started;
}

}  // namespace game
