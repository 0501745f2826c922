// VIF1: UNPACK formats, masks, modes and write cycles; DIRECT; MPG; MARK;
// invalid codes; the double buffer; the interrupt bit's stall.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/gs/Gs.h"
#include "console/core/internal/Interrupts.h"
#include "ConsoleTest.h"
#include "DmaTestUtil.h"

namespace console::test {
namespace {

using dma::UnpackCode;
using dma::VifCode;
using dma::Vif1Reg;
using Q = std::array<uint32_t, 4>;

Q At(uint32_t qw) {
  const uint32_t* p = Vu1Qword(qw);
  return {p[0], p[1], p[2], p[3]};
}

struct UnpackCase {
  const char* name;
  dma::UnpackFormat format;
  uint32_t num;
  uint32_t flags;
  std::vector<uint32_t> data;
  std::vector<Q> expected;  // from quadword 20 on
};

const UnpackCase kUnpackCases[] = {
    {"V4-32", dma::kV4_32, 1, 0, {1, 2, 3, 0xFFFFFFFF}, {{1, 2, 3, 0xFFFFFFFF}}},
    {"V3-32 x2", dma::kV3_32, 2, 0, {1, 2, 3, 4, 5, 6}, {{1, 2, 3, 0}, {4, 5, 6, 0}}},
    {"V2-32", dma::kV2_32, 1, 0, {5, 6}, {{5, 6, 5, 6}}},
    {"S-32", dma::kS32, 2, 0, {7, 8}, {{7, 7, 7, 7}, {8, 8, 8, 8}}},
    {"V2-16 signed", dma::kV2_16, 2, 0, {0x0002FFFF, 0x80007FFF},
     {{0xFFFFFFFF, 2, 0xFFFFFFFF, 2}, {0x7FFF, 0xFFFF8000, 0x7FFF, 0xFFFF8000}}},
    {"V2-16 unsigned", dma::kV2_16, 1, dma::kUnpackUsn, {0x0002FFFF}, {{0xFFFF, 2, 0xFFFF, 2}}},
    {"V4-16", dma::kV4_16, 1, 0, {0x00020001, 0xFFFC0003}, {{1, 2, 3, 0xFFFFFFFC}}},
    {"S-16", dma::kS16, 1, dma::kUnpackUsn, {0x8001}, {{0x8001, 0x8001, 0x8001, 0x8001}}},
    {"V4-8 signed", dma::kV4_8, 1, 0, {0xFF017F80}, {{0xFFFFFF80, 0x7F, 1, 0xFFFFFFFF}}},
    {"V4-8 unsigned x3", dma::kV4_8, 3, dma::kUnpackUsn, {0x04030201, 0x08070605, 0xFF0B0A09},
     {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 0xFF}}},
    {"V3-8 x2", dma::kV3_8, 2, dma::kUnpackUsn, {0x05040302, 0x00000006}, {{2, 3, 4, 0}, {5, 6, 0, 0}}},
    {"S-8", dma::kS8, 1, 0, {0x000000FE}, {{0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE}}},
    {"V4-5", dma::kV4_5, 2, 0, {(0x8000u | (31u << 10) | (1u << 5) | 2u) | (0x001Fu << 16)},
     {{16, 8, 248, 128}, {248, 0, 0, 0}}},
};

TEST(ConsoleVif, UnpackFormats) {
  RunOnEe([] {
    for (const UnpackCase& c : kUnpackCases) {
      SCOPED_TRACE(c.name);
      ResetVectorPath();
      std::vector<uint32_t> words = {VifCode(dma::kVifStcycl, 0, 0x0101), UnpackCode(c.format, c.num, 20, false, c.flags)};
      words.insert(words.end(), c.data.begin(), c.data.end());
      words.push_back(VifCode(dma::kVifMark, 0, 1));  // the next code is read where the data ends
      SendVif(words);
      for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(At(20 + static_cast<uint32_t>(i)), c.expected[i]) << i;
      EXPECT_EQ(At(20 + static_cast<uint32_t>(c.expected.size())), (Q{0, 0, 0, 0}));
      EXPECT_EQ(dma::ReadVif1(Vif1Reg::MARK), 1u);
    }
  });
}

TEST(ConsoleVif, MasksRowColumnAndModes) {
  RunOnEe([] {
    ResetVectorPath();
    // Mask rows: row 0 = data, row reg, column reg, protect; rows 1-3 data.
    uint32_t mask = (0u << 0) | (1u << 2) | (2u << 4) | (3u << 6);
    std::fill(Vu1Qword(0), Vu1Qword(0) + 16, 0xEEEEEEEE);
    SendVif({VifCode(dma::kVifStcycl, 0, 0x0404), VifCode(dma::kVifStmask), mask, VifCode(dma::kVifStrow),
             100, 200, 300, 400, VifCode(dma::kVifStcol), 1000, 2000, 3000, 4000,
             UnpackCode(dma::kV4_32, 2, 0, /*masked=*/true), 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(At(0), (Q{1, 200, 1000, 0xEEEEEEEE}));
    EXPECT_EQ(At(1), (Q{5, 6, 7, 8}));
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::MASK), mask);
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::R1), 200u);
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::C3), 4000u);

    // Offset mode adds the row; difference mode accumulates into it.
    SendVif({VifCode(dma::kVifStmod, 0, 1), UnpackCode(dma::kV4_32, 1, 4), 1, 2, 3, 4});
    EXPECT_EQ(At(4), (Q{101, 202, 303, 404}));
    SendVif({VifCode(dma::kVifStmod, 0, 2), UnpackCode(dma::kV4_32, 2, 5), 1, 1, 1, 1, 2, 2, 2, 2});
    EXPECT_EQ(At(5), (Q{101, 201, 301, 401}));
    EXPECT_EQ(At(6), (Q{103, 203, 303, 403}));
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::R0), 103u);
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::MODE), 2u);
  });
}

struct CycleCase {
  const char* name;
  uint32_t cl, wl, num;
  std::vector<uint32_t> written;  // quadwords written, in order; value = index of the write + 1 (data) or 0x99 (filled)
};

const CycleCase kCycles[] = {
    {"CL 1 WL 1", 1, 1, 3, {1, 2, 3}},
    {"skip: CL 3 WL 1", 3, 1, 3, {1, 0, 0, 2, 0, 0, 3}},
    {"skip: CL 4 WL 2", 4, 2, 4, {1, 2, 0, 0, 3, 4}},
    {"fill: CL 1 WL 3", 1, 3, 5, {1, 0x99, 0x99, 2, 0x99}},
};

TEST(ConsoleVif, WriteCyclesSkipAndFill) {
  RunOnEe([] {
    for (const CycleCase& c : kCycles) {
      SCOPED_TRACE(c.name);
      ResetVectorPath();
      uint32_t reads = c.cl >= c.wl ? c.num : (c.num / c.wl) * c.cl + std::min(c.num % c.wl, c.cl);
      std::vector<uint32_t> words = {VifCode(dma::kVifStcycl, 0, c.cl | c.wl << 8), VifCode(dma::kVifStrow),
                                     0x99, 0x99, 0x99, 0x99, UnpackCode(dma::kS32, c.num, 40)};
      for (uint32_t i = 0; i < reads; ++i) words.push_back(i + 1);
      words.push_back(VifCode(dma::kVifMark, 0, 2));
      SendVif(words);
      for (size_t i = 0; i < c.written.size(); ++i) EXPECT_EQ(At(40 + static_cast<uint32_t>(i))[0], c.written[i]) << i;
      EXPECT_EQ(At(40 + static_cast<uint32_t>(c.written.size()))[0], 0u);
      EXPECT_EQ(dma::ReadVif1(Vif1Reg::MARK), 2u);
    }
  });
}

TEST(ConsoleVif, DirectMpgMarkAndInvalidCodes) {
  RunOnEe([] {
    ResetVectorPath();
    // DIRECT: a GIF packet through PATH2.
    uint32_t packet[8];
    PutGifTag(packet, 1, true, 1, gs::kGifAd);
    PutAd(packet + 4, gs::FOGCOL, 0xABCDEF);
    std::vector<uint32_t> words = {0, 0, 0, VifCode(dma::kVifDirect, 0, 2)};
    words.insert(words.end(), packet, packet + 8);
    SendVif(words);
    EXPECT_EQ(gs::ReadReg(gs::FOGCOL), 0xABCDEFu);

    // MPG: instructions (lower word first) at an instruction address.
    SendVif({0, VifCode(dma::kVifMpg, 2, 100), 0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(vu1::MicroMemory()[100], 0x0000002200000011ull);
    EXPECT_EQ(vu1::MicroMemory()[101], 0x0000004400000033ull);

    // MARK sets STAT MRK; writing the register clears it.
    SendVif({VifCode(dma::kVifMark, 0, 0x1234)});
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::MARK), 0x1234u);
    EXPECT_TRUE(dma::ReadVif1(Vif1Reg::STAT) & dma::kVifStatMrk);
    dma::WriteVif1(Vif1Reg::MARK, 0);
    EXPECT_FALSE(dma::ReadVif1(Vif1Reg::STAT) & dma::kVifStatMrk);

    // An invalid code stalls with ER1 and a report; STC goes on with what follows.
    testing::internal::CaptureStderr();
    SendVif({VifCode(0x08, 0, 0), VifCode(dma::kVifMark, 0, 0x42)});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("invalid VIFcode 0x08000000"), std::string::npos) << err;
    EXPECT_TRUE(dma::ReadVif1(Vif1Reg::STAT) & dma::kVifStatEr1);
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::MARK), 0u);
    dma::WriteVif1(Vif1Reg::FBRST, dma::kVifFbrstStc);
    EXPECT_FALSE(dma::ReadVif1(Vif1Reg::STAT) & dma::kVifStatEr1);
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::MARK), 0x42u);

    // With ERR ME1 invalid codes are skipped.
    dma::WriteVif1(Vif1Reg::ERR, dma::kVifErrMe1);
    SendVif({VifCode(0x08, 0, 0), VifCode(dma::kVifMark, 0, 0x43)});
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::MARK), 0x43u);
  });
}

// A program that records the input buffer it was given.
uint32_t g_tops[4];
int g_topCount;
void RecordTop(vu1::ProgramContext& ctx) {
  if (g_topCount < 4) g_tops[g_topCount++] = ctx.vi[4];
}
constexpr uint32_t kRecordTopId = 0x570100;

void LoadRecordTop() {
  ASSERT_TRUE(vu1::RegisterProgram(kRecordTopId, RecordTop));
  uint64_t code[6] = {vu1::JumpToEntry(0, 600), vu1::XtopVi4(), vu1::JumpToEntry(2, 600), vu1::XtopVi4(),
                      vu1::ProgramIdentifier(kRecordTopId), vu1::Instruction(vu1::kUpperNop, vu1::kLowerNop)};
  std::vector<uint32_t> words = {0, VifCode(dma::kVifMpg, 4, 0)};
  for (int i = 0; i < 4; ++i) words.insert(words.end(), {uint32_t(code[i]), uint32_t(code[i] >> 32)});
  words.insert(words.end(), {0, VifCode(dma::kVifMpg, 2, 600)});
  for (int i = 4; i < 6; ++i) words.insert(words.end(), {uint32_t(code[i]), uint32_t(code[i] >> 32)});
  SendVif(words);
}

TEST(ConsoleVif, DoubleBufferSwapsOnEachStart) {
  RunOnEe([] {
    ResetVectorPath();
    LoadRecordTop();
    g_topCount = 0;
    SendVif({VifCode(dma::kVifBase, 0, 10), VifCode(dma::kVifOffset, 0, 100), VifCode(dma::kVifStcycl, 0, 0x0101)});
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::TOPS), 10u);
    SendVif({UnpackCode(dma::kS32, 1, 1, false, dma::kUnpackFlg), 5, VifCode(dma::kVifMscal, 0, 0)});
    EXPECT_EQ(At(11)[0], 5u);
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::TOP), 10u);
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::TOPS), 110u);
    EXPECT_TRUE(dma::ReadVif1(Vif1Reg::STAT) & dma::kVifStatDbf);
    SendVif({UnpackCode(dma::kS32, 1, 1, false, dma::kUnpackFlg), 6, VifCode(dma::kVifMscal, 0, 2)});
    EXPECT_EQ(At(111)[0], 6u);
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::TOPS), 10u);
    EXPECT_FALSE(dma::ReadVif1(Vif1Reg::STAT) & dma::kVifStatDbf);
    SendVif({VifCode(dma::kVifItop, 0, 77), VifCode(dma::kVifMscalf, 0, 0), VifCode(dma::kVifOffset, 0, 50),
             VifCode(dma::kVifMscal, 0, 0)});
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::ITOPS), 77u);
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::ITOP), 77u);
    EXPECT_EQ(vu1::Context().Itop(), 77u);
    ASSERT_EQ(g_topCount, 4);
    EXPECT_EQ(g_tops[0], 10u);
    EXPECT_EQ(g_tops[1], 110u);
    EXPECT_EQ(g_tops[2], 10u);
    EXPECT_EQ(g_tops[3], 10u);  // OFFSET puts the double buffer back on BASE
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::TOPS), 60u);
  });
}

int g_vifInterrupts;
uint32_t g_statInHandler;
bool g_handlerReleases;
int OnVif1(int) {
  ++g_vifInterrupts;
  g_statInHandler = dma::ReadVif1(Vif1Reg::STAT);
  if (g_handlerReleases) dma::WriteVif1(Vif1Reg::FBRST, dma::kVifFbrstStc);
  return 0;
}

TEST(ConsoleVif, InterruptBitStallsUntilCleared) {
  RunOnEe([] {
    ResetVectorPath();
    EeBlock mem(512);
    // MARK with the interrupt bit, then an UNPACK and the end.
    PutTag(mem.At(0), dma::MakeTag(dma::kTagCnt, 1, 0), VifCode(dma::kVifStcycl, 0, 0x0101),
           VifCode(dma::kVifMark, 0, 7) | dma::kVifIrq);
    PutWords(mem.At(16), {UnpackCode(dma::kS32, 1, 30), 9, 0, 0});
    PutTag(mem.At(32), dma::MakeTag(dma::kTagEnd, 0, 0));
    int id = AddIntcHandler(dma::kIntcVif1, OnVif1, 0);
    EnableIntc(dma::kIntcVif1);

    // The handler releases the stall: everything is done once it has run.
    g_vifInterrupts = 0;
    g_handlerReleases = true;
    DI();
    StartVif1Chain(mem.Addr(0));
    EXPECT_TRUE(dma::ReadChannel(1, dma::ChannelReg::CHCR) & dma::kChcrStr);
    uint32_t stat = dma::ReadVif1(Vif1Reg::STAT);
    EXPECT_TRUE(stat & dma::kVifStatVis);
    EXPECT_TRUE(stat & dma::kVifStatInt);
    EXPECT_EQ(dma::ReadVif1(Vif1Reg::MARK), 7u);
    EXPECT_EQ(At(30)[0], 0u);
    EXPECT_EQ(g_vifInterrupts, 0);
    EI();  // the handler runs here
    EXPECT_EQ(g_vifInterrupts, 1);
    EXPECT_TRUE(g_statInHandler & dma::kVifStatVis);
    EXPECT_EQ(At(30)[0], 9u);
    EXPECT_FALSE(dma::ReadChannel(1, dma::ChannelReg::CHCR) & dma::kChcrStr);
    EXPECT_FALSE(dma::ReadVif1(Vif1Reg::STAT) & (dma::kVifStatVis | dma::kVifStatInt));

    // Nobody releases it: the channel waits, spinning or not, until STC.
    ResetVectorPath();
    g_handlerReleases = false;
    StartVif1Chain(mem.Addr(0));
    for (int i = 0; i < 20; ++i) SpinHook();
    EXPECT_EQ(g_vifInterrupts, 2);
    EXPECT_TRUE(dma::ReadChannel(1, dma::ChannelReg::CHCR) & dma::kChcrStr);
    EXPECT_EQ(At(30)[0], 0u);
    dma::WriteVif1(Vif1Reg::FBRST, dma::kVifFbrstStc);
    EXPECT_FALSE(dma::ReadChannel(1, dma::ChannelReg::CHCR) & dma::kChcrStr);
    EXPECT_EQ(At(30)[0], 9u);

    // ERR MII: the interrupt bit is ignored.
    ResetVectorPath();
    dma::WriteVif1(Vif1Reg::ERR, dma::kVifErrMii);
    StartVif1Chain(mem.Addr(0));
    EXPECT_FALSE(dma::ReadChannel(1, dma::ChannelReg::CHCR) & dma::kChcrStr);
    EXPECT_EQ(g_vifInterrupts, 2);
    EXPECT_EQ(At(30)[0], 9u);

    DisableIntc(dma::kIntcVif1);
    RemoveIntcHandler(dma::kIntcVif1, id);
  });
}

// PATH3 waits while VIF1 masks it and goes on when VIF1 unmasks it.
TEST(ConsoleVif, MaskedPath3WaitsForUnmask) {
  RunOnEe([] {
    ResetVectorPath();
    EeBlock mem(256);
    PutTag(mem.At(0), dma::MakeTag(dma::kTagEnd, 2, 0));
    PutGifTag(mem.At(16), 1, true, 1, gs::kGifAd);
    PutAd(mem.At(32), gs::TEXA, 0x77);
    SendVif({VifCode(dma::kVifMskpath3, 0, 0x8000)});
    StartGifChain(mem.Addr(0));
    EXPECT_TRUE(dma::ReadChannel(2, dma::ChannelReg::CHCR) & dma::kChcrStr);
    EXPECT_NE(gs::ReadReg(gs::TEXA), 0x77u);
    SendVif({VifCode(dma::kVifMskpath3, 0, 0)});
    EXPECT_FALSE(dma::ReadChannel(2, dma::ChannelReg::CHCR) & dma::kChcrStr);
    EXPECT_EQ(gs::ReadReg(gs::TEXA), 0x77u);
  });
}

}  // namespace
}  // namespace console::test
