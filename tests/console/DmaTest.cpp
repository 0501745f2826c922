// The DMA controller: chains with every tag kind on channels 1 and 2, call
// nesting, scratchpad and mirror addresses, tag interrupts, D_STAT and D_CTRL,
// the end interrupt, and chains with errors stopping with a report.
#include <gtest/gtest.h>

#include <string>

#include "console/gs/Gs.h"
#include "console/core/internal/Interrupts.h"
#include "ConsoleTest.h"
#include "DmaTestUtil.h"

namespace console::test {
namespace {

using dma::ChannelReg;
using dma::MakeTag;

int g_dmacEnds[dma::kChannelGif + 1];
int CountDmacEnd(int channel) {
  if (channel <= dma::kChannelGif) ++g_dmacEnds[channel];
  return 0;
}

// Counts the end interrupts of channels 1 and 2 while alive.
struct EndCounter {
  int ids[2];
  EndCounter() {
    g_dmacEnds[1] = g_dmacEnds[2] = 0;
    ids[0] = AddDmacHandler(1, CountDmacEnd, 0);
    ids[1] = AddDmacHandler(2, CountDmacEnd, 0);
    EnableDmac(1);
    EnableDmac(2);
  }
  ~EndCounter() {
    DisableDmac(1);
    DisableDmac(2);
    RemoveDmacHandler(1, ids[0]);
    RemoveDmacHandler(2, ids[1]);
  }
};

uint32_t Chcr(int ch) { return dma::ReadChannel(ch, ChannelReg::CHCR); }

// GS register reads are no delivery points: lets the end handlers run first.
int Ends(int ch) {
  DeliveryPoint();
  return g_dmacEnds[ch];
}

TEST(ConsoleDma, CallAndRetChainUnpacksIntoVu1) {
  RunOnEe([] {
    ResetVectorPath();
    EndCounter ends;
    EeBlock mem(4096);
    uint32_t main = mem.Addr(0), sub1 = mem.Addr(0x100), data = mem.Addr(0x200);
    // The second-level subroutine lies in the scratchpad (SPR address).
    uint8_t* spr = Scratchpad() + 0x1000;
    uint32_t sub2 = 0x80000000u | 0x1000;

    // Every tag's upper half opens the UNPACK of the data the tag carries.
    // main: a call carrying one quadword, then (after the return) the end.
    PutTag(mem.At(0), MakeTag(dma::kTagCall, 1, sub1), dma::VifCode(dma::kVifStcycl, 0, 0x0101),
           dma::UnpackCode(dma::kV4_32, 1, 10));
    PutWords(mem.At(16), {1, 2, 3, 4});
    PutTag(mem.At(32), MakeTag(dma::kTagEnd, 0, 0), 0, dma::VifCode(dma::kVifMark, 0, 0x77));
    // sub1: a nested call, then a return carrying the last quadword.
    PutTag(mem.At(0x100), MakeTag(dma::kTagCall, 0, sub2));
    PutTag(mem.At(0x110), MakeTag(dma::kTagRet, 1, 0), 0, dma::UnpackCode(dma::kV4_32, 1, 13));
    PutWords(mem.At(0x120), {13, 14, 15, 16});
    // sub2 (scratchpad): two quadwords by reference through the uncached-accelerated mirror.
    PutTag(spr, MakeTag(dma::kTagRef, 2, data | kEeUncachedAcc), 0, dma::UnpackCode(dma::kV4_32, 2, 11));
    PutTag(spr + 16, MakeTag(dma::kTagRet, 0, 0));
    PutWords(mem.At(0x200), {5, 6, 7, 8, 9, 10, 11, 12});

    StartVif1Chain(main);

    EXPECT_EQ(Chcr(1) & dma::kChcrStr, 0u);
    for (uint32_t q = 0; q < 4; ++q)
      for (uint32_t e = 0; e < 4; ++e) EXPECT_EQ(Vu1Qword(10 + q)[e], 1 + 4 * q + e) << q << "," << e;
    EXPECT_EQ(Vu1Qword(14)[0], 0u);
    EXPECT_EQ(dma::ReadVif1(dma::Vif1Reg::MARK), 0x77u);  // the chain went on after the outer return
    EXPECT_EQ(dma::ReadChannel(1, ChannelReg::ASR0), main + 32);
    EXPECT_EQ(dma::ReadChannel(1, ChannelReg::ASR1), sub1 + 0x10);
    EXPECT_EQ((Chcr(1) >> dma::kChcrAspShift) & 3, 0u);
    EXPECT_EQ(Chcr(1) >> 28 & 7, uint32_t{dma::kTagEnd});  // CHCR TAG holds the last tag
    EXPECT_TRUE(dma::ReadDStat() & dma::DStatChannel(1));
    EXPECT_EQ(Ends(1), 1);
    dma::WriteDStat(dma::DStatChannel(1));
    EXPECT_FALSE(dma::ReadDStat() & dma::DStatChannel(1));
  });
}

// Without tag transfer VIF1 sees only the data, and one command's data may
// come in several blocks.
TEST(ConsoleDma, CommandDataSpansBlocks) {
  RunOnEe([] {
    ResetVectorPath();
    EeBlock mem(1024);
    PutTag(mem.At(0), MakeTag(dma::kTagCnt, 1, 0));
    PutWords(mem.At(16), {dma::UnpackCode(dma::kV4_32, 2, 50), 1, 2, 3});
    PutTag(mem.At(32), MakeTag(dma::kTagRef, 1, mem.Addr(0x100)));
    PutWords(mem.At(0x100), {4, 5, 6, 7});
    PutTag(mem.At(48), MakeTag(dma::kTagEnd, 1, 0));
    PutWords(mem.At(64), {8, dma::VifCode(dma::kVifMark, 0, 9), 0, 0});
    StartVif1Chain(mem.Addr(0), 0x105);
    EXPECT_EQ(Chcr(1) & dma::kChcrStr, 0u);
    for (uint32_t e = 0; e < 8; ++e) EXPECT_EQ(Vu1Qword(50)[e], e + 1) << e;
    EXPECT_EQ(dma::ReadVif1(dma::Vif1Reg::MARK), 9u);
  });
}

// Normal mode towards memory: channel 1 reads back what the GS holds.
TEST(ConsoleDma, NormalModeReadsBackFromTheGs) {
  RunOnEe([] {
    ResetVectorPath();
    EeBlock mem(256);
    for (int x = 0; x < 4; ++x) gs::WritePixel(13000, 1, gs::PSMCT32, x, 0, 0x11111111u * (x + 1));
    gs::WriteReg(gs::BITBLTBUF, 13000 | (1ull << 16));
    gs::WriteReg(gs::TRXPOS, 0);
    gs::WriteReg(gs::TRXREG, 4 | (1ull << 32));
    gs::WriteReg(gs::TRXDIR, 1);
    dma::WriteChannel(1, ChannelReg::MADR, mem.Addr(0));
    dma::WriteChannel(1, ChannelReg::QWC, 1);
    dma::WriteChannel(1, ChannelReg::CHCR, 0x100);
    EXPECT_EQ(Chcr(1) & dma::kChcrStr, 0u);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(mem.Words(0)[x], 0x11111111u * (x + 1));

    // Asking for more than the GS holds stops with a report.
    dma::WriteChannel(1, ChannelReg::QWC, 1);
    testing::internal::CaptureStderr();
    dma::WriteChannel(1, ChannelReg::CHCR, 0x100);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the GS had 0 of 1 quadwords to read back"), std::string::npos) << err;
    EXPECT_EQ(Chcr(1) & dma::kChcrStr, 0u);
  });
}

// Channel 2: each tag kind carries one GIF packet that sets a register of its own.
TEST(ConsoleDma, EveryTagKindFeedsPath3) {
  RunOnEe([] {
    ResetVectorPath();
    EndCounter ends;
    EeBlock mem(4096);
    auto packet = [&](size_t at, uint8_t reg, uint64_t value) {
      PutGifTag(mem.At(at), 1, true, 1, gs::kGifAd);
      PutAd(mem.At(at + 16), reg, value);
    };
    // next -> refs -> ref -> cnt -> refe, and a separate end chain.
    PutTag(mem.At(0), MakeTag(dma::kTagNext, 2, mem.Addr(0x100)));
    packet(16, gs::FOGCOL, 0x111111);
    PutTag(mem.At(0x100), MakeTag(dma::kTagRefs, 2, mem.Addr(0x300)));
    PutTag(mem.At(0x110), MakeTag(dma::kTagRef, 2, mem.Addr(0x320) | kEeUncached));
    PutTag(mem.At(0x120), MakeTag(dma::kTagCnt, 2, 0));
    packet(0x130, gs::DIMX, 0x4444);
    PutTag(mem.At(0x150), MakeTag(dma::kTagRefe, 2, mem.Addr(0x340)));
    PutTag(mem.At(0x160), MakeTag(dma::kTagEnd, 2, 0));  // never read: refe ended the chain
    packet(0x170, gs::FBA_1, 1);
    packet(0x300, gs::TEXA, 0x22);
    packet(0x320, gs::PABE, 1);
    packet(0x340, gs::SCANMSK, 2);

    StartGifChain(mem.Addr(0));
    EXPECT_EQ(gs::ReadReg(gs::FOGCOL), 0x111111u);
    EXPECT_EQ(gs::ReadReg(gs::TEXA), 0x22u);
    EXPECT_EQ(gs::ReadReg(gs::PABE), 1u);
    EXPECT_EQ(gs::ReadReg(gs::DIMX), 0x4444u);
    EXPECT_EQ(gs::ReadReg(gs::SCANMSK), 2u);
    EXPECT_EQ(Ends(2), 1);
    EXPECT_EQ(dma::ReadChannel(2, ChannelReg::TADR), mem.Addr(0x160));

    StartGifChain(mem.Addr(0x160));  // end carries its own packet
    EXPECT_EQ(gs::ReadReg(gs::FBA_1), 1u);
    EXPECT_EQ(Ends(2), 2);

    // Normal mode: MADR and QWC.
    packet(0x400, gs::FOGCOL, 0x999999);
    dma::WriteChannel(2, ChannelReg::MADR, mem.Addr(0x400));
    dma::WriteChannel(2, ChannelReg::QWC, 2);
    dma::WriteChannel(2, ChannelReg::CHCR, 0x101);
    EXPECT_EQ(gs::ReadReg(gs::FOGCOL), 0x999999u);
    EXPECT_EQ(dma::ReadChannel(2, ChannelReg::QWC), 0u);
    EXPECT_EQ(dma::ReadChannel(2, ChannelReg::MADR), mem.Addr(0x420));
    EXPECT_EQ(Ends(2), 3);
  });
}

TEST(ConsoleDma, TagInterruptStopsAfterTheTagWithTie) {
  RunOnEe([] {
    ResetVectorPath();
    EndCounter ends;
    EeBlock mem(1024);
    PutTag(mem.At(0), MakeTag(dma::kTagCnt, 2, 0, /*irq=*/true));
    PutGifTag(mem.At(16), 1, true, 1, gs::kGifAd);
    PutAd(mem.At(32), gs::TEXA, 0x10);
    PutTag(mem.At(48), MakeTag(dma::kTagEnd, 2, 0));
    PutGifTag(mem.At(64), 1, true, 1, gs::kGifAd);
    PutAd(mem.At(80), gs::TEXA, 0x20);

    StartGifChain(mem.Addr(0), 0x185);  // TIE: the IRQ tag ends the transfer
    EXPECT_EQ(gs::ReadReg(gs::TEXA), 0x10u);
    EXPECT_EQ(Chcr(2) & dma::kChcrStr, 0u);
    EXPECT_EQ(Ends(2), 1);
    EXPECT_EQ(dma::ReadChannel(2, ChannelReg::TADR), mem.Addr(48));

    StartGifChain(mem.Addr(0), 0x105);  // without TIE the IRQ bit is ignored
    EXPECT_EQ(gs::ReadReg(gs::TEXA), 0x20u);
    EXPECT_EQ(Ends(2), 2);
  });
}

TEST(ConsoleDma, DStatBitsClearAndMasksToggle) {
  RunOnEe([] {
    ResetVectorPath();
    EeBlock mem(256);
    PutTag(mem.At(0), MakeTag(dma::kTagEnd, 0, 0));
    StartVif1Chain(mem.Addr(0));
    StartGifChain(mem.Addr(0));
    EXPECT_EQ(dma::ReadDStat() & 0xFFFF, dma::DStatChannel(1) | dma::DStatChannel(2));
    dma::WriteDStat(dma::DStatChannel(2) | dma::DStatMask(1));
    EXPECT_EQ(dma::ReadDStat(), dma::DStatChannel(1) | dma::DStatMask(1));
    dma::WriteDStat(dma::DStatMask(1) | dma::DStatMask(2));
    EXPECT_EQ(dma::ReadDStat(), dma::DStatChannel(1) | dma::DStatMask(2));
  });
}

TEST(ConsoleDma, DisabledControllerHoldsTransfersUntilEnabled) {
  RunOnEe([] {
    ResetVectorPath();
    EndCounter ends;
    EeBlock mem(256);
    PutTag(mem.At(0), MakeTag(dma::kTagEnd, 1, 0), 0, 0);
    PutWords(mem.At(16), {dma::VifCode(dma::kVifMark, 0, 0x55), 0, 0, 0});
    dma::WriteDCtrl(0);
    StartVif1Chain(mem.Addr(0));
    EXPECT_TRUE(Chcr(1) & dma::kChcrStr);
    EXPECT_EQ(dma::ReadVif1(dma::Vif1Reg::MARK), 0u);
    dma::WriteDCtrl(dma::kDCtrlEnable);
    EXPECT_FALSE(Chcr(1) & dma::kChcrStr);
    EXPECT_EQ(dma::ReadVif1(dma::Vif1Reg::MARK), 0x55u);
    EXPECT_EQ(Ends(1), 1);
  });
}

struct BadChain {
  const char* name;
  void (*build)(EeBlock& mem);
  uint32_t chcr;
  const char* message;
};

const BadChain kBadChains[] = {
    {"tag outside memory", [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagNext, 0, 0x00001000)); }, 0x145,
     "bad tag address 0x00001000"},
    {"tag address not aligned",
     [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagNext, 0, m.Addr(0x18))); }, 0x145, "not quadword aligned"},
    {"data outside memory", [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagRef, 4, 0x60000000)); }, 0x145,
     "bad data address 0x60000000"},
    {"data past the scratchpad",
     [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagRefe, 2, 0x80000000u | 0x3FF0)); }, 0x145,
     "bad data address"},
    {"ref data not aligned", [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagRef, 1, m.Addr(0x104))); },
     0x145, "data address 0x"},
    {"refe data not aligned", [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagRefe, 1, m.Addr(0x108))); },
     0x145, "is not quadword aligned"},
    {"refs data not aligned",
     [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagRefs, 1, m.Addr(0x100) | kEeUncached | 1)); }, 0x145,
     "is not quadword aligned"},
    {"ref without data, address not aligned",
     [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagRef, 0, m.Addr(0x10c))); }, 0x145,
     "is not quadword aligned"},
    {"call target not aligned",
     [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagCall, 0, m.Addr(0x104))); }, 0x145,
     "tag address 0x"},
    {"third call level",
     [](EeBlock& m) {
       PutTag(m.At(0), MakeTag(dma::kTagCall, 0, m.Addr(0x10)));
       PutTag(m.At(0x10), MakeTag(dma::kTagCall, 0, m.Addr(0x20)));
       PutTag(m.At(0x20), MakeTag(dma::kTagCall, 0, m.Addr(0x30)));
     },
     0x145, "nests deeper than two levels"},
    {"chain without end", [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagNext, 0, m.Addr(0))); }, 0x145,
     "runs on without end"},
    {"chain without end that sends data",
     [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagNext, 63, m.Addr(0))); }, 0x145, "quadwords sent"},
    {"interleave mode", [](EeBlock& m) { PutTag(m.At(0), MakeTag(dma::kTagEnd, 0, 0)); }, 0x109,
     "interleave mode is not supported"},
};

TEST(ConsoleDma, BadChainsStopTheChannelWithAReport) {
  RunOnEe([] {
    EndCounter ends;
    for (const BadChain& bad : kBadChains) {
      SCOPED_TRACE(bad.name);
      ResetVectorPath();
      EeBlock mem(1024);
      bad.build(mem);
      testing::internal::CaptureStderr();
      StartVif1Chain(mem.Addr(0), bad.chcr);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find("DMA channel 1: "), std::string::npos) << err;
      EXPECT_NE(err.find(bad.message), std::string::npos) << err;
      EXPECT_EQ(Chcr(1) & dma::kChcrStr, 0u);
      EXPECT_TRUE(dma::ReadDStat() & dma::kDStatBusError);
      EXPECT_FALSE(dma::ReadDStat() & dma::DStatChannel(1));
    }
    EXPECT_EQ(Ends(1), 0);
  });
}

// Normal mode from an address that is not quadword aligned: nothing reaches
// the GS (the packet would arrive shifted), the channel stops with a report.
TEST(ConsoleDma, NormalModeRefusesAnUnalignedAddress) {
  RunOnEe([] {
    ResetVectorPath();
    EndCounter ends;
    EeBlock mem(256);
    PutGifTag(mem.At(0x10), 1, true, 1, gs::kGifAd);
    PutAd(mem.At(0x20), gs::FOGCOL, 0x123456);
    for (uint32_t offset : {0x14u, 0x18u, 0x1Cu, 0x11u}) {
      SCOPED_TRACE(offset);
      dma::WriteDStat(dma::kDStatBusError);
      dma::WriteChannel(2, ChannelReg::MADR, mem.Addr(offset));
      dma::WriteChannel(2, ChannelReg::QWC, 2);
      testing::internal::CaptureStderr();
      dma::WriteChannel(2, ChannelReg::CHCR, 0x101);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find("DMA channel 2: data address 0x"), std::string::npos) << err;
      EXPECT_NE(err.find("is not quadword aligned"), std::string::npos) << err;
      EXPECT_EQ(Chcr(2) & dma::kChcrStr, 0u);
      EXPECT_TRUE(dma::ReadDStat() & dma::kDStatBusError);
      EXPECT_EQ(gs::ReadReg(gs::FOGCOL), 0u);
    }
    EXPECT_EQ(Ends(2), 0);

    // The same packet from its aligned address goes through.
    dma::WriteChannel(2, ChannelReg::MADR, mem.Addr(0x10));
    dma::WriteChannel(2, ChannelReg::QWC, 2);
    dma::WriteChannel(2, ChannelReg::CHCR, 0x101);
    EXPECT_EQ(gs::ReadReg(gs::FOGCOL), 0x123456u);
    EXPECT_EQ(Ends(2), 1);
  });
}

}  // namespace
}  // namespace console::test
