#include "kit/Core/RefCountedObject.h"

#include <mutex>

#include "kit/Core/Log.h"
#include "kit/Core/SystemError.h"

namespace Kit {
namespace {

// The kit-global reference-count lock.
std::mutex& RefLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void RefCountedObject::AcquireRef() {
  bool refused = false;
  {
    std::lock_guard<std::mutex> hold(RefLock());
    if (refCount_ == UINT16_MAX) {
      refused = true;
    } else {
      ++refCount_;
    }
  }
  if (refused) {
    SystemError::SignalError(kErrValueOutOfRange);
    EventLog::Log(EventLog::kWarning, "Reference count of object %p is at its maximum", static_cast<void*>(this));
  }
}

void RefCountedObject::ReleaseRef() {
  bool last;
  {
    std::lock_guard<std::mutex> hold(RefLock());
    last = --refCount_ == 0;
  }
  if (last) delete this;
}

}  // namespace Kit
