// The chain walker: tags followed as the DMA controller follows them, the
// VIF stream and its GIF packets decoded and printed, and chains that go
// wrong stopped with a reason instead of a crash.
#include <gtest/gtest.h>

#include <string>

#include "console/core/Address.h"
#include "render/device/RenderFrame.h"
#include "support/EeRunner.h"
#include "support/EngineBlock.h"
#include "tools/DmaChainWalker.h"

namespace {

using console::test::EngineBlock;
using console::test::RunOnEe;
using namespace rchain;

// Quadword q of a 16-aligned block inside an engine block.
struct Chain {
  Chain() : block(64 * 16 + 16) {
    base = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(block.p) + 15) & ~uintptr_t{15});
  }
  uint32_t* Q(int q) { return base + 4 * q; }
  uint32_t Addr(int q) { return console::ToAddr(Q(q)); }
  EngineBlock block;
  uint32_t* base;
};

TEST(DmaChainWalkerTest, PrintsTagsVifCodesAndGifPackets) {
  RunOnEe([] {
    Chain c;
    // 0: CALL of the subroutine at 6 (a RET carrying MARK 5 and a NOP with
    // the interrupt bit); back at 1: CNT with DIRECT 2 (a GIF tag and one
    // A+D); 4: NEXT to 5; 5: REFE.
    WriteTag(c.Q(0), kCall, 0, c.Addr(6), VifCode(kVifNop), VifCode(kVifNop));
    WriteTag(c.Q(1), kCnt, 2, 0, VifCode(kVifFlush), VifCode(kVifDirect, 0, 2));
    WriteGifTag(c.Q(2), 1, true, 0, false, 1, 0xE);
    WriteAd(c.Q(3), 0x47, 0x30000);
    WriteTag(c.Q(4), kNext, 0, c.Addr(5), 0, 0);
    WriteTag(c.Q(5), kRefe, 0, 0, 0, 0);
    WriteTag(c.Q(6), kRet, 0, 0, VifCode(kVifMark, 0, 5), VifCode(kVifNop) | kVifIrq);
    const tools::ChainWalk walk = tools::WalkDmaChain(c.Addr(0), true);
    ASSERT_TRUE(walk.ended) << walk.error;
    char expected[1024];
    std::snprintf(expected, sizeof(expected),
                  "%08x CALL QWC 0 ADDR %08x\n"
                  "  NOP 0x0000\n  NOP 0x0000\n"
                  "%08x RET QWC 0 ADDR 00000000\n"
                  "  MARK 0x0005\n  NOP (IRQ) 0x0000\n"
                  "%08x CNT QWC 2 ADDR 00000000\n"
                  "  FLUSH 0x0000\n  DIRECT 0x0002\n"
                  "    GIF NLOOP 1 EOP PACKED NREG 1 REGS 0xe\n"
                  "      A+D 0x47 = 0x0000000000030000\n"
                  "%08x NEXT QWC 0 ADDR %08x\n"
                  "  NOP 0x0000\n  NOP 0x0000\n"
                  "%08x REFE QWC 0 ADDR 00000000\n"
                  "  NOP 0x0000\n  NOP 0x0000\n",
                  c.Addr(0), c.Addr(6), c.Addr(6), c.Addr(1), c.Addr(4), c.Addr(5), c.Addr(5));
    EXPECT_EQ(tools::FormatDmaChain(walk), expected);
  });
}

TEST(DmaChainWalkerTest, ChainsThatGoWrongStopWithAReason) {
  RunOnEe([] {
    struct Case {
      const char* what;
      void (*build)(Chain& c);
      const char* error;
    };
    const Case cases[] = {
        {"a tag outside memory", [](Chain& c) { WriteTag(c.Q(0), kNext, 0, 0x00000100, 0, 0); },
         "tag address 0x00000100 is not readable"},
        {"data outside memory", [](Chain& c) { WriteTag(c.Q(0), kRef, 4, 0x0FFFFFF0, 0, 0); },
         "data address 0x0ffffff0 is not readable"},
        {"a loop", [](Chain& c) { WriteTag(c.Q(0), kNext, 0, c.Addr(0), 0, 0); }, "does not end"},
        {"calls three deep",
         [](Chain& c) {
           WriteTag(c.Q(0), kCall, 0, c.Addr(1), 0, 0);
           WriteTag(c.Q(1), kCall, 0, c.Addr(2), 0, 0);
           WriteTag(c.Q(2), kCall, 0, c.Addr(3), 0, 0);
         },
         "deeper than two"},
        {"a DIRECT longer than the chain",
         [](Chain& c) { WriteTag(c.Q(0), kEnd, 1, 0, 0, VifCode(kVifDirect, 0, 500)); }, ""},
        {"a GIF tag whose data runs past the chain",
         [](Chain& c) {
           WriteTag(c.Q(0), kEnd, 1, 0, 0, VifCode(kVifDirect, 0, 1));
           WriteGifTag(c.Q(1), 0x7FFF, true, 0, false, 0, 0);
         },
         ""},
    };
    for (const Case& k : cases) {
      Chain c;
      k.build(c);
      const tools::ChainWalk walk = tools::WalkDmaChain(c.Addr(0), true, 4096);
      if (*k.error) {
        EXPECT_FALSE(walk.ended) << k.what;
        EXPECT_NE(walk.error.find(k.error), std::string::npos) << k.what << ": " << walk.error;
      } else {
        EXPECT_TRUE(walk.ended) << k.what << ": " << walk.error;
      }
      EXPECT_FALSE(tools::FormatDmaChain(walk).empty()) << k.what;
    }
  });
}

}  // namespace
