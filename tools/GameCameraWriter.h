// Writes the tune records of the game's camera behaviours: the car
// camera's chase tune.
#pragma once
#include <cstdint>

#include "tools/TuneDataWriter.h"

namespace tools {

struct CarCameraTuneSource {
  float followDistance = 40.0f;
  float offsetAngle = 0.3f;
  float pitchBias = 0.0f;
  int32_t node = 0;
  int32_t markerKey = -1;
  float lookAtHeight = 4.0f;
  float spring = 20.0f;
  float damping = 6.0f;
  int32_t fullPitch = 0;
  int32_t snap = 0;
};

// The 40-byte record in the order the car camera reads it.
TuneRecord CarCameraTuneRecord(const CarCameraTuneSource& source);

}  // namespace tools
