#include "kit/Plugins/PasswordKey.h"

#include <cstring>

#include "kit/Plugins/MD5Checksum.h"

namespace Kit::PasswordKey {

bool Derive(const uint8_t* password, size_t size, uint32_t rounds, Key& key) {
  if (size > UINT32_MAX || rounds == 0) return false;
  MD5Checksum md5;
  return md5.DeriveKey(password, static_cast<uint32_t>(size), rounds, key) && key.GetSize() == kKeySize;
}

void Wipe(void* bytes, size_t size) {
  if (bytes != nullptr && size > 0) explicit_bzero(bytes, size);
}

}  // namespace Kit::PasswordKey
