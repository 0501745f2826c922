// The kit's product record, the version check of declaration sets, the
// machine identifier and the kit's random numbers.
#pragma once
#include <cstdint>

namespace Kit {

class ProductInfo {
 public:
  static const char* GetProductName() { return "Kit Net-Z"; }
  // Major in the high 16 bits: 4.1.
  static uint32_t GetVersion() { return 0x00040001u; }
  // 1223.1.
  static uint32_t GetBuild() { return 0x04C70001u; }
  static const char* GetTag() { return "SP2"; }
};

class Version {
 public:
  // Called first by every class registration; nothing to check here.
  static void CheckCompatibility(uint8_t major, uint8_t minor, uint8_t build);
};

// Process-wide; nothing in this system sets it.
extern uint32_t g_machineIdentifier;

class RandomNumberGenerator {
 public:
  // A uniformly distributed number below limit (0 for a limit of 0).
  static uint32_t GetRandomNumber(uint32_t limit);
};

// A uniformly distributed number in [0, limit); with the full range
// (0xFFFFFFFF) any 32-bit value. The generator is seeded from the host's
// random source on first use, so the numbers differ from run to run.
uint32_t GetRandomUInt32(uint32_t limit = 0xFFFFFFFFu);

}  // namespace Kit
