// Fixed-block pools: blocks of one size from a free list, carved out of
// chunks taken from the default allocator. A chunk goes back once all its
// blocks have returned (except the initial chunk).
//
// In the sanitizer builds a red zone follows each block and everything but
// the bytes asked for of the blocks handed out is poisoned
// (foundation/MemoryPoison.h).
#pragma once
#include <cstdint>

#include "foundation/Allocator.h"

namespace vrk {

class FixedBlock : public Allocator {
 public:
  // alignment 0 takes the default allocator's alignment; below 4 it is raised
  // to 4, the alignment of the links a free block holds. initialBlocks > 0
  // adds a first chunk at once that is never given back; blocksPerChunk 0
  // means the pool never grows.
  FixedBlock(uint32_t blockSize, uint32_t initialBlocks, uint32_t blocksPerChunk,
             uint32_t alignment);
  ~FixedBlock() override;

  int GetKind() const override { return kKindFixedBlock; }
  uint32_t GetAlignment() const override { return alignment_; }
  uint32_t GetLargestFree() const override { return blockSize_; }
  uint32_t GetFootprint() const override;
  uint32_t GetOverhead(uint32_t& perBlock, uint32_t& perBlockDebug, uint32_t& fixed,
                       uint32_t& fixedDebug) const override;
  bool Contains(const void* p) const override;
  bool IsBlock(const void* p) const override;
  uint32_t GetBlockSize(const void*) const override { return blockSize_; }
  void* Alloc(uint32_t size, const MemCategory& category) override;
  void Free(void* p) override;
  bool IsEmpty() const override { return chunks_ == 0; }
  void* NextBlock(void*) const override { return nullptr; }
  void* GetBlockData(void* it) const override;

  uint32_t GetChunkHeaderSize() const { return chunkHeaderSize_; }
  uint32_t GetBlocksPerChunk() const { return blocksPerChunk_; }
  uint32_t GetChunkCount() const;
  // The distance from one block to the next: the block size, plus the red
  // zone in the sanitizer builds.
  uint32_t GetBlockStride() const { return stride_; }

  void AddChunk(uint32_t blocks);

 private:
  struct Chunk;
  struct FreeBlock;
  Chunk* FindChunk(const void* p) const;
  void ReleaseChunk(Chunk* chunk);

  // Chunks and free blocks live in EE memory and link by 32-bit address.
  uint32_t chunkHeaderSize_;
  uint32_t alignment_;
  uint32_t blockSize_;
  uint32_t stride_;
  uint32_t blocksPerChunk_;
  uint32_t chunks_ = 0;    // newest first
  uint32_t freeList_ = 0;
};

}  // namespace vrk
