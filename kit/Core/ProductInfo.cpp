#include "kit/Core/ProductInfo.h"

#include "kit/Core/Platform.h"

namespace Kit {

uint32_t g_machineIdentifier = 0;

void Version::CheckCompatibility(uint8_t, uint8_t, uint8_t) {}

uint32_t GetRandomUInt32(uint32_t limit) {
  if (limit == 0xFFFFFFFFu) return Platform::NextRandom();
  if (limit == 0) return 0;
  // Rejection keeps every value below limit equally likely.
  const uint32_t span = 0xFFFFFFFFu - (0xFFFFFFFFu % limit);
  uint32_t r;
  do {
    r = Platform::NextRandom();
  } while (r >= span);
  return r % limit;
}

uint32_t RandomNumberGenerator::GetRandomNumber(uint32_t limit) { return GetRandomUInt32(limit); }

}  // namespace Kit
