// Streamed sounds: the definition's keys, playing through the stream layer
// (channel table, group voice counts, the end of the file), the stream
// budget with its priorities and stealing, the names a stream file is
// looked for under and the failure rules. Files are read by the real file
// server and moved by the real audiodrv.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "StreamFixture.h"
#include "foundation/SymbolTable.h"
#include "platform/ResourcePaths.h"
#include "tools/StrStreamWriter.h"
#include "vrkSound/SoundListener.h"
#include "vrkSound/StrStream.h"

namespace sound_test {
namespace {

using namespace vrk;

// A streamed-sound definition read by the sound manager; null when it made
// no sound.
Sound* ReadStrStream(const std::string& name, const tools::StrStreamDefinition& stream) {
  tools::SymbolNames names;
  const std::vector<uint8_t> chunk = tools::WriteStrStreamDefinition(stream, names);
  return ReadSoundChunk(name, chunk, names);
}

tools::StrStreamDefinition Stream(const std::string& wave, int32_t priority, int32_t channels, bool looping = false) {
  tools::StrStreamDefinition d;
  d.wave = wave;
  d.priority = priority;
  d.channelcount = channels;
  d.looping = looping;
  return d;
}

StrStreamInst* AsStream(SoundInst* instance) { return static_cast<StrStreamInst*>(instance); }

SoundGroup* Sfx() { return static_cast<SoundGroup*>(GetSoundManager()->GetSound(Symbol("sfx"))); }

bool OnChannel(const StrStreamInst* i) { return (i->GetFlags() & StrStreamInst::kOnChannel) != 0; }

TEST(StrStreams, TheDefinitionsKeysSetTheStreamWithoutItsFile) {
  WithSoundSystem([] {
    tools::StrStreamDefinition d = Stream("Music\\Theme", 70, 2, true);
    d.group = "sfx/music";
    d.distcull = 0;
    d.celldist = true;
    d.volume = 3.0f;
    d.pan = -0.5f;
    d.maxdist = 500.0f;
    d.reverb = 0.25f;
    d.samplecount = 96000;
    d.samplerate = 48000;
    RefPtr<Sound> sound(ReadStrStream("theme", d));
    ASSERT_TRUE(sound) << "a stream needs no file to load";
    StrStream* s = sound->AsStrStream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetStreamName(), Symbol("music/theme"));
    EXPECT_EQ(s->GetGroup(), Symbol("sfx/music"));
    EXPECT_EQ(s->GetPriority(), 70);
    EXPECT_EQ(s->GetFlags(), StrStream::kLooping | StrStream::kCellDistance);
    EXPECT_EQ(s->GetVolume(), 1.0f);
    EXPECT_EQ(s->GetPan(), -0.5f);
    EXPECT_EQ(s->GetMaxDistance(), 500.0f);
    EXPECT_EQ(s->GetReverbSend(), 0.25f);
    EXPECT_EQ(s->GetChannelCount(), 2);
    EXPECT_EQ(s->GetSampleCount(), 96000);
    EXPECT_EQ(s->GetSampleRate(), 48000);

    tools::StrStreamDefinition bare;
    RefPtr<Sound> plain(ReadStrStream("speech/hello", bare));
    ASSERT_TRUE(plain);
    StrStream* p = plain->AsStrStream();
    EXPECT_EQ(p->GetStreamName(), Symbol("speech/hello")) << "no wave: the asset's own name";
    EXPECT_EQ(p->GetFlags(), StrStream::kDistanceCull);
    EXPECT_EQ(p->GetMaxDistance(), SpatialKeys::kDefaultMaxDistance);
    SoundInst* instance = plain->CreateInstance(nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(AsStream(instance)->GetPlayingLength(), 0.0f) << "no rate, no length";
    instance->Release();
    EXPECT_EQ(AsStream(sound->CreateInstance(nullptr))->GetPlayingLength(), FLT_MAX);
  });
}

TEST(StrStreams, AStreamPlaysOnAChannelUntilItsFileEnds) {
  PutStreamFile("streams/short.str", SineStream(2.0, 440.0));
  // The voice moves through its buffer only while the SPU2 mixes.
  WithStreamOutput("", [] {
    tools::StrStreamDefinition d = Stream("streams/short.str", 10, 1);
    d.samplecount = 96000;
    d.samplerate = 96000;  // the asset's rate until the stream's own is known
    RefPtr<Sound> sound(ReadStrStream("short", d));
    StrStreamInst* i = AsStream(sound->CreateInstance(nullptr));
    EXPECT_EQ(i->GetPlayingLength(), 1.0f);
    i->SetPan(0.5f);
    i->Start();
    ASSERT_NE(i->GetStream(), nullptr);
    EXPECT_TRUE(i->IsPlaying());
    EXPECT_EQ(StrStreamType::Get()->Playing().count, 1u);
    EXPECT_EQ(Sfx()->GetVoiceCount(), 1);
    EXPECT_EQ(i->GetStream()->volumeLeft, 16383) << "2D gains with the pan, no ramp at the start";
    EXPECT_EQ(i->GetStream()->volumeRight, 32767);
    EXPECT_FALSE(i->IsMarked());

    ASSERT_TRUE(FramesUntil([&] { return OnChannel(i); }));
    EXPECT_TRUE(i->IsMarked());
    EXPECT_TRUE(i->IsReady());
    const int channel = i->GetStream()->channel[0].voice;
    EXPECT_EQ(GetSoundManager()->GetStreamChannel(static_cast<uint32_t>(channel)), i);
    EXPECT_EQ(i->GetPlayingLength(), 2.0f) << "the stream's own rate on a channel";

    // The file runs out; the type's update stops the instance.
    ASSERT_TRUE(FramesUntil([&] { return i->GetStream() == nullptr; }));
    EXPECT_FALSE(i->IsPlaying());
    EXPECT_FALSE(OnChannel(i));
    EXPECT_EQ(GetSoundManager()->GetStreamChannel(static_cast<uint32_t>(channel)), nullptr);
    EXPECT_EQ(StrStreamType::Get()->Playing().count, 0u);
    EXPECT_EQ(Sfx()->GetVoiceCount(), 0);
    EXPECT_TRUE(i->IsMarked()) << "never cleared";
    i->Release();
    EXPECT_TRUE(FramesUntil([] { return SNDSTRM_StreamsInUse() == 0; }));
  });
}

TEST(StrStreams, HigherPrioritiesTakeTheBudgetFromLowerOnes) {
  PutStreamFile("streams/stereo.str", SineStream(5.0, 440.0, 660.0, true));
  PutStreamFile("streams/mono.str", SineStream(5.0, 550.0, 0.0, true));
  WithStreamSystem([] {
    ASSERT_EQ(GetSoundManager()->GetMaxAudioStreams(), 4u);
    RefPtr<Sound> stereo(ReadStrStream("stereo", Stream("streams/stereo.str", 50, 2)));
    StrStreamInst* a = AsStream(stereo->CreateInstance(nullptr));
    StrStreamInst* b = AsStream(stereo->CreateInstance(nullptr));
    a->Start();
    b->Start();
    ASSERT_NE(a->GetStream(), nullptr);
    ASSERT_NE(b->GetStream(), nullptr);

    RefPtr<Sound> equal(ReadStrStream("equal", Stream("streams/mono.str", 50, 1)));
    StrStreamInst* same = AsStream(equal->CreateInstance(nullptr));
    EXPECT_FALSE(same->CanStart());
    same->Start();
    EXPECT_EQ(same->GetStream(), nullptr) << "equal priority takes nothing";
    EXPECT_FALSE(same->IsPlaying()) << "a one-shot does not wait";
    RefPtr<Sound> waits(ReadStrStream("waits", Stream("streams/mono.str", 50, 1, true)));
    StrStreamInst* looping = AsStream(waits->CreateInstance(nullptr));
    looping->Start();
    EXPECT_EQ(looping->GetStream(), nullptr);
    EXPECT_TRUE(looping->IsPlaying()) << "a looping stream waits";
    EXPECT_EQ(StrStreamType::Get()->Waiting().count, 1u);

    RefPtr<Sound> urgent(ReadStrStream("urgent", Stream("streams/mono.str", 60, 1)));
    StrStreamInst* u = AsStream(urgent->CreateInstance(nullptr));
    EXPECT_TRUE(u->CanStart());
    u->Start();
    ASSERT_NE(u->GetStream(), nullptr);
    EXPECT_EQ((a->GetStream() == nullptr) + (b->GetStream() == nullptr), 1) << "one stereo stream gave way";
    EXPECT_EQ(StrStreamType::Get()->Playing().count, 2u);
    EXPECT_EQ(Sfx()->GetVoiceCount(), 2);

    for (StrStreamInst* i : {a, b, same, looping, u}) i->Release();
    EXPECT_EQ(StrStreamType::Get()->Waiting().count, 0u);
    EXPECT_TRUE(FramesUntil([] { return SNDSTRM_StreamsInUse() == 0; }));
  });
}

TEST(StrStreams, DistanceLowersThePriority) {
  WithSoundSystem([] {
    SoundListener listener;
    tools::StrStreamDefinition d = Stream("streams/far.str", 40, 1);
    d.maxdist = 100.0f;
    RefPtr<Sound> sound(ReadStrStream("far", d));
    StrStreamInst* i = AsStream(sound->CreateInstance(nullptr));
    EXPECT_EQ(i->GetEffectivePriority(), 40) << "not positioned";
    struct Case {
      float x;
      int expected;
    };
    for (const Case c : {Case{0.0f, 40}, Case{50.0f, 15}, Case{100.0f, 0}, Case{1000.0f, 0}, Case{NAN, 0}}) {
      SCOPED_TRACE(c.x);
      i->SetPosition(Vector4(c.x, 0.0f, 0.0f, 1.0f));
      EXPECT_EQ(i->GetEffectivePriority(), c.expected);
    }
    i->Release();
  });
}

TEST(StrStreams, AMissingFileIsLookedForInThePlatformsFolderAndThenGivenUp) {
  PutStreamFile("streams/ps2/voice.str", SineStream(0.5, 440.0));
  WithStreamSystem([] {
    RefPtr<Sound> moved(ReadStrStream("voice", Stream("streams/pc/voice.str", 0, 1)));
    StrStreamInst* i = AsStream(moved->CreateInstance(nullptr));
    i->Start();
    ASSERT_NE(i->GetStream(), nullptr);
    EXPECT_STREQ(i->GetStream()->name, "streams/ps2/voice.str");
    i->Release();

    RefPtr<Sound> missing(ReadStrStream("gone", Stream("streams/gone.str", 0, 1, true)));
    StrStreamInst* g = AsStream(missing->CreateInstance(nullptr));
    testing::internal::CaptureStderr();
    g->Start();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("streams/gone.str"), std::string::npos) << err;
    EXPECT_NE(g->GetFlags() & StrStreamInst::kStartFailed, 0u);
    EXPECT_FALSE(g->IsPlaying()) << "a failed stream does not wait";
    EXPECT_EQ(Sfx()->GetVoiceCount(), 0) << "the group's count is given back";
    // The file appears later: the failed instance is not retried.
    PutStreamFile("streams/gone.str", SineStream(0.5, 440.0));
    g->Start();
    EXPECT_EQ(g->GetStream(), nullptr);
    g->Release();
    EXPECT_TRUE(FramesUntil([] { return SNDSTRM_StreamsInUse() == 0; }));
  });
}

TEST(StrStreams, StreamFilesAreFoundUnderTheStreamKindsPath) {
  WithStreamSystem([] {
    ResourcePaths* paths = CreateResourcePaths(nullptr);
    paths->SetLoadOverrideFile(false);
    const String path = paths->ResolvePath(StrStream::kStreamFileKind, "amb/wind");
    EXPECT_STRNE(path.CStr(), "amb/wind");
    PutStreamFile(path.CStr(), SineStream(0.5, 440.0));
    RefPtr<Sound> sound(ReadStrStream("wind", Stream("amb/wind", 0, 1)));
    StrStreamInst* i = AsStream(sound->CreateInstance(nullptr));
    i->Start();
    ASSERT_NE(i->GetStream(), nullptr);
    EXPECT_STREQ(i->GetStream()->name, path.CStr());
    i->Release();
    DestroyResourcePaths();
    EXPECT_TRUE(FramesUntil([] { return SNDSTRM_StreamsInUse() == 0; }));
  });
}

TEST(StrStreams, ALostChannelWithoutAStreamIsReportedAndChangesNothing) {
  WithSoundSystem([] {
    testing::internal::CaptureStderr();
    StrStreamInst::ChannelLostCallBack(7);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("StrStream not playing on channel 7!"), std::string::npos) << err;
    EXPECT_EQ(GetSoundManager()->GetStreamChannel(7), nullptr);
  });
}

}  // namespace
}  // namespace sound_test
