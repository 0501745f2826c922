#include "kit/Plugins/RC4Encryption.h"

// OpenSSL 3 keeps RC4 among its deprecated low-level calls (and behind the
// legacy provider for EVP); the low-level form needs no provider loaded.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include "kit/Core/SystemError.h"

namespace Kit {

bool RC4Encryption::SetKey(const uint8_t* bytes, uint32_t size) {
  if (!bytes || size == 0 || size > kMaxKeySize) {
    SystemError::SignalError(kErrInvalidParameter);
    return false;
  }
  return key_.Assign(bytes, size);
}

bool RC4Encryption::Apply(Buffer& buffer) const {
  if (key_.GetSize() == 0) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  RC4_KEY state;
  RC4_set_key(&state, static_cast<int>(key_.GetSize()), key_.GetData());
  if (buffer.GetSize()) RC4(&state, buffer.GetSize(), buffer.GetData(), buffer.GetData());
  return true;
}

}  // namespace Kit
