// Helpers of the DMA, VIF1 and VU1 tests: EE memory for chains, tag and
// VIFcode writers, and putting the vector path back to its reset state.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "console/core/Memory.h"
#include "console/vu1/Vu1.h"

namespace console::test {

// A zeroed block of EE main memory, quadword aligned, freed with the object.
class EeBlock {
 public:
  explicit EeBlock(size_t bytes) : size_(bytes), p_(static_cast<uint8_t*>(EeArenaAlloc(bytes, 64))) {
    std::memset(p_, 0, bytes);
  }
  ~EeBlock() { EeArenaFree(p_); }
  EeBlock(const EeBlock&) = delete;
  EeBlock& operator=(const EeBlock&) = delete;

  uint8_t* At(size_t offset) const { return p_ + offset; }
  uint32_t* Words(size_t offset) const { return reinterpret_cast<uint32_t*>(p_ + offset); }
  uint32_t Addr(size_t offset) const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p_ + offset)); }

 private:
  size_t size_;
  uint8_t* p_;
};

// A DMA tag quadword: the 64-bit tag and, in its upper half, two VIFcodes.
inline void PutTag(void* at, uint64_t tag, uint32_t vif0 = 0, uint32_t vif1 = 0) {
  uint32_t w[4] = {static_cast<uint32_t>(tag), static_cast<uint32_t>(tag >> 32), vif0, vif1};
  std::memcpy(at, w, sizeof w);
}

inline void PutWords(void* at, std::initializer_list<uint32_t> words) {
  std::memcpy(at, words.begin(), words.size() * 4);
}

// An A+D quadword.
inline void PutAd(void* at, uint8_t reg, uint64_t value) {
  uint64_t q[2] = {value, reg};
  std::memcpy(at, q, sizeof q);
}

// A GIF tag quadword.
inline void PutGifTag(void* at, uint32_t nloop, bool eop, uint32_t nreg, uint64_t regs, bool pre = false,
                      uint16_t prim = 0, gs::GifFormat flg = gs::GifFormat::Packed) {
  gs::GifTag t;
  t.nloop = nloop;
  t.eop = eop;
  t.nreg = nreg;
  t.regs = regs;
  t.pre = pre;
  t.prim = prim;
  t.flg = flg;
  gs::EncodeGifTag(t, at);
}

// VIFcodes and data through the VIF1 FIFO, padded with NOPs to a quadword.
inline void SendVif(std::vector<uint32_t> words) {
  while (words.size() % 4) words.push_back(0);
  dma::WriteVif1Fifo(words.data(), words.size() / 4);
}

inline uint32_t* Vu1Qword(uint32_t qw) { return vu1::DataMemory() + qw * 4; }

// The controller, VIF1, VU1 and the GS registers as after a reset, VU1
// data memory cleared (GS memory stays).
inline void ResetVectorPath() {
  gs::Reset();
  dma::ResetDmac();
  dma::WriteVif1(dma::Vif1Reg::FBRST, dma::kVifFbrstRst);
  vu1::Reset();
  std::memset(vu1::DataMemory(), 0, vu1::kDataQwords * 16);
  gs::GifResetPath(gs::kPath1);
  gs::GifResetPath(gs::kPath2);
  gs::GifResetPath(gs::kPath3);
}

// Starts a chain on channel 1 as the render device does (CHCR 0x145).
inline void StartVif1Chain(uint32_t tadr, uint32_t chcr = 0x145) {
  dma::WriteChannel(dma::kChannelVif1, dma::ChannelReg::TADR, tadr);
  dma::WriteChannel(dma::kChannelVif1, dma::ChannelReg::QWC, 0);
  dma::WriteChannel(dma::kChannelVif1, dma::ChannelReg::CHCR, chcr);
}

inline void StartGifChain(uint32_t tadr, uint32_t chcr = 0x105) {
  dma::WriteChannel(dma::kChannelGif, dma::ChannelReg::TADR, tadr);
  dma::WriteChannel(dma::kChannelGif, dma::ChannelReg::QWC, 0);
  dma::WriteChannel(dma::kChannelGif, dma::ChannelReg::CHCR, chcr);
}

}  // namespace console::test
