// A counted reference to a duplicated object, by handle. A reference made
// from a handle finds the object in the local DO store; one made from an
// object takes it directly. While it holds the object it counts in the
// object's reference count and, when strong (the default), in its strong
// count. Releasing drops the object and keeps the handle, so a later
// Resolve finds the object again while it is still in the store.
//
// Counts change under the process-wide reference-count lock only; the
// decision to destroy an object is made again under the scheduler lock,
// which also guards every lookup, so a lookup never hands out an object
// that is being destroyed.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOHandle.h"

namespace Kit {

class DuplicatedObject;

class DORef {
 public:
  // Typed access to a handle with no local object.
  static constexpr uint32_t kErrNotFound = 0xA0030004u;
  // Typed access to an object of another class.
  static constexpr uint32_t kErrMismatchedType = 0xE003000Cu;

  DORef() = default;
  // Takes the handle and resolves it.
  DORef(DOHandle handle);
  // Points to object and takes its counts, without a lookup (a null object
  // gives an empty reference; a handle of serial 0 records 0xE000000E and
  // the reference gets handle 0).
  DORef(DuplicatedObject* object);
  // Strong, whatever other is.
  DORef(const DORef& other);
  ~DORef() { Release(); }

  DORef& operator=(DOHandle handle);
  DORef& operator=(const DORef& other);
  // Null only releases (the handle stays).
  DORef& operator=(DuplicatedObject* object);

  // Finds the held handle's object in the local store; a handle not there
  // records 0xA0000006 and leaves the reference unresolved.
  void Resolve();
  // Drops the object and its counts; the handle stays.
  void Release();
  void MakeWeak();
  void MakeStrong();
  bool IsStrong() const { return strong_ != 0; }

  DuplicatedObject* GetObject() const { return object_; }
  DuplicatedObject* operator->() const { return object_; }
  DOHandle GetHandle() const { return handle_; }
  bool IsResolved() const { return object_ != nullptr; }

  // The object when it is a kind of classId: no object records
  // 0xA0030004, another class 0xE003000C; both yield null.
  DuplicatedObject* GetTypedObject(uint32_t classId) const;
  // The same for a DO type T (its class ID is T::s_uiClassID).
  template <class T>
  T* As() const {
    return static_cast<T*>(GetTypedObject(T::s_uiClassID));
  }

 private:
  // Points to object and takes its counts; false (the reference stays
  // unresolved) when its count is full.
  bool Take(DuplicatedObject* object);
  // The handle to use for object: 0 (and 0xE000000E) for serial 0.
  static DOHandle HandleOf(DuplicatedObject* object);

  DuplicatedObject* object_ = nullptr;
  DOHandle handle_;
  uint8_t strong_ = 1;
};

}  // namespace Kit
