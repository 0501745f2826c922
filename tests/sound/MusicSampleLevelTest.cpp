// The sample level's music, end to end: skirmish runs headless on the
// sample disc, the sentries start the music asset "sample/theme" when they
// are born, and the console's sound output carries the song's four notes (a
// 220 Hz tone played at keys 57, 60, 64 and 62).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Tones.h"

namespace sound_test {
namespace {

namespace fs = std::filesystem;

// The strength of frequency f in the samples.
double Power(const std::vector<double>& x, double f) { return console::test::TonePower(x, f); }

TEST(MusicSampleLevel, TheLevelsSongIsHeardInTheProgramsSound) {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const fs::path host = fs::temp_directory_path() / ("vx_music_run_" + std::to_string(getpid()));
  fs::remove_all(host);
  fs::create_directories(host / "proj" / "vx2");
  const fs::path wav = host / "out.wav";
  const std::string command = "timeout 120 '" + (build / "bin" / "skirmish").string() + "' --disc '" +
                              (build / "disc").string() + "' --host '" + host.string() +
                              "' --vblanks 400 --wav '" + wav.string() + "' level=sample >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
  std::ifstream in(wav, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 48 kHz stereo: from 3 s (after the alarm) for two loops of the song
  // (eight beats of 0.4 s).
  const size_t first = 3 * 48000, last = first + 8 * 19200;
  ASSERT_GE(f.size(), 44 + 4 * last);
  std::vector<double> left;
  for (size_t i = first; i < last; ++i) left.push_back(static_cast<int16_t>(f[44 + 4 * i] | f[45 + 4 * i] << 8));
  const double between = Power(left, 200.0);
  for (double note : {220.0, 261.63, 329.63, 293.66})
    EXPECT_GT(Power(left, note), 100.0 * between) << note << " Hz";
  fs::remove_all(host);
}

}  // namespace
}  // namespace sound_test
