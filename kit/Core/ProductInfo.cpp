#include "kit/Core/ProductInfo.h"

#include <mutex>

#include "console/core/Entropy.h"
#include "foundation/Random.h"

namespace Kit {

uint32_t g_machineIdentifier = 0;

void Version::CheckCompatibility(uint8_t, uint8_t, uint8_t) {}

namespace {

// The kit's own generator: the engine's algorithm, a separate sequence so
// that kit draws leave the engine's repeatable sequence alone. Its draws
// name connections on the wire, so it starts from the host's random source:
// another station must not be able to guess them from a fixed seed.
vrk::Random SeededFromHost() {
  uint32_t seed = 0;
  console::HostRandomBytes(&seed, sizeof seed);
  vrk::Random generator;
  generator.Seed(seed);
  return generator;
}

uint32_t NextRandom() {
  static std::mutex lock;
  static vrk::Random generator = SeededFromHost();
  std::lock_guard<std::mutex> hold(lock);
  return generator.Next();
}

}  // namespace

uint32_t GetRandomUInt32(uint32_t limit) {
  if (limit == 0xFFFFFFFFu) return NextRandom();
  if (limit == 0) return 0;
  // Rejection keeps every value below limit equally likely.
  const uint32_t span = 0xFFFFFFFFu - (0xFFFFFFFFu % limit);
  uint32_t r;
  do {
    r = NextRandom();
  } while (r >= span);
  return r % limit;
}

uint32_t RandomNumberGenerator::GetRandomNumber(uint32_t limit) { return GetRandomUInt32(limit); }

}  // namespace Kit
