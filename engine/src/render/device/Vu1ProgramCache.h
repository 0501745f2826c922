// The VU1 program cache: makes programs resident in the micro memory above
// the resident library as the frame chain needs them, and switches VU1 to a
// program by rewriting the jump table at address 0, so that every packet
// starts its program with MSCAL 0 (main entry) or MSCAL 2 (second entry)
// wherever the program lies.
//
// The cache writes DMA tags and VIF codes into the frame's DMA memory and
// links them into the chain at a patch slot (the EE address of the ADDR
// field of the last tag written).
#pragma once
#include <cstdint>

#include "render/device/Vu1CodeImage.h"

// Where the cache takes its quadwords: the frame's DMA memory. Take gives the
// EE address of a block of `bytes` bytes (a quadword multiple) at the frame's
// write cursor; a frame that has run out gives the start of its memory and
// marks itself not OK, as every frame writer expects.
class Vu1FrameMemory {
 public:
  virtual uint32_t Take(uint32_t bytes) = 0;

 protected:
  ~Vu1FrameMemory() = default;
};

class VU1ProgramCache {
 public:
  static constexpr uint32_t kFirstFree = vu1code::kResidentInstructions;  // 533
  static constexpr uint32_t kFreeAfterReset = 2048 - kFirstFree;          // 1515
  static constexpr uint32_t kMaxPrograms = 32;

  VU1ProgramCache() { Reset(); }

  // Forgets every cached program (their resident addresses become 0) and the
  // current one; the next program is uploaded at 533.
  void Reset();

  // A cached descriptor must live until the cache next resets (a frame's
  // start, or the render device's end), which writes its resident address.
  //
  // Makes `program` current for the chain after `patchSlot`: uploads it when
  // it is not resident (resetting the cache first, behind a FLUSHE, when it
  // does not fit or 32 programs are cached), then sets BASE and OFFSET and
  // rewrites the jump table. Gives the new patch slot; the same one when the
  // program is already current or cannot be used (a bad descriptor, reported).
  uint32_t Select(VU1ProgramDescriptor* program, uint32_t patchSlot, Vu1FrameMemory& frame);

  uint32_t Cursor() const { return cursor_; }
  uint32_t FreeInstructions() const { return free_; }
  uint32_t CachedCount() const { return count_; }
  const VU1ProgramDescriptor* Current() const { return current_; }

 private:
  uint32_t Upload(VU1ProgramDescriptor& program, bool flush, uint32_t* out);

  uint32_t cursor_ = kFirstFree;
  uint32_t free_ = kFreeAfterReset;
  uint32_t count_ = 0;
  VU1ProgramDescriptor* cached_[kMaxPrograms] = {};
  VU1ProgramDescriptor* current_ = nullptr;
};

// The one cache of the frame chain.
VU1ProgramCache& GetVU1ProgramCache();

// Puts the cache into the frame chain: every frame reset resets it, the
// render queue selects each entry's program through it, and the render
// device uploads the resident library at construction and resume. Call it
// before the render device is created.
void InstallVU1ProgramCache();
