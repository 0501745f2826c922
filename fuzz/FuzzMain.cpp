// The entry of a libFuzzer executable: each one links exactly one target.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::Body body = [] {
    const std::vector<fuzz::Target> targets = fuzz::Targets();
    if (targets.size() != 1) {
      std::fprintf(stderr, "a fuzz executable links exactly one target (%zu here)\n", targets.size());
      std::abort();
    }
    return targets[0].body;
  }();
  body(data, size);
  return 0;
}
