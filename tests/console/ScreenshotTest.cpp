// Screenshots of a program: the display follows VBlank from boot, so a
// program that never touches the GS still gets its frames written out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --window-checks: SIGUSR1 holds the window on the next VBlank's picture,
// written beside it as the screenshot of that VBlank is; SIGUSR2 lets the
// window go on; SIGTERM closes it, and the run ends well. The probe shows a
// new colour each VBlank, and SDL's dummy video driver (asked for by name)
// stands in for a screen.
TEST(ProgramScreenshots, TheWindowHoldsTheVBlankWhosePictureItWrites) {
  TempDir dir;
  const std::filesystem::path held = dir.path / "held", shots = dir.path / "shots", out = dir.path / "out.txt";
  std::array<char, 4096> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  ASSERT_GT(n, 0);
  std::string probe(self.data(), static_cast<size_t>(n));
  probe = probe.substr(0, probe.rfind('/')) + "/console_entry_probe";
  std::vector<std::string> args = {probe, "--window-checks", held.string(), "--screenshot-every", "1:" + shots.string(),
                                   "colours"};
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } reaper{pid};

  // The output's n-th line that begins with `text`, within a generous bound.
  const auto line = [&](const std::string& text, int nth) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string output = ReadFile(out);
      size_t at = 0;
      for (int i = 0; i < nth && at != std::string::npos; ++i) at = output.find(text, i == 0 ? 0 : at + 1);
      if (at != std::string::npos) return output.substr(at, output.find('\n', at) - at);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
  };
  ASSERT_FALSE(line("colours", 1).empty()) << ReadFile(out);
  const auto shotName = [](uint64_t vblank) {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(vblank));
    return std::string(name);
  };
  // Waits for the screenshot of `vblank`, which the run writes on its way.
  const auto reach = [&](uint64_t vblank) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(shots / shotName(vblank)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  const std::string holds = "console: the window holds the picture of VBlank ";
  uint64_t last = 0;
  std::string previous;
  for (int hold = 1; hold <= 2; ++hold) {
    // Past the first VBlanks (the handler may not be in place yet), then
    // once the display shows another colour than the one held before: a
    // display that catches up on late VBlanks shows one colour for several.
    reach(10);
    for (uint64_t v = last + 1; !previous.empty() && v < last + 600; ++v) {
      reach(v);
      if (ReadFile(shots / shotName(v)) != previous) break;
    }
    ASSERT_EQ(::kill(pid, SIGUSR1), 0);
    const std::string said = line(holds, hold);
    ASSERT_FALSE(said.empty()) << ReadFile(out);
    const uint64_t vblank = std::strtoull(said.c_str() + holds.size(), nullptr, 10);
    EXPECT_GT(vblank, last);
    last = vblank;
    char name[40];
    std::snprintf(name, sizeof name, "held-%06llu.png", static_cast<unsigned long long>(vblank));
    EXPECT_NE(said.find((held / name).string()), std::string::npos) << said;
    // The held picture is that VBlank's screenshot, and no longer the one
    // held before.
    const std::string picture = ReadFile(held / name);
    EXPECT_FALSE(picture.empty());
    EXPECT_TRUE(picture == ReadFile(shots / shotName(vblank))) << name << " is not the picture of VBlank " << vblank;
    EXPECT_TRUE(picture != previous) << name << " is the picture held before";
    previous = picture;
    ASSERT_EQ(::kill(pid, SIGUSR2), 0);
  }
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  reaper.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << ReadFile(out);
  EXPECT_EQ(ReadFile(out).find("no window"), std::string::npos) << ReadFile(out);
}

}  // namespace
}  // namespace console::test
