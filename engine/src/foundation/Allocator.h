// The allocator interface every allocator implements, the heap extension of
// it, and the helpers shared by all allocators.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"

namespace vrk {

class BlockHeap;

// value rounded up to a multiple of alignment (a power of two).
constexpr uint32_t AlignUp(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

class Allocator {
 public:
  static constexpr int kKindHeap = 1;
  static constexpr int kKindFixedBlock = 3;
  static constexpr int kKindStack = 4;

  // Every live allocator is on one global list, newest first.
  static Allocator* s_list;

  explicit Allocator(const char* name);
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;

  virtual ~Allocator();
  virtual int GetKind() const = 0;
  virtual uint32_t GetAlignment() const = 0;
  virtual uint32_t GetLargestFree() const = 0;
  virtual uint32_t GetFootprint() const = 0;
  // Per-block overhead, per-block debug bytes, fixed overhead, fixed debug
  // bytes; answers the per-block overhead.
  virtual uint32_t GetOverhead(uint32_t& perBlock, uint32_t& perBlockDebug, uint32_t& fixed,
                               uint32_t& fixedDebug) const = 0;
  virtual bool Contains(const void* p) const = 0;
  virtual bool IsBlock(const void* p) const = 0;
  virtual uint32_t GetBlockSize(const void* p) const = 0;
  virtual bool Validate(const void* p) const;
  virtual bool ValidateBlocks() const;
  // True when no live block counts as a leak.
  virtual bool ReportLeaks() const;
  // A block of at least size bytes, or null.
  virtual void* Alloc(uint32_t size, const MemCategory& category) = 0;
  virtual void Free(void* p) = 0;
  virtual bool IsEmpty() const = 0;
  // Block iteration: null starts, null ends.
  virtual void* NextBlock(void* it) const = 0;
  virtual void* GetBlockData(void* it) const = 0;

  const char* GetName() const { return name_; }
  void SetName(const char* name) { name_ = name; }
  Allocator* GetNext() const { return next_; }

  void Link();
  void Unlink();

 private:
  const char* name_;
  Allocator* next_ = nullptr;
  Allocator* prev_ = nullptr;
};

// Heaps: general-purpose allocators over one region.
class HeapAllocator : public Allocator {
 public:
  using Allocator::Allocator;
  int GetKind() const override { return kKindHeap; }

  virtual uint32_t GetCapacity() const = 0;
  virtual uint32_t GetBytesObtained() const = 0;
  virtual uintptr_t GetEndAddress() const = 0;
  virtual uint32_t GetBytesInUse() const = 0;
  virtual void* AllocAligned(uint32_t alignment, uint32_t size) = 0;
  virtual void* Realloc(void* p, uint32_t size) = 0;
  virtual BlockHeap* GetBlockHeap() const { return nullptr; }
};

// Formats the first 16 bytes of a block (fewer when the block is smaller)
// as hexadecimal and as text into a static line, which it returns.
const char* DumpMemoryLine(const char* label, const void* data, const Allocator* allocator);

}  // namespace vrk
