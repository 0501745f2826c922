// Base of reference-counted kit objects: a 16-bit count, 1 after
// construction, changed under one kit-global lock; the release that takes it
// from 1 deletes the object.
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class RefCountedObject : public RootObject {
 public:
  RefCountedObject() = default;
  RefCountedObject(const RefCountedObject&) = delete;
  RefCountedObject& operator=(const RefCountedObject&) = delete;
  virtual ~RefCountedObject() = default;

  // At 0xFFFF one more reference is refused (0xE0000012 and a warning line)
  // rather than wrapping the count to 0.
  virtual void AcquireRef();
  virtual void ReleaseRef();
  uint16_t GetRefCount() const { return refCount_; }

 private:
  uint16_t refCount_ = 1;
};

}  // namespace Kit
