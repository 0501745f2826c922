// Fuzz targets: one body per reader of untrusted data, registered by name.
// The same body serves the libFuzzer executable built for that target
// (FuzzMain.cpp) and the replay test that runs every file of every corpus
// through its target in the ordinary build (ReplayTest.cpp).
//
// A target file holds one body:
//
//   VX_FUZZ_TARGET(keyword_text) {
//     ... read data[0, size) with the reader ...
//   }
//
// A body must not keep state from one input to the next that changes what
// the reader does (set-up that lasts the whole process is fine), and it
// treats a clear refusal by the reader as success: only a crash, a hang or a
// sanitizer report is a fault.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Body = void (*)(const uint8_t* data, size_t size);

struct Target {
  const char* name;
  Body body;
};

// Adds a target (called by VX_FUZZ_TARGET at static initialisation).
bool Register(const char* name, Body body);
// Every registered target, in name order.
std::vector<Target> Targets();
// The target of that name, or null.
const Target* Find(const std::string& name);

}  // namespace fuzz

#define VX_FUZZ_TARGET(name)                                                    \
  static void FuzzBody_##name(const uint8_t* data, size_t size);                \
  [[maybe_unused]] static const bool fuzzRegistered_##name =                    \
      ::fuzz::Register(#name, &FuzzBody_##name);                                \
  static void FuzzBody_##name(const uint8_t* data, size_t size)
