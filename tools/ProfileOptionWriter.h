// Writer of the 32-byte option record a player profile holds, little-endian:
//   0 uint32 flags (bit 0 inverted look, 1 vibration, 2 stereo, 3 option 7,
//     4 hints), 4 int32 on-foot layout, 8 int32 vehicle layout,
//   12 float music volume, 16 effects volume, 20 voice volume, 24 colour
//   scale, 28 look sensitivity.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

struct ProfileOptions {
  uint32_t flags = 0x06;  // vibration and stereo on
  int32_t onFootLayout = 7;
  int32_t vehicleLayout = 0;
  float musicVolume = 1.0f;
  float effectsVolume = 1.0f;
  float voiceVolume = 1.0f;
  float colourScale = 0.5f;
  float lookSensitivity = 1.0f;
};

std::vector<uint8_t> WriteProfileOptions(const ProfileOptions& options);

}  // namespace tools
