#include "kit/ObjDup/DORef.h"

#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"

namespace Kit {

DOHandle DORef::HandleOf(DuplicatedObject* object) {
  const DOHandle h = object->GetHandle();
  if (h.IsValid()) return h;
  SystemError::SignalError(kErrInvalidOperation);
  return 0;
}

bool DORef::Take(DuplicatedObject* object) {
  if (!object->TakeCounts(true, strong_ != 0)) return false;
  object_ = object;
  return true;
}

DORef::DORef(DOHandle handle) : handle_(handle) { Resolve(); }

DORef::DORef(DuplicatedObject* object) {
  if (object == nullptr) return;
  handle_ = HandleOf(object);
  Take(object);
}

DORef::DORef(const DORef& other) : handle_(other.handle_) {
  if (other.object_ != nullptr) {
    Take(other.object_);
  } else {
    Resolve();
  }
}

DORef& DORef::operator=(DOHandle handle) {
  Release();
  handle_ = handle;
  if (!handle_.IsNull()) Resolve();
  return *this;
}

DORef& DORef::operator=(const DORef& other) {
  if (this == &other) return *this;
  // Read before the release, which may destroy the object that holds other.
  DuplicatedObject* object = other.object_;
  const DOHandle handle = other.handle_;
  const bool held = object != nullptr && object->TakeCounts(true, false);
  Release();
  handle_ = handle;
  if (object != nullptr) {
    Take(object);
  } else {
    Resolve();
  }
  if (held && object->DropCounts(true, false)) object->ReleaseReference();
  return *this;
}

DORef& DORef::operator=(DuplicatedObject* object) {
  if (object == object_ && object != nullptr) return *this;
  Release();
  if (object != nullptr) {
    handle_ = HandleOf(object);
    Take(object);
  }
  return *this;
}

void DORef::Resolve() {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (handle_.IsNull() || store == nullptr) return;
  ScopedSchedulerLock hold;
  DuplicatedObject* found = store->GetAllDOs().Find(handle_);
  // The new count is taken before the old one goes, so that finding the
  // object already held never lets it reach its final release.
  DuplicatedObject* old = object_;
  object_ = nullptr;
  if (found != nullptr) Take(found);
  if (old != nullptr && old->DropCounts(true, strong_ != 0)) old->ReleaseReference();
}

void DORef::Release() {
  DuplicatedObject* object = object_;
  if (object == nullptr) return;
  object_ = nullptr;
  if (object->DropCounts(true, strong_ != 0)) object->ReleaseReference();
}

void DORef::MakeWeak() {
  if (!strong_) return;
  strong_ = 0;
  if (object_ != nullptr) object_->DropCounts(false, true);
}

void DORef::MakeStrong() {
  if (strong_) return;
  strong_ = 1;
  // A strong count that cannot be taken leaves the reference weak.
  if (object_ != nullptr && !object_->TakeCounts(false, true)) strong_ = 0;
}

DuplicatedObject* DORef::GetTypedObject(uint32_t classId) const {
  if (object_ == nullptr) {
    SystemError::SignalError(kErrNotFound);
    return nullptr;
  }
  const DOClass* c = DuplicatedObject::GetDOClass(object_->GetHandle().GetClassID());
  if (c == nullptr || !c->IsAKindOf(classId)) {
    SystemError::SignalError(kErrMismatchedType);
    return nullptr;
  }
  return object_;
}

}  // namespace Kit
