#include <memory>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/AnimationInst.h"
#include "foundation/Alloc.h"
#include "support/EngineBlock.h"

namespace {

using animtest::Body;
using animtest::MakeReel;
using animtest::ManagerScope;
using animtest::OneChannel;
using tools::AnimReelImage;
using tools::ConstantChannelWord;
using tools::EncodeUncompressed;
using vrk::AnimReel;
using vrk::RefPtr;
using vrk::Symbol;

// Reads one "animreel" body through the manager's resource type, with what
// the log received and the error reports.
struct Loaded {
  AnimReel* reel = nullptr;
  std::string log;
  std::string errors;
};
Loaded Load(const std::vector<uint8_t>& body, const std::vector<std::string>& locals, const char* requested) {
  Body in(body, locals);
  Loaded out;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  out.reel = static_cast<AnimReel*>(vrk::AnimManager::Get()->GetReelResource()->Read(in.input, Symbol(requested)));
  out.errors = testing::internal::GetCapturedStderr();
  out.log = testing::internal::GetCapturedStdout();
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Three keyed channels, given out of key order: a bone rotation, a bone
// translation and a constant.
AnimReelImage ThreeChannels() {
  AnimReelImage image;
  image.rate = 10.0f;
  image.frames = 3;
  image.events = {{"step", 0.1f}, {"land", 0.2f}};
  image.channels = {{5, 1, 0, tools::kReelUnc, EncodeUncompressed({0, 1, 2})},
                    {2, 0, 2, ConstantChannelWord(0.5f), {}},
                    {5, 0, 1, tools::kReelUnc, EncodeUncompressed({3, 4, 5})}};
  return image;
}

TEST(AnimReelResource, ReadsByChunkVersion) {
  ManagerScope manager;
  std::vector<std::string> locals;
  const auto v4 = tools::WriteAnimReelBody(ThreeChannels(), 4, "", locals);
  Loaded a = Load(v4, locals, "chars/hero/walk");
  ASSERT_NE(a.reel, nullptr);
  RefPtr<AnimReel> held(a.reel);
  EXPECT_STREQ(a.reel->GetName().GetText(), "chars/hero/walk") << "version 4 takes the requested name";
  EXPECT_EQ(manager->LookupAnimReel(Symbol("chars/hero/walk")), a.reel);
  EXPECT_EQ(a.reel->GetChannelCount(), 3);
  EXPECT_EQ(a.reel->GetAnimatedCount(), 2);
  EXPECT_EQ(a.reel->GetFrameCount(), 3);
  ASSERT_EQ(a.reel->GetEvents().GetCount(), 2);
  EXPECT_STREQ(a.reel->GetEvents()[1].name.GetText(), "land");
  EXPECT_EQ(a.reel->GetEvents()[1].time, 0.2f);

  locals.clear();
  const auto v3 = tools::WriteAnimReelBody(ThreeChannels(), 3, "chars/hero/run", locals);
  Loaded b = Load(v3, locals, "ignored");
  ASSERT_NE(b.reel, nullptr);
  RefPtr<AnimReel> heldB(b.reel);
  EXPECT_STREQ(b.reel->GetName().GetText(), "chars/hero/run") << "version 3 names itself";
  // A name already registered gives the registered reel.
  EXPECT_EQ(Load(v3, locals, "ignored").reel, b.reel);

  // Version 1 (whose reel format none of the readers knows) and version 2
  // give no reel, and each is reported once, by the resource's name.
  locals.clear();
  std::vector<uint8_t> old = tools::WriteAnimReelBody(ThreeChannels(), 3, "chars/other", locals);
  old[12] = 1;
  Loaded v1 = Load(old, locals, "x");
  EXPECT_EQ(v1.reel, nullptr);
  EXPECT_EQ(v1.errors, "animreel x: the reel is cut short or corrupt; the reel is dropped\n");
  old[12] = 2;
  Loaded bad = Load(old, locals, "x");
  EXPECT_EQ(bad.reel, nullptr);
  EXPECT_EQ(bad.errors, "animreel x: version 2 is not supported; the reel is dropped\n");
  old = v4;
  old[0] = 'X';
  Loaded otherTag = Load(old, locals, "x");
  EXPECT_EQ(otherTag.reel, nullptr) << "another tag";
  EXPECT_EQ(otherTag.errors, "animreel x: the reel's header is cut short or wrong; the reel is dropped\n");
  // A body cut inside the reel's own chunk header.
  for (size_t keep : {2u, 4u, 8u}) {
    Loaded cut = Load(std::vector<uint8_t>(v4.begin(), v4.begin() + keep), locals, "x");
    EXPECT_EQ(cut.reel, nullptr) << keep;
    EXPECT_EQ(cut.errors, "animreel x: the reel's header is cut short or wrong; the reel is dropped\n") << keep;
  }
}

TEST(AnimReelResource, BadDataIsRefusedWithOneReport) {
  struct Case {
    const char* what;
    AnimReelImage image;
    int32_t patchAt;  // offset of an i32 in the body to overwrite, or -1
    uint32_t patch;
  };
  AnimReelImage unknownWord = OneChannel(2, {}, 3);
  AnimReelImage shortData = OneChannel(tools::kReelUnc, EncodeUncompressed({1, 2}), 4);
  AnimReelImage lsgPast = OneChannel(tools::kReelLsg, tools::EncodeLinear(0, 1, 0, {1, 2}), 3);
  lsgPast.channels[0].data[12] = 200;  // the segment count reaches past the data
  AnimReelImage noRate = OneChannel(tools::kReelUnc, EncodeUncompressed({1, 2}), 2, 0.0f);
  AnimReelImage noFrames = OneChannel(tools::kReel8bt, tools::Encode8bit(0, 1, {}), 0);
  // Segment runs must cover the frames exactly: linear runs add up to the
  // frames after the first, cubic segments to all of them.
  using tools::LinearSegment;
  auto linear = [](std::vector<uint16_t> runs, int32_t frames) {
    return OneChannel(tools::kReelLsg, tools::EncodeLinear(0, 1, 0, runs), frames);
  };
  auto cubic = [](std::vector<uint16_t> lengths, int32_t frames) {
    std::vector<tools::CubicSegment> segments;
    for (uint16_t n : lengths) segments.push_back({n, {0x3C00, 0x4000, 0, 0}});
    return OneChannel(tools::kReelCub, tools::EncodeCubic(segments), frames);
  };
  // Offsets in a version-4 body: header 0, format 16, flags 20, event count 24.
  const Case cases[] = {
      {"unknown channel word", unknownWord, -1, 0},
      {"channel data past the raw block", shortData, -1, 0},
      {"segment count past the raw block", lsgPast, -1, 0},
      {"rate below 1", noRate, -1, 0},
      {"no frames", noFrames, -1, 0},
      {"linear runs short of the frames", linear({LinearSegment(4, 2)}, 5), -1, 0},
      {"linear runs past the frames", linear({LinearSegment(8, 4), LinearSegment(8, 31)}, 3), -1, 0},
      {"a linear run of no frames", linear({LinearSegment(4, 0), LinearSegment(4, 2)}, 3), -1, 0},
      {"cubic segments short of the frames", cubic({2}, 5), -1, 0},
      {"cubic segments past the frames", cubic({3, 2}, 4), -1, 0},
      {"event count past the chunk", ThreeChannels(), 24, 0x10000000},
      {"negative event count", ThreeChannels(), 24, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    ManagerScope manager;
    std::vector<std::string> locals;
    auto body = tools::WriteAnimReelBody(c.image, 4, "", locals);
    if (c.patchAt >= 0) {
      for (int i = 0; i < 4; ++i) body[c.patchAt + i] = static_cast<uint8_t>(c.patch >> (8 * i));
    }
    Loaded got = Load(body, locals, "bad");
    EXPECT_EQ(got.reel, nullptr) << c.what;
    // The reason, then the reel named: two lines on stderr, none on stdout.
    EXPECT_EQ(Count(got.errors, "ERROR: AnimReel data: "), 1) << c.what << ": " << got.errors;
    EXPECT_NE(got.errors.find("\nanimreel bad: the reel is cut short or corrupt; the reel is dropped\n"),
              std::string::npos)
        << c.what << ": " << got.errors;
    EXPECT_EQ(Count(got.errors, "\n"), 2) << c.what << ": " << got.errors;
    EXPECT_EQ(got.log, "") << c.what;
    EXPECT_EQ(manager->GetReelCount(), 0) << c.what;
  }
}

TEST(AnimReelResource, BindingCountAndRawSizeMustFitTheChunk) {
  for (int32_t field : {0, 1}) {
    ManagerScope manager;
    tools::ResourceWriter w;
    w.BeginChunk("animreel", 4);
    w.WriteI32(6);
    w.WriteI32(0);                          // flags
    w.WriteI32(0);                          // events
    w.WriteFloat(30.0f);
    w.WriteI32(2);
    w.WriteI32(field == 0 ? 3000 : 1);      // bindings
    w.WriteI32(field == 0 ? 8 : 0x7FFFFFF0);  // raw size
    w.WriteI32(0);
    w.WriteI32(0);
    w.EndChunk();
    Loaded got = Load(w.Data(), {}, "bad");
    EXPECT_EQ(got.reel, nullptr);
    EXPECT_EQ(Count(got.errors, "ERROR"), 1) << got.errors;
  }
}

TEST(AnimReel, FindsChannelsBySortedKeyWithAndWithoutHint) {
  auto reel = MakeReel(ThreeChannels());
  ASSERT_TRUE(reel);
  // The table is sorted: (2,0,2), (5,0,1), (5,1,0).
  EXPECT_EQ(reel->GetEntry(0).target, 2);
  EXPECT_EQ(reel->FindChannel(2, 0, 2), 0);
  EXPECT_EQ(reel->FindChannel(5, 0, 1), 1);
  EXPECT_EQ(reel->FindChannel(5, 1, 0), 2);
  EXPECT_EQ(reel->FindChannel(5, 0, 2), -1) << "between two keys";
  EXPECT_EQ(reel->FindChannel(9, 0, 0), -1);
  int32_t hint = 0;
  EXPECT_EQ(reel->FindChannel(5, 0, 1, &hint), 1);
  EXPECT_EQ(hint, 2);
  EXPECT_EQ(reel->FindChannel(5, 1, 0, &hint), 2);
  EXPECT_EQ(hint, 3);
  EXPECT_EQ(reel->FindChannel(5, 1, 0, &hint), -1) << "a hint past the last entry";
  hint = 0;
  EXPECT_EQ(reel->FindChannel(5, 0, 2, &hint), -1) << "between two keys with a hint";
  hint = -1;
  EXPECT_EQ(reel->FindChannel(2, 0, 2, &hint), 0) << "a negative hint searches";
  EXPECT_EQ(hint, 1);
}

TEST(AnimReel, SamplesChannelsConstantsAndMissingKeys) {
  auto reel = MakeReel(ThreeChannels());
  EXPECT_EQ(reel->Sample(5, 0, 1, nullptr, 0.125f), 4.25f);
  EXPECT_EQ(reel->Sample(2, 0, 2, nullptr, 9.0f), animtest::ConstantValue(0.5f));
  EXPECT_EQ(reel->Sample(7, 0, 0, nullptr, 0.0f), vrk::kNoChannelValue);
  EXPECT_EQ(reel->SampleDelta(5, 1, 0, 0.0f, 0.2f, nullptr), 2.0f);
  EXPECT_EQ(reel->SampleDelta(2, 0, 2, 0.0f, 0.2f, nullptr), 0.0f);
  EXPECT_EQ(reel->SampleDelta(7, 0, 0, 0.0f, 0.2f, nullptr), vrk::kNoChannelValue);
  EXPECT_EQ(reel->SampleDeltaAt(1, 0.1f, 0.2f, nullptr), 1.0f);

  AnimReelImage flags;
  flags.rate = 1.0f;
  flags.frames = 3;
  flags.channels = {{0, 0, 8, tools::kReelUnc, EncodeUncompressed({0, 0.0005f, 1})},
                    {1, 0, 8, ConstantChannelWord(1.0f), {}}};
  auto flagged = MakeReel(flags);
  EXPECT_FALSE(flagged->IsFlagOn(0, 1.0f, nullptr));
  EXPECT_TRUE(flagged->IsFlagOn(0, 2.0f, nullptr));
  EXPECT_TRUE(flagged->IsFlagOn(1, 0.0f, nullptr));
  EXPECT_FALSE(flagged->IsFlagOn(2, 0.0f, nullptr));
}

TEST(AnimReel, PlayerStatesReachSegmentChannels) {
  AnimReelImage image = OneChannel(tools::kReelLsg, tools::EncodeLinear(0, 1, 0, {tools::LinearSegment(4, 2)}), 3, 1.0f);
  image.channels.push_back({1, 0, 0, tools::kReelUnc, EncodeUncompressed({1, 2, 3})});
  auto reel = MakeReel(image);
  vrk::Array<uint32_t> sizes;
  ASSERT_TRUE(reel->GatherChannelStates(sizes));
  ASSERT_EQ(sizes.GetCount(), 2);
  EXPECT_EQ(sizes[0], sizeof(vrk::LinearCursor));
  EXPECT_EQ(sizes[1], 0u);

  void* state = reel->GetEntry(0).Channel()->CreateChannelState();
  console::test::EngineBlock words(8);
  words.p[0] = console::ToAddr(state);
  vrk::ChannelSamplePos pos;
  pos.frame = 2;
  pos.states = words.p;
  EXPECT_EQ(reel->Sample(0, 0, 0, &pos, 0.0f), 4.0f);
  EXPECT_EQ(static_cast<vrk::LinearCursor*>(state)->firstFrame, 0);
  vrk::Alloc::s_defAllocator->Free(state);

  auto plain = MakeReel(ThreeChannels());
  EXPECT_FALSE(plain->GatherChannelStates(sizes)) << "no channel keeps state";
}

TEST(AnimReel, DurationIsTheLongestChannelWithAFloor) {
  AnimReelImage none;
  EXPECT_EQ(MakeReel(none)->GetDuration(), 0.0f);
  auto shortReel = MakeReel(OneChannel(tools::kReelUnc, EncodeUncompressed({0, 1}), 2, 60.0f));
  EXPECT_EQ(shortReel->GetDuration(), 0.033333f);
  AnimReelImage two = OneChannel(tools::kReelUnc, EncodeUncompressed({0, 1, 2, 3}), 4, 2.0f);
  two.channels.push_back({1, 0, 0, ConstantChannelWord(3.0f), {}});
  EXPECT_EQ(MakeReel(two)->GetDuration(), 1.5f);
}

TEST(AnimReel, UsageBitsNameTargetsAndBoneFlags) {
  AnimReelImage image;
  image.frames = 2;
  image.channels = {{0x0003, 0, 8, ConstantChannelWord(1), {}},   // bone flag channel
                    {0x0004, 20, 0, ConstantChannelWord(1), {}},  // whole-bone group, constant
                    {0x1003, 0, 0, ConstantChannelWord(1), {}},   // kind 1, id 3
                    {0x2001, 0, 0, ConstantChannelWord(1), {}},   // kind 2
                    {0x3002, 0, 0, ConstantChannelWord(1), {}}};  // kind 3, id 2
  auto reel = MakeReel(image);
  uint32_t bits = 0;
  reel->GetUsageBits(bits, false);
  EXPECT_EQ(bits, (1u << 3) | (1u << 10));
  bits = 0;
  reel->GetUsageBits(bits, true);
  EXPECT_EQ(bits, (1u << 3) | (1u << 10) | (1u << 28) | (1u << 29) | (1u << 30) | (1u << 31));

  image.channels[1].word = tools::kReelUnc;
  image.channels[1].data = EncodeUncompressed({0, 1});
  bits = 0;
  MakeReel(image)->GetUsageBits(bits, true);
  EXPECT_EQ(bits & (3u << 29), 1u << 29) << "an animated whole-bone channel";
}

TEST(AnimReel, BoneMapGivesEachBoneItsFirstChannelAndMask) {
  AnimReelImage image;
  image.frames = 2;
  image.channels = {{7, 0, 0, ConstantChannelWord(0), {}}, {7, 0, 2, ConstantChannelWord(0), {}},
                    {7, 1, 1, ConstantChannelWord(0), {}}, {9, 20, 0, ConstantChannelWord(0), {}},
                    {0x1001, 0, 0, ConstantChannelWord(0), {}}};
  auto reel = MakeReel(image);
  const vrk::SkeletonNode nodes[] = {
      {vrk::Vector3(0, 0, 0), 5, 0, -1}, {vrk::Vector3(0, 0, 1), 7, 1, 0}, {vrk::Vector3(0, 0, 2), 9, 2, 1}};
  std::unique_ptr<vrk::Skeleton> owned(vrk::Skeleton::Build(nodes, 3));
  ASSERT_NE(owned, nullptr);
  const vrk::Skeleton& skeleton = *owned;
  vrk::Array<uint32_t> table;
  reel->BuildBoneMap(skeleton, table, false);
  ASSERT_EQ(table.GetCount(), 3);
  EXPECT_EQ(table[0], 1u << 29) << "no channels: a new table's default";
  EXPECT_EQ(table[1], (1u << 29) | 0u | (0b10101u << 16));
  EXPECT_EQ(table[2], (1u << 29) | 3u) << "group 20 adds no component bit; a new table drives";
  reel->BuildBoneMap(skeleton, table, false);
  EXPECT_EQ(table[0], 0u) << "an existing table is reset to the drive flag";
  EXPECT_EQ(table[2], 3u);
}

TEST(CombinedAnimReel, OverlayChannelsReplaceTheBasesOnEqualKeys) {
  ManagerScope manager;
  AnimReelImage a;
  a.rate = 10.0f;
  a.frames = 4;
  a.events = {{"hit", 0.1f}};
  a.channels = {{1, 0, 0, tools::kReelUnc, EncodeUncompressed({1, 1, 1, 1})},
                {2, 0, 0, tools::kReelUnc, EncodeUncompressed({2, 2, 2, 2})}};
  AnimReelImage b;
  b.rate = 30.0f;
  b.frames = 3;
  b.channels = {{2, 0, 0, ConstantChannelWord(20.0f), {}}, {3, 0, 0, tools::kReelUnc, EncodeUncompressed({3, 3, 3})}};
  auto ra = MakeReel(a, "base", &*manager);
  auto rb = MakeReel(b, "over", &*manager);
  RefPtr<vrk::CombinedAnimReel> both(new (AnimReel::kCategory) vrk::CombinedAnimReel(ra.Get(), rb.Get(), &*manager));
  EXPECT_STREQ(both->GetName().GetText(), "base+over");
  EXPECT_EQ(manager->LookupAnimReel(Symbol("base+over")), both.Get());
  EXPECT_EQ(both->GetRate(), 10.0f);
  EXPECT_EQ(both->GetFrameCount(), 3);
  EXPECT_EQ(both->GetEvents().GetCount(), 1);
  ASSERT_EQ(both->GetChannelCount(), 3);
  EXPECT_EQ(both->Sample(1, 0, 0, nullptr, 0.0f), 1.0f);
  EXPECT_EQ(both->Sample(2, 0, 0, nullptr, 0.0f), animtest::ConstantValue(20.0f));
  EXPECT_EQ(both->Sample(3, 0, 0, nullptr, 0.0f), 3.0f);
  EXPECT_EQ(both->GetAnimatedCount(), 2);
  // frames / rate = 0.3 s is shorter than A's channels (0.3 s exactly in
  // 16384ths is a little less).
  EXPECT_EQ(both->GetDuration(), std::min(3.0f / 10.0f, ra->GetDuration()));
  ra = nullptr;
  EXPECT_EQ(both->Sample(1, 0, 0, nullptr, 0.0f), 1.0f) << "the combined reel holds its base";
}

TEST(AnimReel, FrameCacheHoldsDecodedColumnsForShortReels) {
  AnimReelImage image = ThreeChannels();
  auto reel = MakeReel(image);
  reel->AcquireFrameCache();
  const float* cache = reel->GetFrameCache();
  ASSERT_NE(cache, nullptr);
  // Frame-major, two animated columns in table order: (5,0,1) then (5,1,0).
  EXPECT_EQ(std::vector<float>(cache, cache + 6), (std::vector<float>{3, 0, 4, 1, 5, 2}));
  EXPECT_EQ(reel->GetCacheEntry(0), ConstantChannelWord(0.5f));
  EXPECT_EQ(reel->GetCacheEntry(1), console::ToAddr(cache));
  EXPECT_EQ(reel->GetCacheEntry(2), console::ToAddr(cache + 1));
  vrk::Array<uint32_t> sizes;
  EXPECT_FALSE(reel->GatherChannelStates(sizes)) << "players sample the cache";

  for (int32_t frames : {90, 91}) {
    auto sized = MakeReel(OneChannel(tools::kReelUnc, EncodeUncompressed(std::vector<float>(frames, 1.0f)), frames));
    sized->AcquireFrameCache();
    EXPECT_EQ(sized->GetFrameCache() != nullptr, frames <= 90) << frames;
    sized->ReleaseFrameCache();
  }
  auto cellReel = MakeReel(image);
  cellReel->SetNames(Symbol("r"), Symbol("cells"));
  cellReel->AcquireFrameCache();
  EXPECT_EQ(cellReel->GetFrameCache(), nullptr) << "cell-group reels keep no cache";
}

}  // namespace
