// Streams as they are heard: stream files written by the tools, read by the
// real file server, moved by audiodrv through the IOP rings into sound
// memory and played by the SPU2 into the console's WAV output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "StreamFixture.h"
#include "support/Tones.h"

namespace sound_test {
namespace {

using namespace vrk;

constexpr double kRate = 48000.0;

// Both channels of the WAV file's samples (16-bit stereo after a 44-byte
// header).
struct Channels {
  std::vector<double> left, right;
};

Channels LoadWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Channels c;
  for (size_t at = 44; at + 4 <= f.size(); at += 4) {
    c.left.push_back(static_cast<int16_t>(f[at] | f[at + 1] << 8));
    c.right.push_back(static_cast<int16_t>(f[at + 2] | f[at + 3] << 8));
  }
  return c;
}

// Root mean square of x[from, to).
double Level(const std::vector<double>& x, size_t from, size_t to) {
  double sum = 0;
  to = std::min(to, x.size());
  for (size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Amplitude of the `hz` component of x[from, to).
double ToneAmplitude(const std::vector<double>& x, size_t from, size_t to, double hz) {
  const double power = console::test::TonePower(x, hz, from, to);
  to = std::min(to, x.size());
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(to > from ? to - from : 1);
}

// First and last sample index at or after `from` whose magnitude exceeds
// `threshold`; (0, 0) when none does.
std::pair<size_t, size_t> Audible(const std::vector<double>& x, size_t from, double threshold) {
  size_t first = 0, last = 0;
  bool seen = false;
  for (size_t i = from; i < x.size(); ++i) {
    if (std::fabs(x[i]) <= threshold) continue;
    if (!seen) first = i;
    seen = true;
    last = i;
  }
  return {first, last};
}

std::filesystem::path WavPath(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".wav");
}

TEST(StreamOutput, ATenSecondMonoStreamPlaysTenSecondsThenSilence) {
  PutStreamFile("streams/tone10.str", SineStream(10.0, 440.0));
  const std::filesystem::path wav = WavPath("vx_stream_mono_");
  size_t created = 0;
  bool stopped = false;
  WithStreamOutput(wav.string(), [&] {
    StreamEvents::Clear();
    TestOwner owner;
    StreamStruct* s = CreateStream("streams/tone10.str", owner);
    ASSERT_NE(s, nullptr);
    created = OutputSample();
    SNDSTRM_Play(s);
    stopped = FramesUntil([&] { return s->state == STREAM_STOPPED; }, 60 * 13);
    StreamFrames(60);  // a second of what follows
    EXPECT_EQ(StreamEvents::Started().size(), 1u);
    EXPECT_EQ(StreamEvents::Stopped(), StreamEvents::Started()) << "the stop reports the voice that started";
    SNDSTRM_FreeStream(s);
    EXPECT_EQ(owner.stops, 0);
  });
  EXPECT_TRUE(stopped) << "the stream stops at its end by itself";

  const Channels c = LoadWav(wav);
  const auto [first, last] = Audible(c.left, created, 1000.0);
  ASSERT_GT(last, first);
  // Every 32 KB of a channel's sound buffer is heard, its last frame
  // included: the 10 s last 10 s, to the 440 Hz wave's edges (the threshold
  // can miss a little of a half period at either end).
  const double seconds = static_cast<double>(last - first) / kRate;
  EXPECT_NEAR(seconds, 10.0, 0.0015);
  EXPECT_LT(first - created, static_cast<size_t>(kRate / 2)) << "the stream starts without a second request";
  // The tone is the file's, in both output channels of the mono voice.
  const size_t mid = first + static_cast<size_t>(5 * kRate);
  EXPECT_GT(ToneAmplitude(c.left, mid, mid + 4800, 440.0), 5000.0);
  EXPECT_LT(ToneAmplitude(c.left, mid, mid + 4800, 660.0), 500.0);
  EXPECT_GT(Level(c.right, mid, mid + 4800), 3000.0);
  // Silence after the end.
  EXPECT_LT(Level(c.left, last + 48, last + static_cast<size_t>(kRate / 2)), 20.0);
  EXPECT_LT(Level(c.right, last + 48, last + static_cast<size_t>(kRate / 2)), 20.0);
  std::filesystem::remove(wav);
}

TEST(StreamOutput, ALoopingStereoStreamPlaysThirtySecondsWithoutAGap) {
  PutStreamFile("streams/loop.str", SineStream(2.5, 440.0, 660.0, true));
  const std::filesystem::path wav = WavPath("vx_stream_loop_");
  size_t created = 0;
  WithStreamOutput(wav.string(), [&] {
    TestOwner owner;
    StreamStruct* s = CreateStream("streams/loop.str", owner);
    ASSERT_NE(s, nullptr);
    created = OutputSample();
    SNDSTRM_Play(s);
    StreamFrames(60 * 10);
    // Ten seconds in, the ring counters jump to where a stream that has
    // looped for most of a day would have them: 2^31 is passed a few seconds
    // later. The jump is whole rings, so the ring positions stay as they were.
    ASSERT_EQ(s->ringSize, 0x20000);
    for (StreamChannel& ch : s->channel) {
      ch.written += 0x7FFE0000u;
      ch.consumed += 0x7FFE0000u;
    }
    StreamFrames(60 * 21);
    EXPECT_GT(s->channel[0].consumed, 0x80000000u) << "the counters passed 2^31";
    EXPECT_EQ(s->state, STREAM_PLAYING);
    EXPECT_EQ(owner.stops, 0) << "no underflow, no time-out";
    SNDSTRM_FreeStream(s);
  });

  const Channels c = LoadWav(wav);
  const auto [first, last] = Audible(c.left, created, 1000.0);
  ASSERT_GT(last, first + static_cast<size_t>(30 * kRate));
  // Every 10 ms of 30 s carries both tones, each on its own side.
  const size_t window = 480;
  int quiet = 0, mixed = 0;
  for (size_t at = first + window; at + window <= first + static_cast<size_t>(30 * kRate); at += window) {
    if (Level(c.left, at, at + window) < 3000.0 || Level(c.right, at, at + window) < 3000.0) ++quiet;
    if (ToneAmplitude(c.left, at, at + 4 * window, 660.0) > 0.2 * ToneAmplitude(c.left, at, at + 4 * window, 440.0) ||
        ToneAmplitude(c.right, at, at + 4 * window, 440.0) > 0.2 * ToneAmplitude(c.right, at, at + 4 * window, 660.0))
      ++mixed;
  }
  EXPECT_EQ(quiet, 0) << "10 ms windows with a gap";
  EXPECT_EQ(mixed, 0) << "windows where a side carries the other side's tone";
  std::filesystem::remove(wav);
}

}  // namespace
}  // namespace sound_test
