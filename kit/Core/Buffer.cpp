#include "kit/Core/Buffer.h"

#include <cstring>

#include "kit/Core/SystemError.h"

namespace Kit {
namespace {

uint8_t* NewBytes(uint32_t n) {
  return static_cast<uint8_t*>(MemoryManager::Allocate(nullptr, n, "../Core/Buffer", 0, kAllocBuffer));
}

}  // namespace

Buffer::Buffer(uint32_t capacity) {
  if (capacity > 0 && capacity <= kMaxSize) {
    data_ = NewBytes(capacity);
    if (data_) capacity_ = capacity;
  }
}

Buffer::Buffer(const Buffer& other) : Buffer(other.capacity_) { Write(other.data_, other.size_, 0); }

Buffer& Buffer::operator=(const Buffer& other) {
  if (this != &other) {
    size_ = 0;
    Write(other.data_, other.size_, 0);
  }
  return *this;
}

Buffer::~Buffer() { MemoryManager::Free(nullptr, data_, kAllocBuffer); }

bool Buffer::Reserve(uint32_t needed, uint8_t** retired) {
  if (needed <= capacity_) return true;
  if (needed > kMaxSize) {
    SystemError::SignalError(kErrValueOutOfRange);
    return false;
  }
  uint32_t capacity = capacity_ ? capacity_ : kDefaultCapacity;
  while (capacity < needed) capacity *= 2;  // stops by kMaxSize * 2 at most
  uint8_t* grown = NewBytes(capacity);
  if (!grown) {
    SystemError::SignalError(kErrValueOutOfRange);
    return false;
  }
  if (size_) std::memcpy(grown, data_, size_);
  if (retired) {
    *retired = data_;
  } else {
    MemoryManager::Free(nullptr, data_, kAllocBuffer);
  }
  data_ = grown;
  capacity_ = capacity;
  return true;
}

bool Buffer::Write(const void* bytes, uint32_t count, int32_t position) {
  const uint64_t start = position < 0 ? size_ : static_cast<uint32_t>(position);
  const uint64_t end = start + count;
  if (end > kMaxSize) {
    SystemError::SignalError(kErrValueOutOfRange);
    return false;
  }
  // The bytes may be this buffer's own: the old block is given back only
  // after they have been copied.
  uint8_t* retired = nullptr;
  if (!Reserve(static_cast<uint32_t>(end), &retired)) return false;
  if (start > size_) std::memset(data_ + size_, 0, start - size_);
  if (count) std::memmove(data_ + start, bytes, count);
  if (end > size_) size_ = static_cast<uint32_t>(end);
  MemoryManager::Free(nullptr, retired, kAllocBuffer);
  return true;
}

bool Buffer::SetSize(uint32_t size) {
  if (!Reserve(size)) return false;
  if (size > size_) std::memset(data_ + size_, 0, size - size_);
  size_ = size;
  return true;
}

}  // namespace Kit
