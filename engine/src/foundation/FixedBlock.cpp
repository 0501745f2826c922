#include "foundation/FixedBlock.h"

#include "foundation/Alloc.h"
#include "foundation/MemoryPoison.h"

namespace vrk {

// The header in front of each chunk's data area.
struct FixedBlock::Chunk {
  uint32_t next;
  uint32_t dataBytes;
  uint32_t data;
  uint32_t useCount;  // live blocks of this chunk
};

// What a free block holds.
struct FixedBlock::FreeBlock {
  uint32_t next;
  uint32_t chunk;
};

namespace {

template <class T>
T* At(uint32_t addr) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(addr));
}

uint32_t AddrOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t PowerOfTwoAtLeast(uint32_t v, uint32_t minimum) {
  uint32_t a = minimum;
  while (a < v && a < 0x80000000u) a <<= 1;
  return a;
}

// The chunk header, laid out for the alignment a with chunks aligned to d.
uint32_t ChunkHeaderSize(uint32_t a, uint32_t d) {
  return d >= a ? AlignUp(16, a) : a + AlignUp(16, d) - d;
}

// What chunks cost the default allocator beyond their data areas.
struct ChunkCosts {
  uint32_t footprint = 0, overhead = 0, debug = 0;
  void Add(uint32_t chunk, uint32_t dataBytes) {
    Allocator* def = Alloc::s_defAllocator;
    uint32_t o[4];
    def->GetOverhead(o[0], o[1], o[2], o[3]);
    uint32_t size = def->GetBlockSize(At<void>(chunk));
    footprint += size + o[0] + o[1];
    overhead += size + o[0] - dataBytes;
    debug += o[1];
  }
};

}  // namespace

VRK_ALLOCATOR_CODE FixedBlock::FixedBlock(uint32_t blockSize, uint32_t initialBlocks, uint32_t blocksPerChunk,
                       uint32_t alignment)
    : Allocator("FixedBlock"), blocksPerChunk_(blocksPerChunk) {
  Alloc::EnsureInit();
  const uint32_t d = Alloc::s_defAllocator->GetAlignment();
  if (alignment == 0) alignment = d;
  // At least 4, even when less was asked for: a free block holds the free
  // list's 4-byte links (FreeBlock), which must lie aligned in every block.
  alignment = PowerOfTwoAtLeast(alignment, 4);
  uint32_t size = blockSize < 8 ? 8 : blockSize;
  if ((size & (size - 1)) == 0 && size < alignment) alignment = size;
  alignment_ = alignment;
  blockSize_ = size > 0x7FFFFFFFu - alignment ? 0x80000000u : AlignUp(size, alignment);
  stride_ = blockSize_ >= 0x80000000u ? blockSize_ : blockSize_ + RedZoneFor(alignment_);
  chunkHeaderSize_ = ChunkHeaderSize(alignment_, d);
  if (initialBlocks > 0) {
    AddChunk(initialBlocks);
    if (chunks_) ++At<Chunk>(chunks_)->useCount;  // the initial chunk is never given back
  }
}

VRK_ALLOCATOR_CODE FixedBlock::~FixedBlock() {
  while (chunks_) {
    uint32_t next = At<Chunk>(chunks_)->next;
    Alloc::s_defAllocator->Free(At<void>(chunks_));
    chunks_ = next;
  }
  freeList_ = 0;
}

VRK_ALLOCATOR_CODE void FixedBlock::AddChunk(uint32_t blocks) {
  uint64_t bytes = uint64_t(blocks) * stride_ + chunkHeaderSize_;
  if (blocks == 0 || bytes > 0x7FFFFFFFu) return;
  void* mem = Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(bytes), kAllocatorCategory);
  if (!mem) return;
  uint32_t chunk = AddrOf(mem);
  Chunk* c = At<Chunk>(chunk);
  c->next = chunks_;
  c->dataBytes = blocks * stride_;
  c->data = (chunk + chunkHeaderSize_) & ~(alignment_ - 1);
  c->useCount = 0;
  chunks_ = chunk;
  // Thread the blocks last to first, so the first block heads the list.
  for (uint32_t i = blocks; i-- > 0;) {
    uint32_t block = c->data + i * stride_;
    *At<FreeBlock>(block) = {freeList_, chunk};
    freeList_ = block;
  }
  PoisonMemory(mem, Alloc::s_defAllocator->GetBlockSize(mem));  // no block is handed out yet
}

VRK_ALLOCATOR_CODE void* FixedBlock::Alloc(uint32_t size, const MemCategory&) {
  if (size > blockSize_) return nullptr;
  if (!freeList_ && blocksPerChunk_ != 0) AddChunk(blocksPerChunk_);
  if (!freeList_) return nullptr;
  FreeBlock* block = At<FreeBlock>(freeList_);
  freeList_ = block->next;
  ++At<Chunk>(block->chunk)->useCount;
  UnpoisonMemory(block, size);  // what lies past the request stays poisoned
  return block;
}

VRK_ALLOCATOR_CODE void FixedBlock::Free(void* p) {
  if (!p) return;
  Chunk* chunk = FindChunk(p);
  if (!chunk) return;  // not ours: leave every list untouched
  *static_cast<FreeBlock*>(p) = {freeList_, AddrOf(chunk)};
  freeList_ = AddrOf(p);
  PoisonMemory(p, blockSize_);
  if (--chunk->useCount == 0) ReleaseChunk(chunk);
}

VRK_ALLOCATOR_CODE FixedBlock::Chunk* FixedBlock::FindChunk(const void* p) const {
  if (reinterpret_cast<uintptr_t>(p) > 0xFFFFFFFFu) return nullptr;
  uint32_t a = AddrOf(p);
  for (uint32_t c = chunks_; c; c = At<Chunk>(c)->next) {
    Chunk* chunk = At<Chunk>(c);
    if (a >= chunk->data && a - chunk->data < chunk->dataBytes) return chunk;
  }
  return nullptr;
}

VRK_ALLOCATOR_CODE void FixedBlock::ReleaseChunk(Chunk* chunk) {
  uint32_t addr = AddrOf(chunk);
  for (uint32_t* link = &chunks_; *link; link = &At<Chunk>(*link)->next) {
    if (*link == addr) {
      *link = chunk->next;
      break;
    }
  }
  for (uint32_t* link = &freeList_; *link;) {
    FreeBlock* block = At<FreeBlock>(*link);
    if (block->chunk == addr) *link = block->next;
    else link = &block->next;
  }
  Alloc::s_defAllocator->Free(chunk);
}

VRK_ALLOCATOR_CODE bool FixedBlock::Contains(const void* p) const { return FindChunk(p) != nullptr; }

VRK_ALLOCATOR_CODE bool FixedBlock::IsBlock(const void* p) const {
  Chunk* chunk = FindChunk(p);
  uint32_t a = AddrOf(p);
  if (!chunk || (a & (alignment_ - 1)) || (a - chunk->data) % stride_ != 0) return false;
  for (uint32_t b = freeList_; b; b = At<FreeBlock>(b)->next) {
    if (b == a) return false;
  }
  return true;
}

VRK_ALLOCATOR_CODE uint32_t FixedBlock::GetFootprint() const {
  ChunkCosts costs;
  for (uint32_t c = chunks_; c; c = At<Chunk>(c)->next) costs.Add(c, At<Chunk>(c)->dataBytes);
  return costs.footprint;
}

VRK_ALLOCATOR_CODE uint32_t FixedBlock::GetOverhead(uint32_t& perBlock, uint32_t& perBlockDebug, uint32_t& fixed,
                                 uint32_t& fixedDebug) const {
  ChunkCosts costs;
  for (uint32_t c = chunks_; c; c = At<Chunk>(c)->next) costs.Add(c, At<Chunk>(c)->dataBytes);
  perBlock = 0;
  perBlockDebug = 0;
  fixed = costs.overhead;
  fixedDebug = costs.debug;
  return 0;
}

VRK_ALLOCATOR_CODE void* FixedBlock::GetBlockData(void* it) const {
  return it ? static_cast<uint8_t*>(it) + Alloc::s_debugHeaderSize + 4 : nullptr;
}

VRK_ALLOCATOR_CODE uint32_t FixedBlock::GetChunkCount() const {
  uint32_t n = 0;
  for (uint32_t c = chunks_; c; c = At<Chunk>(c)->next) ++n;
  return n;
}

}  // namespace vrk
