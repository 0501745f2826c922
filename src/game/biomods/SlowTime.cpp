#include "game/biomods/SlowTime.h"

#include <algorithm>
#include <cmath>

#include "console/core/Address.h"
#include "foundation/DebugOutput.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"
#include "game/player/PlayerView.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

}  // namespace

std::vector<SlowTimeEntry> ReadSlowTimeEntries(const PlayerTune& tune) {
  std::vector<SlowTimeEntry> out;
  const int32_t count = static_cast<int32_t>(tune.U(T::kSlowTimeEntryCount));
  const uint32_t at = tune.U(T::kSlowTimeEntries);
  if (count == 0 || at == 0) return out;
  if (count < 0 || count > kMaxSlowTimeEntries) {
    vrk::ReportError("player tune: %d slow-time sounds (at most %d)\n", count, kMaxSlowTimeEntries);
    return out;
  }
  const vrk::RecordExtent extent(tune.GetRecord());
  const SlowTimeEntry* entries = vrk::CheckedRecords(console::Ptr32<const SlowTimeEntry>::FromRaw(at), count, extent,
                                                     "player tune", "slow-time sounds");
  if (entries == nullptr) return out;
  for (int32_t i = 0; i < count; ++i) {
    SlowTimeEntry e = entries[i];
    if (e.name != 0 && !vrk::NameFits(console::Ptr32<const char>::FromRaw(e.name), extent, "player tune")) e.name = 0;
    if (!std::isfinite(e.pitch)) e.pitch = 1.0f;
    out.push_back(e);
  }
  return out;
}

SlowTime::SlowTime(const PlayerTune* t, PlayerData* d, vrk::Creature* c) : Biomod(t, d, c, T::kSlowTimeCost) {
  if (t == nullptr) return;
  entries_ = ReadSlowTimeEntries(*t);
  fadeTime_ = BiomodTuneFloat(*t, T::kSlowTimeFade, 0.0f);
  sequence_.Read(t, T::kSlowTimeSequence);
}

SlowTime::~SlowTime() {
  // The sounds are the sound manager's nodes: gone with it.
  if (vrk::GetSoundManager() == nullptr) return;
  for (vrk::SoundGroup* sound : slowedSounds) {
    if (sound != nullptr) sound->SetPitch(1.0f);
  }
}

vrk::Symbol SlowTime::GetName() const { return vrk::Symbol("SlowTime"); }

void SlowTime::OnActiveChanged(bool on, const PlayerTune*, bool releaseLoop, bool silent, bool unchanged) {
  SwitchSounds(on, releaseLoop, silent, unchanged, T::kSlowTimeSounds);
  if (!unchanged) {
    slowedSounds.clear();
    slowing = on ? 1 : 0;
    pitchTime = fadeTime_;
    vrk::SoundManager* manager = vrk::GetSoundManager();
    for (const SlowTimeEntry& e : entries_) {
      const char* name = e.name != 0 ? console::FromAddr<const char>(e.name) : nullptr;
      slowedSounds.push_back(manager != nullptr && name != nullptr ? manager->GetSound(vrk::Symbol(name)) : nullptr);
    }
  }
  on ? sequence_.Start() : sequence_.Stop();
}

void SlowTime::Update(const PlayerTune*, PlayerData* d, vrk::Creature*, float) {
  if (slowedSounds.empty() || d == nullptr) return;
  pitchTime = std::max(0.0f, pitchTime - d->frameTime);
  // f is the share of the fade still to come: with no fade time the fade is
  // over at once (every sound at its end pitch in the first update).
  const float f = fadeTime_ == 0.0f ? 0.0f : pitchTime / fadeTime_;
  for (size_t i = 0; i < slowedSounds.size() && i < entries_.size(); ++i) {
    if (slowedSounds[i] == nullptr) continue;
    const float p = entries_[i].pitch;
    slowedSounds[i]->SetPitch(slowing ? p + f * (1.0f - p) : p + (1.0f - f) * (1.0f - p));
  }
  if (pitchTime <= 0.0f) slowedSounds.clear();
}

bool SlowTime::PlayActivationAnimation() {
  return creature != nullptr && data != nullptr &&
         PlayPlayerAnimationOn(*creature, *data, vrk::Symbol("biomod_slow"), 2);
}

}  // namespace game
