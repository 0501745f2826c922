// The stack allocator: bumps a pointer through chunks taken from the default
// allocator, frees nothing block by block, and releases in bulk through marks.
//
// In the sanitizer builds a red zone follows each allocation and everything
// not handed out is poisoned (foundation/MemoryPoison.h).
#pragma once
#include <cstdint>

#include "foundation/Allocator.h"

namespace vrk {

// A mark, allocated from the stack itself: the chunk that was current, its
// bytes remaining then, the previous mark.
struct StackMark {
  uint32_t chunk;
  uint32_t remaining;
  uint32_t previous;
};
static_assert(sizeof(StackMark) == 12);

class Stack : public Allocator {
 public:
  // alignment 0 takes the default allocator's alignment. initialSize > 0
  // adds a chunk at once; growthSize 0 means the stack never grows.
  Stack(uint32_t initialSize, uint32_t growthSize, uint32_t alignment);
  ~Stack() override;

  int GetKind() const override { return kKindStack; }
  uint32_t GetAlignment() const override { return alignment_; }
  uint32_t GetLargestFree() const override;
  uint32_t GetFootprint() const override;
  uint32_t GetOverhead(uint32_t& perBlock, uint32_t& perBlockDebug, uint32_t& fixed,
                       uint32_t& fixedDebug) const override;
  bool Contains(const void* p) const override;
  bool IsBlock(const void*) const override { return false; }
  uint32_t GetBlockSize(const void*) const override { return 0; }
  void* Alloc(uint32_t size, const MemCategory& category) override;
  void Free(void*) override {}
  bool IsEmpty() const override;
  void* NextBlock(void*) const override { return nullptr; }
  void* GetBlockData(void* it) const override;

  // Whether a mark was pushed. Pop only after a successful push.
  bool PushMark();
  // Releases everything allocated since the newest mark (with no mark,
  // everything beyond the initial chunk).
  void PopMark();

  void AddChunk(uint32_t bytes);

  uint32_t GetChunkHeaderSize() const { return chunkHeaderSize_; }
  uint32_t GetChunkCount() const;
  // Bytes still free in the current chunk (0 with no chunk).
  uint32_t GetBytesRemaining() const;
  // Bytes left between two allocations (0 outside the sanitizer builds).
  uint32_t GetRedZone() const { return redZone_; }

 private:
  struct Chunk;
  void FreeChunk(uint32_t chunk);

  uint32_t alignment_;
  uint32_t redZone_;
  uint32_t initialSize_;
  uint32_t growthSize_;
  uint32_t chunkHeaderSize_;
  uint32_t current_ = 0;  // newest chunk; chunks link newest to oldest
  uint32_t marks_ = 0;
};

}  // namespace vrk
