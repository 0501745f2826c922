// Reference-counted engine objects. A vrk::RefObject carries its own 16-bit
// reference count and dies (vrk::RefObject::Delete) when the last strong
// reference is dropped; vrk::RefPtr is the holder that takes and drops them.
// Weak references go through the handle table (foundation/WeakRef.h).
//
// RefObjects are allocated from the default allocator, so they always lie in
// EE memory and fit the 4-byte pointer slots that hold them. Counts are plain
// fields: one thread at a time. The count wraps at 65536 without a check.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "console/core/Address.h"
#include "foundation/HandleData.h"
#include "foundation/MemCategory.h"

namespace vrk {

class RefObject {
 public:
  RefObject() = default;
  // A copy is a new object: no references and no handle of its own yet.
  RefObject(const RefObject&) {}
  RefObject& operator=(const RefObject&) { return *this; }

  // Clears the object's handle-table entry (weak references read null from
  // now on) and drops the object's own claim on it.
  virtual ~RefObject();
  // The deleting destructor: destroys the object and frees its memory.
  virtual void Delete();
  // Deletes object; null is ignored.
  static void Delete(RefObject* object);

  // Strong references by hand: AddRef raises the count; Release lowers it and
  // deletes the object when the count was 1.
  void AddRef() { ++refCount_; }
  void Release() {
    if (refCount_-- == 1) Delete();
  }
  uint16_t GetRefCount() const { return refCount_; }

  // The object's handle, 0 until the first weak reference is taken.
  Handle GetHandle() const { return handle_; }
  Handle& HandleField() { return handle_; }

  // Memory comes from the default allocator: category 0, or the one given
  // with new (category) T(...). Null on failure (the new-expression then
  // constructs nothing).
  static void* operator new(size_t size) noexcept;
  static void* operator new(size_t size, const MemCategory& category) noexcept;
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const MemCategory&) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
  static void operator delete(void*, void*) noexcept {}

 private:
  uint16_t refCount_ = 0;
  Handle handle_ = 0;
};

// A strong reference in a 4-byte slot: taking it raises the count, dropping
// it lowers the count and deletes the object at 0. A null holder does nothing.
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}                            // NOLINT
  RefPtr(T* object) : ptr_(object) { Take(object); }  // NOLINT: converts like a pointer
  RefPtr(const RefPtr& other) : ptr_(other.ptr_) { Take(ptr_.get()); }
  RefPtr(RefPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr(const RefPtr<U>& other) : ptr_(other.Get()) {  // NOLINT
    Take(ptr_.get());
  }
  ~RefPtr() { Reset(); }

  RefPtr& operator=(const RefPtr& other) {
    Reset(other.Get());
    return *this;
  }
  RefPtr& operator=(RefPtr&& other) noexcept {
    if (this != &other) {
      T* old = ptr_.get();
      ptr_ = other.ptr_;
      other.ptr_ = nullptr;
      Drop(old);
    }
    return *this;
  }
  RefPtr& operator=(T* object) {
    Reset(object);
    return *this;
  }

  // Holds object instead (taking its reference first, so re-holding the same
  // object is safe) and drops the old one; the slot is already updated when
  // the old object's destructor runs.
  void Reset(T* object = nullptr) {
    Take(object);
    T* old = ptr_.get();
    ptr_ = object;
    Drop(old);
  }

  T* Get() const { return ptr_.get(); }
  T* operator->() const { return ptr_.get(); }
  T& operator*() const { return *ptr_.get(); }
  explicit operator bool() const { return static_cast<bool>(ptr_); }
  bool operator==(const RefPtr& other) const { return ptr_ == other.ptr_; }
  bool operator==(const T* object) const { return ptr_.get() == object; }

 private:
  static void Take(T* object) {
    if (object) object->AddRef();
  }
  static void Drop(T* object) {
    if (object) object->Release();
  }

  console::Ptr32<T> ptr_;
};

static_assert(sizeof(RefPtr<RefObject>) == 4, "a strong reference is one 4-byte slot");

}  // namespace vrk
