// The entry of the libFuzzer executable, which links every target: the name
// it runs under, fuzz_<target> (a link to it), says which target it fuzzes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzTarget.h"

namespace {

fuzz::Body g_body = nullptr;

// The target named by the program's file name, or null.
const fuzz::Target* TargetOfProgram(const char* program) {
  const char* base = std::strrchr(program, '/');
  base = base ? base + 1 : program;
  constexpr const char kPrefix[] = "fuzz_";
  if (std::strncmp(base, kPrefix, sizeof kPrefix - 1) != 0) return nullptr;
  return fuzz::Find(base + sizeof kPrefix - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const fuzz::Target* target = *argc > 0 ? TargetOfProgram((*argv)[0]) : nullptr;
  if (target == nullptr) {
    std::fprintf(stderr, "%s: run it as fuzz_<target>, a link to it named after one of these targets:\n",
                 *argc > 0 ? (*argv)[0] : "fuzz_targets");
    for (const fuzz::Target& t : fuzz::Targets()) std::fprintf(stderr, "  %s\n", t.name);
    std::exit(2);
  }
  g_body = target->body;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_body(data, size);
  return 0;
}
