// Interrupts raised by transfers that a handler starts: a VBlank handler
// starts a VIF1 chain that stalls on an interrupt bit and then ends. The
// VIF1 interrupt and the channel's end interrupt each run once, after the
// handler that raised them has returned, in the order they were raised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleTest.h"
#include "DmaTestUtil.h"
#include "console/ee/Kernel.h"

namespace console::test {
namespace {

std::vector<std::string> g_events;
uint32_t g_chain = 0;
int g_sema = -1;
bool g_started = false;

int OnVBlank(int) {
  if (g_started) return -1;
  g_started = true;
  g_events.push_back("vblank in");
  dma::WriteChannel(dma::kChannelVif1, dma::ChannelReg::TADR, g_chain);
  dma::WriteChannel(dma::kChannelVif1, dma::ChannelReg::QWC, 0);
  dma::WriteChannel(dma::kChannelVif1, dma::ChannelReg::CHCR, 0x145);
  g_events.push_back("vblank out");
  return -1;
}

int OnVif1(int) {
  g_events.push_back("vif1 in");
  dma::WriteVif1(dma::Vif1Reg::FBRST, dma::kVifFbrstStc);
  g_events.push_back("vif1 out");
  return -1;
}

int OnDmaEnd(int) {
  g_events.push_back("dma1 end");
  iSignalSema(g_sema);
  return -1;
}

TEST(ConsoleDmaInterrupts, InterruptsRaisedInsideAHandlerRunAfterItReturns) {
  RunOnEe([] {
    EeBlock chain(32);
    // END with two VIFcodes: a NOP with the interrupt bit, then MARK.
    PutTag(chain.At(0), dma::MakeTag(dma::kTagEnd, 0, 0), dma::kVifIrq | dma::VifCode(dma::kVifNop),
           dma::VifCode(dma::kVifMark, 0, 0x77));
    g_chain = chain.Addr(0);
    g_events.clear();
    g_started = false;
    SemaParam param{};
    param.maxCount = 1;
    g_sema = CreateSema(&param);
    const int end = AddDmacHandler(dma::kChannelVif1, OnDmaEnd, 0);
    const int vif = AddIntcHandler(dma::kIntcVif1, OnVif1, 0);
    const int vblank = AddIntcHandler(2, OnVBlank, 0);
    EnableDmac(dma::kChannelVif1);
    EnableIntc(dma::kIntcVif1);
    EnableIntc(2);
    WaitSema(g_sema);
    DisableIntc(2);
    DisableIntc(dma::kIntcVif1);
    DisableDmac(dma::kChannelVif1);
    RemoveIntcHandler(2, vblank);
    RemoveIntcHandler(dma::kIntcVif1, vif);
    RemoveDmacHandler(dma::kChannelVif1, end);
    DeleteSema(g_sema);
    EXPECT_EQ(g_events, (std::vector<std::string>{"vblank in", "vblank out", "vif1 in", "vif1 out", "dma1 end"}));
    EXPECT_EQ(dma::ReadVif1(dma::Vif1Reg::MARK), 0x77u);
  });
}

}  // namespace
}  // namespace console::test
