// The VU1 code image and the program cache: the boot chain's layout and what
// it loads, the program tables, and the cache's uploads, switches and resets,
// checked both in the chain it writes and by running that chain through DMA
// channel 1 into the host VU1.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/core/Address.h"
#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/gs/Gif.h"
#include "console/vu1/Vu1.h"
#include "console/ee/Kernel.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderFrame.h"
#include "render/device/RenderQueue.h"
#include "render/device/Vu1CodeImage.h"
#include "render/device/Vu1ProgramCache.h"
#include "support/EeRunner.h"
#include "tools/DmaChainWalker.h"
#include "support/EngineBlock.h"
#include "RenderTestUtil.h"

namespace {

namespace cdma = console::dma;
namespace cvu1 = console::vu1;
using console::test::EngineBlock;
using console::test::RunOnEe;

uint32_t* Words(uint32_t addr) { return console::FromAddr<uint32_t>(addr); }
uint32_t Cmd(uint32_t vifcode) { return (vifcode >> 24) & 0x7F; }
uint32_t Num(uint32_t vifcode) { return (vifcode >> 16) & 0xFF; }
uint32_t Imm(uint32_t vifcode) { return vifcode & 0xFFFF; }
uint32_t TagId(const uint32_t* q) { return (q[0] >> 28) & 7; }
uint32_t TagQwc(const uint32_t* q) { return q[0] & 0xFFFF; }

void ResetVectorPath() {
  cdma::ResetDmac();
  cdma::WriteVif1(cdma::Vif1Reg::FBRST, cdma::kVifFbrstRst);
  cvu1::PowerOn();
  for (int p = 1; p <= 3; ++p) console::gs::GifResetPath(p);
}

void RunChain(uint32_t tadr) {
  cdma::WriteChannel(cdma::kChannelVif1, cdma::ChannelReg::TADR, tadr);
  cdma::WriteChannel(cdma::kChannelVif1, cdma::ChannelReg::QWC, 0);
  cdma::WriteChannel(cdma::kChannelVif1, cdma::ChannelReg::CHCR, 0x145);
  EXPECT_FALSE(cdma::ReadChannel(cdma::kChannelVif1, cdma::ChannelReg::CHCR) & cdma::kChcrStr);
  EXPECT_FALSE(cdma::ReadDStat() & cdma::kDStatBusError);
}

// A frame's DMA memory as the render frame hands it out.
class TestFrame : public Vu1FrameMemory {
 public:
  explicit TestFrame(uint32_t bytes) : block_(bytes + 64) {
    base_ = (console::ToAddr(block_.p) + 63) & ~63u;
    cursor_ = base_;
    end_ = base_ + bytes;
  }
  uint32_t Take(uint32_t bytes) override {
    uint32_t at = cursor_;
    cursor_ += bytes;
    if (cursor_ >= end_) {
      ok_ = false;
      return base_;
    }
    return at;
  }
  uint32_t Base() const { return base_; }
  uint32_t Used() const { return cursor_ - base_; }
  bool Ok() const { return ok_; }

 private:
  EngineBlock block_;
  uint32_t base_, cursor_, end_;
  bool ok_ = true;
};

// A chain under construction: a first NEXT tag, program switches, packets
// that start programs, and an END tag.
class Chain {
 public:
  explicit Chain(TestFrame& frame) : frame_(frame) {
    start_ = frame.Take(16);
    Tag(start_, cdma::kTagNext, 0, 0, 0);
    slot_ = start_ + 4;
  }
  void Select(VU1ProgramCache& cache, VU1ProgramDescriptor* d) { slot_ = cache.Select(d, slot_, frame_); }
  // A packet: a NEXT tag whose VIF codes start the program at `entry`.
  void Start(uint32_t entry) {
    uint32_t at = frame_.Take(16);
    Tag(at, cdma::kTagNext, 0, 0, cdma::VifCode(cdma::kVifMscal, 0, entry));
    Link(at);
    slot_ = at + 4;
  }
  uint32_t End() {
    uint32_t at = frame_.Take(16);
    Tag(at, cdma::kTagEnd, 0, 0, 0);
    Link(at);
    return start_;
  }
  uint32_t Slot() const { return slot_; }

 private:
  static void Tag(uint32_t at, cdma::TagId id, uint32_t qwc, uint32_t vif0, uint32_t vif1) {
    uint64_t t = cdma::MakeTag(id, qwc, 0);
    uint32_t* q = Words(at);
    q[0] = static_cast<uint32_t>(t);
    q[1] = static_cast<uint32_t>(t >> 32);
    q[2] = vif0;
    q[3] = vif1;
  }
  void Link(uint32_t at) { *Words(slot_) = at & 0x0FFFFFFF; }

  TestFrame& frame_;
  uint32_t start_, slot_;
};

// Test programs: images of the given sizes in EE memory, each starting with
// the identifier word of a program that records its starts.
struct Run {
  uint32_t id;
  uint32_t entry;
  uint16_t vi4;
};
std::vector<Run> g_runs;
template <uint32_t Id>
void Recorder(cvu1::ProgramContext& ctx) {
  g_runs.push_back({Id, ctx.entry, ctx.vi[4]});
}

constexpr uint32_t kTestIdBase = 0x7A0000;
using RecorderFn = void (*)(cvu1::ProgramContext&);
template <size_t... I>
constexpr std::array<RecorderFn, sizeof...(I)> Recorders(std::index_sequence<I...>) {
  return {&Recorder<kTestIdBase + I>...};
}
constexpr auto kRecorders = Recorders(std::make_index_sequence<34>());

class TestImages {
 public:
  TestImages(std::initializer_list<uint32_t> sizes, uint16_t base = 20, uint16_t offset = 200, uint16_t second = 0) {
    uint32_t bytes = 0;
    for (uint32_t n : sizes) bytes += ((n + 1) & ~1u) * 8;
    block_ = std::make_unique<EngineBlock>(bytes + 64);
    uint32_t at = (console::ToAddr(block_->p) + 15) & ~15u;
    uint32_t i = 0;
    for (uint32_t n : sizes) {
      EXPECT_TRUE(cvu1::RegisterProgram(kTestIdBase + i, kRecorders[i]));
      uint64_t* code = console::FromAddr<uint64_t>(at);
      code[0] = cvu1::ProgramIdentifier(kTestIdBase + i);
      for (uint32_t k = 1; k < n; ++k) code[k] = cvu1::Instruction(cvu1::kUpperNop, cvu1::kLowerNop);
      descriptors_.push_back({at, at + n * 8, base, offset, second, 0});
      at += ((n + 1) & ~1u) * 8;
      ++i;
    }
  }
  VU1ProgramDescriptor* operator[](size_t i) { return &descriptors_[i]; }
  size_t size() const { return descriptors_.size(); }

 private:
  std::unique_ptr<EngineBlock> block_;
  std::vector<VU1ProgramDescriptor> descriptors_;
};

TEST(Vu1CodeImage, BootChainLoadsTheResidentLibraryWithItsJumpTable) {
  RunOnEe([] {
    ResetVectorPath();
    const uint32_t* tag = Words(VU1BootChain());
    EXPECT_EQ(TagId(tag), cdma::kTagEnd);
    EXPECT_EQ(TagQwc(tag), 268u);
    EXPECT_EQ(Cmd(tag[2]), cdma::kVifNop);
    EXPECT_EQ(Cmd(tag[3]), cdma::kVifMpg);
    EXPECT_EQ(Num(tag[3]), 0u);  // 256 instructions
    EXPECT_EQ(Imm(tag[3]), 0u);

    // Instruction 533 must survive: the library ends at 532.
    uint64_t marker = 0x1234567800000000ull;
    uint32_t words[2] = {0, 0x12345678};
    cvu1::WriteMicro(533, words, 1);
    UploadVU1Microcode();
    EXPECT_FALSE(cdma::ReadChannel(cdma::kChannelVif1, cdma::ChannelReg::CHCR) & cdma::kChcrStr);
    const uint64_t* micro = cvu1::MicroMemory();
    EXPECT_EQ(micro[0], cvu1::JumpToEntry(0, 0));
    EXPECT_EQ(micro[1], cvu1::XtopVi4());
    EXPECT_EQ(micro[2], cvu1::JumpToEntry(2, 0));
    EXPECT_EQ(micro[3], cvu1::XtopVi4());
    EXPECT_EQ(micro[4], cvu1::ProgramIdentifier(vu1code::kResidentLibraryId));
    for (uint32_t at : {5u, 255u, 256u, 511u, 512u, 532u})
      EXPECT_EQ(micro[at], cvu1::Instruction(cvu1::kUpperNop, cvu1::kLowerNop)) << at;
    EXPECT_EQ(micro[533], marker);
  });
}

TEST(Vu1CodeImage, ProgramTablesHaveTheirSizesBasesAndImages) {
  struct Expect {
    VU1ProgramDescriptor* table;
    std::vector<uint32_t> sizes;
    uint16_t base, offset;
    std::vector<uint16_t> second;
    uint32_t firstId;
  };
  RunOnEe([] {
    const Expect tables[] = {
        {VU1RigidPrograms(), {382, 175, 126, 124, 145, 89, 134}, 26, 441, {}, vu1code::kRigidProgramId},
        {VU1RigidPrograms() + 7, {164, 113}, 18, 445, {}, vu1code::kRigidProgramId + 7},
        {VU1RigidPrograms() + 9, {92, 289}, 26, 441, {}, vu1code::kRigidProgramId + 9},
        {VU1SkinnedPrograms(), {140, 228, 150, 133, 163, 117, 132, 114}, 240, 334, {24, 45, 15, 13, 44, 12, 21, 8},
         vu1code::kSkinnedProgramId},
        {VU1SpritePrograms(), {86, 93}, 0, 454, {}, vu1code::kSpriteProgramId},
        {VU1DecalProgram(), {132}, 2, 453, {}, vu1code::kDecalProgramId},
        {VU1FullScreenPassProgram(), {391}, 0, 454, {}, vu1code::kFullScreenPassProgramId},
    };
    for (const Expect& t : tables) {
      for (size_t i = 0; i < t.sizes.size(); ++i) {
        const VU1ProgramDescriptor& d = t.table[i];
        SCOPED_TRACE(testing::Message() << "program 0x" << std::hex << t.firstId + i);
        EXPECT_TRUE(console::IsEeAddress(console::ToAddr(&d)));  // keys name descriptors by address
        EXPECT_EQ(d.Size(), t.sizes[i]);
        EXPECT_EQ(d.base, t.base);
        EXPECT_EQ(d.offset, t.offset);
        EXPECT_EQ(d.secondEntry, t.second.empty() ? 0 : t.second[i]);
        EXPECT_EQ(d.start % 16, 0u);  // REF tags upload from it
        EXPECT_EQ(*console::FromAddr<uint64_t>(d.start), cvu1::ProgramIdentifier(t.firstId + static_cast<uint32_t>(i)));
        if (t.sizes[i] & 1) {
          EXPECT_EQ(*console::FromAddr<uint64_t>(d.end), 0u);  // reads as two VIF NOPs
        }
      }
    }
  });
}

TEST(Vu1ProgramCache, UploadsSwitchesAndRunsProgramsThroughTheChain) {
  RunOnEe([] {
    ResetVectorPath();
    UploadVU1Microcode();
    g_runs.clear();
    TestImages images({40, 257}, 20, 200, 17);
    TestFrame frame(4096);
    VU1ProgramCache cache;
    Chain chain(frame);

    chain.Select(cache, images[0]);
    uint32_t afterFirst = frame.Used();
    EXPECT_EQ(afterFirst, 16u + 16u + 48u);  // first tag, one REF, the switch
    chain.Select(cache, images[0]);         // already current: nothing written
    EXPECT_EQ(frame.Used(), afterFirst);
    chain.Start(0);
    chain.Start(0);
    chain.Select(cache, images[1]);  // 257 instructions: two pieces
    EXPECT_EQ(images[1]->residentAddress, 533 + 40);
    EXPECT_EQ(cache.Cursor(), 533u + 40 + 257);
    EXPECT_EQ(cache.FreeInstructions(), 1515u - 40 - 257);
    chain.Start(2);
    uint32_t beforeBack = frame.Used();
    chain.Select(cache, images[0]);  // resident: the switch alone
    EXPECT_EQ(frame.Used() - beforeBack, 48u);
    chain.Start(2);
    RunChain(chain.End());

    ASSERT_EQ(g_runs.size(), 4u);
    EXPECT_EQ(g_runs[0].id, kTestIdBase);
    EXPECT_EQ(g_runs[0].entry, 0u);
    EXPECT_EQ(g_runs[0].vi4, 20);   // BASE
    EXPECT_EQ(g_runs[1].vi4, 220);  // BASE + OFFSET: the double buffer flipped
    EXPECT_EQ(g_runs[2].id, kTestIdBase + 1);
    EXPECT_EQ(g_runs[2].entry, 17u);  // MSCAL 2: the second entry
    EXPECT_EQ(g_runs[3].id, kTestIdBase);
    EXPECT_EQ(g_runs[3].entry, 17u);
    const uint64_t* micro = cvu1::MicroMemory();
    EXPECT_EQ(micro[533], cvu1::ProgramIdentifier(kTestIdBase));
    EXPECT_EQ(micro[573], cvu1::ProgramIdentifier(kTestIdBase + 1));
    EXPECT_EQ(micro[573 + 256], cvu1::Instruction(cvu1::kUpperNop, cvu1::kLowerNop));  // the second piece
    EXPECT_EQ(micro[0], cvu1::JumpToEntry(0, 533));  // the table of the last switch
    EXPECT_EQ(micro[2], cvu1::JumpToEntry(2, 533 + 17));
    g_runs.clear();
  });
}

TEST(Vu1ProgramCache, WritesRefPiecesAndTheSwitchAsTheChainExpects) {
  RunOnEe([] {
    TestImages images({256, 513});
    TestFrame frame(4096);
    VU1ProgramCache cache;
    uint32_t slot = frame.Take(16) + 4;
    uint32_t block = frame.Base() + 16;
    uint32_t next = cache.Select(images[0], slot, frame);
    EXPECT_EQ(*Words(slot), block & 0x0FFFFFFF);
    const uint32_t* ref = Words(block);
    EXPECT_EQ(TagId(ref), cdma::kTagRef);
    EXPECT_EQ(TagQwc(ref), 128u);
    EXPECT_EQ(ref[1], images[0]->start & 0x0FFFFFFF);
    EXPECT_EQ(Cmd(ref[2]), cdma::kVifNop);
    EXPECT_EQ(Cmd(ref[3]), cdma::kVifMpg);
    EXPECT_EQ(Num(ref[3]), 0u);  // exactly 256 instructions: count field 0
    EXPECT_EQ(Imm(ref[3]), 533u);
    const uint32_t* sw = Words(block + 16);
    EXPECT_EQ(TagId(sw), cdma::kTagNext);
    EXPECT_EQ(TagQwc(sw), 2u);
    EXPECT_EQ(next, block + 16 + 4);
    EXPECT_EQ(sw[2], cdma::VifCode(cdma::kVifFlush));
    EXPECT_EQ(sw[3], cdma::VifCode(cdma::kVifBase, 0, 20));
    EXPECT_EQ(sw[4], cdma::VifCode(cdma::kVifOffset, 0, 200));
    EXPECT_EQ(sw[5], cdma::VifCode(cdma::kVifMpg, 3, 0));
    uint64_t instr[3];
    std::memcpy(instr, sw + 6, sizeof instr);
    EXPECT_EQ(instr[0], cvu1::JumpToEntry(0, 533));
    EXPECT_EQ(instr[1], cvu1::XtopVi4());
    EXPECT_EQ(instr[2], cvu1::JumpToEntry(2, 533));

    // 513 instructions: pieces of 256, 256 and 1 (one quadword).
    uint32_t second = frame.Base() + frame.Used();
    cache.Select(images[1], next, frame);
    const uint32_t expect[3][3] = {{128, 0, 533 + 256}, {128, 0, 533 + 512}, {1, 1, 533 + 768}};
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t* q = Words(second + 16 * i);
      EXPECT_EQ(TagId(q), cdma::kTagRef) << i;
      EXPECT_EQ(TagQwc(q), expect[i][0]) << i;
      EXPECT_EQ(Num(q[3]), expect[i][1]) << i;
      EXPECT_EQ(Imm(q[3]), expect[i][2]) << i;
      EXPECT_EQ(q[1], (images[1]->start + 256 * 8 * i) & 0x0FFFFFFF) << i;
    }
    EXPECT_EQ(TagId(Words(second + 48)), cdma::kTagNext);
  });
}

TEST(Vu1ProgramCache, The33rdProgramResetsTheCacheBehindFlushe) {
  RunOnEe([] {
    ResetVectorPath();
    UploadVU1Microcode();
    g_runs.clear();
    TestImages images({10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
                       10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11});
    TestFrame frame(8192);
    VU1ProgramCache cache;
    Chain chain(frame);
    for (uint32_t i = 0; i < 32; ++i) {
      uint32_t at = frame.Base() + frame.Used();
      chain.Select(cache, images[i]);
      EXPECT_EQ(Cmd(Words(at)[2]), cdma::kVifNop) << i;
      chain.Start(0);
    }
    EXPECT_EQ(cache.CachedCount(), 32u);
    EXPECT_EQ(images[31]->residentAddress, 533 + 310);
    uint32_t at = frame.Base() + frame.Used();
    chain.Select(cache, images[32]);
    EXPECT_EQ(Cmd(Words(at)[2]), cdma::kVifFlushe);
    EXPECT_EQ(Imm(Words(at)[3]), 533u);
    EXPECT_EQ(TagQwc(Words(at)), 6u);  // 11 instructions: (11 + 1) / 2 quadwords
    EXPECT_EQ(cache.CachedCount(), 1u);
    EXPECT_EQ(images[32]->residentAddress, 533);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(images[i]->residentAddress, 0) << i;
    chain.Start(0);
    // A program thrown out comes back with an upload of its own.
    at = frame.Base() + frame.Used();
    chain.Select(cache, images[0]);
    EXPECT_EQ(TagId(Words(at)), cdma::kTagRef);
    EXPECT_EQ(Imm(Words(at)[3]), 544u);
    chain.Start(0);
    g_runs.clear();
    RunChain(chain.End());
    ASSERT_EQ(g_runs.size(), 34u);
    for (uint32_t i = 0; i < 33; ++i) EXPECT_EQ(g_runs[i].id, kTestIdBase + i) << i;
    EXPECT_EQ(g_runs[33].id, kTestIdBase);
    g_runs.clear();
  });
}

TEST(Vu1ProgramCache, ProgramThatDoesNotFitResetsTheCache) {
  RunOnEe([] {
    TestImages images({600, 600, 600, 1515});
    TestFrame frame(4096);
    VU1ProgramCache cache;
    uint32_t slot = frame.Take(16) + 4;
    slot = cache.Select(images[0], slot, frame);
    slot = cache.Select(images[1], slot, frame);
    EXPECT_EQ(cache.FreeInstructions(), 315u);
    uint32_t at = frame.Base() + frame.Used();
    slot = cache.Select(images[2], slot, frame);
    EXPECT_EQ(Cmd(Words(at)[2]), cdma::kVifFlushe);
    EXPECT_EQ(Cmd(Words(at + 16)[2]), cdma::kVifFlushe);  // every piece of that upload
    EXPECT_EQ(images[2]->residentAddress, 533);
    EXPECT_EQ(images[0]->residentAddress, 0);
    slot = cache.Select(images[3], slot, frame);  // the largest program that fits at all
    EXPECT_EQ(images[3]->residentAddress, 533);
    EXPECT_EQ(cache.FreeInstructions(), 0u);
    EXPECT_TRUE(frame.Ok());
  });
}

TEST(Vu1ProgramCache, UnusableDescriptorsAreReportedAndLeaveTheChainAlone) {
  RunOnEe([] {
    TestImages images({8});
    TestFrame frame(1024);
    VU1ProgramCache cache;
    uint32_t slot = frame.Take(16) + 4;
    uint32_t start = images[0]->start;
    VU1ProgramDescriptor bad[] = {
        {start, start, 20, 200, 0, 0},                  // empty
        {start, start + 1516 * 8, 20, 200, 0, 0},       // larger than the cache
        {start + 8, start + 72, 20, 200, 0, 0},         // not quadword aligned
        {0x10, 0x90, 20, 200, 0, 0},                    // not EE memory
    };
    for (VU1ProgramDescriptor& d : bad) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(cache.Select(&d, slot, frame), slot);
      EXPECT_NE(testing::internal::GetCapturedStderr().find("VU1ProgramCache::Select"), std::string::npos);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(cache.Select(images[0], 0, frame), 0u);  // no patch slot
    EXPECT_NE(testing::internal::GetCapturedStderr().find("VU1ProgramCache::Select"), std::string::npos);
    EXPECT_EQ(frame.Used(), 16u);
    EXPECT_EQ(cache.CachedCount(), 0u);
    EXPECT_EQ(cache.Current(), nullptr);
  });
}

TEST(Vu1ProgramCache, FrameChainUploadsEachFramesProgramsOnce) {
  RunOnEe([] {
    ResetVectorPath();
    InstallVU1ProgramCache();
    TestImages images({30, 50});
    // Keys name descriptors by their 32-bit address: copies in EE memory.
    EngineBlock table(2 * sizeof(VU1ProgramDescriptor));
    auto* descriptors = reinterpret_cast<VU1ProgramDescriptor*>(table.p);
    descriptors[0] = *images[0];
    descriptors[1] = *images[1];

    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(cvu1::MicroMemory()[4], cvu1::ProgramIdentifier(vu1code::kResidentLibraryId));
    render_test::VBlankCounter vblanks;
    g_runs.clear();

    for (int frameNo = 0; frameNo < 2; ++frameNo) {
      ASSERT_EQ(device->BeginFrame(1.0f / 30), 1);
      device->SetView(PS2RenderDevice::View{});
      RenderFrame& frame = *device->BuildingFrame();
      EXPECT_EQ(GetVU1ProgramCache().CachedCount(), 0u);
      // Depths order the entries farthest first: 0, 1, 0.
      const std::pair<int, float> packets[] = {{0, 3.0f}, {1, 2.0f}, {0, 1.0f}};
      for (auto [program, depth] : packets) {
        uint32_t* q = frame.AllocQwords(1);
        rchain::WriteTag(q, rchain::kNext, 0, 0, cdma::VifCode(cdma::kVifNop), cdma::VifCode(cdma::kVifMscal, 0, 0));
        uint32_t at = RenderFrame::AddrOf(q);
        RenderQueue::Add(frame, at & rchain::kAddrMask, at + 4, nullptr,
                         rstate::Key(console::ToAddr(&descriptors[program]), rstate::kInitial), depth);
      }
      device->FlushDrawLists();
      EXPECT_EQ(GetVU1ProgramCache().CachedCount(), 2u);
      EXPECT_EQ(descriptors[1].residentAddress, 533 + 30);
      ASSERT_EQ(device->EndFrame(), 1);
    }
    for (int i = 0; i < 6 && g_runs.size() < 6; ++i) vblanks.WaitOne();

    ASSERT_EQ(g_runs.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(g_runs[i].id, kTestIdBase + (i % 3 == 1 ? 1 : 0)) << i;
    EXPECT_EQ(g_runs[0].vi4, 20);
    DestroyRenderDevice();
    // The device's end empties the cache while the descriptors still exist:
    // nothing writes into them once their owner frees them (here, at the
    // end of the test).
    EXPECT_EQ(GetVU1ProgramCache().CachedCount(), 0u);
    EXPECT_EQ(descriptors[0].residentAddress, 0);
    EXPECT_EQ(descriptors[1].residentAddress, 0);
    SetVu1ChainHooks(Vu1ChainHooks{});
    g_runs.clear();
  });
}

// 33 programs in one frame, read back from the frame's closed chain: 32
// uploads one after the other from 533, then the 33rd behind FLUSHE at 533
// again, and before every start its switch (FLUSH, BASE, OFFSET, the
// three-instruction jump table at 0).
TEST(Vu1ProgramCache, FrameChainOf33ProgramsResetsTheCacheForTheLast) {
  RunOnEe([] {
    ResetVectorPath();
    InstallVU1ProgramCache();
    TestImages images({10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
                       10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
    EngineBlock table(33 * sizeof(VU1ProgramDescriptor));
    auto* descriptors = reinterpret_cast<VU1ProgramDescriptor*>(table.p);
    for (uint32_t i = 0; i < 33; ++i) descriptors[i] = *images[i];
    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->BeginFrame(1.0f / 30), 1);
    device->SetView(PS2RenderDevice::View{});
    RenderFrame& frame = *device->BuildingFrame();
    for (uint32_t i = 0; i < 33; ++i) {
      uint32_t* q = frame.AllocQwords(1);
      rchain::WriteTag(q, rchain::kNext, 0, 0, cdma::VifCode(cdma::kVifNop), cdma::VifCode(cdma::kVifMscal, 0, 0));
      uint32_t at = RenderFrame::AddrOf(q);
      RenderQueue::Add(frame, at & rchain::kAddrMask, at + 4, nullptr,
                       rstate::Key(console::ToAddr(&descriptors[i]), rstate::kInitial), 100.0f - i);
    }
    device->FlushDrawLists();
    uint32_t chain = frame.chainStart;
    ASSERT_EQ(device->EndFrame(), 1);

    tools::ChainWalk walk = tools::WalkDmaChain(chain, true);
    ASSERT_TRUE(walk.ended) << walk.error;
    std::vector<uint32_t> uploads;  // MPG addresses of the uploads, with FLUSHE marked by bit 16
    uint32_t starts = 0, switches = 0, previous = 0;
    for (size_t i = 0; i < walk.vif.size(); ++i) {
      const tools::VifCommand& c = walk.vif[i];
      if (c.Cmd() == cdma::kVifMpg && c.Imm() != 0)
        uploads.push_back(c.Imm() | (previous == cdma::kVifFlushe ? 0x10000u : 0u));
      if (c.Cmd() == cdma::kVifMpg && c.Imm() == 0 && Num(c.code) == 3) {
        ++switches;
        ASSERT_GE(i, 3u);
        EXPECT_EQ(walk.vif[i - 1].Cmd(), cdma::kVifOffset);
        EXPECT_EQ(walk.vif[i - 2].Cmd(), cdma::kVifBase);
        EXPECT_EQ(walk.vif[i - 3].Cmd(), cdma::kVifFlush);
      }
      if (c.Cmd() == cdma::kVifMscal) {
        ++starts;
        EXPECT_EQ(switches, starts) << "a start without its switch";
      }
      previous = c.Cmd();
    }
    EXPECT_EQ(starts, 33u);
    ASSERT_EQ(uploads.size(), 33u);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(uploads[i], 533 + 10 * i) << i;
    EXPECT_EQ(uploads[32], 533u | 0x10000u);
    SetVu1ChainHooks(Vu1ChainHooks{});
    DestroyRenderDevice();
  });
}

}  // namespace
