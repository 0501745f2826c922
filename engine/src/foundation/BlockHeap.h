// The boundary-tag heap engine (after Doug Lea's malloc 2.6): 4-byte size
// words, 16-byte minimum chunks, 128 size-class bins. It obtains memory only
// by moving a break that its subclass keeps inside one fixed range.
//
// Chunks live in EE memory and link by 32-bit address; a link below
// kNumBins names a bin head of this object instead of a chunk.
//
// In the sanitizer builds (foundation/MemoryPoison.h) every chunk carries a
// red zone behind its usable bytes, and everything but the bytes asked for
// of the blocks handed out is poisoned (usable sizes are the same as
// elsewhere, but what lies past the request is not to be touched). Freed
// chunks wait in a quarantine, poisoned, before they are reused, so that a
// stale pointer is still reported after later allocations.
#pragma once
#include <cstdint>

namespace vrk {

class BlockHeap {
 public:
  static constexpr uint32_t kNumBins = 128;
  static constexpr uint32_t kMinChunk = 16;
  static constexpr uint32_t kSbrkFailed = 0xFFFFFFFFu;
  static constexpr uint32_t kPrevInUse = 1;
  // Sanitizer builds: a freed chunk held in the quarantine (it still counts
  // as in use to its neighbours).
  static constexpr uint32_t kQuarantined = 2;

  // Tunings shared by all block heaps.
  static uint32_t s_topPad;         // 0
  static uint32_t s_trimThreshold;  // 131072
  // Sanitizer builds: the most bytes of freed chunks each heap holds back
  // from reuse (the oldest go back first); 0 frees at once.
  static uint32_t s_quarantineBytes;  // 1 MiB

  BlockHeap(uint32_t pageSize, uint32_t alignment, uint32_t debugHeaderSize, bool trimAllowed);
  BlockHeap(const BlockHeap&) = delete;
  BlockHeap& operator=(const BlockHeap&) = delete;
  virtual ~BlockHeap();
  // Bytes the underlying range can supply in all.
  virtual uint32_t GetSize() const = 0;
  // Moves the break by increment; the old (growing) or new (shrinking)
  // break, or kSbrkFailed.
  virtual uint32_t Sbrk(int32_t increment) = 0;

  void* Malloc(uint32_t size);
  void Free(void* p);
  void* Realloc(void* p, uint32_t size);
  void* Memalign(uint32_t alignment, uint32_t size);
  void* Calloc(uint32_t count, uint32_t size);
  bool Trim(uint32_t pad);
  uint32_t UsableSize(const void* p) const;

  // Data address of the first / next chunk in use after the sentinel (or
  // after p), null at the top chunk.
  void* FirstUsed() const;
  void* NextUsed(const void* p) const;
  bool Contains(const void* p) const;
  bool IsBlock(const void* p) const;

  uint32_t GetPageSize() const { return pageSize_; }
  uint32_t GetAlignment() const { return alignment_; }
  uint32_t GetBytesObtained() const { return obtained_; }
  uint32_t GetMaxBytesObtained() const { return maxObtained_; }
  uint32_t GetSentinel() const { return sentinel_; }
  uint32_t GetSentinelEnd() const { return sentinelEnd_; }
  bool TrimAllowed() const { return trimAllowed_ != 0; }
  // The top chunk (the untouched end of the obtained memory; 0 before the
  // first extension) and its size.
  uint32_t GetTopChunk() const { return bins_[0].fd; }
  uint32_t GetTopSize() const;
  uint32_t GetStart() const { return start_; }
  // Bytes of red zone in each chunk (0 outside the sanitizer builds).
  uint32_t GetRedZone() const { return redZone_; }

 protected:
  // Allocates the sentinel block; every subclass constructor calls it last.
  void Init();

 private:
  struct Bin {
    uint32_t fd;
    uint32_t bk;
  };

  // The allocation itself, without the poisoning of the public calls.
  void* MallocChunk(uint32_t bytes);
  void* MemalignChunk(uint32_t alignment, uint32_t bytes);
  void* ReallocChunk(void* oldMem, uint32_t bytes);
  // The block's first `bytes` become addressable (the rest stays poisoned).
  void* HandOut(void* mem, uint32_t bytes) const;
  // Sanitizer builds: a freed chunk goes to the quarantine's end, and the
  // oldest leave it (really freed) while it holds too much.
  void Quarantine(uint32_t chunk);
  void ReleaseQuarantined(uint32_t keepBytes);
  bool IsQuarantined(uint32_t chunk) const;

  uint32_t RequestToSize(uint32_t bytes) const;
  uint32_t& Fd(uint32_t link);
  uint32_t& Bk(uint32_t link);
  uint32_t Top() const { return bins_[0].fd; }
  void SetTop(uint32_t chunk) { bins_[0].fd = chunk; }
  uint32_t LastRemainder() const { return bins_[1].fd == 1 ? 0 : bins_[1].fd; }
  void SetLastRemainder(uint32_t chunk);
  void ClearLastRemainder();
  void Unlink(uint32_t chunk);
  void FrontLink(uint32_t chunk, uint32_t size);
  void MarkBinBlock(uint32_t index) { binBlocks_ |= 1u << (index / 4); }
  void ExtendTop(uint32_t nb);
  void FreeChunk(uint32_t chunk);

  uint32_t binBlocks_ = 0;
  Bin bins_[kNumBins];
  uint32_t pageSize_;
  uint32_t alignment_;
  uint32_t redZone_;
  uint32_t debugHeaderSize_;
  uint32_t start_ = kSbrkFailed;  // start of the obtained memory
  uint32_t maxObtained_ = 0;
  uint32_t obtained_ = 0;
  uint32_t sentinel_ = 0;
  uint32_t sentinelEnd_ = 0;
  // The quarantine: chunks linked oldest first through their first data word.
  uint32_t quarantineHead_ = 0;
  uint32_t quarantineTail_ = 0;
  uint32_t quarantineBytes_ = 0;
  uint8_t trimAllowed_;
};

// The bin of a chunk of size s.
uint32_t BinIndex(uint32_t size);

}  // namespace vrk
