// Screenshots of a program: the display follows VBlank from boot, so a
// program that never touches the GS still gets its frames written out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ConsoleTest.h"
#include "console/core/Clock.h"
#include "console/host/Crc32.h"
#include "console/spu2/Spu2.h"

namespace console::test {
namespace {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() / ("screenshot_test_" + std::to_string(getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Reads a PNG's size from its signature and header chunk; false when the
// file does not start as a PNG does. (The PNG back end's own tests decode
// whole files; this executable links no image library.)
bool ReadPngSize(const std::filesystem::path& file, uint32_t* width, uint32_t* height) {
  std::ifstream in(file, std::ios::binary);
  unsigned char b[24] = {};
  if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(b, kSignature, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
  auto be32 = [&](int at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]; };
  *width = be32(16), *height = be32(20);
  return true;
}

TEST(ProgramScreenshots, ProbeWritesTheRequestedFrameBeforeTouchingTheGs) {
  TempDir dir;
  std::filesystem::path shot = dir.path / "x.png";
  ProbeRun run = RunProbe("--vblanks 5 --screenshot 2:'" + shot.string() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(std::filesystem::exists(shot)) << run.output;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(ReadPngSize(shot, &w, &h));
  // Nothing set the display up: the picture is the plain 640 x 448 default.
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 448u);
}

TEST(ProgramScreenshots, EveryNthFrameLandsInTheFolder) {
  TempDir dir;
  ProbeRun run = RunProbe("--vblanks 5 --screenshot-every 2:'" + dir.path.string() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  uint32_t w = 0, h = 0;
  for (const char* name : {"frame-000002.png", "frame-000004.png"})
    EXPECT_TRUE(ReadPngSize(dir.path / name, &w, &h)) << name << "\n" << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir.path / "frame-000003.png"));
}

// --frame-crc logs every VBlank's picture, one "VBLANK CRC" line each, the
// CRC-32 of the pixels' RGBA bytes; a file that cannot be written fails the
// run.
TEST(ProgramScreenshots, FrameCrcLogsEveryVBlanksPicture) {
  // The CRC-32 of zlib and PNG.
  const char* check = "123456789";
  EXPECT_EQ(host::Crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);

  TempDir dir;
  const std::filesystem::path log = dir.path / "crc.txt";
  ProbeRun run = RunProbe("--vblanks 4 --frame-crc '" + log.string() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  // The untouched display: 640 x 448 of opaque black.
  host::Image black;
  black.width = 640;
  black.height = 448;
  black.pixels.assign(640 * 448, 0xFF000000u);
  char line[32];
  std::snprintf(line, sizeof line, "%08x", host::ImageCrc32(black));
  const std::string crc = line;
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "1 " + crc + "\n2 " + crc + "\n3 " + crc + "\n4 " + crc + "\n");

  run = RunProbe("--vblanks 2 --frame-crc '" + (dir.path / "no" / "such" / "crc.txt").string() + "'");
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("console: frame CRC file"), std::string::npos) << run.output;
}

// In real time the pictures come on the host's clock, and one that takes
// longer to write than a VBlank lasts puts the display behind; still the
// frame log holds every VBlank from the first to the one the limit stops at,
// and nothing is logged or written after it.
TEST(ProgramScreenshots, InRealTimeThePicturesEndAtTheVBlankLimit) {
  TempDir dir;
  const std::filesystem::path log = dir.path / "crc.txt";
  const std::filesystem::path shots = dir.path / "shots";
  ProbeRun run = RunProbe("--realtime --vblanks 60 --frame-crc '" + log.string() + "' --screenshot-every 1:'" +
                          shots.string() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("console: stopped after 60 VBlanks"), std::string::npos) << run.output;
  std::ifstream in(log);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_EQ(line.substr(0, line.find(' ')), std::to_string(lines));
  }
  EXPECT_EQ(lines, 60);
  EXPECT_TRUE(std::filesystem::exists(shots / "frame-000060.png"));
  EXPECT_FALSE(std::filesystem::exists(shots / "frame-000061.png"));
}

// The sound file holds exactly the console time of the VBlanks run, from
// the first cycle to the start of the VBlank the limit stops at: in real
// time too, where the process goes on for a while after the stop (here
// writing the pictures the display is behind on).
TEST(ProgramSound, TheWavFileHoldsExactlyTheVBlanksRun) {
  TempDir dir;
  const std::filesystem::path wav = dir.path / "sound.wav";
  const std::filesystem::path shots = dir.path / "shots";
  constexpr uint64_t kVBlanks = 60;
  const uint64_t samples = spu2::SampleAtCycle(VBlankStartCycle(kVBlanks));
  const std::string modes[] = {"", "--realtime --screenshot-every 1:'" + shots.string() + "'"};
  for (const std::string& mode : modes) {
    SCOPED_TRACE(mode);
    std::filesystem::remove(wav);
    const ProbeRun run = RunProbe(mode + " --vblanks 60 --wav '" + wav.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 44u);
    uint32_t data = 0;
    std::memcpy(&data, bytes.data() + 40, 4);
    EXPECT_EQ(data, samples * 4) << "the header's data size";
    EXPECT_EQ(bytes.size(), 44 + samples * 4);
  }
}

}  // namespace
}  // namespace console::test
