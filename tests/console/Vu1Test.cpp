// VU1: programs found through the jump table and their identifier words, the
// two entries, MSCNT continuation, start errors, and a whole frame path: a DMA
// chain uploads a jump table and a program image, unpacks a triangle and
// starts the program, which kicks the triangle through PATH1 into GS memory.
#include <gtest/gtest.h>

#include <string>

#include "console/gs/Gs.h"
#include "tests/console/ConsoleTest.h"
#include "tests/console/DmaTestUtil.h"

namespace console::test {
namespace {

using dma::VifCode;

struct Call {
  uint32_t entry;
  bool continued;
  uint32_t resume;
  uint16_t vi4;
};
std::vector<Call> g_calls;

// Stops at its first call and finishes when continued.
void TwoStepProgram(vu1::ProgramContext& ctx) {
  g_calls.push_back({ctx.entry, ctx.continued, ctx.resume, ctx.vi[4]});
  ctx.resume = ctx.continued ? 0 : 5;
}
constexpr uint32_t kTwoStepId = 0x570001;

void WriteCode(uint32_t at, std::initializer_list<uint64_t> code) {
  std::vector<uint32_t> words;
  for (uint64_t c : code) words.insert(words.end(), {static_cast<uint32_t>(c), static_cast<uint32_t>(c >> 32)});
  vu1::WriteMicro(at, words.data(), static_cast<uint32_t>(code.size()));
}

uint64_t Nop() { return vu1::Instruction(vu1::kUpperNop, vu1::kLowerNop); }

TEST(ConsoleVu1, JumpTableFindsTheProgramAndItsEntries) {
  ResetVectorPath();
  ASSERT_TRUE(vu1::RegisterProgram(kTwoStepId, TwoStepProgram));
  EXPECT_TRUE(vu1::RegisterProgram(kTwoStepId, TwoStepProgram));  // the same function again
  EXPECT_FALSE(vu1::RegisterProgram(kTwoStepId, [](vu1::ProgramContext&) {}));
  EXPECT_EQ(vu1::FindProgram(kTwoStepId), &TwoStepProgram);
  EXPECT_FALSE(vu1::RegisterProgram(0x1000000, TwoStepProgram));  // ids have 24 bits

  // The image at 800 has its second entry 24 instructions in.
  WriteCode(0, {vu1::JumpToEntry(0, 800), vu1::XtopVi4(), vu1::JumpToEntry(2, 824), vu1::XtopVi4()});
  WriteCode(800, {vu1::ProgramIdentifier(kTwoStepId), Nop(), Nop()});
  g_calls.clear();
  vu1::Start(0, 40, 0);
  vu1::Continue(60, 0);
  EXPECT_EQ(vu1::Context().Top(), 60u);
  vu1::Start(2, 80, 0);
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].entry, 0u);
  EXPECT_FALSE(g_calls[0].continued);
  EXPECT_EQ(g_calls[0].vi4, 40);
  EXPECT_EQ(g_calls[1].entry, 0u);
  EXPECT_TRUE(g_calls[1].continued);
  EXPECT_EQ(g_calls[1].resume, 5u);
  EXPECT_EQ(g_calls[1].vi4, 40);  // MSCNT runs no XTOP; the program keeps its registers
  EXPECT_EQ(g_calls[2].entry, 24u);
  EXPECT_EQ(g_calls[2].resume, 0u);
  EXPECT_EQ(g_calls[2].vi4, 80);

  // BAL links the return address; a start straight at an image needs no table.
  WriteCode(10, {vu1::Instruction(vu1::kUpperNop, vu1::LowerBranch(10, 801, vu1::kLowerOpBal, 15)),
                 vu1::Instruction(vu1::kUpperNop, vu1::LowerXitop(5))});
  vu1::Start(10, 0, 33);
  EXPECT_EQ(g_calls.back().entry, 1u);
  EXPECT_EQ(vu1::Context().vi[15], 12);
  EXPECT_EQ(vu1::Context().vi[5], 33);
  vu1::Start(800, 0, 0);
  EXPECT_EQ(g_calls.back().entry, 0u);
  EXPECT_EQ(g_calls.size(), 5u);
}

TEST(ConsoleVu1, StartsWithoutAProgramAreReported) {
  ResetVectorPath();
  std::fill(vu1::MicroMemory(), vu1::MicroMemory() + vu1::kMicroInstructions, Nop());
  g_calls.clear();
  struct Case {
    const char* name;
    void (*run)();
    const char* message;
  } cases[] = {
      {"resident table still branching to 0",
       [] {
         WriteCode(0, {vu1::JumpToEntry(0, 0), vu1::XtopVi4()});
         vu1::Start(0, 0, 0);
       },
       "no program image at or before instruction 0"},
      {"unregistered id",
       [] {
         WriteCode(0, {vu1::JumpToEntry(0, 900), vu1::XtopVi4()});
         WriteCode(900, {vu1::ProgramIdentifier(0xBADC0D)});
         vu1::Start(0, 0, 0);
       },
       "program 0x00badc0d (image at 900) is not registered"},
      {"MSCNT after a reset",
       [] {
         vu1::Reset();
         vu1::Continue(0, 0);
       },
       "MSCNT with no program to continue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    c.run();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  EXPECT_TRUE(g_calls.empty());
}

// An upload of an odd-sized image carries the next image's identifier as
// padding: VIF1 reads it as two NOPs.
TEST(ConsoleVu1, IdentifierWordsAreHarmlessVifCodes) {
  RunOnEe([] {
    ResetVectorPath();
    uint64_t id = vu1::ProgramIdentifier(vu1::kMaxProgramId);
    SendVif({static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32), VifCode(dma::kVifMark, 0, 3)});
    EXPECT_EQ(dma::ReadVif1(dma::Vif1Reg::MARK), 3u);
    EXPECT_EQ(dma::ReadVif1(dma::Vif1Reg::STAT) & ~dma::kVifStatMrk, 0u);
  });
}

TEST(ConsoleVu1, ResetThroughTheVuFbrstRegister) {
  RunOnEe([] {
    vu1::Context().vi[3] = 9;
    vu1::WriteVuFbrst(vu1::kFbrstReset1 | 0x404);
    EXPECT_EQ(vu1::Context().vi[3], 0);
    EXPECT_EQ(vu1::Context().vf[0][3], 1.0f);
    EXPECT_EQ(vu1::ReadVuFbrst(), 0x404u);
    EXPECT_EQ(vu1::ReadVpuStat() & vu1::kVpuStatBusy1, 0u);
  });
}

// The triangle program: input buffer = three vertices (x, y in pixels) and
// a colour; writes the GS set-up and the triangle at quadword 900 and kicks it.
constexpr uint32_t kFbp = 400;  // frame buffer page (256 x 256, PSMCT32)
constexpr uint32_t kTriangleId = 0x570002;

void PutQ(uint32_t* q, uint64_t lo, uint64_t hi) {
  q[0] = static_cast<uint32_t>(lo);
  q[1] = static_cast<uint32_t>(lo >> 32);
  q[2] = static_cast<uint32_t>(hi);
  q[3] = static_cast<uint32_t>(hi >> 32);
}

void TriangleProgram(vu1::ProgramContext& ctx) {
  uint32_t in = ctx.vi[4], out = 900;
  PutGifTag(ctx.Words(out), 5, false, 1, gs::kGifAd);
  PutQ(ctx.Words(out + 1), kFbp | (4ull << 16), gs::FRAME_1);
  PutQ(ctx.Words(out + 2), 255ull << 16 | 255ull << 48, gs::SCISSOR_1);
  PutQ(ctx.Words(out + 3), 0, gs::XYOFFSET_1);
  PutQ(ctx.Words(out + 4), 0, gs::TEST_1);
  PutQ(ctx.Words(out + 5), 1, gs::PRMODECONT);
  PutGifTag(ctx.Words(out + 6), 1, true, 4, gs::kGifRgbaq | gs::kGifXyz2 << 4 | gs::kGifXyz2 << 8 | gs::kGifXyz2 << 12,
            true, 3 /* triangle */);
  std::memcpy(ctx.Words(out + 7), ctx.Words(in + 3), 16);
  for (uint32_t v = 0; v < 3; ++v) {
    const uint32_t* p = ctx.Words(in + v);
    PutQ(ctx.Words(out + 8 + v), (uint64_t{p[0]} << 4) | (uint64_t{p[1]} << 4) << 32, 0);
  }
  ctx.Xgkick(out);
}

TEST(ConsoleVu1, ChainUploadsAndRunsAProgramThatDrawsATriangle) {
  RunOnEe([] {
    ResetVectorPath();
    ASSERT_TRUE(vu1::RegisterProgram(kTriangleId, TriangleProgram));
    EeBlock mem(1024);
    size_t at = 0;
    auto words = [&](std::initializer_list<uint32_t> w) {
      PutWords(mem.At(at), w);
      at += w.size() * 4;
    };
    auto code = [&](uint64_t c) { words({static_cast<uint32_t>(c), static_cast<uint32_t>(c >> 32)}); };
    // The jump table at 0 and the image at 700, as the program cache uploads them.
    PutTag(mem.At(at), dma::MakeTag(dma::kTagCnt, 2, 0), 0, VifCode(dma::kVifMpg, 4, 0));
    at += 16;
    code(vu1::JumpToEntry(0, 700));
    code(vu1::XtopVi4());
    code(vu1::JumpToEntry(2, 700));
    code(vu1::XtopVi4());
    PutTag(mem.At(at), dma::MakeTag(dma::kTagCnt, 1, 0), 0, VifCode(dma::kVifMpg, 2, 700));
    at += 16;
    code(vu1::ProgramIdentifier(kTriangleId));
    code(Nop());
    // The double buffer and the packet: vertices and colour into the input buffer.
    PutTag(mem.At(at), dma::MakeTag(dma::kTagCnt, 0, 0), VifCode(dma::kVifBase, 0, 20),
           VifCode(dma::kVifOffset, 0, 200));
    at += 16;
    PutTag(mem.At(at), dma::MakeTag(dma::kTagCnt, 4, 0), VifCode(dma::kVifStcycl, 0, 0x0101),
           dma::UnpackCode(dma::kV4_32, 4, 0, false, dma::kUnpackFlg));
    at += 16;
    words({10, 10, 0, 0, 100, 10, 0, 0, 10, 100, 0, 0, 0x10, 0x80, 0xF0, 0x80});
    PutTag(mem.At(at), dma::MakeTag(dma::kTagEnd, 0, 0), VifCode(dma::kVifMscal, 0, 0),
           VifCode(dma::kVifFlush));
    uint32_t bp = kFbp * 32;
    gs::WritePixel(bp, 4, gs::PSMCT32, 20, 20, 0);
    gs::WritePixel(bp, 4, gs::PSMCT32, 90, 90, 0);

    StartVif1Chain(mem.Addr(0));

    EXPECT_FALSE(dma::ReadChannel(1, dma::ChannelReg::CHCR) & dma::kChcrStr);
    EXPECT_EQ(Vu1Qword(20 + 3)[1], 0x80u);  // the input landed in buffer 0
    EXPECT_EQ(dma::ReadVif1(dma::Vif1Reg::TOP), 20u);
    EXPECT_EQ(gs::ReadPixel(bp, 4, gs::PSMCT32, 20, 20), 0x80F08010u);
    EXPECT_EQ(gs::ReadPixel(bp, 4, gs::PSMCT32, 90, 90), 0u);  // beyond the hypotenuse
    EXPECT_TRUE(gs::GifPathIdle(gs::kPath1));

    // On the screen: circuit 1 shows the 256 x 256 frame.
    gs::WritePriv(gs::Priv::PMODE, 0xFFA1);
    gs::WritePriv(gs::Priv::SMODE2, 0);
    gs::WritePriv(gs::Priv::DISPFB1, kFbp | 4u << 9);
    gs::WritePriv(gs::Priv::DISPLAY1, 255ull << 32 | 255ull << 44);
    gs::Image shot = gs::CaptureDisplay();
    ASSERT_EQ(shot.width, 256);
    ASSERT_EQ(shot.height, 256);
    EXPECT_EQ(shot.pixels[20 * 256 + 20], 0xFFF08010u);
    EXPECT_EQ(shot.pixels[90 * 256 + 90], 0xFF000000u);
    HostString error;
    EXPECT_TRUE(gs::WritePng(shot, (testing::TempDir() + "vu1_triangle.png").c_str(), &error)) << error;
    gs::WritePriv(gs::Priv::PMODE, 0);
    gs::WritePriv(gs::Priv::DISPFB1, 0);
    gs::WritePriv(gs::Priv::DISPLAY1, 0);
  });
}

}  // namespace
}  // namespace console::test
