// The engine's small containers beside vrk::Array: the allocator adapter
// that puts standard containers on the engine's allocators (vrk::List and
// vrk::Map), a counted array of symbols, a singly linked list of pointers, a
// fixed array of four elements and a running sample statistic.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <new>
#include <utility>

#include "console/core/Address.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"

namespace vrk {

class Allocator;

inline constexpr MemCategory kListCategory = kMemStlList;
inline constexpr MemCategory kMapCategory = kMemStlMap;

namespace container_detail {
// Blocks of bytes from pool, or, without one, from the allocator
// vrk::Alloc::GetFixed names for that size. Allocate throws std::bad_alloc
// when the allocator refuses.
void* Allocate(Allocator* pool, size_t bytes, const MemCategory& category);
void Free(Allocator* pool, void* p, size_t bytes);
}  // namespace container_detail

// Standard allocator over the engine's allocators. Each container names a
// memory category and, optionally, the allocator its nodes come from; by
// default a node comes from the fixed-block pool of its size.
template <class T>
class StlAllocator {
 public:
  using value_type = T;

  explicit StlAllocator(const MemCategory& category = kMemStlMisc, Allocator* pool = nullptr)
      : category_(category), pool_(pool) {}
  template <class U>
  StlAllocator(const StlAllocator<U>& other) : category_(other.GetCategory()), pool_(other.GetPool()) {}  // NOLINT

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(container_detail::Allocate(pool_, n * sizeof(T), category_));
  }
  void deallocate(T* p, size_t n) { container_detail::Free(pool_, p, n * sizeof(T)); }

  MemCategory GetCategory() const { return category_; }
  Allocator* GetPool() const { return pool_; }

  // Memory from one can go back to the other when they draw from the same
  // allocator; the category is bookkeeping only.
  template <class U>
  bool operator==(const StlAllocator<U>& other) const {
    return pool_ == other.GetPool();
  }

 private:
  MemCategory category_;
  Allocator* pool_;
};

// The engine's doubly linked list (nodes in "STL List" unless another
// category is named).
template <class T>
class List : public std::list<T, StlAllocator<T>> {
  using Base = std::list<T, StlAllocator<T>>;

 public:
  explicit List(const MemCategory& category = kListCategory, Allocator* pool = nullptr)
      : Base(StlAllocator<T>(category, pool)) {}
};

// The engine's ordered map (nodes in "STL Map" unless another category is
// named).
template <class K, class V, class Less = std::less<K>>
class Map : public std::map<K, V, Less, StlAllocator<std::pair<const K, V>>> {
  using Base = std::map<K, V, Less, StlAllocator<std::pair<const K, V>>>;

 public:
  explicit Map(const MemCategory& category = kMapCategory, Allocator* pool = nullptr)
      : Base(Less(), StlAllocator<std::pair<const K, V>>(category, pool)) {}
};

// A counted array of symbols: one block {int32 n, n symbols}, held by the
// address of its first symbol (null when there is none).
class SymbolArray {
 public:
  SymbolArray() = default;
  SymbolArray(const SymbolArray&) = delete;
  SymbolArray& operator=(const SymbolArray&) = delete;
  // Releases every symbol and frees the block.
  ~SymbolArray();

  // Replaces the contents with n empty symbols (category "Symbol"); false
  // when the block cannot be had (the array is then empty).
  bool Allocate(int n);
  void Free();

  int GetCount() const;
  Symbol* Data() { return symbols_.get(); }
  const Symbol* Data() const { return symbols_.get(); }
  Symbol& operator[](int i) { return symbols_.get()[i]; }
  const Symbol& operator[](int i) const { return symbols_.get()[i]; }

 private:
  console::Ptr32<Symbol> symbols_;
};

static_assert(sizeof(SymbolArray) == 4, "a symbol array is one 4-byte slot");

// A singly linked list of pointers. Nodes {next, value} are 8-byte blocks
// from the 8-byte pool (category "Game"); values must lie in EE memory.
class PtrSList {
 public:
  struct Node {
    console::Ptr32<Node> next;
    console::Ptr32<void> value;
  };
  static_assert(sizeof(Node) == 8, "a list node is {next, value}");

  PtrSList() = default;
  PtrSList(const PtrSList&) = delete;
  PtrSList& operator=(const PtrSList&) = delete;
  // Gives every node back to the pool; the values are not touched.
  ~PtrSList() { Clear(); }

  // Links a node holding value in front and returns the old head. When no
  // node can be had, reports it and leaves the list unchanged.
  Node* PushFront(void* value);
  // Unlinks and frees every node holding value.
  void Remove(const void* value);
  void Clear();

  Node* Head() const { return head_.get(); }
  bool IsEmpty() const { return !head_; }
  bool Contains(const void* value) const;

 private:
  console::Ptr32<Node> head_;
};

// Four elements in place, then a count; it never allocates. Add refuses a
// fifth element with a report.
template <class T>
class InlineArray {
 public:
  static constexpr int kCapacity = 4;

  InlineArray() = default;
  InlineArray(const InlineArray&) = delete;
  InlineArray& operator=(const InlineArray&) = delete;
  ~InlineArray() { Clear(); }

  // Copies value in after the last element; false when all four are taken.
  bool Add(const T& value) {
    if (count_ >= kCapacity) {
      ReportFull();
      return false;
    }
    ::new (static_cast<void*>(Slot(count_))) T(value);
    ++count_;
    return true;
  }
  void Clear() {
    for (int i = 0; i < count_; ++i) Slot(i)->~T();
    count_ = 0;
  }

  int GetCount() const { return count_; }
  T& operator[](int i) { return *Slot(i); }
  const T& operator[](int i) const { return *Slot(i); }

 private:
  static void ReportFull();
  T* Slot(int i) { return std::launder(reinterpret_cast<T*>(storage_) + i); }
  const T* Slot(int i) const { return std::launder(reinterpret_cast<const T*>(storage_) + i); }

  alignas(T) unsigned char storage_[kCapacity * sizeof(T)];
  int32_t count_ = 0;
};

namespace container_detail {
void ReportInlineArrayFull();
}
template <class T>
void InlineArray<T>::ReportFull() {
  container_detail::ReportInlineArrayFull();
}

// A running statistic over unsigned samples.
struct SampleStats {
  uint32_t count = 0;
  uint32_t sum = 0;
  uint32_t minimum = 0;
  uint32_t maximum = 0;

  void Reset() { count = sum = minimum = maximum = 0; }
  void Add(uint32_t sample) {
    if (count == 0) {
      minimum = maximum = sample;
    } else if (sample < minimum) {
      minimum = sample;
    } else if (sample > maximum) {
      maximum = sample;
    }
    ++count;
    sum += sample;
  }
};

static_assert(sizeof(SampleStats) == 16, "four unsigned words");

}  // namespace vrk
