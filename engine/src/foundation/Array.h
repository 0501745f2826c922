// vrk::Array: the engine's growable array, three 4-byte words {count,
// capacity, data}. While the capacity is 0 the data word remembers the memory
// category the first allocation will use ("STL Array" by default); once
// storage exists it holds the storage's address, and later growth uses
// category 0. Storage comes from the default allocator; Add doubles the
// capacity (0, 1, 2, 4, ...), Reserve and Resize grow to exactly the size
// asked for, and nothing shrinks the storage but destruction.
//
// Elements are copied, moved and destroyed with their own operations, so
// strings, symbols, strong and weak references and nested arrays keep their
// counts right. When the allocator cannot supply storage the array is left
// as it was and the growing call reports failure (Reserve and Resize return
// false, Add returns the unchanged count).
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "console/core/Address.h"
#include "foundation/MemCategory.h"

namespace vrk {

namespace array_detail {
// Storage of bytes from the default allocator (after taking the pending
// container allocation site); null when it cannot be had.
void* Allocate(uint32_t bytes, const MemCategory& category);
void Free(void* p);
// Reports a request for more elements than 32-bit storage can hold.
void ReportTooLarge(int64_t count, uint32_t elementSize);
}  // namespace array_detail

template <class T>
class Array {
 public:
  static constexpr MemCategory kDefaultCategory = kMemStlArray;

  Array() = default;
  explicit Array(const MemCategory& category) : data_(category) {}
  Array(int capacity, const MemCategory& category) : data_(category) { Reserve(capacity); }
  Array(const Array& other) { CopyFrom(other); }
  Array(Array&& other) noexcept : count_(other.count_), capacity_(other.capacity_), data_(other.data_) {
    other.count_ = 0;
    other.capacity_ = 0;
    other.data_ = 0;
  }
  ~Array() { DestroyAll(); }

  Array& operator=(const Array& other) {
    if (this != &other) {
      DestroyAll();
      CopyFrom(other);
    }
    return *this;
  }
  Array& operator=(Array&& other) noexcept {
    if (this != &other) {
      DestroyAll();
      count_ = other.count_;
      capacity_ = other.capacity_;
      data_ = other.data_;
      other.count_ = 0;
      other.capacity_ = 0;
      other.data_ = 0;
    }
    return *this;
  }

  // Makes room for n elements; true when the capacity is now at least n.
  bool Reserve(int n) {
    if (n <= capacity_) return true;
    const MemCategory category = capacity_ == 0 ? data_ : 0;
    T* fresh = AllocateElements(n, category);
    if (fresh == nullptr) return false;
    T* old = Data();
    for (int i = 0; i < count_; ++i) {
      ::new (static_cast<void*>(fresh + i)) T(std::move(old[i]));
      old[i].~T();
    }
    if (capacity_ != 0) array_detail::Free(old);
    data_ = console::ToAddr(fresh);
    capacity_ = n;
    return true;
  }

  // Appends a copy of value (which may be an element of this array) and
  // returns the new count; the count stays as it was when storage fails.
  int Add(const T& value) {
    if (count_ == capacity_) {
      T copy(value);
      if (!Grow()) return count_;
      ::new (static_cast<void*>(Data() + count_)) T(std::move(copy));
    } else {
      ::new (static_cast<void*>(Data() + count_)) T(value);
    }
    return ++count_;
  }
  int Add(T&& value) {
    if (count_ == capacity_ && !Grow()) return count_;
    ::new (static_cast<void*>(Data() + count_)) T(std::move(value));
    return ++count_;
  }

  // Grows to n elements that are copies of fill (the capacity becomes exactly
  // n when it was smaller), or destroys the elements from n on.
  bool Resize(int n, const T& fill = T()) {
    if (n < 0) n = 0;
    if (n > count_) {
      if (n > capacity_) {
        T copy(fill);
        if (!Reserve(n)) return false;
        return FillTo(n, copy);
      }
      return FillTo(n, fill);
    }
    DestroyRange(n, count_);
    count_ = n;
    return true;
  }

  // Destroys every element; the storage stays.
  void Clear() {
    int n = count_;
    count_ = 0;
    DestroyElements(Data(), n);
  }

  // Removes [first, last): the later elements move down, the vacated tail is
  // destroyed. Returns first.
  T* Erase(T* first, T* last) {
    T* b = begin();
    T* e = end();
    if (first < b) first = b;
    if (last > e) last = e;
    if (first >= last) return first;
    T* to = first;
    for (T* from = last; from != e; ++from, ++to) *to = std::move(*from);
    const int removed = static_cast<int>(last - first);
    DestroyRange(count_ - removed, count_);
    count_ -= removed;
    return first;
  }
  T* Erase(T* at) { return Erase(at, at + 1); }

  // Destroys the last element; nothing for an empty array.
  void PopBack() {
    if (count_ == 0) return;
    --count_;
    Data()[count_].~T();
  }

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  bool IsEmpty() const { return count_ == 0; }
  // The category the first allocation will use, while there is no storage.
  MemCategory GetPendingCategory() const { return capacity_ == 0 ? data_ : 0; }
  // The data word as stored: the category, or the storage's address.
  uint32_t GetDataWord() const { return data_; }

  T* Data() { return capacity_ ? console::FromAddr<T>(data_) : nullptr; }
  const T* Data() const { return capacity_ ? console::FromAddr<const T>(data_) : nullptr; }
  T& operator[](int i) { return Data()[i]; }
  const T& operator[](int i) const { return Data()[i]; }
  T& Back() { return Data()[count_ - 1]; }
  const T& Back() const { return Data()[count_ - 1]; }
  T* begin() { return Data(); }
  T* end() { return Data() + count_; }
  const T* begin() const { return Data(); }
  const T* end() const { return Data() + count_; }

  bool operator==(const Array& other) const {
    if (count_ != other.count_) return false;
    for (int i = 0; i < count_; ++i)
      if (!((*this)[i] == other[i])) return false;
    return true;
  }

 private:
  static T* AllocateElements(int n, const MemCategory& category) {
    const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(T);
    if (n <= 0 || bytes > UINT32_MAX) {
      array_detail::ReportTooLarge(n, sizeof(T));
      return nullptr;
    }
    return static_cast<T*>(array_detail::Allocate(static_cast<uint32_t>(bytes), category));
  }

  bool Grow() {
    if (count_ > INT32_MAX / 2) {
      array_detail::ReportTooLarge(int64_t{count_} * 2, sizeof(T));
      return false;
    }
    return Reserve(count_ == 0 ? 1 : count_ * 2);
  }

  bool FillTo(int n, const T& fill) {
    for (T* p = Data() + count_; count_ < n; ++p, ++count_) ::new (static_cast<void*>(p)) T(fill);
    return true;
  }

  static void DestroyElements(T* p, int n) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (int i = 0; i < n; ++i) p[i].~T();
    }
  }
  void DestroyRange(int from, int to) {
    if (from < to) DestroyElements(Data() + from, to - from);
  }

  // Destroys the elements and frees the storage, leaving the array empty.
  void DestroyAll() {
    Clear();
    if (capacity_ != 0) array_detail::Free(Data());
    capacity_ = 0;
    data_ = 0;
  }

  // Copy construction: capacity = count = other's count. An empty copy keeps
  // the source's remembered category, or category 0 when the source has
  // storage; otherwise exactly count elements are allocated with category 0.
  void CopyFrom(const Array& other) {
    count_ = 0;
    capacity_ = 0;
    data_ = other.capacity_ == 0 ? other.data_ : 0;
    if (other.count_ == 0) return;
    data_ = 0;
    if (!Reserve(other.count_)) return;
    T* to = Data();
    const T* from = other.Data();
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memcpy(static_cast<void*>(to), from, sizeof(T) * other.count_);
    } else {
      for (int i = 0; i < other.count_; ++i) ::new (static_cast<void*>(to + i)) T(from[i]);
    }
    count_ = other.count_;
  }

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  uint32_t data_ = kDefaultCategory;  // category while capacity_ is 0, else the storage's address
};

static_assert(sizeof(Array<int>) == 12, "an array is three 4-byte words");

// An owning element {owned flag, pointer}: moving it passes ownership (the
// source's flag is cleared); destroying it while the flag is set deletes the
// object.
template <class T>
class OwnedPtr {
 public:
  OwnedPtr() = default;
  explicit OwnedPtr(T* object, bool owned = true) : owned_(owned && object), ptr_(object) {}
  OwnedPtr(const OwnedPtr&) = delete;
  OwnedPtr& operator=(const OwnedPtr&) = delete;
  OwnedPtr(OwnedPtr&& other) noexcept : owned_(other.owned_), ptr_(other.ptr_) { other.owned_ = 0; }
  OwnedPtr& operator=(OwnedPtr&& other) noexcept {
    if (this != &other) {
      Destroy();
      owned_ = other.owned_;
      ptr_ = other.ptr_;
      other.owned_ = 0;
    }
    return *this;
  }
  ~OwnedPtr() { Destroy(); }

  T* Get() const { return ptr_.get(); }
  T* operator->() const { return ptr_.get(); }
  bool IsOwned() const { return owned_ != 0; }

 private:
  void Destroy() {
    if (owned_) delete ptr_.get();
    owned_ = 0;
  }

  uint8_t owned_ = 0;
  console::Ptr32<T> ptr_;
};

static_assert(sizeof(OwnedPtr<int>) == 8, "an owning element is {flag, pointer}");

}  // namespace vrk
