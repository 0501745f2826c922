#include "world/creatures/TimedRamp.h"

#include <utility>

#include "world/creatures/Creature.h"

namespace vrk {

namespace {

// Where the ramp stands: 0 at from, 1 at to.
float RampPosition(const TimedRamp& r) {
  if (r.elapsed < r.rise) return r.rise > 0.0f ? r.elapsed / r.rise : 1.0f;
  if (r.elapsed < r.rise + r.fall) return 1.0f - (r.elapsed - r.rise) / r.fall;
  return r.mode == TimedRamp::kOnceAndHold ? 1.0f : 0.0f;
}

}  // namespace

bool TimedRamp::Update(Creature* creature, float step) {
  if (active == 0) return false;
  elapsed += step;
  if (elapsed >= rise + fall && (mode == kLoop || mode == kPingPong)) {
    if (mode == kPingPong) std::swap(rise, fall);
    elapsed -= rise + fall;
  }
  const float t = RampPosition(*this);
  const float u = 1.0f - t;
  value = Vector4(from.x * u + to.x * t, from.y * u + to.y * t, from.z * u + to.z * t, from.w * u + to.w * t);
  if (creature != nullptr) creature->SetRenderAnimColor(renderAnim, value, renderAnimMode, -1);
  return true;
}

}  // namespace vrk
