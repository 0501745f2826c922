// Writers of the cameras' tune records: "cameradata" (its first value the
// default field of view in degrees) and "camerashakedatabase" ({pointer to
// the rows, int32 count}, then 36-byte rows {pointer to the name (null: a
// row without a name), float duration, pitch, yaw and roll amplitudes,
// int32 period in frames, float fade-in, fade-out, radius} and the names).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneDataWriter.h"

namespace tools {

TuneRecord CameraDataRecord(float defaultFieldOfView);
ChunkFileResource CameraDataResource(float defaultFieldOfView);

struct CameraShakeDefinition {
  std::string name;  // empty: a row without a name (null pointer)
  float duration = 0.0f;
  float pitch = 0.0f;
  float yaw = 0.0f;
  float roll = 0.0f;
  int32_t period = 0;
  float fadeIn = 0.0f;
  float fadeOut = 0.0f;
  float radius = 0.0f;
};

TuneRecord CameraShakeTableRecord(const std::vector<CameraShakeDefinition>& rows);
ChunkFileResource CameraShakeTableResource(const std::vector<CameraShakeDefinition>& rows);

}  // namespace tools
