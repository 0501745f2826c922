#include "game/vehicles/drive/WheelSet.h"

#include <cmath>

namespace vrk::drive {

namespace {
constexpr float kTwoPi = 6.2831853f;
}

void WheelSet::Spin(float distance) {
  if (paused_ || cleared_ || !(radius_ > 0.0f) || !std::isfinite(distance)) return;
  spin_ = std::fmod(spin_ + distance / radius_, kTwoPi);
  if (spin_ < 0.0f) spin_ += kTwoPi;
}

void WheelSet::Clear() {
  cleared_ = true;
  spin_ = steer_ = 0.0f;
}

}  // namespace vrk::drive
