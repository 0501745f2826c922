// Helpers of the render tests: EE memory for packets, running DMA chains on
// channels 1 and 2, A+D writes to the GS, a GS put back to its reset state
// with cleared memory, and a VBlank counter of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "console/dma/Dmac.h"
#include "console/ee/Kernel.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "render/textures/Texture.h"

namespace render_test {

namespace gs = console::gs;

// EE memory for a packet, freed with the object.
struct EeBuffer {
  explicit EeBuffer(uint32_t bytes) : p(vrk::AllocTextureImage(bytes)) { std::memset(p, 0, bytes); }
  ~EeBuffer() { vrk::FreeTextureImage(p); }
  uint8_t* p;
};

inline uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

inline void Put(uint8_t* at, uint64_t lo, uint64_t hi) {
  std::memcpy(at, &lo, 8);
  std::memcpy(at + 8, &hi, 8);
}

// Runs a GIF chain (ending at `end`, where an END tag is added) on DMA channel 2.
inline void RunGifChain(uint8_t* start, uint8_t* end) {
  Put(end, console::dma::MakeTag(console::dma::kTagEnd, 0, 0), 0);
  using console::dma::ChannelReg;
  console::dma::WriteChannel(2, ChannelReg::QWC, 0);
  console::dma::WriteChannel(2, ChannelReg::TADR, Addr(start));
  console::dma::WriteChannel(2, ChannelReg::CHCR,
                             console::dma::kChcrDirFromMemory | console::dma::kChcrModeChain | console::dma::kChcrStr);
  ASSERT_EQ(console::dma::ReadChannel(2, ChannelReg::CHCR) & console::dma::kChcrStr, 0u);
  ASSERT_EQ(console::dma::ReadDStat() & console::dma::kDStatBusError, 0u);
}

// Runs a VIF1 chain (its last tag's ADDR field at `patch`, linked to an END
// tag placed at `end`) on DMA channel 1, tags into the VIF stream.
inline void RunVif1Chain(uint8_t* start, uint8_t* patch, uint8_t* end) {
  Put(end, console::dma::MakeTag(console::dma::kTagEnd, 0, 0), 0);
  const uint32_t endAddr = Addr(end);
  std::memcpy(patch, &endAddr, 4);
  using console::dma::ChannelReg;
  console::dma::WriteChannel(1, ChannelReg::QWC, 0);
  console::dma::WriteChannel(1, ChannelReg::TADR, Addr(start));
  console::dma::WriteChannel(1, ChannelReg::CHCR,
                             console::dma::kChcrDirFromMemory | console::dma::kChcrModeChain |
                                 console::dma::kChcrTte | console::dma::kChcrStr);
  ASSERT_EQ(console::dma::ReadChannel(1, ChannelReg::CHCR) & console::dma::kChcrStr, 0u);
  ASSERT_EQ(console::dma::ReadDStat() & console::dma::kDStatBusError, 0u);
}

// A+D writes through PATH3.
inline void SendAd(const std::vector<std::pair<uint8_t, uint64_t>>& writes) {
  std::vector<uint64_t> q;
  gs::GifTag tag;
  tag.nloop = static_cast<uint32_t>(writes.size());
  tag.eop = true;
  tag.nreg = 1;
  tag.regs = gs::kGifAd;
  uint64_t t[2];
  gs::EncodeGifTag(tag, t);
  q.insert(q.end(), {t[0], t[1]});
  for (auto [reg, value] : writes) q.insert(q.end(), {value, reg});
  gs::GifTransfer(gs::kPath3, q.data(), q.size() / 2);
}

inline void ResetGs() {
  gs::Reset();
  std::memset(gs::LocalMemory(), 0, gs::kLocalBytes);
  for (int p = 1; p <= 3; ++p) gs::GifResetPath(p);
}

// Counts VBlank starts with a handler of its own while it lives (on an EE
// thread); Wait returns once n more VBlanks began, the clock jumping to each.
class VBlankCounter {
 public:
  VBlankCounter() {
    SemaParam param{};
    param.maxCount = 1;
    s_sema = CreateSema(&param);
    handler_ = AddIntcHandler(2, &OnVBlank, 0);
    EnableIntc(2);
  }
  ~VBlankCounter() {
    RemoveIntcHandler(2, handler_);
    DeleteSema(s_sema);
    s_sema = -1;
  }
  VBlankCounter(const VBlankCounter&) = delete;
  VBlankCounter& operator=(const VBlankCounter&) = delete;

  void Wait(uint32_t n) {
    const uint32_t until = s_count + n;
    while (s_count < until) WaitSema(s_sema);
  }
  // Waits for the next VBlank start.
  void WaitOne() { WaitSema(s_sema); }
  // VBlank starts counted so far.
  uint32_t Count() const { return s_count; }

 private:
  static int OnVBlank(int) {
    s_count = s_count + 1;
    if (s_sema >= 0) iSignalSema(s_sema);
    return -1;
  }
  static inline volatile uint32_t s_count = 0;
  static inline int s_sema = -1;
  int handler_ = -1;
};

}  // namespace render_test
