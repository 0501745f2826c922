// The encryption plug-in over RC4: every call starts the key stream afresh
// from the key, so each buffer is encrypted and decrypted on its own.
#pragma once
#include <cstdint>

#include "kit/Plugins/EncryptionAlgorithm.h"

namespace Kit {

class RC4Encryption : public EncryptionAlgorithm {
 public:
  // RC4 takes keys of 1 to 256 bytes.
  static constexpr uint32_t kMaxKeySize = 256;

  bool SetKey(const Key& key) override { return SetKey(key.GetData(), key.GetSize()); }
  bool SetKey(const uint8_t* bytes, uint32_t size);
  bool Encrypt(Buffer& buffer) override { return Apply(buffer); }
  bool Decrypt(Buffer& buffer) override { return Apply(buffer); }

 private:
  bool Apply(Buffer& buffer) const;

  Key key_;
};

}  // namespace Kit
