// The console layer's own allocator: the C library, whichever thread calls.
// The console's internals (kernel objects, events, SIF, DMA, GS, settings...)
// allocate through it and never through global new, which on an EE console
// thread serves the program's heap: the console must not take the program's
// memory, and the program's heap takes no lock, while console records are
// made and freed on every thread.
//
// Containers take HostAllocator; records made with new derive from
// HostObject, whose class-level operators new and delete use it too.
#pragma once
#include <cstddef>
#include <deque>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace console {

// Never null: running out of host memory ends the process with a report.
void* HostAlloc(size_t size, size_t alignment = alignof(std::max_align_t));
// Ends the process as a failed run (status 1) saying that the host's memory
// ran out (an address-space limit, most often) while `size` bytes (0: not
// known) were wanted for `what` (may be null).
[[noreturn]] void OutOfHostMemory(size_t size, const char* what = nullptr);
// Ends the run as OutOfHostMemory does when a host call failed for want of
// memory (`error` is its errno, ENOMEM): opening a folder, say, which would
// otherwise read as a missing one. Any other error is the caller's to report.
void EndIfOutOfHostMemory(int error, const char* what);
// Null when out of memory.
void* TryHostAlloc(size_t size, size_t alignment = alignof(std::max_align_t));
void HostFree(void* p);

template <typename T>
struct HostAllocator {
  using value_type = T;
  HostAllocator() = default;
  template <typename U>
  HostAllocator(const HostAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(HostAlloc(n * sizeof(T), alignof(T))); }
  void deallocate(T* p, size_t) { HostFree(p); }
  template <typename U>
  bool operator==(const HostAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using HostVector = std::vector<T, HostAllocator<T>>;
template <typename T>
using HostDeque = std::deque<T, HostAllocator<T>>;
template <typename K, typename V, typename Less = std::less<K>>
using HostMap = std::map<K, V, Less, HostAllocator<std::pair<const K, V>>>;
template <typename K, typename V>
using HostUnorderedMap = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, HostAllocator<std::pair<const K, V>>>;
using HostString = std::basic_string<char, std::char_traits<char>, HostAllocator<char>>;

// A base for records made with new: they come from the host allocator.
struct HostObject {
  static void* operator new(size_t size) { return HostAlloc(size); }
  static void* operator new(size_t size, std::align_val_t al) { return HostAlloc(size, static_cast<size_t>(al)); }
  static void operator delete(void* p) { HostFree(p); }
  static void operator delete(void* p, std::align_val_t) { HostFree(p); }
};

}  // namespace console
