// Writer of the interactive cinematic camera's tune record
// "cinteractivecontrolsdatabase": two parameter sets of eight f32 each,
// set 0 first, each {yaw speed, pitch speed, yaw rate limit, pitch rate
// limit, curve x1, y1, x2, y2}.
#pragma once

#include "tools/TuneDataWriter.h"

namespace tools {

struct InteractiveControlSet {
  float yawSpeed = 0.0f;    // radians per second at full input
  float pitchSpeed = 0.0f;  // radians per second at full input
  float yawLimit = 0.0f;    // largest absolute yaw rate
  float pitchLimit = 0.0f;  // largest absolute pitch rate
  float x1 = 0.0f, y1 = 0.0f;  // the input response curve's inner points
  float x2 = 0.0f, y2 = 0.0f;
};

inline constexpr const char* kInteractiveControlsName = "cinteractivecontrolsdatabase";

TuneRecord InteractiveControlsRecord(const InteractiveControlSet& set0, const InteractiveControlSet& set1);
ChunkFileResource InteractiveControlsResource(const InteractiveControlSet& set0, const InteractiveControlSet& set1);

}  // namespace tools
