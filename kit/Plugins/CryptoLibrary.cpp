#include "kit/Plugins/CryptoLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "kit/Core/Platform.h"

namespace Kit {

namespace {

// Both digests the kit uses run once, so that their tables and locks exist.
bool Start() {
  if (OPENSSL_init_crypto(0, nullptr) != 1) return false;
  const unsigned char input[1] = {0};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(input, sizeof input, digest, &size, EVP_md5(), nullptr) != 1) return false;
  return HMAC(EVP_sha256(), input, sizeof input, input, sizeof input, digest, &size) != nullptr;
}

const bool g_startedBeforeMain = (StartCryptoLibrary(), true);

}  // namespace

void StartCryptoLibrary() {
  static const bool started = Start();
  if (!started) Platform::OutOfMemory("the crypto library cannot start");
}

}  // namespace Kit
