#include "foundation/BlockHeap.h"

#include "foundation/MemoryPoison.h"

namespace vrk {

uint32_t BlockHeap::s_topPad = 0;
uint32_t BlockHeap::s_trimThreshold = 131072;
uint32_t BlockHeap::s_quarantineBytes = 1u << 20;

namespace {

// Chunk layout, 4 bytes a word: the previous chunk's size (valid only when
// that chunk is free), the size with the in-use bit of the previous chunk,
// then the data; a free chunk keeps its forward and back links there.
constexpr uint32_t kSizeWord = 4;
constexpr uint32_t kHeader = 8;  // chunk start to data
constexpr uint32_t kSizeMask = ~3u;
constexpr uint32_t kSmallBinLimit = 512;
constexpr uint32_t kBinBlockWidth = 4;

VRK_ALLOCATOR_CODE inline uint32_t& Word(uint32_t addr) { return *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(addr)); }
VRK_ALLOCATOR_CODE inline uint32_t Head(uint32_t c) { return Word(c + 4); }
VRK_ALLOCATOR_CODE inline uint32_t ChunkSize(uint32_t c) { return Head(c) & kSizeMask; }
VRK_ALLOCATOR_CODE inline void SetHead(uint32_t c, uint32_t v) { Word(c + 4) = v; }
VRK_ALLOCATOR_CODE inline void SetHeadSize(uint32_t c, uint32_t s) { Word(c + 4) = (Head(c) & ~kSizeMask) | s; }
VRK_ALLOCATOR_CODE inline void SetFoot(uint32_t c, uint32_t s) { Word(c + s) = s; }
VRK_ALLOCATOR_CODE inline bool PrevInUse(uint32_t c) { return Head(c) & BlockHeap::kPrevInUse; }
VRK_ALLOCATOR_CODE inline bool InUseAt(uint32_t c, uint32_t offset) { return Head(c + offset) & BlockHeap::kPrevInUse; }
VRK_ALLOCATOR_CODE inline void SetInUseAt(uint32_t c, uint32_t offset) { Word(c + offset + 4) |= BlockHeap::kPrevInUse; }
VRK_ALLOCATOR_CODE inline uint32_t ToMem(uint32_t c) { return c + kHeader; }
VRK_ALLOCATOR_CODE inline uint32_t ToChunk(const void* mem) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mem)) - kHeader;
}
VRK_ALLOCATOR_CODE inline void* MemPtr(uint32_t c) { return reinterpret_cast<void*>(static_cast<uintptr_t>(ToMem(c))); }
VRK_ALLOCATOR_CODE inline uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

VRK_ALLOCATOR_CODE inline uint32_t BinBlock(uint32_t index) { return 1u << (index / kBinBlockWidth); }

// A checked read of a block that is already in the quarantine: the sanitizer
// reports the second free where it happens. Never inlined into the
// allocator's own unchecked code.
__attribute__((noinline)) void TouchFreedBlock(const void* mem) {
  static_cast<void>(*static_cast<const volatile uint8_t*>(mem));
}

}  // namespace

VRK_ALLOCATOR_CODE uint32_t BinIndex(uint32_t s) {
  if (s < 512) return s >> 3;
  if (s < 2560) return 56 + (s >> 6);
  if (s < 10752) return 91 + (s >> 9);
  if (s < 43520) return 110 + (s >> 12);
  if (s < 174592) return 119 + (s >> 15);
  if (s < 698880) return 124 + (s >> 18);
  return 126;
}

BlockHeap::BlockHeap(uint32_t pageSize, uint32_t alignment, uint32_t debugHeaderSize, bool trimAllowed)
    : pageSize_(pageSize), alignment_(alignment), redZone_(RedZoneFor(alignment)),
      debugHeaderSize_(debugHeaderSize), trimAllowed_(trimAllowed ? 1 : 0) {
  // Bin 0 holds the top chunk (none yet), bin 1 the last remainder; every
  // other bin is an empty circular list through its own head.
  bins_[0] = {0, 0};
  for (uint32_t i = 1; i < kNumBins; ++i) bins_[i] = {i, i};
}

BlockHeap::~BlockHeap() = default;

VRK_ALLOCATOR_CODE void BlockHeap::Init() {
  void* p = MallocChunk(4);  // stays poisoned: nobody uses it
  sentinel_ = Addr(p);
  sentinelEnd_ = p ? sentinel_ + 4 : 0;
}

VRK_ALLOCATOR_CODE uint32_t& BlockHeap::Fd(uint32_t link) { return link < kNumBins ? bins_[link].fd : Word(link + 8); }
VRK_ALLOCATOR_CODE uint32_t& BlockHeap::Bk(uint32_t link) { return link < kNumBins ? bins_[link].bk : Word(link + 12); }

VRK_ALLOCATOR_CODE uint32_t BlockHeap::RequestToSize(uint32_t bytes) const {
  uint32_t nb = (bytes + kSizeWord + alignment_ - 1) & ~(alignment_ - 1);
  return (nb < kMinChunk ? kMinChunk : nb) + redZone_;
}

VRK_ALLOCATOR_CODE uint32_t BlockHeap::GetTopSize() const { return Top() ? ChunkSize(Top()) : 0; }

VRK_ALLOCATOR_CODE void BlockHeap::Unlink(uint32_t c) {
  uint32_t bk = Bk(c), fd = Fd(c);
  Bk(fd) = bk;
  Fd(bk) = fd;
}

VRK_ALLOCATOR_CODE void BlockHeap::SetLastRemainder(uint32_t c) {
  bins_[1] = {c, c};
  Fd(c) = 1;
  Bk(c) = 1;
}

VRK_ALLOCATOR_CODE void BlockHeap::ClearLastRemainder() { bins_[1] = {1, 1}; }

// Small bins hold one size each, in any order; large bins are kept sorted
// from the largest (first) to the smallest (last).
VRK_ALLOCATOR_CODE void BlockHeap::FrontLink(uint32_t c, uint32_t size) {
  uint32_t index, bk, fd;
  if (size < kSmallBinLimit) {
    index = size >> 3;
    MarkBinBlock(index);
    bk = index;
    fd = Fd(bk);
  } else {
    index = BinIndex(size);
    bk = index;
    fd = Fd(bk);
    if (fd == bk) {
      MarkBinBlock(index);
    } else {
      while (fd != bk && size < ChunkSize(fd)) fd = Fd(fd);
      bk = Bk(fd);
    }
  }
  Bk(c) = bk;
  Fd(c) = fd;
  Bk(fd) = c;
  Fd(bk) = c;
}

VRK_ALLOCATOR_CODE void* BlockHeap::HandOut(void* mem, uint32_t bytes) const {
  if (mem) UnpoisonMemory(mem, bytes);
  return mem;
}

// An allocation that fails while freed chunks wait in the quarantine tries
// again once they are all given back: the quarantine never costs a block.
VRK_ALLOCATOR_CODE void* BlockHeap::Malloc(uint32_t bytes) {
  void* mem = MallocChunk(bytes);
  if (!mem && quarantineHead_) {
    ReleaseQuarantined(0);
    mem = MallocChunk(bytes);
  }
  return HandOut(mem, bytes);
}

VRK_ALLOCATOR_CODE void* BlockHeap::Memalign(uint32_t alignment, uint32_t bytes) {
  void* mem = MemalignChunk(alignment, bytes);
  if (!mem && quarantineHead_) {
    ReleaseQuarantined(0);
    mem = MemalignChunk(alignment, bytes);
  }
  return HandOut(mem, bytes);
}

VRK_ALLOCATOR_CODE void BlockHeap::Free(void* mem) {
  if (!mem) return;
  const uint32_t c = ToChunk(mem);
  if (kPoisonMemory) {
    Quarantine(c);
    return;
  }
  FreeChunk(c);
}

VRK_ALLOCATOR_CODE bool BlockHeap::IsQuarantined(uint32_t c) const { return (Head(c) & kQuarantined) != 0; }

VRK_ALLOCATOR_CODE void BlockHeap::Quarantine(uint32_t c) {
  if (IsQuarantined(c)) {  // freed twice: reported, and the lists left whole
    TouchFreedBlock(MemPtr(c));
    return;
  }
  PoisonMemory(MemPtr(c), ChunkSize(c) - kSizeWord);
  if (s_quarantineBytes == 0) {
    FreeChunk(c);
    return;
  }
  Word(ToMem(c)) = 0;
  SetHead(c, Head(c) | kQuarantined);
  if (quarantineTail_) Word(ToMem(quarantineTail_)) = c;
  else quarantineHead_ = c;
  quarantineTail_ = c;
  quarantineBytes_ += ChunkSize(c);
  ReleaseQuarantined(s_quarantineBytes);
}

VRK_ALLOCATOR_CODE void BlockHeap::ReleaseQuarantined(uint32_t keepBytes) {
  while (quarantineHead_ && quarantineBytes_ > keepBytes) {
    const uint32_t c = quarantineHead_;
    quarantineHead_ = Word(ToMem(c));
    if (!quarantineHead_) quarantineTail_ = 0;
    quarantineBytes_ -= ChunkSize(c);
    SetHead(c, Head(c) & ~kQuarantined);
    FreeChunk(c);
  }
}

// The old block is poisoned whole, then the bytes asked for are handed out
// again: that covers growing, shrinking and moving alike.
VRK_ALLOCATOR_CODE void* BlockHeap::Realloc(void* oldMem, uint32_t bytes) {
  if (!oldMem) return Malloc(bytes);
  const uint32_t oldBytes = ChunkSize(ToChunk(oldMem)) - kSizeWord;
  void* mem = ReallocChunk(oldMem, bytes);
  if (!mem && quarantineHead_) {
    ReleaseQuarantined(0);
    mem = ReallocChunk(oldMem, bytes);
  }
  if (!mem) return nullptr;
  PoisonMemory(oldMem, oldBytes);
  return HandOut(mem, bytes);
}

VRK_ALLOCATOR_CODE void* BlockHeap::MallocChunk(uint32_t bytes) {
  if (static_cast<int32_t>(bytes) < 0) return nullptr;
  const uint32_t nb = RequestToSize(bytes);
  uint32_t index;

  if (nb < kSmallBinLimit - 8) {
    // Exact fit from the small bin, or the next one (whose remainder would
    // be too small to split off).
    index = nb >> 3;
    uint32_t q = index;
    uint32_t victim = Bk(q);
    if (victim == q) {
      q = index + 1;
      victim = Bk(q);
    }
    if (victim != q) {
      uint32_t size = ChunkSize(victim);
      Unlink(victim);
      SetInUseAt(victim, size);
      return MemPtr(victim);
    }
    index += 2;
  } else {
    index = BinIndex(nb);
    for (uint32_t victim = Bk(index); victim != index; victim = Bk(victim)) {
      int64_t remainder = int64_t(ChunkSize(victim)) - nb;
      if (remainder >= kMinChunk) {  // too big: look again after the remainder
        --index;
        break;
      }
      if (remainder >= 0) {
        Unlink(victim);
        SetInUseAt(victim, ChunkSize(victim));
        return MemPtr(victim);
      }
    }
    ++index;
  }

  // The last split-off remainder.
  if (uint32_t victim = LastRemainder()) {
    uint32_t size = ChunkSize(victim);
    int64_t remainder = int64_t(size) - nb;
    if (remainder >= kMinChunk) {
      uint32_t rest = victim + nb;
      SetHead(victim, nb | kPrevInUse);
      SetLastRemainder(rest);
      SetHead(rest, static_cast<uint32_t>(remainder) | kPrevInUse);
      SetFoot(rest, static_cast<uint32_t>(remainder));
      return MemPtr(victim);
    }
    ClearLastRemainder();
    if (remainder >= 0) {
      SetInUseAt(victim, size);
      return MemPtr(victim);
    }
    FrontLink(victim, size);
  }

  // Best fit from the larger bins, block of four bins by block.
  uint32_t block;
  if (index < kNumBins && (block = BinBlock(index)) <= binBlocks_) {
    if ((block & binBlocks_) == 0) {
      index = (index & ~(kBinBlockWidth - 1)) + kBinBlockWidth;
      block <<= 1;
      while ((block & binBlocks_) == 0) {
        index += kBinBlockWidth;
        block <<= 1;
      }
    }
    for (;;) {
      uint32_t start = index;
      uint32_t q = index;
      uint32_t bin = index;
      do {
        for (uint32_t victim = Bk(bin); victim != bin; victim = Bk(victim)) {
          uint32_t size = ChunkSize(victim);
          int64_t remainder = int64_t(size) - nb;
          if (remainder >= kMinChunk) {
            uint32_t rest = victim + nb;
            SetHead(victim, nb | kPrevInUse);
            Unlink(victim);
            SetLastRemainder(rest);
            SetHead(rest, static_cast<uint32_t>(remainder) | kPrevInUse);
            SetFoot(rest, static_cast<uint32_t>(remainder));
            return MemPtr(victim);
          }
          if (remainder >= 0) {
            SetInUseAt(victim, size);
            Unlink(victim);
            return MemPtr(victim);
          }
        }
        ++bin;
      } while ((++index & (kBinBlockWidth - 1)) != 0);

      // Clear the block's bit once all its bins are seen to be empty.
      do {
        if ((start & (kBinBlockWidth - 1)) == 0) {
          binBlocks_ &= ~block;
          break;
        }
        --start;
        --q;
      } while (Fd(q) == q);

      block <<= 1;
      if (block == 0 || block > binBlocks_) break;
      while ((block & binBlocks_) == 0) {
        index += kBinBlockWidth;
        block <<= 1;
      }
    }
  }

  // The top chunk, which must keep a remainder.
  int64_t remainder = int64_t(GetTopSize()) - nb;
  if (remainder < kMinChunk) {
    ExtendTop(nb);
    remainder = int64_t(GetTopSize()) - nb;
    if (remainder < kMinChunk) return nullptr;
  }
  uint32_t victim = Top();
  SetHead(victim, nb | kPrevInUse);
  SetTop(victim + nb);
  SetHead(Top(), static_cast<uint32_t>(remainder) | kPrevInUse);
  return MemPtr(victim);
}

VRK_ALLOCATOR_CODE void BlockHeap::ExtendTop(uint32_t nb) {
  const uint32_t oldTop = Top();
  const uint32_t oldTopSize = GetTopSize();
  const uint32_t oldEnd = oldTop + oldTopSize;
  const uint32_t pageMask = pageSize_ - 1;

  uint64_t want = uint64_t(nb) + s_topPad + kMinChunk;
  if (start_ != kSbrkFailed) want = (want + pageMask) & ~uint64_t(pageMask);
  if (want > 0x7FFFFFFFu) return;
  const uint32_t size = static_cast<uint32_t>(want);

  uint32_t brk = Sbrk(static_cast<int32_t>(size));
  if (brk == kSbrkFailed || (brk < oldEnd && oldTop != 0)) return;

  uint32_t topSize;
  if (brk == oldEnd) {
    obtained_ += size;
    topSize = size + oldTopSize;
    SetHead(oldTop, topSize | kPrevInUse);
  } else {
    // A first extension, or memory that does not continue the top. Align
    // the new chunk's data and end the break on a page boundary.
    uint32_t misalign = (ToMem(brk) + debugHeaderSize_) & (alignment_ - 1);
    uint32_t front = misalign ? alignment_ - misalign : 0;
    uint32_t chunk = brk + front;
    uint32_t end = chunk + size;
    uint32_t correction = front + (((end + pageMask) & ~pageMask) - end);
    if (Sbrk(static_cast<int32_t>(correction)) == kSbrkFailed) {
      // The range ends before the next page: take only the alignment.
      correction = front;
      if (Sbrk(static_cast<int32_t>(correction)) == kSbrkFailed) {
        Sbrk(-static_cast<int32_t>(size));  // leave the heap as it was
        return;
      }
    }
    if (start_ == kSbrkFailed) start_ = brk;
    else obtained_ += brk - oldEnd;
    obtained_ += size + correction;
    SetTop(chunk);
    topSize = brk + size + correction - chunk;
    SetHead(chunk, topSize | kPrevInUse);

    if (oldTop != 0) {
      // Fence the old top off with two in-use words so nothing merges
      // across the gap, and free what is left of it.
      if (oldTopSize < kMinChunk) {
        SetHead(chunk, kPrevInUse);
      } else {
        uint32_t keep = (oldTopSize - 3 * kSizeWord) & ~(alignment_ - 1);
        SetHeadSize(oldTop, keep);
        Word(oldTop + keep + 4) = kSizeWord | kPrevInUse;
        Word(oldTop + keep + 8) = kSizeWord | kPrevInUse;
        if (keep >= kMinChunk) FreeChunk(oldTop);
      }
    }
  }
  if (obtained_ > maxObtained_) maxObtained_ = obtained_;
}

VRK_ALLOCATOR_CODE void BlockHeap::FreeChunk(uint32_t p) {
  uint32_t head = Head(p);
  uint32_t size = head & kSizeMask;
  uint32_t next = p + size;
  uint32_t nextSize = ChunkSize(next);

  if (next == Top()) {  // merge into the top chunk
    size += nextSize;
    if (!(head & kPrevInUse)) {
      uint32_t prevSize = Word(p);
      p -= prevSize;
      size += prevSize;
      Unlink(p);
    }
    SetHead(p, size | kPrevInUse);
    SetTop(p);
    if (size >= s_trimThreshold) Trim(s_topPad);
    return;
  }

  SetHead(next, nextSize | (Head(next) & kQuarantined));  // clear its previous-in-use bit
  bool inLastRemainder = false;
  if (!(head & kPrevInUse)) {
    uint32_t prevSize = Word(p);
    p -= prevSize;
    size += prevSize;
    if (Fd(p) == 1) inLastRemainder = true;  // stays the last remainder
    else Unlink(p);
  }
  if (!InUseAt(next, nextSize)) {
    size += nextSize;
    if (!inLastRemainder && Fd(next) == 1) {
      inLastRemainder = true;
      SetLastRemainder(p);
    } else {
      Unlink(next);
    }
  }
  SetHead(p, size | kPrevInUse);
  SetFoot(p, size);
  if (!inLastRemainder) FrontLink(p, size);
}

VRK_ALLOCATOR_CODE void* BlockHeap::ReallocChunk(void* oldMem, uint32_t bytes) {
  if (static_cast<int32_t>(bytes) < 0) return nullptr;

  const uint32_t oldP = ToChunk(oldMem);
  const uint32_t oldSize = ChunkSize(oldP);
  const uint32_t nb = RequestToSize(bytes);
  uint32_t newP = oldP;
  uint32_t newSize = oldSize;

  if (oldSize < nb) {
    uint32_t next = oldP + oldSize;
    uint32_t nextSize = 0;
    if (next == Top() || !InUseAt(next, ChunkSize(next))) {
      nextSize = ChunkSize(next);
      if (next == Top()) {
        if (uint64_t(nextSize) + newSize >= uint64_t(nb) + kMinChunk) {
          newSize += nextSize;
          SetTop(oldP + nb);
          SetHead(Top(), (newSize - nb) | kPrevInUse);
          SetHeadSize(oldP, nb);
          return oldMem;
        }
      } else if (nextSize + newSize >= nb) {
        Unlink(next);
        newSize += nextSize;
        goto split;
      }
    } else {
      next = 0;
    }

    if (!PrevInUse(oldP)) {
      uint32_t prev = oldP - Word(oldP);
      uint32_t prevSize = ChunkSize(prev);
      if (next != 0) {
        if (next == Top()) {
          if (uint64_t(nextSize) + prevSize + newSize >= uint64_t(nb) + kMinChunk) {
            Unlink(prev);
            newP = prev;
            newSize += prevSize + nextSize;
            MoveUnchecked(MemPtr(newP), oldMem, oldSize - kSizeWord);
            SetTop(newP + nb);
            SetHead(Top(), (newSize - nb) | kPrevInUse);
            SetHeadSize(newP, nb);
            return MemPtr(newP);
          }
        } else if (nextSize + prevSize + newSize >= nb) {
          Unlink(next);
          Unlink(prev);
          newP = prev;
          newSize += nextSize + prevSize;
          MoveUnchecked(MemPtr(newP), oldMem, oldSize - kSizeWord);
          goto split;
        }
      }
      if (prevSize + newSize >= nb) {
        Unlink(prev);
        newP = prev;
        newSize += prevSize;
        MoveUnchecked(MemPtr(newP), oldMem, oldSize - kSizeWord);
        goto split;
      }
    }

    void* newMem = MallocChunk(bytes);
    if (!newMem) return nullptr;
    if (ToChunk(newMem) == oldP + oldSize) {  // the new chunk continues the old one
      newSize += ChunkSize(ToChunk(newMem));
      newP = oldP;
      goto split;
    }
    MoveUnchecked(newMem, oldMem, oldSize - kSizeWord);
    if (kPoisonMemory) Quarantine(oldP);
    else FreeChunk(oldP);
    return newMem;
  }

split:
  if (newSize - nb >= kMinChunk) {
    uint32_t rest = newP + nb;
    uint32_t restSize = newSize - nb;
    SetHeadSize(newP, nb);
    SetHead(rest, restSize | kPrevInUse);
    SetInUseAt(rest, restSize);
    FreeChunk(rest);
  } else {
    SetHeadSize(newP, newSize);
    SetInUseAt(newP, newSize);
  }
  return MemPtr(newP);
}

VRK_ALLOCATOR_CODE void* BlockHeap::MemalignChunk(uint32_t alignment, uint32_t bytes) {
  if (static_cast<int32_t>(bytes) < 0) return nullptr;
  if (alignment <= alignment_) return MallocChunk(bytes);
  if (alignment & (alignment - 1)) {  // not a power of two: the next one up
    uint32_t a = alignment_;
    while (a < alignment && a < 0x80000000u) a <<= 1;
    alignment = a;
  }
  if (alignment < kMinChunk) alignment = kMinChunk;

  const uint32_t nb = RequestToSize(bytes);
  uint64_t padded = uint64_t(nb) + alignment + kMinChunk;
  if (padded > 0x7FFFFFFFu) return nullptr;
  void* m = MallocChunk(static_cast<uint32_t>(padded));
  if (!m) return nullptr;
  uint32_t p = ToChunk(m);

  if ((ToMem(p) + debugHeaderSize_) % alignment != 0) {
    // Move to an aligned spot inside the chunk that leaves a leader large
    // enough to be a chunk of its own, and give the leader back.
    uint32_t aligned = ((ToMem(p) + debugHeaderSize_ + alignment - 1) & ~(alignment - 1)) - debugHeaderSize_;
    uint32_t at = aligned - kHeader;
    if (at - p < kMinChunk) at += alignment;
    uint32_t lead = at - p;
    uint32_t newSize = ChunkSize(p) - lead;
    SetHead(at, newSize | kPrevInUse);
    SetInUseAt(at, newSize);
    SetHeadSize(p, lead);
    FreeChunk(p);
    p = at;
  }

  uint32_t size = ChunkSize(p);
  if (size - nb >= kMinChunk) {  // give back the spare end
    uint32_t rest = p + nb;
    SetHead(rest, (size - nb) | kPrevInUse);
    SetHeadSize(p, nb);
    FreeChunk(rest);
  }
  return MemPtr(p);
}

VRK_ALLOCATOR_CODE void* BlockHeap::Calloc(uint32_t count, uint32_t size) {
  uint64_t bytes = uint64_t(count) * size;
  if (bytes > 0x7FFFFFFFu) return nullptr;
  void* p = Malloc(static_cast<uint32_t>(bytes));
  if (p) FillUnchecked(p, 0, UsableSize(p));  // past the request too, as elsewhere
  return p;
}

VRK_ALLOCATOR_CODE bool BlockHeap::Trim(uint32_t pad) {
  if (!trimAllowed_ || Top() == 0) return false;
  int64_t topSize = ChunkSize(Top());
  int64_t page = pageSize_;
  int64_t extra = page * ((topSize - int64_t(pad) - (kMinChunk + 1) + page) / page - 1);
  if (extra < page) return false;
  if (Sbrk(0) != Top() + topSize) return false;  // someone else moved the break
  if (Sbrk(-static_cast<int32_t>(extra)) == kSbrkFailed) {
    // Find out what we still have.
    uint32_t current = Sbrk(0);
    int64_t have = int64_t(current) - Top();
    if (have >= kMinChunk) {
      obtained_ = current - start_;
      SetHead(Top(), static_cast<uint32_t>(have) | kPrevInUse);
    }
    return false;
  }
  SetHead(Top(), static_cast<uint32_t>(topSize - extra) | kPrevInUse);
  obtained_ -= static_cast<uint32_t>(extra);
  return true;
}

VRK_ALLOCATOR_CODE uint32_t BlockHeap::UsableSize(const void* mem) const {
  if (!mem) return 0;
  uint32_t c = ToChunk(mem);
  if (!InUseAt(c, ChunkSize(c)) || IsQuarantined(c)) return 0;
  return ChunkSize(c) - kSizeWord - redZone_;
}

VRK_ALLOCATOR_CODE void* BlockHeap::FirstUsed() const {
  if (!sentinel_) return nullptr;
  return NextUsed(reinterpret_cast<void*>(static_cast<uintptr_t>(sentinel_)));
}

VRK_ALLOCATOR_CODE void* BlockHeap::NextUsed(const void* p) const {
  if (!p || !Top()) return nullptr;
  uint32_t c = ToChunk(p);
  for (uint32_t q = c + ChunkSize(c); q < Top(); q += ChunkSize(q)) {
    uint32_t size = ChunkSize(q);
    if (size == 0) break;  // damaged: stop rather than loop
    if (InUseAt(q, size) && !IsQuarantined(q)) return MemPtr(q);
  }
  return nullptr;
}

VRK_ALLOCATOR_CODE bool BlockHeap::Contains(const void* p) const {
  if (reinterpret_cast<uintptr_t>(p) > 0xFFFFFFFFu) return false;
  uint32_t a = Addr(p);
  return start_ != kSbrkFailed && Top() != 0 && a >= start_ && a < Top();
}

VRK_ALLOCATOR_CODE bool BlockHeap::IsBlock(const void* p) const {
  if (!sentinel_ || !p || reinterpret_cast<uintptr_t>(p) > 0xFFFFFFFFu) return false;
  uint32_t a = Addr(p);
  if ((a + debugHeaderSize_) & (alignment_ - 1)) return false;
  uint32_t c = a - kHeader;
  if (a < start_ + kHeader || c >= Top()) return false;
  uint32_t size = ChunkSize(c);
  if (size < kMinChunk || c + size > Top() || !InUseAt(c, size) || IsQuarantined(c)) return false;
  uint32_t first = ToChunk(reinterpret_cast<void*>(static_cast<uintptr_t>(sentinel_)));
  for (uint32_t q = first + ChunkSize(first); q < Top(); q += ChunkSize(q)) {
    if (q == c) return true;
    if (q > c || ChunkSize(q) == 0) return false;
  }
  return false;
}

}  // namespace vrk
