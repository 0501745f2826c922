// Encryption plug-ins: a keyed transform of a buffer in place.
#pragma once

#include "kit/Core/Buffer.h"
#include "kit/Plugins/Key.h"
#include "kit/Plugins/PluginObject.h"

namespace Kit {

class EncryptionAlgorithm : public PluginObject {
 public:
  // False, keeping the old key, when the cipher cannot take this key.
  virtual bool SetKey(const Key& key) = 0;
  // False (the buffer untouched) while no key is set.
  virtual bool Encrypt(Buffer& buffer) = 0;
  virtual bool Decrypt(Buffer& buffer) = 0;
};

}  // namespace Kit
