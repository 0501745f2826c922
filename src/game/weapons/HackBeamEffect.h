// The beam of a hack: a light and an effect at node 201 of the hacking
// body, on while a hack runs. The hacking tool shows it in first person;
// a puppet shows a remote player's hack with the same object.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/RefObject.h"
#include "foundation/WeakRef.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
class ScenePointLight;
}  // namespace vrk

namespace game {

// The beam's light (our own layout): colour and the radius it reaches,
// fading out over its outer half.
struct HackBeamLight {
  float colour[3];
  float radius;
};
static_assert(sizeof(HackBeamLight) == 16);

// The beam record: the light at +0 (null: no light), the effect name at +4.
struct HackBeamRecord {
  console::Ptr32<const HackBeamLight> light;
  console::Ptr32<const char> effect;
};
static_assert(sizeof(HackBeamRecord) == 8);

// The light and the name lie inside the extent (null pointers pass).
bool HackBeamRecordFits(const HackBeamRecord& record, const vrk::RecordExtent& extent, const char* reader);

class HackBeamEffect {
 public:
  enum State : int32_t { kOff = 1, kOn = 2 };
  static constexpr int32_t kNode = 201;

  HackBeamEffect();
  ~HackBeamEffect();
  HackBeamEffect(const HackBeamEffect&) = delete;
  HackBeamEffect& operator=(const HackBeamEffect&) = delete;

  // Intensity 0 (or no record or body) switches the beam off: light out,
  // effect stopped. Otherwise the light and the effect start at the body's
  // node 201 when not yet on, and the light moves there with the intensity.
  // record must have passed HackBeamRecordFits.
  void SetOn(const HackBeamRecord* record, vrk::Creature* body, float intensity);
  // Puts the light out and lets the running effect end by itself.
  void Release();

  bool IsLit() const { return lit_; }
  const vrk::ScenePointLight* GetLight() const { return light_.Get(); }

  int32_t state = kOff;
  vrk::WeakRef effect;

 private:
  void PutOut();

  vrk::RefPtr<vrk::ScenePointLight> light_;
  bool lit_ = false;    // the record gave a light
  bool added_ = false;  // the light is in the cells
};

}  // namespace game
