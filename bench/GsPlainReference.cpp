// The plain rasteriser at the project's own flags.
#include "GsPlainReference.h"

#define GSPLAIN_BUILD plain
#include "GsPlainReference.inc"

#include <cstring>

namespace gsplain {

extern const char kNativeReferenceTarget[];

const char* NativeReferenceTarget() { return kNativeReferenceTarget; }

bool NativeReferenceRuns() {
  __builtin_cpu_init();
  const struct {
    const char* name;
    bool has;
  } known[] = {
      {"sse4.2", __builtin_cpu_supports("sse4.2") != 0}, {"avx", __builtin_cpu_supports("avx") != 0},
      {"avx2", __builtin_cpu_supports("avx2") != 0},     {"bmi2", __builtin_cpu_supports("bmi2") != 0},
      {"fma", __builtin_cpu_supports("fma") != 0},       {"avx512f", __builtin_cpu_supports("avx512f") != 0},
      {"avx512bw", __builtin_cpu_supports("avx512bw") != 0}, {"avx512vl", __builtin_cpu_supports("avx512vl") != 0},
  };
  // Each name of the list, space-separated, must be one the host has.
  for (const char* p = kNativeReferenceTarget; *p != '\0';) {
    while (*p == ' ') ++p;
    const size_t length = std::strcspn(p, " ");
    if (length == 0) break;
    bool has = false;
    for (const auto& k : known) {
      if (std::strlen(k.name) == length && std::strncmp(k.name, p, length) == 0) has = k.has;
    }
    if (!has) return false;
    p += length;
  }
  return true;
}

}  // namespace gsplain
