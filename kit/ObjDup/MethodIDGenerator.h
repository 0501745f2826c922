// Method IDs of remote method calls, given by name: the first request for a
// name takes the next ID (from 1). Like class IDs they are never sent as a
// table, so every station must ask for the names in the same order; a
// teardown resets the generator so that a restart gives the same IDs.
#pragma once
#include <cstdint>

#include "kit/Core/String.h"

namespace Kit {

class MethodIDGenerator {
 public:
  static constexpr uint32_t kErrMethodUndefined = 0xA0030003u;

  // The name's ID; the first request for a name gives it the next one.
  static uint32_t GenerateID(String name);
  // The name's ID; 0 for a name never generated (traced, 0xA0030003).
  static uint32_t GetID(String name);
  // Forgets every name; the next ID is 1 again.
  static void Reset();
};

}  // namespace Kit
