#include "app/ProgramParts.h"

#include <cstdio>
#include <cstdlib>

namespace program {
namespace {

Parts g_parts{};

}  // namespace

void Install(const Parts& parts) { g_parts = parts; }

const Parts& Installed() {
  if (g_parts.session == nullptr || g_parts.mapState == nullptr || g_parts.rules == nullptr) {
    std::fprintf(stderr, "program: started without its parts installed\n");
    std::abort();
  }
  return g_parts;
}

}  // namespace program
