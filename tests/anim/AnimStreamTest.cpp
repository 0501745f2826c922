// Animation streams: raw and delta channels decoded as playback advances,
// a ring that wraps frame records round its end, playback held at the
// data that has arrived, files the stream refuses, the users and holder
// that keep a stream alive, and a stream reel of an instance reading the
// stream its class attached.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/AnimActions.h"
#include "anim/AnimChannel.h"
#include "anim/AnimClass.h"
#include "anim/AnimStream.h"
#include "anim/AnimationInst.h"
#include "platform/FileSystem.h"
#include "platform/FileVolume.h"
#include "support/MemoryDevice.h"
#include "tools/AnimClassWriter.h"
#include "tools/AnimStreamWriter.h"

namespace {

using animtest::Body;
using animtest::MakeReel;
using animtest::ManagerScope;
using console::test::MemoryDevice;
using tools::AnimStreamChannel;
using tools::AnimStreamImage;
using vrk::AnimStream;
using vrk::RefPtr;
using vrk::Symbol;

// A file system whose current volume holds the test's files.
class AnimStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    device_ = new MemoryDevice;
    files_ = new FileSystemBase;
    files_->SetCurrentVolume(new FileVolume("Memory", 0, device_));
  }
  void TearDown() override {
    files_->Shutdown();
    delete files_;
  }
  void AddFile(const char* name, const AnimStreamImage& image) { device_->files[name] = tools::WriteAnimStream(image); }
  RefPtr<AnimStream> Open(const char* name, int32_t units = 4) {
    return RefPtr<AnimStream>(new (AnimStream::kCategory) AnimStream(name, units));
  }

  MemoryDevice* device_ = nullptr;
  FileSystemBase* files_ = nullptr;
};

// Raw: record k holds 100 + k (initial 99). Delta: +1 a frame; and codes
// 2k at scale 0.5, so frame k adds k - 1 (initial 10).
AnimStreamImage ThreeChannels(uint32_t frames) {
  AnimStreamChannel raw, ones, ramp;
  raw.initial = 99.0f;
  ones.bias = 1.0f;
  ramp.scale = 0.5f;
  ramp.initial = 10.0f;
  for (uint32_t k = 0; k < frames; ++k) {
    raw.raw.push_back(100.0f + static_cast<float>(k));
    ramp.codes.push_back(static_cast<uint8_t>(2 * k));
  }
  return tools::LayOutAnimStream(30.0f, frames, {raw, ones, ramp}, frames);
}

TEST_F(AnimStreamTest, DecodesRawAndDeltaChannelsAsPlaybackAdvances) {
  AddFile("walk", ThreeChannels(40));
  RefPtr<AnimStream> s = Open("walk");
  ASSERT_TRUE(s->HasFile());
  EXPECT_EQ(s->GetChannelCount(), 3);
  EXPECT_FLOAT_EQ(s->GetDuration(), 40.0f / 30.0f);
  EXPECT_EQ(s->Update(0.1f), 0) << "not playing yet";
  EXPECT_EQ(s->Sample(0, nullptr, nullptr), 99.0f) << "before playback every channel has its initial value";
  EXPECT_EQ(s->Sample(1, nullptr, nullptr), 0.0f);
  EXPECT_EQ(s->Sample(2, nullptr, nullptr), 10.0f);
  EXPECT_EQ(s->Sample(3, nullptr, nullptr), 0.0f) << "no such channel";

  const int key = 0;
  s->SetUserTime(&key, 0.0f);
  // At time t: p = 30t, frame f = floor(p), r = p - f; delta channels are
  // decoded up to frame T = floor(30t - 1).
  struct Step {
    float raw, ones, ramp, rawStill;
  };
  const Step steps[] = {
      {102.3f, 1.3f, 11.9f, 102.0f},  // t 0.11: f 3, T 2
      {105.6f, 4.6f, 23.6f, 105.0f},  // t 0.22: f 6, T 5
      {108.9f, 7.9f, 46.1f, 108.0f},  // t 0.33: f 9, T 8
  };
  vrk::ChannelSamplePos still;
  still.step = 1;  // the player's no-interpolation flag
  for (const Step& step : steps) {
    EXPECT_EQ(s->Update(0.11f), 1);
    EXPECT_NEAR(s->Sample(0, nullptr, nullptr), step.raw, 2e-3f);
    EXPECT_NEAR(s->Sample(1, nullptr, nullptr), step.ones, 2e-3f);
    EXPECT_NEAR(s->Sample(2, nullptr, nullptr), step.ramp, 2e-3f);
    EXPECT_NEAR(s->Sample(0, nullptr, &still), step.rawStill, 2e-3f);
  }
}

TEST_F(AnimStreamTest, FrameRecordsWrapRoundTheRingAndPlaybackHoldsAtTheLastFrame) {
  // 12-byte records through a ring of 8192 bytes: records straddle its end
  // again and again.
  AnimStreamChannel a, b, c;
  const uint32_t frames = 1000;
  for (uint32_t k = 0; k < frames; ++k) {
    a.raw.push_back(static_cast<float>(k));
    b.raw.push_back(1000.0f + static_cast<float>(k));
    c.raw.push_back(-static_cast<float>(k));
  }
  AddFile("long", tools::LayOutAnimStream(30.0f, frames, {a, b, c}, frames));
  RefPtr<AnimStream> s = Open("long", 4);
  ASSERT_TRUE(s->HasFile());
  const int key = 0;
  s->SetUserTime(&key, 0.0f);
  float t = 0.0f;
  while (t < 30.0f) {
    s->Update(0.37f);
    t += 0.37f;
    EXPECT_NEAR(s->GetTime(), t, 1e-3f) << "the ring keeps ahead of playback";
    const float expected = t * 30.0f - 1.0f;  // between records floor(p) - 1 and floor(p)
    ASSERT_NEAR(s->Sample(0, nullptr, nullptr), expected, 0.02f) << "at " << t;
    ASSERT_NEAR(s->Sample(1, nullptr, nullptr), 1000.0f + expected, 0.02f) << "at " << t;
    ASSERT_NEAR(s->Sample(2, nullptr, nullptr), -expected, 0.02f) << "at " << t;
  }

  // A short file: playback stops at its last frame, which samples as it is.
  AddFile("short", ThreeChannels(10));
  RefPtr<AnimStream> shortStream = Open("short");
  shortStream->SetUserTime(&key, 0.0f);
  for (int i = 0; i < 10; ++i) shortStream->Update(0.5f);
  EXPECT_NEAR(shortStream->GetTime(), 10.0f / 30.0f, 1e-6f) << "held at the data there is";
  EXPECT_FLOAT_EQ(shortStream->Sample(0, nullptr, nullptr), 108.0f) << "frame 9, without interpolation";
}

TEST_F(AnimStreamTest, RefusesFilesItCannotPlay) {
  auto patch = [](AnimStreamImage image, size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = tools::WriteAnimStream(image);
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  const AnimStreamImage good = ThreeChannels(4);
  AnimStreamImage badOffset = good;
  badOffset.channels[1].offset = good.frameSize;  // one byte past the record
  AnimStreamImage zeroRate = good;
  zeroRate.rate = 0.0f;
  AnimStreamImage nanRate = good;
  nanRate.rate = std::numeric_limits<float>::quiet_NaN();
  std::vector<uint8_t> bytes = tools::WriteAnimStream(good);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int32_t units;
    const char* report;
  };
  const Case cases[] = {
      {"a short header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12), 4, "ends inside its header"},
      {"more channels than the ring holds", patch(good, 8, 600), 1, "do not fit"},
      {"channel records cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40), 4, "ends inside its 3"},
      {"an empty frame record", patch(good, 12, 0), 4, "frame record of 0 bytes"},
      {"a frame record larger than the ring", patch(good, 12, 9000), 4, "frame record of 9000"},
      {"a zero rate", tools::WriteAnimStream(zeroRate), 4, "frame rate"},
      {"a rate that is not a number", tools::WriteAnimStream(nanRate), 4, "frame rate"},
      {"too many frames", patch(good, 4, 0x80000000u), 4, "too many"},
      {"a channel outside its frame record", tools::WriteAnimStream(badOffset), 4, "outside its"},
      {"a ring that is not a power of two", bytes, 3, "not a power of two"},
      {"a ring larger than allowed", bytes, 2048, "not a power of two"},
      {"no such file", {}, 4, nullptr},
  };
  for (const Case& c : cases) {
    if (c.report != nullptr) device_->files["bad"] = c.file;
    testing::internal::CaptureStderr();
    RefPtr<AnimStream> s = Open(c.report != nullptr ? "bad" : "missing", c.units);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(s->HasFile()) << c.what;
    const int key = 0;
    s->SetUserTime(&key, 0.0f);
    EXPECT_EQ(s->Update(0.1f), 0) << c.what;
    EXPECT_EQ(s->Sample(0, nullptr, nullptr), 0.0f) << c.what;
    if (c.report != nullptr) {
      EXPECT_NE(err.find(c.report), std::string::npos) << c.what << ": " << err;
    } else {
      EXPECT_EQ(err, "") << c.what << ": a missing file is not reported";
    }
  }
}

TEST_F(AnimStreamTest, UsersAndTheHolderKeepAnOpenedStreamAlive) {
  ManagerScope manager;
  AddFile("cine", ThreeChannels(40));
  RefPtr<AnimStream> opened = manager->OpenAnimStream(Symbol("cine"), 4);
  ASSERT_TRUE(opened);
  vrk::WeakRef weak(opened.Get());
  AnimStream* s = opened.Get();
  opened = nullptr;
  ASSERT_NE(weak.Get<AnimStream>(), nullptr) << "the stream keeps itself until its users leave";
  EXPECT_EQ(manager->GetStreamCount(), 1);

  const int user = 0, holder = 0;
  s->AddUser(&user);
  s->SetUserTime(&user, 0.5f);
  EXPECT_EQ(s->GetUserTime(&user), 0.5f);
  s->Update(0.2f);
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_EQ(manager->OpenAnimStream(Symbol("cine"), 4).Get(), s) << "opening the name again reopens the live stream";
  EXPECT_FALSE(s->IsPlaying()) << "from its start";

  s->Hold(1);
  s->SetUserTime(&user, 0.0f);
  EXPECT_FALSE(s->IsPlaying()) << "held";
  s->Hold(0);

  s->SetHolder(&holder);
  s->RemoveUser(&user);
  EXPECT_NE(weak.Get<AnimStream>(), nullptr) << "the holder keeps it";
  s->ClearHolder();
  EXPECT_EQ(weak.Get<AnimStream>(), nullptr) << "no user and no holder: gone";
  EXPECT_EQ(manager->GetStreamCount(), 0);

  // A stream nobody used goes with the manager.
  manager->OpenAnimStream(Symbol("cine"), 4);
}

// The engine's functions, and AttachStreamByName as action 5.
class StreamRegistry : public vrk::AnimFunctionRegistry {
 public:
  vrk::AnimActionFunction GetActionFunction(int32_t n) const override {
    return n == kEngineActions ? &vrk::AttachStreamByName : AnimFunctionRegistry::GetActionFunction(n);
  }
};

TEST_F(AnimStreamTest, AStreamReelReadsTheStreamItsClassAttached) {
  ManagerScope manager(new StreamRegistry);
  AddFile("cine", ThreeChannels(40));
  // Bone id 2's x rotation comes from stream channel 0.
  tools::AnimReelImage reelImage;
  reelImage.frames = 40;
  reelImage.channels = {{2, 0, 0, tools::kReelStm, tools::EncodeStream(0)}};
  RefPtr<vrk::AnimReel> reel = MakeReel(reelImage, "cine", &*manager);
  // State 0 attaches the stream "cine" and plays the whole reel.
  tools::AnimClassImage c;
  tools::ClassState state;
  state.name = "cine";
  state.transitions = {{0, 0, {{6, 0, 0, tools::TaggedRef(0), vrk::AnimFunctionRegistry::kEngineActions}, {1, 0, 0, 0, 0}}}};
  c.states = {state};
  c.sequences = {{tools::TaggedRef(0), 0, "cine"}};
  c.steps = {{0, 0}, {-1, 0}};
  c.clips = {{0.0f, 1.3f, 1.0f, tools::TaggedRef(0), 0, 0, 0, 0, 0, "cine"}};
  c.reels = {{"cine", ""}};
  c.strings = std::string("cine", 5);
  c.values = {{3, tools::TaggedRef(0)}};
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  tools::AppendAnimClass(w, c, locals);
  Body body(w.Take(), locals);
  RefPtr<vrk::AnimClass> cls(static_cast<vrk::AnimClass*>(manager->GetClassResource()->Read(body.input, Symbol("cine"))));
  ASSERT_TRUE(cls);
  const vrk::SkeletonNode nodes[] = {{vrk::Vector3(0, 0, 0), 1, 0, -1}, {vrk::Vector3(0, 0, 1), 2, 1, 0}};
  std::unique_ptr<vrk::Skeleton> skeleton(vrk::Skeleton::Build(nodes, 2));
  std::unique_ptr<vrk::AnimationInst> inst(vrk::AnimationInst::Create(cls.Get(), skeleton.get()));
  ASSERT_NE(inst, nullptr);

  AnimStream* stream = inst->GetAttachedStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetHolder(), inst.get());
  EXPECT_EQ(stream->GetUserCount(), 1) << "the layer's stream reel bound it";
  EXPECT_FALSE(inst->IsStreamChanged());
  vrk::WeakRef weak(stream);

  for (int i = 0; i < 3; ++i) {
    float dt = 0.1f;
    inst->Update(dt, nullptr, nullptr);
    vrk::AnimManager::Update(0.1f);
  }
  EXPECT_NEAR(stream->GetTime(), 0.3f, 1e-5f) << "playback began with the layer's first step";
  EXPECT_EQ(reel->GetFrameCache(), nullptr) << "a stream reel's values are not the reel's to cache";
  vrk::BoneTransform t;
  inst->GetBoneTransform(skeleton->GetBoneAt(1)->ref, t);
  EXPECT_NEAR(t.rotation.x, stream->Sample(0, nullptr, nullptr), 1e-4f);
  EXPECT_NEAR(t.rotation.x, 99.0f + 9.0f, 0.01f) << "the stream's value at 0.3 s";

  inst->AttachStream(stream);
  EXPECT_TRUE(inst->IsStreamChanged()) << "attaching it again only marks it changed";
  inst->AttachStream(nullptr);
  EXPECT_EQ(weak.Get<AnimStream>(), nullptr) << "its one user and holder let it go";
  EXPECT_EQ(inst->GetAttachedStream(), nullptr);
}

}  // namespace
