#include "tools/ProfileOptionWriter.h"

#include <cstring>

namespace tools {

namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutWord(out, bits);
}

}  // namespace

std::vector<uint8_t> WriteProfileOptions(const ProfileOptions& options) {
  std::vector<uint8_t> out;
  PutWord(out, options.flags);
  PutWord(out, static_cast<uint32_t>(options.onFootLayout));
  PutWord(out, static_cast<uint32_t>(options.vehicleLayout));
  PutFloat(out, options.musicVolume);
  PutFloat(out, options.effectsVolume);
  PutFloat(out, options.voiceVolume);
  PutFloat(out, options.colourScale);
  PutFloat(out, options.lookSensitivity);
  return out;
}

}  // namespace tools
