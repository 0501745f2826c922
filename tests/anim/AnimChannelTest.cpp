#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/AnimChannel.h"
#include "anim/AnimStream.h"
#include "foundation/Alloc.h"
#include "foundation/WeakRef.h"

namespace {

using animtest::MakeReel;
using animtest::OneChannel;
using tools::LinearSegment;
using vrk::ChannelSamplePos;
using vrk::FloatToHalf;
using vrk::HalfToFloat;
using vrk::ReelChannel;

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST(HalfFloat, ConvertsWithoutRoundingBothWays) {
  struct Case {
    float value;
    uint16_t half;
  };
  const Case toHalf[] = {
      {1.0f, 0x3C00},       {-2.5f, 0xC100},  {1e-5f, 0x0000},  {-1e-6f, 0x8000},  {65504.0f, 0x7BFF},
      {1.00048828125f, 0x3C00},  // 1 + 2^-11: truncated, not rounded up
      {100000.0f, 0x7E1A},        // exponent field 31 still decodes as a power
      {1e6f, 0x7FFF},             // saturates beyond it
      {0.333333343f, 0x3555},
  };
  for (const Case& c : toHalf) EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;

  const Case toFloat[] = {{1.0f, 0x3C00}, {-2.5f, 0xC100}, {0.333251953125f, 0x3555}, {99968.0f, 0x7E1A}};
  for (const Case& c : toFloat) EXPECT_EQ(Bits(HalfToFloat(c.half)), Bits(c.value)) << std::hex << c.half;
  // Exponent 0 stays 0: the mantissa moves up into an f32 denormal.
  EXPECT_EQ(Bits(HalfToFloat(0x0001)), 0x00002000u);
  EXPECT_EQ(Bits(HalfToFloat(0x8000)), 0x80000000u);
}

// One case of evaluating a channel: at a time (rate 1, so the time is the
// frame position) or at a player's frame and fraction.
struct At {
  float time;
  float expected;
  bool usePos = false;
  int32_t frame = 0;
  float fraction = 0.0f;
  int32_t step = 0;
};

void ExpectValues(const ReelChannel& channel, const std::vector<At>& cases, void* state = nullptr) {
  for (const At& c : cases) {
    ChannelSamplePos pos;
    pos.frame = c.frame;
    pos.fraction = c.fraction;
    pos.step = c.step;
    const float got = channel.Evaluate(state, c.usePos ? &pos : nullptr, c.time, 1.0f);
    EXPECT_EQ(Bits(got), Bits(c.expected)) << "time " << c.time << " frame " << c.frame << " fraction " << c.fraction
                                           << ": " << got << " != " << c.expected;
  }
}

const ReelChannel& OnlyChannel(const vrk::RefPtr<vrk::AnimReel>& reel) {
  EXPECT_TRUE(reel && reel->GetChannelCount() == 1);
  return *reel->GetEntry(0).Channel();
}

TEST(ReelChannelUnc, InterpolatesUnlessStepped) {
  auto reel = MakeReel(OneChannel(tools::kReelUnc, tools::EncodeUncompressed({0, 10, 20, 40}), 4, 1.0f));
  const ReelChannel& c = OnlyChannel(reel);
  ExpectValues(c, {{0.0f, 0.0f},
                   {1.5f, 15.0f},
                   {2.25f, 25.0f},
                   {3.0f, 40.0f},
                   {3.5f, 40.0f},  // past the last frame: the last value, nothing read beyond
                   {-1.0f, 0.0f},
                   {0, 10.0f, true, 1, 0.75f, 1},
                   {0, 17.5f, true, 1, 0.75f, 0}});
  EXPECT_EQ(c.GetFirstValue(), 0.0f);
  EXPECT_EQ(c.GetChannelType(), 0u);
  EXPECT_STREQ(c.GetTag(), "chan_unc");
  EXPECT_EQ(c.GetDataSize(), 16u);
  EXPECT_EQ(c.CreateChannelState(), nullptr);
}

TEST(ReelChannel8bt, DecodesSamplesAndIgnoresTheStepFlag) {
  auto reel = MakeReel(OneChannel(tools::kReel8bt, tools::Encode8bit(1.0f, 0.5f, {0, 10, 20}), 3, 1.0f));
  const ReelChannel& c = OnlyChannel(reel);
  ExpectValues(c, {{0.0f, 1.0f}, {0.5f, 3.5f}, {2.0f, 11.0f}, {0, 9.75f, true, 1, 0.75f, 1}, {9.0f, 11.0f}});
  EXPECT_EQ(c.GetDataSize(), 12u);

  auto single = MakeReel(OneChannel(tools::kReel8bt, tools::Encode8bit(0.0f, 2.0f, {7}), 1, 1.0f));
  ExpectValues(OnlyChannel(single), {{0.0f, 14.0f}, {0.5f, 14.0f}, {12.0f, 14.0f}});
}

// Start 0, rising 4 over two frames, then 6 over three: 0 2 4 6 8 10.
tools::AnimReelImage LinearImage() {
  return OneChannel(tools::kReelLsg,
                    tools::EncodeLinear(0.0f, 1.0f, 0.0f, {LinearSegment(4, 2), LinearSegment(6, 3)}), 6, 1.0f);
}

TEST(ReelChannelLsg, WalksSegmentsAndInterpolatesPastTheThreshold) {
  auto reel = MakeReel(LinearImage());
  const ReelChannel& c = OnlyChannel(reel);
  ExpectValues(c, {{0.0f, 0.0f},
                   {1.0f, 2.0f},
                   {2.0f, 4.0f},  // the boundary frame: end of the first segment
                   {3.0f, 6.0f},
                   {5.0f, 10.0f},
                   {1.5f, 3.0f},
                   {2.5f, 5.0f},   // interpolates into the next segment
                   {5.5f, 10.0f},  // the last frame does not interpolate
                   {0, 2.0f, true, 1, 0.0005f},
                   {0, 2.0f + 2.0f * 0.002f, true, 1, 0.002f}});
  EXPECT_EQ(c.GetDataSize(), 20u);
  EXPECT_EQ(c.GetFirstValue(), 0.0f);
}

TEST(ReelChannelLsg, CursorFollowsTimeForwardsAndBack) {
  auto reel = MakeReel(LinearImage());
  const ReelChannel& c = OnlyChannel(reel);
  void* state = c.CreateChannelState();
  ASSERT_NE(state, nullptr);
  const auto* cursor = static_cast<const vrk::LinearCursor*>(state);
  ExpectValues(c, {{5.0f, 10.0f}}, state);
  EXPECT_EQ(cursor->segment, 1);
  EXPECT_EQ(cursor->firstFrame, 2);
  EXPECT_EQ(cursor->value, 4.0f);
  // Looping back walks the cursor backwards.
  ExpectValues(c, {{1.0f, 2.0f}, {4.0f, 8.0f}, {2.0f, 4.0f}, {0.0f, 0.0f}, {3.0f, 6.0f}}, state);
  vrk::Alloc::s_defAllocator->Free(state);
}

TEST(ReelChannelLsg, DecodeWritesEveryFrameAndNeverMore) {
  auto reel = MakeReel(LinearImage());
  std::vector<float> out(12, -1.0f);
  OnlyChannel(reel).Decode(out.data(), 6, 2);
  EXPECT_EQ(out, (std::vector<float>{0, -1, 2, -1, 4, -1, 6, -1, 8, -1, 10, -1}));
  // Fewer values asked for than the runs hold: the last one asked is
  // written, nothing after it.
  std::vector<float> cut(6, -1.0f);
  OnlyChannel(reel).Decode(cut.data(), 3, 1);
  EXPECT_EQ(cut, (std::vector<float>{0, 2, 4, -1, -1, -1}));
}

// Segment 0: 1 + 2t over 3 frames (1, 2, 3); segment 1: 10 + t^3 over 2.
tools::AnimReelImage CubicImage() {
  tools::CubicSegment a;
  a.frames = 3;
  a.c[0] = FloatToHalf(1.0f);
  a.c[1] = FloatToHalf(2.0f);
  tools::CubicSegment b;
  b.frames = 2;
  b.c[0] = FloatToHalf(10.0f);
  b.c[3] = FloatToHalf(1.0f);
  return OneChannel(tools::kReelCub, tools::EncodeCubic({a, b}), 5, 1.0f);
}

TEST(ReelChannelCub, EvaluatesTheNearerFramesSegment) {
  auto reel = MakeReel(CubicImage());
  const ReelChannel& c = OnlyChannel(reel);
  ExpectValues(c, {{0.0f, 1.0f},
                   {1.0f, 2.0f},
                   {2.0f, 3.0f},
                   {3.0f, 10.0f},
                   {4.0f, 11.0f},
                   {1.5f, 2.5f},   // a half stays on its frame
                   {1.75f, 2.75f},  // nearer frame 2: f = -0.25
                   {0, 1.0f + 2.0f * ((2.0f + (0.6f - 1.0f)) / 2.0f), true, 1, 0.6f},
                   {2.75f, 9.984375f},  // frame 3 extrapolates its own cubic backwards
                   {10.0f, 353.0f}});   // past the end: the last segment
  EXPECT_EQ(c.GetDataSize(), 24u);
  EXPECT_EQ(c.GetFirstValue(), 1.0f);

  void* state = c.CreateChannelState();
  ASSERT_NE(state, nullptr);
  ExpectValues(c, {{4.0f, 11.0f}, {1.0f, 2.0f}, {3.0f, 10.0f}, {2.0f, 3.0f}}, state);
  EXPECT_EQ(static_cast<const vrk::CubicCursor*>(state)->segment, 0);
  vrk::Alloc::s_defAllocator->Free(state);
}

TEST(ReelChannelCub, DecodeStepsByOneOverTheSegmentsFrames) {
  auto reel = MakeReel(CubicImage());
  std::vector<float> out(7, -1.0f);
  OnlyChannel(reel).Decode(out.data(), 5, 1);
  const float third = 1.0f / 3.0f;
  const float t2 = third + third;
  EXPECT_EQ(out, (std::vector<float>{1.0f, 1.0f + 2.0f * third, 1.0f + 2.0f * t2, 10.0f, 10.125f, -1, -1}));
  // Inside a segment Decode and Evaluate differ (t steps 1/N against 1/(N - 1)).
  EXPECT_NE(out[1], OnlyChannel(reel).Evaluate(nullptr, nullptr, 1.0f, 1.0f));
}

TEST(ReelChannel, DegreesToRadiansConvertsWhatEachEncodingStores) {
  constexpr float k = ReelChannel::kDegToRad;
  auto unc = MakeReel(OneChannel(tools::kReelUnc, tools::EncodeUncompressed({90, 180}), 2));
  auto bt8 = MakeReel(OneChannel(tools::kReel8bt, tools::Encode8bit(10.0f, 2.0f, {5, 6}), 2));
  auto lsg = MakeReel(OneChannel(tools::kReelLsg, tools::EncodeLinear(1.0f, 2.0f, 30.0f, {LinearSegment(1, 1)}), 2));
  auto cub = MakeReel(CubicImage());
  for (auto* reel : {&unc, &bt8, &lsg, &cub}) (*reel)->GetEntry(0).Channel()->DegreesToRadians();
  EXPECT_EQ(Bits(OnlyChannel(unc).GetFirstValue()), Bits(90.0f * k));
  EXPECT_EQ(Bits(OnlyChannel(bt8).GetFirstValue()), Bits(5.0f * (2.0f * k) + 10.0f * k));
  EXPECT_EQ(Bits(OnlyChannel(lsg).GetFirstValue()), Bits(30.0f * k));
  EXPECT_EQ(Bits(OnlyChannel(cub).GetFirstValue()), Bits(HalfToFloat(FloatToHalf(1.0f * k))));

  OnlyChannel(unc).GetFirstValue();
  unc->GetEntry(0).Channel()->RadiansToDegrees();
  EXPECT_EQ(Bits(OnlyChannel(unc).GetFirstValue()), Bits(90.0f * k * ReelChannel::kRadToDeg));
  // The other encodings keep their radians.
  bt8->GetEntry(0).Channel()->RadiansToDegrees();
  EXPECT_EQ(Bits(OnlyChannel(bt8).GetFirstValue()), Bits(5.0f * (2.0f * k) + 10.0f * k));
}

TEST(ReelChannel, DurationTruncatesTheRateAndCountsIn16384ths) {
  struct Case {
    int32_t frames;
    float rate;
    float seconds;
  };
  const Case cases[] = {{31, 30.0f, 1.0f}, {31, 29.97f, 16948.0f / 16384.0f}, {1, 30.0f, 0.0f}, {2, 3.0f, 5461.0f / 16384.0f}};
  for (const Case& c : cases) {
    auto reel = MakeReel(OneChannel(tools::kReelUnc, tools::EncodeUncompressed(std::vector<float>(c.frames, 0.0f)), c.frames, c.rate));
    EXPECT_EQ(OnlyChannel(reel).GetDuration(reel.Get(), c.rate), c.seconds) << c.frames << " at " << c.rate;
  }
}

class TestStream : public vrk::AnimStream {
 public:
  int32_t Update(float dt) override {
    advanced += dt;
    return 1;
  }
  float Sample(uint32_t channel, void*, const ChannelSamplePos* pos) override {
    return static_cast<float>(channel) * 100.0f + static_cast<float>(pos->frame);
  }
  float advanced = 0.0f;
};

TEST(ReelChannelStm, ReadsTheBoundStream) {
  auto reel = MakeReel(OneChannel(tools::kReelStm, tools::EncodeStream(3), 31));
  const ReelChannel& c = OnlyChannel(reel);
  EXPECT_EQ(c.Evaluate(nullptr, nullptr, 0.5f, 30.0f), 0.0f) << "no player, no value";
  ChannelSamplePos pos;
  pos.frame = 7;
  EXPECT_EQ(c.Evaluate(nullptr, &pos, 0.5f, 30.0f), vrk::kNoChannelValue) << "no stream bound";
  vrk::RefPtr<TestStream> stream(new (vrk::kMemAnimReel) TestStream);
  vrk::WeakRef weak(stream.Get());
  pos.stream = weak.GetHandle();
  EXPECT_EQ(c.Evaluate(nullptr, &pos, 0.5f, 30.0f), 307.0f);
  EXPECT_EQ(c.GetDuration(reel.Get(), 30.0f), 1.0f) << "the reel's frames";
  EXPECT_TRUE(reel->IsType16Reel());
  stream = nullptr;
  EXPECT_EQ(c.Evaluate(nullptr, &pos, 0.5f, 30.0f), vrk::kNoChannelValue) << "the stream died";
}

// ---- chunk records ----

struct RecordCase {
  tools::ChunkChannelSpec spec;
  int result;
  uint32_t dataSize;
};

TEST(AnimChannel, ReadsTheFourChunkFormsAndRefusesOthers) {
  const RecordCase cases[] = {
      {{"chan_unc", 30.0f, 3, tools::EncodeUncompressed({1, 2, 3})}, 0, 12},
      {{"chan_cst", 15.0f, 9, tools::EncodeUncompressed({4})}, 0, 4},
      {{"chan_8bt", 30.0f, 2, tools::Encode8bit(0, 1, {1, 2})}, 0, 12},
      {{"chan_lsg", 30.0f, 2, tools::EncodeLinear(0, 1, 0, {LinearSegment(1, 1)})}, 0, 16},
      {{"chan_unc", 30.0f, 1000, tools::EncodeUncompressed({1, 2, 3})}, 1, 0},  // cut short
  };
  for (const RecordCase& c : cases) {
    tools::ResourceWriter w;
    tools::AppendChannelRecord(w, c.spec);
    w.WriteI32(0x5A5A);
    animtest::Body body(w.Data(), {});
    vrk::AnimChannel record;
    testing::internal::CaptureStderr();
    EXPECT_EQ(record.Read(body.input, 4), c.result) << c.spec.tag;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(record.GetTag(), vrk::ChunkTag(c.spec.tag.c_str()));
    EXPECT_EQ(record.GetDataSize(), c.dataSize);
    EXPECT_EQ(record.OwnsData(), c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(record.GetRate(), c.spec.rate);
      EXPECT_EQ(record.GetFrameCount(), c.spec.frames);
      EXPECT_EQ(0, std::memcmp(record.GetData(), c.spec.data.data(), c.dataSize));
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find("ERROR"), std::string::npos);
    }
    EXPECT_EQ(body.input.ReadI32(), 0x5A5A) << "reading ends at the end of the sub-chunk";
  }
}

TEST(AnimChannel, UnsupportedTagIsReportedAndTheNextRecordStillReads) {
  tools::ResourceWriter w;
  tools::AppendChannelRecord(w, {"chan_cub", 30.0f, 2, tools::Bytes(12, 7)});
  tools::AppendChannelRecord(w, {"chan_cst", 30.0f, 2, tools::EncodeUncompressed({2.5f})});
  animtest::Body body(w.Data(), {});
  vrk::AnimChannel first, second;
  testing::internal::CaptureStderr();
  EXPECT_EQ(first.Read(body.input, 4), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Unsupported AnimChannel type chan_cub\n");
  EXPECT_FALSE(first.OwnsData());
  EXPECT_EQ(first.GetTag(), vrk::ChunkTag("chan_cub"));
  EXPECT_EQ(second.Read(body.input, 4), 0);
  float v;
  std::memcpy(&v, second.GetData(), 4);
  EXPECT_EQ(v, 2.5f);
}

TEST(AnimChannel, CopiesOwnTheirDataAndDefaultsAreUnc) {
  vrk::AnimChannel fresh;
  EXPECT_EQ(fresh.GetTag(), vrk::ChunkTag("chan_unc"));
  EXPECT_EQ(fresh.GetRate(), -1.0f);
  EXPECT_FALSE(fresh.OwnsData());

  tools::ResourceWriter w;
  tools::AppendChannelRecord(w, {"chan_unc", 30.0f, 2, tools::EncodeUncompressed({1, 2})});
  animtest::Body body(w.Data(), {});
  vrk::AnimChannel record;
  ASSERT_EQ(record.Read(body.input, 4), 0);
  vrk::AnimChannel copy(record);
  EXPECT_TRUE(copy.OwnsData());
  EXPECT_NE(copy.GetData(), record.GetData());
  EXPECT_EQ(0, std::memcmp(copy.GetData(), record.GetData(), 8));
  copy = fresh;
  EXPECT_FALSE(copy.OwnsData());
  EXPECT_EQ(copy.GetData(), nullptr);
}

}  // namespace
