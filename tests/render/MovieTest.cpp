// The movie player: movies made with the MPEG writer, played headless from
// a memory file system, with their results, the pictures on the screen, the
// skip rule, the display pacing and bad streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/core/Clock.h"
#include "console/gs/Gs.h"
#include "console/ipu/Mpeg.h"
#include "console/ipu/ProgramStream.h"
#include "console/host/Audio.h"
#include "console/spu2/Spu2.h"
#include "foundation/Alloc.h"
#include "platform/FileSystem.h"
#include "platform/FileVolume.h"
#include "platform/ResourcePaths.h"
#include "ProgramDeviceScope.h"
#include "render/movies/MovieDecoder.h"
#include "render/movies/MovieDisplay.h"
#include "render/movies/MoviePlayer.h"
#include "render/movies/MovieAudio.h"
#include "support/EeRunner.h"
#include "support/MemoryDevice.h"
#include "tools/MpegWriter.h"

namespace {

using console::test::MemoryDevice;
using console::test::RunOnEe;
namespace ipu = console::ipu;

constexpr uint32_t kRed = 0xE02010, kBlue = 0x1030D0;

std::vector<uint32_t> Colours(size_t red, size_t blue) {
  std::vector<uint32_t> c(red, kRed);
  c.insert(c.end(), blue, kBlue);
  return c;
}

// What the skip callback saw.
struct SkipLog {
  int calls = 0;
  uint32_t firstPicture = 0;
  uint32_t skipAt = 0;        // answer 1 once this many pictures are out (0: never)
  uint32_t captureAt = 0;     // take the screen once this many pictures are out
  console::gs::Image capture;
};

// The sound output: the loudest sample of each tenth of a second, of either
// side and of each.
class PeakRecorder : public console::host::AudioOut {
 public:
  static constexpr size_t kWindow = 4800;
  bool Open(int, console::HostString*) override { return true; }
  bool IsOpen() const override { return true; }
  void Play(const int16_t* samples, size_t frames) override {
    for (size_t i = 0; i < 2 * frames && windows_ < kMaxWindows; ++i) {
      int& peak = peaks_[i % 2][windows_];
      peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
      if (++inWindow_ == 2 * kWindow) inWindow_ = 0, ++windows_;
    }
  }
  // Tenths of a second whose peak reached at least `level` (side 0 left,
  // 1 right, -1 either).
  int LoudWindows(int level, int side = -1) const {
    int n = 0;
    for (size_t w = 0; w < windows_; ++w) {
      const int peak = side < 0 ? std::max(peaks_[0][w], peaks_[1][w]) : peaks_[side][w];
      n += peak >= level;
    }
    return n;
  }

 private:
  static constexpr size_t kMaxWindows = 200;
  int peaks_[2][kMaxWindows] = {};
  size_t windows_ = 0, inWindow_ = 0;
};
SkipLog g_skip;

int PollSkip() {
  const uint32_t pictures = MovieDecoder::PicturesDecoded();
  if (g_skip.calls++ == 0) g_skip.firstPicture = pictures;
  if (g_skip.captureAt != 0 && pictures == g_skip.captureAt) g_skip.capture = console::gs::CaptureDisplay();
  return g_skip.skipAt != 0 && pictures >= g_skip.skipAt ? 1 : 0;
}

class MovieTest : public testing::Test {
 protected:
  void SetUp() override { g_skip = SkipLog{}; }
  // Plays name with these files on the current volume; stderr in *errors.
  int32_t Play(const char* name, std::string* errors = nullptr) {
    int32_t result = -1;
    RunOnEe([&] {
      auto* device = new MemoryDevice;  // the volume owns it
      device->files = files_;
      auto* files = new FileSystemBase;
      files->SetCurrentVolume(new FileVolume("Memory", 0, device));
      MoviePlayer* player = CreateMoviePlayer();
      testing::internal::CaptureStderr();
      result = player->Play(name, PollSkip);
      const std::string err = testing::internal::GetCapturedStderr();
      if (errors) *errors = err;
      blocksLeft_ = player->BlockCount();
      reportOn_ = vrk::Alloc::s_reportOutOfMemory;
      DestroyMoviePlayer();
      files->Shutdown();
      delete files;
    });
    return result;
  }
  void Add(const char* name, std::vector<uint8_t> bytes) {
    ResourcePaths* paths = GetResourcePaths();
    const std::string path = paths ? paths->ResolvePath(MoviePlayer::kMovieKind, name).CStr() : name;
    files_[path] = std::move(bytes);
  }

  std::map<std::string, std::vector<uint8_t>> files_;
  uint32_t blocksLeft_ = 99;
  bool reportOn_ = false;
};

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

TEST_F(MovieTest, AMoviePlaysToItsEndShowingItsColoursAndLeavesNothingBehind) {
  Add("intro", tools::WriteSolidMovie(64, 48, Colours(30, 30), 440));
  g_skip.captureAt = 20;
  PeakRecorder sound;
  RunOnEe([&] {
    console::spu2::SetAudioBackend(&sound);
    console::spu2::StartSoundOutput();
    EXPECT_EQ(Play("intro"), MoviePlayer::kFinished);
    console::spu2::FinishSoundOutput();
    console::spu2::SetAudioBackend(nullptr);
  });
  EXPECT_EQ(g_skip.firstPicture, MoviePlayer::kSkipAfterPictures + 1) << "never asked before the 11th picture";
  EXPECT_EQ(blocksLeft_, 0u);
  EXPECT_TRUE(reportOn_);
  // The tone (amplitude 6000) comes out of the SPU2 through its data input
  // for as long as the pictures last (60 at 30000/1001 a second: 2 s).
  EXPECT_GE(sound.LoudWindows(5500), 18);
  EXPECT_EQ(sound.LoudWindows(6500), 0);
  // In the middle the screen shows the movie's red, centred and full width.
  const console::gs::Image& image = g_skip.capture;
  ASSERT_EQ(image.width, 640);
  ASSERT_GT(image.height, 0);
  for (int x : {4, 320, 635}) {
    const uint32_t p = image.pixels[static_cast<size_t>(image.height / 2) * image.width + x];
    EXPECT_NEAR(Channel(p, 0), 0xE0, 6) << x;
    EXPECT_NEAR(Channel(p, 8), 0x20, 6) << x;
    EXPECT_NEAR(Channel(p, 16), 0x10, 6) << x;
  }
}

TEST_F(MovieTest, TheRenderDeviceRunsAgainWithItsDisplayAfterTheMovie) {
  Add("intro", tools::WriteSolidMovie(32, 32, Colours(12, 0), 0));
  RunOnEe([&] {
    render_test::ProgramDeviceScope scope;
    PS2RenderDevice& device = *scope.device;
    const auto frames = [&] {
      const uint32_t shown = device.GetFramesShown();
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(device.BeginFrame(1.0f / 30), 1);
        ASSERT_EQ(device.EndFrame(), 1);
      }
      scope.vblanks.Wait(8);
      EXPECT_GT(device.GetFramesShown(), shown);
    };
    frames();
    const int before = console::gs::CaptureDisplay().width;
    EXPECT_EQ(Play("intro"), MoviePlayer::kFinished);
    EXPECT_EQ(console::gs::CaptureDisplay().width, 640) << "the movie's display until the device draws";
    frames();
    EXPECT_EQ(console::gs::CaptureDisplay().width, before);
  });
}

TEST_F(MovieTest, ASkipEndsTheMovieWithTwo) {
  Add("intro", tools::WriteSolidMovie(32, 32, Colours(40, 0), 0));
  g_skip.skipAt = 1;
  EXPECT_EQ(Play("intro"), MoviePlayer::kSkipped);
  EXPECT_EQ(g_skip.calls, 1);
  EXPECT_EQ(g_skip.firstPicture, 11u);
  EXPECT_EQ(blocksLeft_, 0u);
}

TEST_F(MovieTest, AMovieShorterThanTheSkipRuleAndItsSoundPrerollStillPlaysToItsEnd) {
  Add("short", tools::WriteSolidMovie(32, 32, Colours(3, 0), 440));
  EXPECT_EQ(Play("short"), MoviePlayer::kFinished);
  EXPECT_EQ(g_skip.calls, 0);
}

TEST_F(MovieTest, MissingAndEmptyFilesAreNotPlayed) {
  std::string errors;
  EXPECT_EQ(Play("nothere", &errors), MoviePlayer::kNotPlayed);
  EXPECT_NE(errors.find("not found"), std::string::npos) << errors;
  Add("empty", {});
  EXPECT_EQ(Play("empty", &errors), MoviePlayer::kNotPlayed);
  EXPECT_EQ(blocksLeft_, 0u);
  EXPECT_TRUE(reportOn_);
}

// Bad streams: each ends the movie with a report, never a crash.
TEST_F(MovieTest, BadStreamsEndTheMovieWithAReport) {
  const std::vector<uint8_t> good = tools::WriteSolidMovie(32, 32, Colours(20, 0), 440);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* report;
  };
  std::vector<Case> cases;
  cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2 + 7),
                   "ends inside a packet"});
  // A pack in the middle of the movie.
  size_t pack = good.size() / 2;
  while (!(good[pack] == 0 && good[pack + 1] == 0 && good[pack + 2] == 1 && good[pack + 3] == 0xBA)) ++pack;
  std::vector<uint8_t> noStartCode = good;
  noStartCode[pack] = 0x47;
  cases.push_back({"nostart", noStartCode, "no start code"});
  std::vector<uint8_t> huge = good;  // its packet longer than anything the player can hold
  huge[pack + 14 + 4] = 0xFF;
  huge[pack + 14 + 5] = 0xFF;
  cases.push_back({"huge", huge, "larger than the staging buffer"});
  std::vector<uint8_t> big = good;  // the sequence header says 4095 x 4095
  for (size_t i = 0; i + 7 < big.size(); ++i)
    if (big[i] == 0 && big[i + 1] == 0 && big[i + 2] == 1 && big[i + 3] == 0xB3) {
      big[i + 4] = big[i + 5] = big[i + 6] = 0xFF;
      break;
    }
  cases.push_back({"big", big, "picture size"});
  cases.push_back({"noise", std::vector<uint8_t>(5000, 0x5A), "no start code"});
  for (const Case& c : cases) {
    Add(c.name, c.bytes);
    std::string errors;
    EXPECT_EQ(Play(c.name, &errors), MoviePlayer::kNotPlayed) << c.name;
    EXPECT_NE(errors.find(c.report), std::string::npos) << c.name << ": " << errors;
    EXPECT_EQ(blocksLeft_, 0u) << c.name;
  }
}

// The movie layer in audio mode 3, which the player itself does not choose:
// a mono stream whose every 512-byte block goes out as the left half of a
// 1024-byte unit, the right half silence. The tone is heard on the left
// only, for as long as the movie's pictures.
TEST(MovieLayer, AudioModeThreePlaysAMonoStreamOnTheLeftWithSilenceOnTheRight) {
  struct Source {
    std::vector<uint8_t> bytes;
    size_t at = 0;
  } source{tools::WriteSolidMovie(32, 32, Colours(30, 30), 440, 1)};
  PeakRecorder sound;
  RunOnEe([&] {
    console::spu2::SetAudioBackend(&sound);
    console::spu2::StartSoundOutput();
    ASSERT_NE(CreateMoviePlayer(), nullptr);  // movie memory
    MovieDecoder::Params params;
    params.audioMode = MovieDecoder::kAudioPcmSilence;
    params.context = &source;
    params.read = [](void* context, uint8_t* buffer, uint32_t max) -> int32_t {
      auto* s = static_cast<Source*>(context);
      if (s->at == s->bytes.size()) return -1;
      const size_t n = std::min<size_t>(max, s->bytes.size() - s->at);
      std::memcpy(buffer, s->bytes.data() + s->at, n);
      s->at += n;
      return static_cast<int32_t>(n);
    };
    params.refill = [](void*) {};
    ASSERT_TRUE(MovieAudio::Init());
    ASSERT_TRUE(MovieDecoder::Create(params));
    ASSERT_TRUE(MovieAudio::Prepare(MovieDecoder::kAudioPcmSilence, MovieDecoder::AudioHeader()));
    void* packet = nullptr;
    while (!MovieAudio::IsReady() && MovieDecoder::DecodePicture(&packet)) MovieAudio::Feed();
    EXPECT_TRUE(MovieAudio::IsReady()) << "the 49152-byte buffer fills before the movie ends";
    MovieAudio::Start();
    // A picture each 1/30 s while there are pictures, then the rest of the
    // sound.
    for (int frame = 0; frame < 120; ++frame) {
      if (!MovieDecoder::IsEnd()) MovieDecoder::DecodePicture(&packet);
      MovieAudio::Feed();
      const uint64_t until = console::ClockCycles() + console::kEeClockHz / 30;
      while (console::ClockCycles() < until) console::ReadCycleCounter();
    }
    MovieDecoder::Stop();
    MovieAudio::Stop();
    DestroyMoviePlayer();
    console::spu2::FinishSoundOutput();
    console::spu2::SetAudioBackend(nullptr);
  });
  // 60 pictures at 30000/1001 a second: 2 s of the tone (amplitude 6000).
  EXPECT_GE(sound.LoudWindows(5500, 0), 19);
  EXPECT_LE(sound.LoudWindows(5500, 0), 21);
  EXPECT_EQ(sound.LoudWindows(6500, 0), 0);
  EXPECT_EQ(sound.LoudWindows(100, 1), 0) << "the right side is silent";
}

// Solid colours come back out of the decoder within a few levels, in every
// macroblock column.
TEST(MpegRoundTrip, SolidColoursDecodeToThemselves) {
  const uint32_t colours[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x3CA0E6};
  std::vector<uint32_t> list(std::begin(colours), std::end(colours));
  tools::MpegOptions options;
  options.width = 48;
  options.height = 32;
  tools::MpegEncoder encoder(options);
  std::vector<uint8_t> rgb(48 * 32 * 3);
  for (uint32_t c : list) {
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = c >> 16, rgb[i + 1] = c >> 8 & 0xFF, rgb[i + 2] = c & 0xFF;
    encoder.AddPicture(rgb.data());
  }
  const std::vector<uint8_t> stream = encoder.Stream();
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(ipu::FindSequenceSize(stream.data(), static_cast<uint32_t>(stream.size()), &width, &height));
  EXPECT_EQ(width, 48u);
  EXPECT_EQ(height, 32u);
  alignas(16) static uint8_t work[8192];
  ipu::MpegDecoder* decoder = ipu::CreateMpegDecoder(work, sizeof work, width, height);
  ASSERT_NE(decoder, nullptr);
  struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
  } source{&stream};
  const auto read = [](void* context, uint8_t* buffer, uint32_t max) -> int32_t {
    auto* s = static_cast<Source*>(context);
    if (s->at == s->bytes->size()) return -1;
    const size_t n = std::min<size_t>(max, s->bytes->size() - s->at);
    std::memcpy(buffer, s->bytes->data() + s->at, n);
    s->at += n;
    return static_cast<int32_t>(n);
  };
  std::vector<uint8_t> picture(ipu::PictureBytes(width, height, ipu::PixelFormat::Rgba32));
  for (uint32_t c : list) {
    ASSERT_EQ(ipu::DecodeMpegPicture(decoder, read, &source, picture.data(), static_cast<uint32_t>(picture.size()),
                                     ipu::PixelFormat::Rgba32),
              ipu::DecodeStatus::Picture);
    // The first and last pixel of each 16-pixel column.
    for (size_t at : {size_t{0}, picture.size() / 3, picture.size() - 4}) {
      EXPECT_NEAR(picture[at], c >> 16, 4) << std::hex << c;
      EXPECT_NEAR(picture[at + 1], c >> 8 & 0xFF, 4) << std::hex << c;
      EXPECT_NEAR(picture[at + 2], c & 0xFF, 4) << std::hex << c;
      EXPECT_EQ(picture[at + 3], 0x80);
    }
  }
  EXPECT_EQ(ipu::DecodeMpegPicture(decoder, read, &source, picture.data(), static_cast<uint32_t>(picture.size()),
                                   ipu::PixelFormat::Rgba32),
            ipu::DecodeStatus::End);
  EXPECT_TRUE(ipu::MpegIsEnd(decoder));
  ipu::DeleteMpegDecoder(decoder);
}

// A picture with detail: a gradient and a checkerboard survive coding.
TEST(MpegRoundTrip, DetailSurvivesTheAcCoefficients) {
  tools::MpegOptions options;
  options.width = 32;
  options.height = 32;
  tools::MpegEncoder encoder(options);
  std::vector<uint8_t> rgb(32 * 32 * 3);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint8_t v = static_cast<uint8_t>(((x / 4 + y / 4) & 1) ? 200 : 8 * x);
      for (int k = 0; k < 3; ++k) rgb[(y * 32 + x) * 3 + k] = v;
    }
  encoder.AddPicture(rgb.data());
  const std::vector<uint8_t> stream = encoder.Stream();
  alignas(16) static uint8_t work[8192];
  ipu::MpegDecoder* decoder = ipu::CreateMpegDecoder(work, sizeof work, 32, 32);
  ASSERT_NE(decoder, nullptr);
  size_t at = 0;
  struct Source {
    const std::vector<uint8_t>* bytes;
    size_t* at;
  } source{&stream, &at};
  const auto read = [](void* context, uint8_t* buffer, uint32_t max) -> int32_t {
    auto* s = static_cast<Source*>(context);
    if (*s->at == s->bytes->size()) return -1;
    const size_t n = std::min<size_t>(max, s->bytes->size() - *s->at);
    std::memcpy(buffer, s->bytes->data() + *s->at, n);
    *s->at += n;
    return static_cast<int32_t>(n);
  };
  std::vector<uint8_t> picture(ipu::PictureBytes(32, 32, ipu::PixelFormat::Rgba32));
  ASSERT_EQ(ipu::DecodeMpegPicture(decoder, read, &source, picture.data(), static_cast<uint32_t>(picture.size()),
                                   ipu::PixelFormat::Rgba32),
            ipu::DecodeStatus::Picture);
  // Macroblock columns: pixel (x, y) of column x / 16.
  int worst = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const size_t p = ((x / 16) * 2 * 256 + y * 16 + x % 16) * 4;
      worst = std::max(worst, std::abs(picture[p] - rgb[(y * 32 + x) * 3]));
    }
  EXPECT_LE(worst, 24);
  ipu::DeleteMpegDecoder(decoder);
}

// The demultiplexer leaves a packet cut off at the end for the next call,
// and stops at a packet a callback refuses.
TEST(ProgramStream, PacketsSplitAcrossCallsAndRefusalsResumeWhereTheyStopped) {
  const std::vector<uint8_t> movie = tools::WriteSolidMovie(32, 32, Colours(4, 0), 440);
  struct Sink {
    std::vector<uint8_t> video, audio;
    int refuse = 0;  // audio packets still to refuse
  } sink;
  ipu::DemuxCallbacks callbacks;
  callbacks.context = &sink;
  callbacks.video = [](void* c, const uint8_t* d, uint32_t n) {
    static_cast<Sink*>(c)->video.insert(static_cast<Sink*>(c)->video.end(), d, d + n);
    return true;
  };
  callbacks.audio = [](void* c, const uint8_t* d, uint32_t n) {
    auto* s = static_cast<Sink*>(c);
    if (s->refuse > 0) {
      --s->refuse;
      return false;
    }
    s->audio.insert(s->audio.end(), d, d + n);
    return true;
  };
  ipu::ProgramStreamDemuxer whole(callbacks, 0);
  uint32_t used = 0;
  ASSERT_EQ(whole.Feed(movie.data(), static_cast<uint32_t>(movie.size()), &used), ipu::DemuxStatus::End);
  EXPECT_EQ(used, movie.size());
  const Sink expected = sink;
  EXPECT_EQ(std::string(expected.audio.begin(), expected.audio.begin() + 4), "SShd");

  sink = Sink{};
  sink.refuse = 3;
  ipu::ProgramStreamDemuxer pieces(callbacks, 0);
  std::vector<uint8_t> pending;
  size_t at = 0;
  ipu::DemuxStatus status = ipu::DemuxStatus::NeedData;
  int refusals = 0;
  while (status != ipu::DemuxStatus::End) {
    const size_t n = std::min<size_t>(777, movie.size() - at);
    pending.insert(pending.end(), movie.begin() + at, movie.begin() + at + n);
    at += n;
    status = pieces.Feed(pending.data(), static_cast<uint32_t>(pending.size()), &used);
    ASSERT_NE(status, ipu::DemuxStatus::Error) << pieces.Error();
    refusals += status == ipu::DemuxStatus::Refused ? 1 : 0;
    pending.erase(pending.begin(), pending.begin() + used);
  }
  EXPECT_EQ(refusals, 3);
  EXPECT_EQ(sink.video, expected.video);
  EXPECT_EQ(sink.audio, expected.audio);
}

// PAL pacing: a picture holds for 2 VSyncs, and for 1 whenever the
// accumulator passes 10000, which gives NTSC's 29.97 pictures a second on a
// 50 Hz display; NTSC shows a new picture at each frame's even field.
TEST(MoviePacing, PalHoldsTwoVSyncsAndOneWhenTheAccumulatorPasses) {
  MovieDisplay::Pacing pal(MovieDisplay::kModePal);
  std::vector<int> swaps;
  for (int v = 1; v <= 12; ++v)
    if (pal.Tick(false, true)) swaps.push_back(v);
  EXPECT_EQ(swaps, (std::vector<int>{2, 4, 6, 7, 9, 11, 12}));
  MovieDisplay::Pacing longRun(MovieDisplay::kModePal);
  int shown = 0;
  for (int v = 0; v < 50000; ++v) shown += longRun.Tick(false, true) ? 1 : 0;
  EXPECT_NEAR(shown, 29970, 2);
  // Nothing waiting: nothing shown, and the hold carries on.
  MovieDisplay::Pacing idle(MovieDisplay::kModePal);
  EXPECT_FALSE(idle.Tick(false, false));
  EXPECT_FALSE(idle.Tick(false, false));
  EXPECT_TRUE(idle.Tick(false, true));

  MovieDisplay::Pacing ntsc(MovieDisplay::kModeNtsc);
  std::vector<int> frames;
  for (int v = 1; v <= 8; ++v)
    if (ntsc.Tick(v % 2 == 1, true)) frames.push_back(v);
  EXPECT_EQ(frames, (std::vector<int>{2, 4, 6, 8}));
}

}  // namespace
