// Key bytes, shared by reference count between the plug-ins and jobs that
// use them (a cipher, a derivation that fills it).
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/RefCountedObject.h"
#include "kit/Core/String.h"

namespace Kit {

class Key : public RefCountedObject {
 public:
  Key() = default;
  Key(const uint8_t* bytes, uint32_t size);
  // Copies the other key's bytes (the reference count stays this key's).
  Key& operator=(const Key& other);

  // New bytes are zero; false when memory runs out.
  bool Resize(uint32_t size) { return bytes_.SetSize(size); }
  bool Assign(const uint8_t* bytes, uint32_t size);
  const uint8_t* GetData() const { return bytes_.GetData(); }
  uint8_t* GetData() { return bytes_.GetData(); }
  uint32_t GetSize() const { return bytes_.GetSize(); }
  bool operator==(const Key& other) const;

  // Two lower-case hexadecimal digits per byte, high nibble first.
  String ToString() const;

 private:
  Buffer bytes_{16};
};

}  // namespace Kit
