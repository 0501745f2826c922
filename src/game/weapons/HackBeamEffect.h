// The beam of a hack: a point light and an effect at node 201 of the
// hacking body, on while a hack runs. The beam record lies in the player
// tune: its first word points to the light's record (HackBeamLight; 0 for
// no light), its second names the effect. The hacking tool shows it in
// first person.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
class ScenePointLight;
}  // namespace vrk

namespace game {

class PlayerTune;

// The beam's light, a record of our own: colour (r, g, b, 0 to 1) and the
// radius at which it has faded out (it starts fading at half of it).
struct HackBeamLight {
  float colour[3];
  float radius;
};
static_assert(sizeof(HackBeamLight) == 16);

class HackBeamEffect {
 public:
  enum State : int32_t { kOff = 1, kOn = 2 };
  static constexpr int32_t kNode = 201;

  HackBeamEffect();
  ~HackBeamEffect();
  HackBeamEffect(const HackBeamEffect&) = delete;
  HackBeamEffect& operator=(const HackBeamEffect&) = delete;

  // With a body (and a tune) and an intensity above 0: turns the beam on
  // once (the light made from its record, the effect started) and moves
  // the light to the body's node with that intensity. Otherwise switches
  // the beam off: the light goes out and the effect stops.
  void Update(const PlayerTune* tune, uint32_t recordOffset, vrk::Creature* body, float intensity = 1.0f);
  // Lets the running effect end by itself; the light goes out.
  void Release();

  int32_t state = kOff;
  vrk::WeakRef effect;
  // The light while the beam is on and its record gives one.
  vrk::RefPtr<vrk::ScenePointLight> light;

 private:
  void LightUp(const PlayerTune& tune, uint32_t recordOffset);
  void PutOut();
};

}  // namespace game
