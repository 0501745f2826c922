// Unpredictable bytes from the host's random source, for what must not be
// guessed from outside (connection numbers, secrets). Nothing that has to
// repeat from run to run may draw on it.
#pragma once
#include <cstddef>

namespace console {

// Fills out with n bytes from the host's random source.
void HostRandomBytes(void* out, size_t n);

}  // namespace console
