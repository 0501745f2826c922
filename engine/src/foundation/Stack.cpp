#include "foundation/Stack.h"

#include "foundation/Alloc.h"
#include "foundation/MemoryPoison.h"

namespace vrk {

// The header in front of each chunk's data area.
struct Stack::Chunk {
  uint32_t link;       // the older chunk; bit 0: not ours, never freed here
  uint32_t top;        // next free address
  uint32_t remaining;  // bytes left after top
  uint32_t base;       // start of the data area
};

namespace {

constexpr uint32_t kForeign = 1;

template <class T>
T* At(uint32_t addr) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(addr));
}

uint32_t AddrOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

VRK_ALLOCATOR_CODE Stack::Stack(uint32_t initialSize, uint32_t growthSize, uint32_t alignment)
    : Allocator("Stack"), initialSize_(initialSize), growthSize_(growthSize) {
  Alloc::EnsureInit();
  const uint32_t d = Alloc::s_defAllocator->GetAlignment();
  if (alignment == 0) alignment = d;
  uint32_t a = 4;  // marks are words
  while (a < alignment && a < 0x80000000u) a <<= 1;
  alignment_ = a;
  redZone_ = RedZoneFor(a);
  chunkHeaderSize_ = d >= a ? AlignUp(16, a) : a + AlignUp(16, d) - d;
  if (initialSize > 0) AddChunk(initialSize);
}

VRK_ALLOCATOR_CODE Stack::~Stack() {
  for (uint32_t c = current_; c;) {
    uint32_t link = At<Chunk>(c)->link;
    if (!(link & kForeign)) FreeChunk(c);
    c = link & ~kForeign;
  }
  current_ = 0;
  marks_ = 0;
}

VRK_ALLOCATOR_CODE void Stack::FreeChunk(uint32_t chunk) { Alloc::s_defAllocator->Free(At<void>(chunk)); }

VRK_ALLOCATOR_CODE void Stack::AddChunk(uint32_t bytes) {
  uint64_t total = uint64_t(bytes) + chunkHeaderSize_;
  if (total > 0x7FFFFFFFu) return;
  void* mem = Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(total), kAllocatorCategory);
  if (!mem) return;
  uint32_t chunk = AddrOf(mem);
  Chunk* c = At<Chunk>(chunk);
  c->link = current_ & ~kForeign;
  c->base = (chunk + chunkHeaderSize_) & ~(alignment_ - 1);
  c->top = c->base;
  c->remaining = bytes;
  current_ = chunk;
  PoisonMemory(mem, Alloc::s_defAllocator->GetBlockSize(mem));  // nothing handed out yet
}

VRK_ALLOCATOR_CODE void* Stack::Alloc(uint32_t size, const MemCategory&) {
  if (size > 0x7FFFFFFFu - alignment_ - redZone_) return nullptr;
  uint32_t rounded = AlignUp(size ? size : 1, alignment_) + redZone_;
  if (!current_ || At<Chunk>(current_)->remaining < rounded) {
    if (growthSize_ == 0) return nullptr;
    AddChunk(growthSize_ > rounded ? growthSize_ : rounded);
    if (!current_ || At<Chunk>(current_)->remaining < rounded) return nullptr;
  }
  Chunk* c = At<Chunk>(current_);
  uint32_t p = c->top;
  c->top += rounded;
  c->remaining -= rounded;
  UnpoisonMemory(At<void>(p), size);  // the rounding stays poisoned with the red zone
  return At<void>(p);
}

VRK_ALLOCATOR_CODE bool Stack::PushMark() {
  // Record the state before the mark's own allocation, so that popping the
  // mark releases the mark too.
  StackMark mark{current_, current_ ? At<Chunk>(current_)->remaining : 0, marks_};
  auto* m = static_cast<StackMark*>(Alloc(sizeof(StackMark), kAllocatorCategory));
  if (!m) return false;
  *m = mark;
  marks_ = AddrOf(m);
  return true;
}

VRK_ALLOCATOR_CODE void Stack::PopMark() {
  if (marks_) {
    StackMark mark = *At<StackMark>(marks_);
    marks_ = mark.previous;
    for (uint32_t c = current_; c && c != mark.chunk;) {
      uint32_t link = At<Chunk>(c)->link;
      if (!(link & kForeign)) FreeChunk(c);
      c = link & ~kForeign;
    }
    current_ = mark.chunk;
    if (current_) {
      Chunk* c = At<Chunk>(current_);
      uint32_t end = c->top + c->remaining;
      c->remaining = mark.remaining;
      c->top = end - mark.remaining;
      PoisonMemory(At<void>(c->top), c->remaining);
    }
    return;
  }

  // No mark: keep only the oldest chunk, emptied (or nothing at all when
  // the stack started without a chunk).
  uint32_t c = current_;
  while (c && (At<Chunk>(c)->link & ~kForeign)) {
    uint32_t link = At<Chunk>(c)->link;
    if (!(link & kForeign)) FreeChunk(c);
    c = link & ~kForeign;
  }
  current_ = c;
  if (!c) return;
  if (initialSize_ == 0) {
    if (!(At<Chunk>(c)->link & kForeign)) FreeChunk(c);
    current_ = 0;
    return;
  }
  Chunk* chunk = At<Chunk>(c);
  uint32_t end = chunk->top + chunk->remaining;
  chunk->top = chunk->base;
  chunk->remaining = end - chunk->base;
  PoisonMemory(At<void>(chunk->base), chunk->remaining);
}

VRK_ALLOCATOR_CODE uint32_t Stack::GetLargestFree() const {
  uint32_t v = Alloc::s_defAllocator->GetLargestFree();
  return v < chunkHeaderSize_ ? 0 : v - chunkHeaderSize_;
}

VRK_ALLOCATOR_CODE uint32_t Stack::GetFootprint() const {
  uint32_t perBlock, perBlockDebug, fixed, fixedDebug;
  Allocator* def = Alloc::s_defAllocator;
  def->GetOverhead(perBlock, perBlockDebug, fixed, fixedDebug);
  uint32_t sum = 0;
  for (uint32_t c = current_; c; c = At<Chunk>(c)->link & ~kForeign) {
    sum += def->GetBlockSize(At<void>(c)) + perBlock + perBlockDebug;
  }
  return sum;
}

VRK_ALLOCATOR_CODE uint32_t Stack::GetOverhead(uint32_t& perBlock, uint32_t& perBlockDebug, uint32_t& fixed,
                            uint32_t& fixedDebug) const {
  uint32_t o[4];
  Allocator* def = Alloc::s_defAllocator;
  def->GetOverhead(o[0], o[1], o[2], o[3]);
  perBlock = perBlockDebug = fixed = fixedDebug = 0;
  for (uint32_t c = current_; c; c = At<Chunk>(c)->link & ~kForeign) {
    const Chunk* chunk = At<Chunk>(c);
    uint32_t dataBytes = chunk->top + chunk->remaining - chunk->base;
    fixed += def->GetBlockSize(At<void>(c)) + o[0] - dataBytes;
    fixedDebug += o[1];
  }
  return 0;
}

VRK_ALLOCATOR_CODE bool Stack::Contains(const void* p) const {
  if (reinterpret_cast<uintptr_t>(p) > 0xFFFFFFFFu) return false;
  uint32_t a = AddrOf(p);
  for (uint32_t c = current_; c; c = At<Chunk>(c)->link & ~kForeign) {
    const Chunk* chunk = At<Chunk>(c);
    if (a >= chunk->base && a < chunk->top) return true;
  }
  return false;
}

VRK_ALLOCATOR_CODE bool Stack::IsEmpty() const { return !current_ || At<Chunk>(current_)->top == At<Chunk>(current_)->base; }

VRK_ALLOCATOR_CODE void* Stack::GetBlockData(void* it) const {
  return it ? static_cast<uint8_t*>(it) + Alloc::s_debugHeaderSize + 4 : nullptr;
}

VRK_ALLOCATOR_CODE uint32_t Stack::GetChunkCount() const {
  uint32_t n = 0;
  for (uint32_t c = current_; c; c = At<Chunk>(c)->link & ~kForeign) ++n;
  return n;
}

VRK_ALLOCATOR_CODE uint32_t Stack::GetBytesRemaining() const { return current_ ? At<Chunk>(current_)->remaining : 0; }

}  // namespace vrk
