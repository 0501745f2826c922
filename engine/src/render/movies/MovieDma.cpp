#include "render/movies/MovieDma.h"

#include "console/core/Address.h"
#include "console/core/Console.h"
#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/gs/Gif.h"
#include "console/vu1/Vu1.h"
#include "foundation/DebugOutput.h"
#include "render/device/RenderFrame.h"

namespace MovieDma {
namespace {

namespace dma = console::dma;
namespace gs = console::gs;

constexpr int kChannels = 10;
constexpr uint32_t kMaxSpins = 1u << 22;
constexpr uint32_t kScratchpadBit = 0x80000000u;

uint32_t g_templates[kChannels];

using rchain::VifCode;
// VIF codes the reset puts VIF1 back with.
constexpr uint32_t kVifOffset = 0x02, kVifBase = 0x03, kVifItop = 0x04, kVifMskpath3 = 0x06, kVifStmask = 0x20;

}  // namespace

uint32_t DmaAddress(const void* p) {
  const uint32_t a = console::ToAddr(p);
  if ((a & 0xF0000000u) == 0x70000000u) return (a & 0x3FFF) | kScratchpadBit;
  return a & ~0x30000000u;
}

void SetChannelTemplate(int channel, uint32_t direction, bool tagTransfer, bool tagInterrupt, bool interleave) {
  if (channel < 0 || channel >= kChannels) return;
  g_templates[channel] = (direction & 1) | (interleave ? 8u : 0u) | (tagTransfer ? dma::kChcrTte : 0u) |
                         (tagInterrupt ? dma::kChcrTie : 0u);
}

void StartChain(int channel, const void* address) {
  dma::WriteChannel(channel, dma::ChannelReg::TADR, DmaAddress(address));
  dma::WriteChannel(channel, dma::ChannelReg::QWC, 0);
  dma::WriteDStat(dma::DStatChannel(channel));
  dma::WriteChannel(channel, dma::ChannelReg::CHCR, (g_templates[channel] & ~0xCu) | 0x104u);
}

bool ChannelRunning(int channel) { return dma::ReadChannel(channel, dma::ChannelReg::CHCR) & dma::kChcrStr; }

void ResetVif1() {
  dma::WriteVif1(dma::Vif1Reg::FBRST, dma::kVifFbrstRst);
  dma::WriteVif1(dma::Vif1Reg::ERR, dma::kVifErrMe0);
  console::vu1::WriteVuFbrst(console::vu1::kFbrstReset1);
  for (uint32_t spins = 0; (console::vu1::ReadVpuStat() & console::vu1::kVpuStatBusy1) && spins < kMaxSpins; ++spins)
    console::SpinHook();
  console::vu1::WriteVuFbrst(0x404);
  // STCYCL 4/4, STMASK 0, STMOD 0, MSKPATH3 0, BASE 0, OFFSET 0, ITOP 0.
  const uint32_t codes[8] = {VifCode(rchain::kVifStcycl, 0, 0x0404), VifCode(kVifStmask), 0,
                             VifCode(rchain::kVifStmod),                VifCode(kVifMskpath3),
                             VifCode(kVifBase),                         VifCode(kVifOffset),
                             VifCode(kVifItop)};
  dma::WriteVif1Fifo(codes, 2);
  for (int path = gs::kPath1; path <= gs::kPath3; ++path) gs::GifResetPath(path);
}

bool WaitUntilIdle(const char* who) {
  for (uint32_t spins = 0; spins < kMaxSpins; ++spins) {
    const bool busy = ChannelRunning(dma::kChannelVif1) || ChannelRunning(dma::kChannelGif) ||
                      (dma::ReadVif1(dma::Vif1Reg::STAT) & dma::kVifStatVps) ||
                      (console::vu1::ReadVpuStat() & console::vu1::kVpuStatBusy1) || !gs::GifPathIdle(gs::kPath1) ||
                      !gs::GifPathIdle(gs::kPath2) || !gs::GifPathIdle(gs::kPath3);
    if (!busy) return true;
    console::SpinHook();
  }
  vrk::ReportError("%s: the DMA paths did not become idle\n", who);
  return false;
}

}  // namespace MovieDma
