// Writer of the multiplayer profile file "mpprofile.dat" (168 bytes,
// little-endian): u32 state, u32 checksum (the wrapping sum of the block's
// forty u32 words), then the 160-byte block: account name (64 bytes, NUL
// within), password (64), the 32-byte option record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ProfileOptionWriter.h"

namespace tools {

struct MPProfileFile {
  uint32_t state = 1;
  std::string name;      // at most 63 bytes are kept
  std::string password;  // the same
  ProfileOptions options;
};

std::vector<uint8_t> WriteMPProfile(const MPProfileFile& profile);
// The checksum over the block of a written file (bytes 8 to 167).
uint32_t MPProfileChecksum(const std::vector<uint8_t>& file);

}  // namespace tools
