// The beam of a hack: an effect at node 201 of the hacking body, named by
// the second word of the beam record (a name word of the player tune), on
// while a hack runs. The hacking tool shows it in first person.
#pragma once
#include <cstdint>

#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace game {

class PlayerTune;

class HackBeamEffect {
 public:
  enum State : int32_t { kOff = 1, kOn = 2 };
  static constexpr int32_t kNode = 201;

  HackBeamEffect() = default;
  ~HackBeamEffect();
  HackBeamEffect(const HackBeamEffect&) = delete;
  HackBeamEffect& operator=(const HackBeamEffect&) = delete;

  // With a body: starts the effect once (state on). Without one (or without
  // a tune): switches the beam off.
  void Update(const PlayerTune* tune, uint32_t recordOffset, vrk::Creature* body);
  // Lets the running effect end by itself.
  void Release();

  int32_t state = kOff;
  vrk::WeakRef effect;
};

}  // namespace game
