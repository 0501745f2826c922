#include "console/core/HostAlloc.h"

#include <cstdio>
#include <cstdlib>

namespace console {

void* TryHostAlloc(size_t size, size_t alignment) {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  size = (size + alignment - 1) & ~(alignment - 1);  // aligned_alloc wants a multiple
  return std::aligned_alloc(alignment, size);
}

void* HostAlloc(size_t size, size_t alignment) {
  void* p = TryHostAlloc(size, alignment);
  if (!p) {
    std::fflush(stdout);
    std::fprintf(stderr, "console: out of host memory (%zu bytes)\n", size);
    std::abort();
  }
  return p;
}

void HostFree(void* p) { std::free(p); }

}  // namespace console
