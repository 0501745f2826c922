// A growable byte buffer {data, size, capacity}. Writes grow the capacity by
// doubling until the data fits; the size becomes the larger of the old size
// and the end of the write (a gap before a write is zero-filled).
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class Buffer : public RootObject {
 public:
  static constexpr uint32_t kDefaultCapacity = 1024;
  static constexpr int32_t kAppend = -1;
  // Writes that would end beyond this many bytes are refused.
  static constexpr uint32_t kMaxSize = 0x40000000u;

  explicit Buffer(uint32_t capacity = kDefaultCapacity);
  Buffer(const Buffer& other);
  Buffer& operator=(const Buffer& other);
  ~Buffer();

  // Writes count bytes at position (kAppend, or any negative position,
  // appends). The bytes may be the buffer's own, even when it grows. False
  // (0xE0000012) when the end would pass kMaxSize or memory runs out; the
  // buffer is then unchanged.
  bool Write(const void* bytes, uint32_t count, int32_t position = kAppend);
  void Clear() { size_ = 0; }
  const uint8_t* GetData() const { return data_; }
  uint8_t* GetData() { return data_; }
  uint32_t GetSize() const { return size_; }
  uint32_t GetCapacity() const { return capacity_; }
  // Grows the capacity as a write would; new bytes are zero.
  bool SetSize(uint32_t size);

 private:
  // Grows to at least needed bytes; with retired, the old block is handed
  // back there for the caller to free instead of being freed.
  bool Reserve(uint32_t needed, uint8_t** retired = nullptr);

  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace Kit
