#include "console/core/HostAlloc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "console/core/RunStatus.h"

namespace console {

void* TryHostAlloc(size_t size, size_t alignment) {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  size = (size + alignment - 1) & ~(alignment - 1);  // aligned_alloc wants a multiple
  return std::aligned_alloc(alignment, size);
}

// Not an abort: a limit the user set is no fault of the program, and the
// run ends as other start-up and run failures do. Other threads may still
// run, so nothing is torn down: the streams are flushed and the process ends.
void OutOfHostMemory(size_t size, const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "console: out of host memory");
  if (size != 0) std::fprintf(stderr, " (%zu bytes)", size);
  if (what != nullptr) std::fprintf(stderr, ": %s", what);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(kExitRunError);
}

void EndIfOutOfHostMemory(int error, const char* what) {
  if (error == ENOMEM) OutOfHostMemory(0, what);
}

void* HostAlloc(size_t size, size_t alignment) {
  void* p = TryHostAlloc(size, alignment);
  if (!p) OutOfHostMemory(size);
  return p;
}

void HostFree(void* p) { std::free(p); }

}  // namespace console
