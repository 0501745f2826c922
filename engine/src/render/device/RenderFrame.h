// One frame's DMA memory and the state of the VIF1 chain written into it.
// Frames are written through the uncached-accelerated view of EE memory
// (address | 0x30000000), so no cache write-back is needed per packet; DMA
// tags carry their addresses masked with 0x0FFFFFFF.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"

struct DisplaySetup;

// The DMA tag and VIFcode words the frame chain is made of.
namespace rchain {

inline constexpr uint32_t kAddrMask = 0x0FFFFFFFu;
inline constexpr uint32_t kUncachedAccel = 0x30000000u;

enum TagId : uint32_t { kRefe = 0, kCnt = 1, kNext = 2, kRef = 3, kRefs = 4, kCall = 5, kRet = 6, kEnd = 7 };

// The low word of a tag: QWC, ID and the IRQ bit.
inline constexpr uint32_t TagWord(TagId id, uint32_t qwc, bool irq = false) {
  return (qwc & 0xFFFFu) | (static_cast<uint32_t>(id) << 28) | (irq ? 0x80000000u : 0u);
}
inline constexpr uint32_t VifCode(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0) {
  return (cmd << 24) | ((num & 0xFFu) << 16) | (imm & 0xFFFFu);
}
inline constexpr uint32_t kVifNop = 0x00, kVifStcycl = 0x01, kVifStmod = 0x05, kVifMark = 0x07, kVifFlushe = 0x10,
                          kVifFlush = 0x11, kVifFlusha = 0x13, kVifDirect = 0x50, kVifUnpack = 0x60;
inline constexpr uint32_t kVifIrq = 0x80000000u;

// Writes one quadword tag {tag word, addr, vif0, vif1} at q.
void WriteTag(uint32_t* q, TagId id, uint32_t qwc, uint32_t addr, uint32_t vif0, uint32_t vif1);
// A GIF tag: NLOOP, EOP, PRE/PRIM, PACKED, NREG registers given as 4-bit
// descriptors (first in bits 0-3).
void WriteGifTag(uint32_t* q, uint32_t nloop, bool eop, uint32_t prim, bool pre, uint32_t nreg, uint64_t regs);
// One A+D register write.
void WriteAd(uint32_t* q, uint8_t reg, uint64_t value);

}  // namespace rchain

class RenderFrame {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemRenderBuffers;
  static constexpr vrk::MemCategory kMemoryCategory = vrk::kMemDDRender;
  static constexpr uint32_t kMaxGifChains = 128;
  static constexpr uint32_t kMaxXyOffsets = 16;
  static constexpr uint32_t kNumBuckets = 5;

  // qwords of DMA memory (aligned 64, category "DD Render"). Without it the
  // frame's OK flag stays clear and every allocation is refused.
  explicit RenderFrame(uint32_t qwords);
  ~RenderFrame();
  RenderFrame(const RenderFrame&) = delete;
  RenderFrame& operator=(const RenderFrame&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // n bytes (a quadword multiple) at the write cursor, as a host pointer into
  // the uncached-accelerated view. When the cursor reaches or passes the end
  // the OK flag is cleared and the start of the DMA memory is returned (the
  // frame will be discarded). A block larger than the whole memory is
  // refused with a report: null, OK flag cleared.
  void* Alloc(uint32_t bytes);
  template <class T = uint32_t>
  T* AllocQwords(uint32_t qwords) {
    return static_cast<T*>(Alloc(qwords * 16));
  }

  // Begins the chain: with a display packet a CALL of it then a NEXT tag
  // whose ADDR is the patch slot; without one only the NEXT tag.
  void Reset(uint32_t displayPacket, uint32_t drawBuffer, uint32_t displayBuffer, uint32_t textureBase,
             const DisplaySetup* setup);
  // Flushes pending texture uploads and ends the chain with an END tag.
  void Close();
  // Starts DMA channel 1 on the chain (programming the display registers
  // first).
  void Kick();
  // Starts the next GIF chain on channel 2; false (with a report) when none
  // is left.
  bool KickGifChain();

  // Links a block at addr (any view) into the chain: its masked address goes
  // into the patch slot.
  void Link(const void* block);
  // Appends a GIF chain start to the table (false when it is full).
  bool AddGifChain(uint32_t start);
  // Records the address of an XYOFFSET_1 value written into the frame.
  void RecordXyOffset(uint64_t* value);

  // The 32-bit address of a host pointer into the frame (any view).
  static uint32_t AddrOf(const void* p);

  // Members, in the order the frame keeps them.
  uint32_t base = 0;    // uncached-accelerated address of the DMA memory
  uint32_t cursor = 0;
  uint32_t end = 0;
  uint32_t chainStart = 0;  // first tag of the VIF1 chain (masked)
  uint32_t patchSlot = 0;   // address of the ADDR word of the last tag written
  uint32_t bucketCount[kNumBuckets] = {};
  uint32_t gifChainIndex = 0;
  uint32_t gifChainCount = 0;
  uint32_t gifChains[kMaxGifChains] = {};
  uint32_t entryCount = 0;
  uint32_t openGifChain = 0;      // start of the open GIF chain (0: none)
  uint32_t awaitingIrq[2] = {};   // VIFcode slots waiting for an interrupt bit
  uint32_t xyOffsets[kMaxXyOffsets] = {};
  uint32_t xyOffsetCount = 0;
  bool ok = false;
  uint32_t drawBuffer = 0;
  uint32_t displayBuffer = 0;
  bool kicked = false;
  bool poster = false;
  const DisplaySetup* setup = nullptr;

 private:
  void* memory_ = nullptr;  // the block as allocated (cached view)
  uint32_t qwords_ = 0;
};
