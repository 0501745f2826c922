// The allocator of the kit's containers (list and map nodes): blocks from the
// kit memory manager, tagged as containers.
#pragma once
#include <cstddef>
#include <new>

#include "kit/Core/MemoryManager.h"

namespace Kit {

template <class T>
struct ContainerAllocator {
  using value_type = T;

  ContainerAllocator() noexcept = default;
  template <class U>
  ContainerAllocator(const ContainerAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    void* p = MemoryManager::Allocate(nullptr, n * sizeof(T), __FILE__, __LINE__, kAllocContainer);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { MemoryManager::Free(nullptr, p, kAllocContainer); }

  template <class U>
  bool operator==(const ContainerAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const ContainerAllocator<U>&) const noexcept {
    return false;
  }
};

}  // namespace Kit
