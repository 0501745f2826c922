#include "console/core/Entropy.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace console {

void HostRandomBytes(void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  size_t have = 0;
  while (have < n) {
    const ssize_t got = ::getrandom(p + have, n - have, 0);
    if (got > 0) have += static_cast<size_t>(got);
    else if (got < 0 && errno != EINTR) break;
  }
  if (have < n) {  // a kernel without getrandom
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && have < n) {
      const ssize_t got = ::read(fd, p + have, n - have);
      if (got <= 0) break;
      have += static_cast<size_t>(got);
    }
    if (fd >= 0) ::close(fd);
  }
  // Guessable bytes where unguessable ones were asked for would fail
  // silently; a host without a random source is not one this runs on.
  if (have < n) {
    std::fprintf(stderr, "console: the host has no random source (getrandom and /dev/urandom failed)\n");
    std::abort();
  }
}

}  // namespace console
