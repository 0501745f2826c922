// vrk::WeakRef: a reference that does not keep its object alive. It is the
// address of the object's handle-table entry in a 4-byte slot (null refers
// to nothing); reading it gives the object, or null once the object has died.
// Each WeakRef is one claim on the entry, so the entry is recycled only after
// the object has died and every WeakRef to it has been dropped.
//
// Objects referenced weakly must lie in EE memory (RefObjects always do).
#pragma once
#include <type_traits>

#include "console/core/Address.h"
#include "foundation/HandleData.h"
#include "foundation/RefObject.h"

namespace vrk {

class WeakRef {
 public:
  WeakRef() = default;
  // A weak reference to object (null gives a null reference). The object
  // gets its handle on the first one.
  explicit WeakRef(RefObject* object) : WeakRef(To(object, object ? &object->HandleField() : nullptr)) {}
  // A weak reference to any object with a 16-bit handle field of its own.
  template <class T>
  static WeakRef To(T* object, Handle& handleField) {
    return To(Stored(object), &handleField);
  }
  // One more claim on the entry of an existing handle (0 gives null).
  static WeakRef FromHandle(Handle h);

  WeakRef(const WeakRef& other);
  WeakRef(WeakRef&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
  ~WeakRef() { Reset(); }
  WeakRef& operator=(const WeakRef& other);
  WeakRef& operator=(WeakRef&& other) noexcept;

  // Drops the claim; the reference then refers to nothing.
  void Reset();

  // The object, or null once it has died (or for a null reference). T must be
  // the type the reference was taken with, or a RefObject class.
  template <class T>
  T* Get() const {
    void* p = GetRaw();
    if constexpr (std::is_base_of_v<RefObject, T>) {
      return static_cast<T*>(static_cast<RefObject*>(p));
    } else {
      return static_cast<T*>(p);
    }
  }
  void* GetRaw() const { return entry_ ? entry_->object.get() : nullptr; }

  bool IsNull() const { return !entry_; }
  HandleEntry* GetEntry() const { return entry_.get(); }
  Handle GetHandle() const { return HandleData::GetHandle(entry_.get()); }

  bool operator==(const WeakRef& other) const { return entry_ == other.entry_; }

 private:
  // RefObjects are stored as their RefObject part, so Get can cast back.
  template <class T>
  static void* Stored(T* object) {
    if constexpr (std::is_base_of_v<RefObject, T>) {
      return static_cast<RefObject*>(object);
    } else {
      return static_cast<void*>(const_cast<std::remove_cv_t<T>*>(object));
    }
  }
  static WeakRef To(void* object, Handle* handleField);

  console::Ptr32<HandleEntry> entry_;
};

static_assert(sizeof(WeakRef) == 4, "a weak reference is one 4-byte slot");

}  // namespace vrk
