// The back end's access key file: its contents as read. A read either
// refuses with a message or gives the byte sum of at most one line.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "server/Options.h"

VX_FUZZ_TARGET(access_key) {
  const std::string contents(reinterpret_cast<const char*>(data), size);
  uint8_t seed = 0;
  std::string error;
  if (!backend::AccessKeySeed(contents, &seed, &error)) {
    if (error.empty()) __builtin_trap();
    return;
  }
  if (size > backend::kMaxAccessKeyBytes + 2) __builtin_trap();
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '\r' && data[i] != '\n') sum = static_cast<uint8_t>(sum + data[i]);
  }
  if (sum != seed) __builtin_trap();
}
