// Lip sync records read from "lipsync" chunks (checked before use), and lip
// streams: the lip time that starts with the line, advances while the
// stream plays on a channel and rests at the end of the lip data when the
// line ends or is cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "StreamFixture.h"
#include "foundation/SymbolTable.h"
#include "tools/LipSyncWriter.h"
#include "tools/StrStreamWriter.h"
#include "vrkSound/LipSync.h"

namespace sound_test {
namespace {

using namespace vrk;

// A lip sync read through the "lipsync" type; null when it was refused.
LipSync* ReadLipSync(const std::string& name, const std::vector<uint8_t>& body) {
  MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
  return static_cast<LipSync*>(LipSyncType::Get()->Read(input, Symbol(name.c_str())));
}

tools::LipSyncChunk Frames(uint32_t bytes, uint32_t frameSize = 4, float rate = 30.0f) {
  tools::LipSyncChunk c;
  c.frameSize = frameSize;
  c.frameRate = rate;
  for (uint32_t i = 0; i < bytes; ++i) c.frames.push_back(static_cast<uint8_t>(i * 7));
  return c;
}

Sound* ReadLipStream(const std::string& name, const std::string& wave, int32_t samples) {
  tools::StrStreamDefinition d;
  d.type = "lipstream";
  d.wave = wave;
  d.channelcount = 1;
  d.samplecount = samples;
  d.samplerate = 48000;
  tools::SymbolNames names;
  const std::vector<uint8_t> chunk = tools::WriteStrStreamDefinition(d, names);
  return ReadSoundChunk(name, chunk, names);
}

LipStreamInst* AsLip(SoundInst* instance) { return static_cast<LipStreamInst*>(instance->AsLipStreamInst()); }

TEST(LipSyncs, FramesComeFromTheDataSizeAndTheDurationFromTheRate) {
  WithSoundSystem([] {
    RefPtr<LipSync> v0(ReadLipSync("Speech/Hello", tools::WriteLipSync(Frames(300))));
    ASSERT_TRUE(v0);
    EXPECT_EQ(v0->GetFrameCount(), 75u);
    EXPECT_EQ(v0->GetDuration(), 2.5f);
    EXPECT_EQ(v0->GetFrames()[299], static_cast<uint8_t>(299 * 7));
    for (uint8_t i = 0; i < 12; ++i) EXPECT_EQ(v0->GetIndexTable()[i], i) << "version 0: the identity table";
    EXPECT_EQ(LipSyncType::Get()->FindLipSync(Symbol("SPEECH/hello")), v0.Get()) << "found in lower case";
    EXPECT_EQ(LipSyncType::Get()->FindLipSync(Symbol()), nullptr);
    EXPECT_EQ(ReadLipSync("speech/hello", tools::WriteLipSync(Frames(8))), v0.Get()) << "a loaded name is kept";

    tools::LipSyncChunk c = Frames(10, 3, 10.0f);
    c.version = 1;
    c.index = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    RefPtr<LipSync> v1(ReadLipSync("indexed", tools::WriteLipSync(c)));
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->GetIndexTable()[0], 11);
    EXPECT_EQ(v1->GetFrameCount(), 3u) << "a partial frame is not counted";
    EXPECT_EQ(v1->GetFrames()[0], 0);

    v0 = nullptr;
    EXPECT_EQ(LipSyncType::Get()->FindLipSync(Symbol("speech/hello")), nullptr) << "a freed lip sync leaves the map";
  });
}

TEST(LipSyncs, BadChunksLoadNothing) {
  WithSoundSystem([] {
    auto bytes = [](tools::LipSyncChunk c) { return tools::WriteLipSync(c); };
    tools::LipSyncChunk v2 = Frames(8);
    v2.version = 2;
    tools::LipSyncChunk v1Cut = Frames(0);
    v1Cut.version = 1;
    tools::LipSyncChunk longer = Frames(8);
    longer.dataSize = 0xFFFFFFF0u;
    std::vector<uint8_t> cutHeader = bytes(Frames(8));
    cutHeader.resize(15);
    std::vector<uint8_t> cutTable = bytes(v1Cut);
    cutTable.resize(20);
    const struct {
      const char* what;
      std::vector<uint8_t> body;
    } cases[] = {
        {"version 2", bytes(v2)},
        {"frame size 0", bytes(Frames(8, 0))},
        {"frame rate 0", bytes(Frames(8, 4, 0.0f))},
        {"negative frame rate", bytes(Frames(8, 4, -30.0f))},
        {"NaN frame rate", bytes(Frames(8, 4, std::numeric_limits<float>::quiet_NaN()))},
        {"header cut short", cutHeader},
        {"index table cut short", cutTable},
        {"more data claimed than held", bytes(longer)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      testing::internal::CaptureStderr();
      EXPECT_EQ(ReadLipSync("bad", c.body), nullptr);
      EXPECT_NE(testing::internal::GetCapturedStderr().find("lipsync bad"), std::string::npos);
      EXPECT_EQ(LipSyncType::Get()->FindLipSync(Symbol("bad")), nullptr);
    }
  });
}

TEST(LipStreams, TheLipTimeFollowsTheLineAndRestsAtTheEnd) {
  PutStreamFile("speech/line.str", SineStream(1.0, 440.0));
  WithStreamOutput("", [] {
    RefPtr<LipSync> lips(ReadLipSync("speech/line.str", tools::WriteLipSync(Frames(300))));
    RefPtr<Sound> sound(ReadLipStream("line", "speech/line.str", 48000));
    ASSERT_TRUE(sound);
    LipStream* asset = sound->AsLipStream();
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(sound->AsStrStream(), asset);
    EXPECT_EQ(asset->GetLipSync(), lips.Get());
    EXPECT_EQ(asset->GetLipDuration(), 2.5f);

    // Played to its end: the time advances from the channel start, and the
    // end of the stream (1 s) leaves it at the lip duration.
    LipStreamInst* i = AsLip(sound->CreateInstance(nullptr));
    ASSERT_NE(i, nullptr);
    i->Start();
    EXPECT_EQ(i->GetLipTime(), 0.0f);
    EXPECT_FALSE(i->IsLipActive());
    ASSERT_TRUE(FramesUntil([&] { return i->IsLipActive(); }));
    EXPECT_TRUE(i->IsRegistered());
    StreamFrames(30);
    EXPECT_NEAR(i->GetLipTime(), 0.5f, 1.5f / 60.0f);
    ASSERT_TRUE(FramesUntil([&] { return !i->IsPlaying(); }));
    EXPECT_EQ(i->GetLipTime(), 2.5f);
    EXPECT_FALSE(i->IsLipActive());
    EXPECT_FALSE(i->IsRegistered());
    EXPECT_EQ(LipStreamType::Get()->GetRegisteredCount(), 0u);

    // Cut short: the face goes to the last frame at once.
    i->Start();
    ASSERT_TRUE(FramesUntil([&] { return i->IsLipActive(); }));
    StreamFrames(10);
    EXPECT_LT(i->GetLipTime(), 0.5f);
    i->StopNow();
    EXPECT_EQ(i->GetLipTime(), 2.5f);
    EXPECT_FALSE(i->IsRegistered());
    i->Release();
    EXPECT_TRUE(FramesUntil([] { return SNDSTRM_StreamsInUse() == 0; }));
  });
}

TEST(LipStreams, ALineWithoutLipDataPlaysAndStopsOnceItsTimeIsLongPastTheStream) {
  PutStreamFile("speech/mute.str", SineStream(3.0, 440.0));
  WithStreamOutput("", [] {
    // The record claims 0.5 s; the lip time gives it 2 s more before the
    // instance stops itself while the stream still plays.
    RefPtr<Sound> sound(ReadLipStream("mute", "speech/mute.str", 24000));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->AsLipStream()->GetLipSync(), nullptr);
    EXPECT_EQ(sound->AsLipStream()->GetLipDuration(), 0.0f);
    LipStreamInst* i = AsLip(sound->CreateInstance(nullptr));
    i->Start();
    ASSERT_TRUE(FramesUntil([&] { return i->IsLipActive(); }));
    int frames = 0;
    ASSERT_TRUE(FramesUntil([&] {
      ++frames;
      return i->GetStream() == nullptr;
    }));
    EXPECT_NEAR(frames, 150, 3) << "stopped 2.5 s in, before the file's end";
    EXPECT_EQ(i->GetLipTime(), 0.0f) << "the lip duration";
    i->Release();
    EXPECT_TRUE(FramesUntil([] { return SNDSTRM_StreamsInUse() == 0; }));
  });
}

}  // namespace
}  // namespace sound_test
