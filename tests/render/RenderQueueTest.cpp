// The render queue as the frame chain shows it: packets merged by state
// object and key, bucket 1 sorted by program with its first entry kept, the
// depth bucket farthest first, state blocks only where something changes,
// and texture batches flushed at the 64th texture. Each test builds a real
// frame, ends it and reads its chain back with the chain walker.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/core/Address.h"
#include "console/gs/Gs.h"
#include "render/device/RenderDevice.h"
#include "support/EeRunner.h"
#include "tools/DmaChainWalker.h"

namespace {

using console::test::RunOnEe;

// A texture-like state object: `pages` GS pages, one register of its own
// (TEX0_1 naming its page), and an upload packet that writes LABEL = id.
class TestState : public RenderState {
 public:
  TestState(uint32_t id, uint32_t pages, Residency cls = Residency::Cached)
      : RenderState(MakeHandle(pages, cls)), id_(id) {}
  uint32_t GetRegisterCount() override { return 1; }
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame&, uint32_t* regs, uint32_t, uint32_t) override {
    if (regs) rchain::WriteAd(regs, console::gs::TEX0_1, uint64_t{Page()} << 5);
    ++emitted;
    return patchSlot;
  }
  void Upload(RenderFrame& frame, float depth) override {
    uint32_t* q = frame.AllocQwords(3);
    rchain::WriteTag(q, rchain::kCnt, 2, 0, 0, 0);
    rchain::WriteGifTag(q + 4, 1, true, 0, false, 1, 0xE);
    rchain::WriteAd(q + 8, console::gs::LABEL, id_);
    uploadDepths.push_back(depth);
  }
  uint32_t emitted = 0;
  std::vector<float> uploadDepths;

 private:
  uint32_t id_;
};

// One frame with one pass (no clear) on a fresh device.
class Frame {
 public:
  Frame() {
    device_ = CreateRenderDevice(false, 0xF000);
    device_->BeginFrame(1.0f / 30);
    PS2RenderDevice::View view;
    view.clearKind = 0;
    device_->SetView(view);
    frame_ = device_->BuildingFrame();
  }
  ~Frame() { DestroyRenderDevice(); }

  RenderFrame& frame() { return *frame_; }

  // A packet of one NEXT tag; gives its address.
  uint32_t Packet() {
    uint32_t* q = frame_->AllocQwords(1);
    rchain::WriteTag(q, rchain::kNext, 0, 0, rchain::VifCode(rchain::kVifNop), rchain::VifCode(rchain::kVifNop));
    packets_.push_back(RenderFrame::AddrOf(q) & rchain::kAddrMask);
    return packets_.back();
  }
  void Add(RenderState* s, uint64_t key, int layer, float depth = 0.0f) {
    const uint32_t p = Packet();
    RenderQueue::AddTextured(*frame_, p, p + 4, s, key, layer, depth, depth);
  }

  // Ends the pass and the frame; walks the chain.
  tools::ChainWalk End() {
    device_->FlushDrawLists();
    EXPECT_EQ(device_->EndFrame(), 1);
    return tools::WalkDmaChain(frame_->chainStart, true);
  }

  // The packets in the order the chain reaches them (indices of Packet
  // calls), and for each the number of tags between it and the previous one.
  std::vector<int> Order(const tools::ChainWalk& walk, std::vector<int>* gaps = nullptr) const {
    std::vector<int> order;
    int since = 0;
    for (const tools::ChainTag& t : walk.tags) {
      auto it = std::find(packets_.begin(), packets_.end(), t.at);
      if (it == packets_.end()) {
        ++since;
        continue;
      }
      order.push_back(static_cast<int>(it - packets_.begin()));
      if (gaps) gaps->push_back(since);
      since = 0;
    }
    return order;
  }

 private:
  PS2RenderDevice* device_;
  RenderFrame* frame_;
  std::vector<uint32_t> packets_;
};

// The A+D writes of every DIRECT in the chain, in order.
std::vector<std::pair<uint8_t, uint64_t>> Writes(const tools::ChainWalk& walk) {
  std::vector<std::pair<uint8_t, uint64_t>> writes;
  for (const tools::VifCommand& c : walk.vif)
    for (const tools::GifPacket& p : c.gif) writes.insert(writes.end(), p.writes.begin(), p.writes.end());
  return writes;
}

TEST(RenderQueueTest, PacketsOfOneStateObjectMergeByKey) {
  RunOnEe([] {
    Frame f;
    TestState a(1, 1), b(2, 1);
    f.Add(&b, rstate::Key(0, 0), 0);                   // 0 (bucket 1's first entry keeps its place)
    f.Add(&a, rstate::Key(0, 0), 0);                   // 1
    f.Add(&a, rstate::Key(0, 0), 0);                   // 2: same key as 1, drawn right after it
    f.Add(&a, rstate::Key(0, rstate::kZMasked), 0);    // 3: another key: a second entry on a's list
    f.Add(&a, rstate::Key(0, 0), 5);                   // 4: layer 5 is bucket 1 too
    EXPECT_EQ(RenderQueue::BucketCount(f.frame(), 1), 2u);
    const tools::ChainWalk walk = f.End();
    ASSERT_TRUE(walk.ended) << walk.error;
    std::vector<int> gaps;
    // a's packets 1, 2 and 4 run back to back, then its second key (a state
    // block between).
    EXPECT_EQ(f.Order(walk, &gaps), (std::vector<int>{0, 1, 2, 4, 3}));
    ASSERT_EQ(gaps.size(), 5u);
    EXPECT_EQ(gaps[2], 0);
    EXPECT_EQ(gaps[3], 0);
    EXPECT_GE(gaps[4], 1);
    EXPECT_EQ(a.emitted, 1u) << "one state application for the whole list";
  });
}

TEST(RenderQueueTest, BucketOneSortsByProgramKeepingItsFirstEntry) {
  RunOnEe([] {
    Frame f;
    // Program words whose bits 2-17 order the entries: 3, 1, 2, 1, 0.
    const uint32_t programs[] = {3u << 2, 1u << 2, 2u << 2, 1u << 2, 0u};
    std::vector<TestState> states;
    states.reserve(5);
    for (uint32_t i = 0; i < 5; ++i) states.emplace_back(i, 1);
    for (uint32_t i = 0; i < 5; ++i) {
      TestState& s = states[i];
      const uint32_t p = f.Packet();
      // No program cache is installed, so the words only order the bucket.
      RenderQueue::AddTextured(f.frame(), p, p + 4, &s, rstate::Key(programs[i], 0), 0, 0.0f, 0.0f);
    }
    const tools::ChainWalk walk = f.End();
    ASSERT_TRUE(walk.ended) << walk.error;
    // The first stays first; the rest ascend, equal ones in submission order.
    EXPECT_EQ(f.Order(walk), (std::vector<int>{0, 4, 1, 3, 2}));
  });
}

TEST(RenderQueueTest, DepthBucketComesOutFarthestFirstWithDepthsCleared) {
  RunOnEe([] {
    Frame f;
    const float depths[] = {5.0f, -2.0f, 100.0f, 0.0f, -50.0f, 5.0f};
    for (float d : depths) f.Add(nullptr, 0, 3, d);
    TestState texture(7, 1);
    f.Add(&texture, 0, 3, 42.0f);
    ASSERT_EQ(RenderQueue::BucketCount(f.frame(), 4), 7u);
    const tools::ChainWalk walk = f.End();
    EXPECT_EQ(f.Order(walk), (std::vector<int>{2, 6, 0, 5, 3, 1, 4}));
    // The sort leaves depth 0 behind: that is what the upload sees.
    EXPECT_EQ(texture.uploadDepths, std::vector<float>{0.0f});
  });
}

TEST(RenderQueueTest, StateBlocksAppearOnlyWhereStateChanges) {
  RunOnEe([] {
    Frame f;
    f.Add(nullptr, 0, 1);                                  // 0: like the pass's head: nothing to write
    f.Add(nullptr, rstate::Key(0, rstate::Blend(3)), 1);   // 1: ALPHA_1 and FOGCOL
    f.Add(nullptr, rstate::Key(0, rstate::Blend(3)), 1);   // 2: nothing
    const tools::ChainWalk walk = f.End();
    std::vector<int> gaps;
    ASSERT_EQ(f.Order(walk, &gaps), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(gaps[1], 1) << "one state block before the blend change";
    EXPECT_EQ(gaps[2], 0);
    // After the display packet's 20 registers: the pass packet, then the
    // pass's head entry writes every register (the initial state has bit
    // 23), then only the blend's two.
    auto writes = Writes(walk);
    ASSERT_GT(writes.size(), 20u);
    writes.erase(writes.begin(), writes.begin() + 20);
    std::vector<uint8_t> regs;
    for (const auto& w : writes) regs.push_back(w.first);
    namespace gs = console::gs;
    const std::vector<uint8_t> expected = {gs::SCISSOR_1, gs::FOGCOL,  gs::FRAME_1, gs::ZBUF_1,  gs::XYOFFSET_1,
                                           gs::CLAMP_1,   gs::ALPHA_1, gs::FOGCOL,  gs::FRAME_1, gs::ZBUF_1,
                                           gs::TEST_1,    gs::TEXA,    gs::ALPHA_1, gs::FOGCOL};
    ASSERT_GE(regs.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(regs.begin(), regs.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(writes[12].second, 0x48u);  // additive
    EXPECT_EQ(writes[13].second, 0u);     // additive blends fog to black
  });
}

TEST(RenderQueueTest, TheSixtyFourthTextureFlushesTheSixtyThreePending) {
  RunOnEe([] {
    Frame f;
    std::vector<TestState> textures;
    textures.reserve(64);
    for (uint32_t i = 0; i < 64; ++i) textures.emplace_back(100 + i, 1);
    for (uint32_t i = 0; i < 64; ++i) f.Add(&textures[i], 0, 2, static_cast<float>(i));
    RenderFrame& frame = f.frame();
    const tools::ChainWalk walk = f.End();
    ASSERT_TRUE(walk.ended) << walk.error;
    // Two batches: the 63 first textures, then the 64th (flushed at close).
    ASSERT_EQ(frame.gifChainCount, 2u);
    const tools::ChainWalk first = tools::WalkDmaChain(frame.gifChains[0], false);
    ASSERT_TRUE(first.ended) << first.error;
    std::vector<uint64_t> labels;
    for (const tools::GifPacket& p : first.gif)
      for (const auto& w : p.writes)
        if (w.first == console::gs::LABEL) labels.push_back(w.second);
    ASSERT_EQ(labels.size(), 63u);
    for (uint32_t i = 0; i < 63; ++i) EXPECT_EQ(labels[i], 100u + i);
    EXPECT_EQ(first.tags.back().id, 0u) << "the chain ends with REFE of the TEXFLUSH packet";
    EXPECT_EQ(first.gif.back().writes.at(0).first, console::gs::TEXFLUSH);
    // Each batch's chain is started by one VIF interrupt bit in the chain.
    int irqs = 0;
    for (const tools::VifCommand& c : walk.vif) irqs += c.Irq() ? 1 : 0;
    EXPECT_EQ(irqs, 2);
    EXPECT_EQ(textures[5].uploadDepths, std::vector<float>{5.0f});
  });
}

TEST(RenderQueueTest, FramesWithTextureBatchesRunThroughTheHardware) {
  RunOnEe([] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0xF000);
    device->SetFrameInterval(2);
    std::vector<TestState> textures;
    textures.reserve(100);
    for (uint32_t i = 0; i < 100; ++i) textures.emplace_back(i, 3);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 4; ++frame) {
      device->BeginFrame(1.0f / 30);
      device->SetView(PS2RenderDevice::View());
      RenderFrame& f = *device->BuildingFrame();
      for (TestState& t : textures) {
        uint32_t* q = f.AllocQwords(1);
        rchain::WriteTag(q, rchain::kNext, 0, 0, 0, 0);
        const uint32_t p = RenderFrame::AddrOf(q);
        RenderQueue::AddTextured(f, p, p + 4, &t, 0, 1, 0.0f, 0.0f);
      }
      device->FlushDrawLists();
      ASSERT_EQ(device->EndFrame(), 1);
    }
    // Three frames have been shown once the fourth one could be begun, so
    // every texture batch's chain was started and finished.
    EXPECT_GE(device->GetFramesShown(), 3u);
    DestroyRenderDevice();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Too many VIF IRQ"), std::string::npos) << err;
    EXPECT_EQ(err.find("timeout"), std::string::npos) << err;
  });
}

TEST(RenderQueueTest, MaterialFlagsChooseBlendTestAndLayer) {
  struct Case {
    uint32_t flags;
    uint32_t state;
    int layer;
  };
  using namespace rstate;
  const Case cases[] = {
      {0, 0, 0},
      {1, AlphaTest(1), 0},
      {2, Blend(2) | AlphaTest(2), 3},
      {3, Blend(3) | AlphaTest(2), 3},
      {7, Blend(5) | AlphaTest(2), 3},
      {8, 0, -1},
      {9, Blend(1), 3},
      {0x20 | 0x80 | 0x100 | 0x200, kClamp | kAlphaMasked | kColourMasked | kZMasked, 0},
      {2 | 0x2000, Blend(2) | AlphaTest(0), 3},
      {0x4000 | 0x400, kDestAlphaTest | kDepthTestOff, 0},
      {1 | 0x800, AlphaTest(1), 4},
      {1 | 0x1000, AlphaTest(1), 3},
  };
  for (const Case& c : cases) {
    int layer = -1;
    EXPECT_EQ(MaterialFlagsToState(c.flags, &layer), c.state) << std::hex << c.flags;
    EXPECT_EQ(layer, c.layer) << std::hex << c.flags;
  }
}

TEST(RenderQueueTest, TexturePageCacheHandsOutPagesByResidencyClass) {
  RunOnEe([] {
    Frame f;
    RenderFrame& frame = f.frame();
    TexturePageCache::Reset(frame, 288, 512);  // halves of 112 pages
    TestState a(1, 10), b(2, 100), c(3, 5), big(4, 150), huge(5, 250);
    TestState pinned(6, 20, Residency::Pinned), whole(7, 4, Residency::WholeHalf);
    struct Step {
      const char* what;
      TestState* state;
      int sync;
      uint32_t page;    // the state's page afterwards
      uint32_t cursor;  // the cache's cursor afterwards
    };
    const Step steps[] = {
        {"first texture of a batch", &a, 1, 288, 298},
        {"resident: nothing to do", &a, 0, 288, 298},
        {"fits the half", &b, 0, 298, 398},
        {"half full: the batch goes, the other half", &c, 1, 400, 405},
        {"larger than a half, after two flushes", &big, 2, 288, 438},
        {"pinned at the half base, which moves up", &pinned, 1, 288, 308},
        {"a whole half: no page of its own", &whole, 1, 0, 410},
    };
    const uint32_t batches = frame.gifChainCount;
    for (const Step& step : steps) {
      EXPECT_EQ(TexturePageCache::Touch(step.state, 1.0f), step.sync) << step.what;
      EXPECT_EQ(step.state->Page(), step.page) << step.what;
      EXPECT_EQ(TexturePageCache::Cursor(), step.cursor) << step.what;
    }
    EXPECT_EQ(a.Page(), 0u) << "pages hold for their batch only";
    EXPECT_EQ(frame.gifChainCount - batches, 3u) << "batches {a, b}, {c}, {big}";
    testing::internal::CaptureStderr();
    EXPECT_EQ(TexturePageCache::Touch(&huge, 1.0f), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not fit"), std::string::npos);
    EXPECT_EQ(huge.Page(), 0u);
  });
}

TEST(RenderQueueTest, ReservedPagesComeFromTheCursorOrAfterTwoFlushes) {
  RunOnEe([] {
    Frame f;
    TexturePageCache::Reset(f.frame(), 352, 512);  // halves of 80 pages
    int flushed = -1;
    EXPECT_EQ(TexturePageCache::ReservePages(36, &flushed), 352u);
    EXPECT_EQ(flushed, 0);
    EXPECT_EQ(TexturePageCache::FreePages(), 44u);
    EXPECT_EQ(TexturePageCache::ReservePages(100, &flushed), 352u);
    EXPECT_EQ(flushed, 1);
    EXPECT_EQ(TexturePageCache::Cursor(), 452u);
    EXPECT_EQ(TexturePageCache::FreePages(), 60u);
  });
}

TEST(RenderQueueTest, PassMarkersDrawTheirPacketsBeforeOrAfterTheDepthBucket) {
  RunOnEe([] {
    Frame f;
    RenderState* front = GetPassMarker(f.frame(), true);
    RenderState* back = GetPassMarker(f.frame(), false);
    EXPECT_EQ(GetPassMarker(f.frame(), true), front) << "one marker per pass";
    f.Add(nullptr, 0, 3, 1.0e6f);  // 0: far, but not as far as the front marker
    const uint32_t p1 = f.Packet(), p2 = f.Packet();
    RenderQueue::Add(f.frame(), p2, p2 + 4, back, 0x431, 0.0f);   // 2: with the back marker
    RenderQueue::Add(f.frame(), p1, p1 + 4, front, 0x431, 0.0f);  // 1: with the front marker
    f.Add(nullptr, 0, 3, -1.0e6f);  // 3
    EXPECT_EQ(RenderQueue::BucketCount(f.frame(), 4), 4u) << "two markers and two packets";
    const tools::ChainWalk walk = f.End();
    EXPECT_EQ(f.Order(walk), (std::vector<int>{1, 0, 3, 2}));
  });
}

TEST(RenderQueueTest, ATextureOfAFrameBegunAgainIsUploadedAgain) {
  RunOnEe([] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0xF000);
    TestState texture(9, 2);
    for (int attempt = 0; attempt < 2; ++attempt) {
      // The first attempt is begun again without its end.
      device->BeginFrame(0.0f);
      device->SetView(PS2RenderDevice::View());
      RenderFrame& frame = *device->BuildingFrame();
      uint32_t* q = frame.AllocQwords(1);
      rchain::WriteTag(q, rchain::kNext, 0, 0, 0, 0);
      RenderQueue::AddTextured(frame, RenderFrame::AddrOf(q), RenderFrame::AddrOf(q) + 4, &texture, 0, 1, 0.0f, 0.0f);
      device->FlushDrawLists();
    }
    RenderFrame& frame = *device->BuildingFrame();
    ASSERT_EQ(device->EndFrame(), 1);
    ASSERT_EQ(frame.gifChainCount, 1u);
    const tools::ChainWalk uploads = tools::WalkDmaChain(frame.gifChains[0], false);
    ASSERT_FALSE(uploads.gif.empty());
    EXPECT_EQ(uploads.gif[0].writes.at(0), (std::pair<uint8_t, uint64_t>{console::gs::LABEL, 9}));
    DestroyRenderDevice();
  });
}

// A program cache of the test's own: records what the chain asked of it.
std::vector<uint32_t> s_selected;
int s_resets = 0;
uint32_t Select(RenderFrame&, uint32_t descriptor, uint32_t patchSlot) {
  s_selected.push_back(descriptor);
  return patchSlot;
}
void ResetCache(RenderFrame&) { ++s_resets; }

TEST(RenderQueueTest, KeysWithAProgramMakeItCurrentThroughTheProgramCache) {
  Vu1ChainHooks hooks;
  hooks.reset = &ResetCache;
  hooks.select = &Select;
  SetVu1ChainHooks(hooks);
  s_selected.clear();
  s_resets = 0;
  RunOnEe([] {
    Frame f;
    EXPECT_EQ(s_resets, 3) << "the two empty frames of construction and the frame begun";
    f.Add(nullptr, rstate::Key(0x100, 0), 1);
    f.Add(nullptr, rstate::Key(0, 0), 1);
    f.Add(nullptr, rstate::Key(0x200, 0), 1);
    f.End();
  });
  SetVu1ChainHooks(Vu1ChainHooks{});
  EXPECT_EQ(s_selected, (std::vector<uint32_t>{0x100, 0x200}));
}

}  // namespace
