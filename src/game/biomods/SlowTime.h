// Slow time: chosen sounds are pitched towards their target pitches while it
// is on and back afterwards, over the tune's fade time. (The player's
// movement and jump speeds take their slow-time variants while it is on.)
#pragma once
#include <cstdint>
#include <vector>

#include "game/biomods/BiomodPowers.h"

namespace vrk {
class SoundGroup;
}

namespace game {

// One entry of the tune's list at 640 (8 bytes): a sound name word and the
// pitch it reaches.
struct SlowTimeEntry {
  uint32_t name;
  float pitch;
};
static_assert(sizeof(SlowTimeEntry) == 8);
// The most entries the list may hold.
inline constexpr int32_t kMaxSlowTimeEntries = 64;

// The tune's entries when they lie in its record (count capped); empty,
// with a report, otherwise.
std::vector<SlowTimeEntry> ReadSlowTimeEntries(const PlayerTune& tune);

class SlowTime : public Biomod {
 public:
  SlowTime(const PlayerTune* tune, PlayerData* data, vrk::Creature* creature);
  // Every sound still slowed gets pitch 1 back.
  ~SlowTime() override;
  vrk::Symbol GetName() const override;
  void OnActiveChanged(bool on, const PlayerTune* tune, bool releaseLoop, bool silent, bool unchanged) override;
  void Update(const PlayerTune* tune, PlayerData* data, vrk::Creature* player, float dt) override;
  bool PlayActivationAnimation() override;

  // The sounds being pitched (null for a name that did not resolve).
  std::vector<vrk::SoundGroup*> slowedSounds;
  float pitchTime = 0.0f;
  uint8_t slowing = 0;

 private:
  std::vector<SlowTimeEntry> entries_;
  float fadeTime_ = 0.0f;
  ScreenSequence sequence_;
};

}  // namespace game
