// The sample level's music, end to end: skirmish runs headless on the
// sample disc, the sentries start the music asset "sample/theme" when they
// are born, and the console's sound output carries the song's four notes (a
// 220 Hz tone played at keys 57, 60, 64 and 62).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The left channel of skirmish's sound, run headless on the sample disc for
// `vblanks` with the program arguments `args`.
std::vector<double> RunSkirmishSound(const std::string& name, int vblanks, const std::string& args) {
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const fs::path host = fs::temp_directory_path() / ("vx_music_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(host);
  fs::create_directories(host / "proj" / "vx2");
  const fs::path wav = host / "out.wav";
  const std::string command = "timeout 120 '" + (build / "bin" / "skirmish").string() + "' --disc '" +
                              (build / "disc").string() + "' --host '" + host.string() + "' --vblanks " +
                              std::to_string(vblanks) + " --wav '" + wav.string() + "' " + args + " >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
  std::ifstream in(wav, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> left;
  for (size_t at = 44; at + 4 <= f.size(); at += 4) left.push_back(static_cast<int16_t>(f[at] | f[at + 1] << 8));
  fs::remove_all(host);
  return left;
}

// The song's four notes stand out in x[first, first + 8 beats).
void ExpectTheSong(const std::vector<double>& all, double fromSeconds) {
  const size_t first = static_cast<size_t>(fromSeconds * 48000), last = first + 8 * 19200;
  ASSERT_GE(all.size(), last);
  const std::vector<double> x(all.begin() + static_cast<std::ptrdiff_t>(first),
                              all.begin() + static_cast<std::ptrdiff_t>(last));
  const double between = Power(x, 200.0);
  for (double note : {220.0, 261.63, 329.63, 293.66})
    EXPECT_GT(Power(x, note), 100.0 * between) << note << " Hz from " << fromSeconds << " s";
}

TEST(MusicSampleLevel, TheLevelsSongIsHeardInTheProgramsSound) {
  // 48 kHz stereo: from 3 s (after the alarm) for two loops of the song
  // (eight beats of 0.4 s).
  ExpectTheSong(RunSkirmishSound("plain", 400, "level=sample"), 3.0);
}

// A movie at the level's first frame takes the sound hardware for its two
// seconds; afterwards the level's sound is as it was: the song plays on, and
// the alarm is as loud as ever (its sample, the first in sound memory, kept
// whole by the sound hardware's set-up again).
TEST(MusicSampleLevel, AfterAMovieTheLevelsSongPlaysOn) {
  const std::vector<double> left = RunSkirmishSound("movie", 500, "level=sample movie=intro");
  ASSERT_GE(left.size(), static_cast<size_t>(8 * 48000));
  // The movie's 440 Hz tone is heard first...
  const std::vector<double> movie(left.begin() + 60000, left.begin() + 130000);
  EXPECT_GT(Power(movie, 440.0), 100.0 * Power(movie, 400.0)) << "the movie played";
  // ... then, once the alarm is over, the song.
  ExpectTheSong(left, 4.6);
  double peak = 0;
  for (double v : left) peak = std::max(peak, std::fabs(v));
  EXPECT_LT(peak, 32000.0) << "the alarm is clipped";
}

}  // namespace
}  // namespace sound_test
