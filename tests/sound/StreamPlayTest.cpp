// Sound streams through their operations: creation and the ring each file
// gets, play requested before the data, stop and free with a read
// outstanding, headers that cannot be played, the retry rule for empty
// reads, lost voices and the stereo volumes. Files are read by the real file
// server and moved by the real audiodrv.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamFixture.h"
#include "foundation/Timer.h"

namespace sound_test {
namespace {

using namespace vrk;

// A stream file of exactly `bytes` bytes (a header and a tone).
std::vector<uint8_t> StreamOfSize(size_t bytes, tools::StreamFileHeader header = {}) {
  const std::vector<int16_t> pcm = tools::SinePcm(440.0, 48000, static_cast<double>(bytes) / 16 * 28 / 48000 + 0.01, 0.5);
  std::vector<uint8_t> file = tools::WriteStreamFile(header, pcm);
  file.resize(bytes);
  return file;
}

std::vector<uint8_t> WithHeader(std::vector<uint8_t> file, const tools::StreamFileHeader& h) {
  const std::vector<uint8_t> header = tools::WriteStreamHeader(h);
  std::copy(header.begin(), header.end(), file.begin());
  return file;
}

bool AllBlocksFree() {
  for (int32_t i = 0; i < StreamBufAllocator::GetCount(); ++i)
    if (!StreamBufAllocator::IsFree(i)) return false;
  return true;
}

bool Quiet() { return SNDSTRM_StreamsInUse() == 0 && AudioFilesInUse() == 0 && AudioFileRequestsInUse() == 0; }

TEST(StreamPlay, EachFileGetsItsRingAndAFifthStreamIsRefused) {
  PutStreamFile("streams/40k.str", StreamOfSize(40000));
  PutStreamFile("streams/20k.str", StreamOfSize(20000));
  PutStreamFile("streams/1m.str", StreamOfSize(1 << 20));
  WithStreamSystem([] {
    TestOwner owners[5];
    const char* paths[5] = {"streams/40k.str", "streams/20k.str", "streams/1m.str", "streams/40k.str", "streams/20k.str"};
    const int32_t rings[4] = {0x10000, 0x8000, 0x20000, 0x10000};
    for (int i = 0; i < 4; ++i) {
      StreamStruct* s = CreateStream(paths[i], owners[i]);
      ASSERT_NE(s, nullptr) << paths[i];
      EXPECT_EQ(s->ringSize, rings[i]) << paths[i];
      EXPECT_EQ(s->state, STREAM_LOADING);
      EXPECT_EQ(s->flags, STREAM_FIRST_DATA | STREAM_HEADER_PENDING | STREAM_LOAD_PENDING);
    }
    EXPECT_EQ(CreateStream(paths[4], owners[4]), nullptr);
    EXPECT_EQ(CreateStream("streams/missing.str", owners[4]), nullptr);
    // The first data sets each stream up; every block is then lent.
    EXPECT_TRUE(FramesUntil([&] {
      for (int i = 0; i < 4; ++i)
        if (owners[i].stream->state != STREAM_CUED) return false;
      return true;
    }));
    EXPECT_FALSE(AllBlocksFree());
    for (int i = 0; i < 4; ++i) SNDSTRM_FreeStream(owners[i].stream);
    EXPECT_TRUE(FramesUntil(Quiet));
    EXPECT_TRUE(AllBlocksFree());
    for (const TestOwner& o : owners) EXPECT_EQ(o.stops, 0);
  });
}

TEST(StreamPlay, PlayBeforeTheDataStartsTheVoicesOnceTheFirstUploadIsDone) {
  PutStreamFile("streams/stereo.str", SineStream(3.0, 440.0, 660.0));
  WithStreamSystem([] {
    StreamEvents::Clear();
    TestOwner owner;
    StreamStruct* s = CreateStream("streams/stereo.str", owner);
    ASSERT_NE(s, nullptr);
    SNDSTRM_Play(s);
    EXPECT_NE(s->flags & STREAM_PLAY_PENDING, 0u);
    EXPECT_FALSE(SNDSTRM_IsCued(s));
    ASSERT_TRUE(FramesUntil([&] { return s->state == STREAM_PLAYING; }));
    EXPECT_TRUE(SNDSTRM_IsCued(s));
    EXPECT_EQ(s->flags & STREAM_PLAY_PENDING, 0u);
    EXPECT_EQ(s->channels, 2);
    ASSERT_EQ(StreamEvents::Started(), std::vector<int>{s->channel[0].voice});
    const int left = s->channel[0].voice, right = s->channel[1].voice;
    ASSERT_NE(left, -1);
    ASSERT_NE(right, -1);

    // Each voice carries its own side only.
    SNDSTRM_SetVolume(s, 0x4000, 0x2000);
    EXPECT_EQ(Gains(left), std::make_pair(0.5f, 0.0f));
    EXPECT_EQ(Gains(right), std::make_pair(0.0f, 0.25f));
    float l = -1, r = -1;
    SNDSTRM_GetVolume(s, &l, &r);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(r, 0.25f);

    StreamFrames(10);
    SNDSTRM_StopStream(s);
    EXPECT_EQ(StreamEvents::Stopped(), std::vector<int>{left});
    EXPECT_TRUE(FramesUntil([&] { return s->state == STREAM_STOPPED; }));
    EXPECT_FALSE(SNDSTRM_IsPlaying(s));
    EXPECT_EQ(owner.stops, 0) << "a stop made by the stream code is no lost voice";
    SNDSTRM_FreeStream(s);
    EXPECT_EQ(StreamEvents::Stopped().size(), 1u) << "the voices were stopped already";
    EXPECT_TRUE(FramesUntil(Quiet));
    EXPECT_TRUE(AllBlocksFree());
  });
}

TEST(StreamPlay, AFileShorterThanTheBufferIsOneUploadAndStopsByItself) {
  PutStreamFile("streams/30000.str", StreamOfSize(30000));
  WithStreamOutput("", [] {  // the SPU2 runs: the voice moves through its buffer
    StreamEvents::Clear();
    TestOwner owner;
    StreamStruct* s = CreateStream("streams/30000.str", owner);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return s->state == STREAM_CUED; }));
    const StreamChannel& c = s->channel[0];
    EXPECT_EQ(c.written, 27952u);
    EXPECT_EQ(c.consumed, 0x8000u) << "the whole SPU buffer, silent past the data";
    EXPECT_EQ(c.remaining, -4816);
    EXPECT_EQ(s->position, 30000);
    SNDSTRM_Play(s);
    // 27952 bytes are 0.87 s of audio; two more halves play out (silence)
    // before the stream sees its end.
    ASSERT_TRUE(FramesUntil([&] { return s->state == STREAM_STOPPED; }, 60 * 3));
    EXPECT_GT(c.remaining, -0x8000);
    EXPECT_LE(c.remaining, -0x4000);
    EXPECT_EQ(StreamEvents::Stopped(), StreamEvents::Started());
    EXPECT_EQ(owner.stops, 0);
    SNDSTRM_FreeStream(s);
    EXPECT_TRUE(FramesUntil(Quiet));
  });
}

TEST(StreamPlay, StopAndFreeWithAReadOutstanding) {
  PutStreamFile("streams/pending.str", SineStream(3.0, 440.0));
  WithStreamSystem([] {
    StreamEvents::Clear();
    // Stopped before any data: no voice to report; the read's end finishes the stop.
    TestOwner stopped;
    StreamStruct* a = CreateStream("streams/pending.str", stopped);
    ASSERT_NE(a, nullptr);
    SNDSTRM_StopStream(a);
    // Stopping, or stopped already when the file server had finished the
    // read and its cancel ended it at once.
    EXPECT_TRUE(a->state == STREAM_STOPPING || a->state == STREAM_STOPPED) << a->state;
    EXPECT_TRUE(StreamEvents::Stopped().empty());
    EXPECT_TRUE(FramesUntil([&] { return a->state == STREAM_STOPPED; }));
    EXPECT_EQ(a->flags & (STREAM_FIRST_DATA | STREAM_LOAD_PENDING), 0u);
    EXPECT_EQ(a->channel[0].ring, 0u) << "no data was taken in";

    // Freed with its read outstanding: the record waits for the read, the
    // file is closed at once.
    TestOwner freed;
    StreamStruct* b = CreateStream("streams/pending.str", freed);
    ASSERT_NE(b, nullptr);
    AudioFile* file = b->file;
    SNDSTRM_FreeStream(b);
    // Waiting for the read, or released already when its cancel ended it at once.
    EXPECT_TRUE(b->inUse == 0 || b->state == STREAM_FREEING) << b->state;
    EXPECT_TRUE(file->IsClosing());
    EXPECT_TRUE(FramesUntil([&] { return b->inUse == 0; }));
    testing::internal::CaptureStderr();
    SNDSTRM_FreeStream(b);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unallocated stream free"), std::string::npos);

    SNDSTRM_FreeStream(a);
    EXPECT_TRUE(FramesUntil(Quiet));
    // Nothing was kept from the file server: a new stream still gets its data.
    TestOwner again;
    StreamStruct* c = CreateStream("streams/pending.str", again);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(FramesUntil([&] { return c->state == STREAM_CUED; }));
    SNDSTRM_FreeStream(c);
    EXPECT_TRUE(FramesUntil(Quiet));
    EXPECT_EQ(stopped.stops + freed.stops + again.stops, 0);
  });
}

TEST(StreamPlay, HeadersAreCheckedOnTheFirstData) {
  const std::vector<uint8_t> body = StreamOfSize(40000);
  struct Case {
    const char* name;
    tools::StreamFileHeader header;
    int32_t channels;   // 0: refused
    int32_t loopStart;  // as the stream keeps it
  };
  auto h = [](int32_t format, int32_t hertz, int32_t loop, int32_t channels) {
    tools::StreamFileHeader r;
    r.format = format;
    r.hertz = hertz;
    r.startLoop = loop;
    r.channels = channels;
    return r;
  };
  const Case cases[] = {
      {"format 0, count 0: mono", h(0, 48000, -1, 1), 1, -1},
      {"format 0, count 1: stereo", h(0, 48000, -1, 2), 2, -1},
      {"format 1, count 0", h(1, 48000, -1, 0), 0, 0},
      {"format 1, count 3", h(1, 48000, -1, 3), 0, 0},
      {"a loop at sample 28, mono", h(1, 48000, 28, 1), 1, 16},
      {"a loop inside a frame, mono: the frame's start", h(1, 48000, 40, 1), 1, 16},
      {"a loop at a stereo block", h(1, 48000, 1792, 2), 2, 2048},
      {"a loop inside a stereo block: the block's start", h(1, 48000, 1820, 2), 2, 2048},
      {"a loop inside the first stereo block", h(1, 48000, 28, 2), 2, 0},
      {"a loop beyond the audio", h(1, 48000, 100000, 1), 0, 0},
      {"a negative loop", h(1, 48000, -5, 1), 0, 0},
      {"a rate of 0", h(1, 0, -1, 1), 0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    PutStreamFile("streams/h" + std::to_string(i) + ".str", WithHeader(body, cases[i].header));
  PutStreamFile("streams/short.str", StreamOfSize(2047));
  WithStreamSystem([&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      TestOwner owner;
      testing::internal::CaptureStderr();
      StreamStruct* s = CreateStream("streams/h" + std::to_string(i) + ".str", owner);
      ASSERT_NE(s, nullptr) << c.name;
      FramesUntil([&] { return owner.stops != 0 || s->state == STREAM_CUED; });
      const std::string err = testing::internal::GetCapturedStderr();
      if (c.channels == 0) {
        EXPECT_EQ(owner.stops, 1) << c.name;
        EXPECT_EQ(s->inUse, 0) << c.name;
        EXPECT_NE(err.find("bad header"), std::string::npos) << c.name;
      } else {
        ASSERT_EQ(s->state, STREAM_CUED) << c.name;
        EXPECT_EQ(s->channels, c.channels) << c.name;
        EXPECT_EQ(s->loopStart, c.loopStart) << c.name;
        EXPECT_EQ(s->sampleRate, 48000) << c.name;
        EXPECT_TRUE(err.empty()) << c.name << ": " << err;
        SNDSTRM_FreeStream(s);
      }
      EXPECT_TRUE(FramesUntil(Quiet)) << c.name;
      EXPECT_TRUE(AllBlocksFree()) << c.name;
    }
    TestOwner owner;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateStream("streams/short.str", owner), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("shorter than its 2048-byte header"), std::string::npos);
    EXPECT_TRUE(FramesUntil(Quiet));
  });
}

// Counts stops without freeing: the record below is not one of the table's.
struct CountingOwner : SndStreamOwner {
  int stops = 0;
  void StopNow() override { ++stops; }
};

TEST(StreamPlay, AnEmptyReadIsRetriedForTwoSecondsFromTheLastGoodOne) {
  console::test::RunOnEe([] {
    constexpr uint32_t kSecond = kStreamReadTimeout / 2;
    struct Case {
      const char* name;
      uint32_t age;  // cycles since the last good read
      bool retried;
    };
    for (const Case c : {Case{"1 s", kSecond, true}, Case{"just under 2 s", kStreamReadTimeout - kSecond / 10, true},
                         Case{"2.5 s", kStreamReadTimeout + kSecond / 2, false}}) {
      CountingOwner owner;
      StreamStruct s{};
      s.inUse = 1;
      s.state = STREAM_LOADING;
      s.owner = &owner;
      s.flags = STREAM_FIRST_DATA | STREAM_HEADER_PENDING | STREAM_LOAD_PENDING;
      s.loadStart = GetCycleCount() - c.age;  // wraps below 0 early on: the difference still holds
      SndStreamLoadCallback(nullptr, 0, kStreamFirstRead, &s);
      EXPECT_EQ(s.flags & STREAM_LOAD_PENDING, 0u) << c.name;
      EXPECT_EQ(s.retries, c.retried ? 1 : 0) << c.name;
      EXPECT_EQ(owner.stops, c.retried ? 0 : 1) << c.name;
      EXPECT_EQ((s.flags & STREAM_FIRST_DATA) != 0, c.retried) << c.name << ": a retry reads from the start again";
    }
  });
}

TEST(StreamPlay, AReadThatComesBackAfterAStopOrAFreeFinishesIt) {
  console::test::RunOnEe([] {
    SNDSTRM_Init();
    const int32_t before = SNDSTRM_StreamsInUse();
    StreamStruct* s = AllocStream();
    ASSERT_NE(s, nullptr);
    s->state = STREAM_STOPPING;
    s->flags = STREAM_FIRST_DATA | STREAM_LOAD_PENDING;
    SndStreamLoadCallback(nullptr, 0, kStreamFirstRead, s);
    EXPECT_EQ(s->state, STREAM_STOPPED);
    EXPECT_EQ(s->flags, 0u);
    s->state = STREAM_FREEING;
    SndStreamLoadCallback(nullptr, 0, kStreamFirstRead, s);
    EXPECT_EQ(s->inUse, 0);
    EXPECT_EQ(SNDSTRM_StreamsInUse(), before);
    testing::internal::CaptureStderr();
    SndStreamLoadCallback(nullptr, 0, kStreamFirstRead, s);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("SndStreamLoadCallback() on freed stream!"), std::string::npos);
  });
}

// A stopped callback that frees its stream, as a streamed sound's owner does.
StreamStruct* g_freeOnStop = nullptr;
void FreeOnStop(int) {
  StreamStruct* s = g_freeOnStop;
  g_freeOnStop = nullptr;
  SNDSTRM_FreeStream(s);
}

TEST(StreamPlay, AStreamFreedFromItsStoppedCallbackWithAReadOutstandingIsReleased) {
  PutStreamFile("streams/freed.str", SineStream(6.0, 440.0));
  WithStreamSystem([] {
    TestOwner owner;
    StreamStruct* s = SNDSTRM_CreateStream("streams/freed.str", &owner, 0, StreamEvents::OnStarted, FreeOnStop);
    owner.stream = s;
    ASSERT_NE(s, nullptr);
    SNDSTRM_Play(s);
    ASSERT_TRUE(FramesUntil([&] { return s->state == STREAM_PLAYING && (s->flags & STREAM_LOAD_PENDING) != 0; }));
    g_freeOnStop = s;
    SNDSTRM_StopStream(s);
    EXPECT_EQ(g_freeOnStop, nullptr) << "the callback ran";
    // The stop leaves the record alone once its owner has freed it.
    EXPECT_TRUE(s->inUse == 0 || s->state == STREAM_FREEING) << s->state;
    EXPECT_TRUE(FramesUntil([&] { return s->inUse == 0; }));
    EXPECT_TRUE(FramesUntil(Quiet));
    EXPECT_TRUE(AllBlocksFree());
  });
}

TEST(StreamPlay, ALostVoiceEndsTheStreamThroughItsOwner) {
  PutStreamFile("streams/lost.str", SineStream(3.0, 440.0));
  WithStreamSystem([] {
    StreamEvents::Clear();
    TestOwner owner;
    StreamStruct* s = CreateStream("streams/lost.str", owner);
    ASSERT_NE(s, nullptr);
    SNDSTRM_Play(s);
    ASSERT_TRUE(FramesUntil([&] { return s->state == STREAM_PLAYING; }));
    const int voice = s->channel[0].voice;
    testing::internal::CaptureStdout();
    SND_LoseChannel(voice);  // taken away from outside the stream code
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(owner.stops, 1);
    EXPECT_EQ(s->inUse, 0) << "the owner freed it";
    EXPECT_NE(out.find("Buffer under flow"), std::string::npos);
    EXPECT_EQ(StreamEvents::Stopped(), std::vector<int>{voice});
    EXPECT_TRUE(FramesUntil(Quiet));
    EXPECT_TRUE(AllBlocksFree());
  });
}

}  // namespace
}  // namespace sound_test
