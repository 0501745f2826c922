// A system the program keeps one of in a global: Create allocates it with
// the default allocator in the class's memory category (T::kCategory) and
// stores it, Destroy deletes it, Get answers it or null. A second Create
// keeps the first object; Destroy without an object does nothing. Also the
// category's new and delete for objects made one at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/Alloc.h"
#include "foundation/MemCategory.h"

namespace vrk {

template <class T>
class Singleton {
 public:
  template <class... Args>
  static T* Create(Args&&... args) {
    if (s_instance) return s_instance;
    Alloc::EnsureInit();
    void* p = Alloc::s_defAllocator->Alloc(sizeof(T), T::kCategory);
    if (p) s_instance = ::new (p) T(std::forward<Args>(args)...);
    return s_instance;
  }

  static void Destroy() {
    T* instance = s_instance;
    if (!instance) return;
    s_instance = nullptr;  // the object's destructor no longer finds itself
    instance->~T();
    Alloc::s_defAllocator->Free(instance);
  }

  static T* Get() { return s_instance; }

 protected:
  Singleton() = default;
  ~Singleton() = default;

 private:
  inline static T* s_instance = nullptr;
};

// Gives a class new and delete from the default allocator in its memory
// category (T::kCategory), for objects that are made one at a time and
// deleted through a base class.
template <class T>
class CategoryAllocated {
 public:
  static void* operator new(size_t size) noexcept {
    Alloc::EnsureInit();
    return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), T::kCategory);
  }
  static void operator delete(void* p) noexcept {
    if (p) Alloc::s_defAllocator->Free(p);
  }
};

}  // namespace vrk
