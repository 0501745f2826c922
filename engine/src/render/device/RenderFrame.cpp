#include "render/device/RenderFrame.h"

#include <cstdio>
#include <cstring>

#include "console/core/Address.h"
#include "console/dma/Dmac.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderQueue.h"

namespace rchain {

void WriteTag(uint32_t* q, TagId id, uint32_t qwc, uint32_t addr, uint32_t vif0, uint32_t vif1) {
  q[0] = TagWord(id, qwc);
  q[1] = addr & kAddrMask;
  q[2] = vif0;
  q[3] = vif1;
}

void WriteGifTag(uint32_t* q, uint32_t nloop, bool eop, uint32_t prim, bool pre, uint32_t nreg, uint64_t regs) {
  const uint64_t lo = (nloop & 0x7FFFu) | (eop ? 1ull << 15 : 0) | (pre ? 1ull << 46 : 0) |
                      (static_cast<uint64_t>(prim & 0x7FFu) << 47) | (static_cast<uint64_t>(nreg & 0xFu) << 60);
  q[0] = static_cast<uint32_t>(lo);
  q[1] = static_cast<uint32_t>(lo >> 32);
  q[2] = static_cast<uint32_t>(regs);
  q[3] = static_cast<uint32_t>(regs >> 32);
}

void WriteAd(uint32_t* q, uint8_t reg, uint64_t value) {
  q[0] = static_cast<uint32_t>(value);
  q[1] = static_cast<uint32_t>(value >> 32);
  q[2] = reg;
  q[3] = 0;
}

}  // namespace rchain

using namespace rchain;

void* RenderFrame::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void RenderFrame::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

RenderFrame::RenderFrame(uint32_t qwords) : qwords_(qwords) {
  memory_ = qwords ? AllocRender(qwords * 16, 64, kMemoryCategory) : nullptr;
  if (!memory_) return;
  base = console::ToAddr(memory_) | kUncachedAccel;
  cursor = base;
  end = base + qwords * 16;
  ok = true;
}

RenderFrame::~RenderFrame() { FreeRender(memory_); }

uint32_t RenderFrame::AddrOf(const void* p) { return console::ToAddr(p); }

void* RenderFrame::Alloc(uint32_t bytes) {
  if (!memory_) {
    ok = false;
    return nullptr;
  }
  if (bytes > qwords_ * 16) {
    vrk::ReportError("RenderFrame: a block of %u bytes is larger than the frame (%u bytes)\n", bytes, qwords_ * 16);
    ok = false;
    return nullptr;
  }
  const uint32_t at = cursor;
  if (end - cursor <= bytes) {
    // The frame is lost; the cursor stays at the end and writers scribble
    // over the frame's own memory until EndFrame discards it.
    cursor = end;
    ok = false;
    return console::FromAddr<void>(base);
  }
  cursor += bytes;
  return console::FromAddr<void>(at);
}

void RenderFrame::Link(const void* block) {
  if (!patchSlot) return;
  *console::FromAddr<uint32_t>(patchSlot) = AddrOf(block) & kAddrMask;
}

bool RenderFrame::AddGifChain(uint32_t start) {
  if (gifChainCount >= kMaxGifChains) {
    vrk::ReportError("RenderFrame: more than %u texture batches in one frame\n", kMaxGifChains);
    ok = false;
    return false;
  }
  gifChains[gifChainCount++] = start & kAddrMask;
  return true;
}

void RenderFrame::RecordXyOffset(uint64_t* value) {
  if (xyOffsetCount < kMaxXyOffsets) xyOffsets[xyOffsetCount++] = AddrOf(value);
}

void RenderFrame::Reset(uint32_t displayPacket, uint32_t drawBuf, uint32_t displayBuf, uint32_t textureBase,
                        const DisplaySetup* displaySetup) {
  setup = displaySetup;
  drawBuffer = drawBuf;
  displayBuffer = displayBuf;
  ok = memory_ != nullptr;
  kicked = false;
  poster = true;
  cursor = base;
  gifChainCount = 0;
  gifChainIndex = 0;
  xyOffsetCount = 0;
  openGifChain = 0;
  entryCount = 0;
  for (uint32_t& c : bucketCount) c = 0;
  awaitingIrq[0] = awaitingIrq[1] = 0;
  patchSlot = 0;
  chainStart = 0;
  if (!ok) return;
  uint32_t* q = AllocQwords(displayPacket ? 2 : 1);
  if (displayPacket) {
    WriteTag(q, kCall, 0, displayPacket, VifCode(kVifNop), VifCode(kVifStmod));
    WriteTag(q + 4, kNext, 0, 0, VifCode(kVifNop), VifCode(kVifNop));
    patchSlot = AddrOf(q + 5);
  } else {
    WriteTag(q, kNext, 0, 0, VifCode(kVifNop), VifCode(kVifNop));
    patchSlot = AddrOf(q + 1);
  }
  awaitingIrq[0] = AddrOf(q + 3);
  chainStart = AddrOf(q) & kAddrMask;
  if (GetVu1ChainHooks().reset) GetVu1ChainHooks().reset(*this);
  TexturePageCache::Reset(*this, textureBase >> 11, 512);
}

void RenderFrame::Close() {
  if (TexturePageCache::PendingCount()) TexturePageCache::FlushPending();
  uint32_t* q = AllocQwords(3);
  if (!q) return;
  WriteTag(q, kEnd, 2, 0, VifCode(kVifFlush), VifCode(kVifDirect, 0, 1));
  WriteGifTag(q + 4, 0, true, 0, false, 0, 0);
  q[8] = VifCode(kVifFlusha);
  q[9] = VifCode(kVifMark, 0, 0x0911);
  q[10] = VifCode(kVifNop);
  q[11] = VifCode(kVifNop);
  Link(q);
  patchSlot = 0;
  // EE memory is written through the uncached-accelerated view, and the host
  // has no data cache to write back: the chain is in memory as it stands.
}

void RenderFrame::Kick() {
  namespace dma = console::dma;
  kicked = true;
  if (PS2RenderDevice* device = GetRenderDevice()) device->ProgramDisplay(*this);
  gifChainIndex = 0;
  dma::WriteChannel(dma::kChannelVif1, dma::ChannelReg::TADR, chainStart);
  dma::WriteChannel(dma::kChannelVif1, dma::ChannelReg::QWC, 0);
  dma::WriteDStat(dma::DStatChannel(dma::kChannelVif1));
  dma::WriteChannel(dma::kChannelVif1, dma::ChannelReg::CHCR, 0x145);
}

bool RenderFrame::KickGifChain() {
  namespace dma = console::dma;
  const uint32_t index = gifChainIndex++;
  if (index >= gifChainCount) {
    std::fputs("Too many VIF IRQ's\n", stderr);
    return false;
  }
  dma::WriteChannel(dma::kChannelGif, dma::ChannelReg::TADR, gifChains[index]);
  dma::WriteChannel(dma::kChannelGif, dma::ChannelReg::QWC, 0);
  dma::WriteDStat(dma::DStatChannel(dma::kChannelGif));
  dma::WriteChannel(dma::kChannelGif, dma::ChannelReg::CHCR, 0x185);
  return true;
}
