#include "kit/Plugins/MD5Checksum.h"

#include <openssl/evp.h>

#include "kit/Plugins/CryptoLibrary.h"

namespace Kit {

bool MD5Checksum::ComputeDigest(const Buffer& input, Buffer& output) {
  StartCryptoLibrary();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(input.GetData(), input.GetSize(), digest, &size, EVP_md5(), nullptr) != 1 || size != kDigestSize)
    return false;
  return output.Write(digest, size);
}

}  // namespace Kit
