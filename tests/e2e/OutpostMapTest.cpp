// The second sample map end to end: skirmish loads "outpost" behind the
// loading screen, plays the intro cinematic its region names, hands the
// view back to the map's camera when the intro is over. Two runs give the
// same frame checksums. (The unload is checked in process, by the boot
// tests: a run stopped at its VBlank limit does not shut down.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>

#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;

// The intro plays from about VBlank 30 to 150.
constexpr int kVBlanks = 240;

struct MapRun : support::CommandRun {
  std::string crcs;
  support::Picture last;
  bool Has(const char* line) const { return output.find(line) != std::string::npos; }
};

MapRun RunOutpost(const std::string& name) {
  const fs::path scratch = fs::temp_directory_path() / ("vx_outpost_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch / "host" / "proj" / "vx2");
  const fs::path crcLog = scratch / "crc.txt";
  const fs::path picture = scratch / "last.png";
  const std::string command = "timeout 120 '" + (support::BinDir() / "skirmish").string() + "' --disc '" +
                              support::BuiltDisc().string() + "' --host '" + (scratch / "host").string() +
                              "' --vblanks " + std::to_string(kVBlanks) + " --frame-crc '" + crcLog.string() +
                              "' --screenshot " + std::to_string(kVBlanks) + ":'" + picture.string() +
                              "' startscreennum=0 level=outpost 2>&1";
  MapRun run;
  support::RunCommand(command, run);
  std::ifstream in(crcLog);
  run.crcs.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  run.last = support::ReadPicture(picture);
  fs::remove_all(scratch);
  return run;
}

// How many colours the picture shows.
size_t Colours(const support::Picture& p) {
  std::set<std::tuple<uint8_t, uint8_t, uint8_t>> seen;
  for (uint32_t y = 0; y < p.height; y += 4)
    for (uint32_t x = 0; x < p.width; x += 4) seen.insert({p.At(x, y)[0], p.At(x, y)[1], p.At(x, y)[2]});
  return seen.size();
}

TEST(OutpostMap, LoadsPlaysItsIntroAndThenShowsTheMapTheSameOnEveryRun) {
  const MapRun first = RunOutpost("a");
  ASSERT_EQ(first.status, 0) << first.output;
  for (const char* line : {"HUD: loading screen shown", "region outpost online",
                           "map outpost: intro cinematic outpost/intro\n",
                           "map outpost: intro cinematic outpost/intro over"})
    EXPECT_TRUE(first.Has(line)) << line << "\n" << first.output;
  // After the intro the map's camera shows the court: floor, wall and crate,
  // not the fog colour alone.
  ASSERT_GT(first.last.width, 0u);
  EXPECT_GE(Colours(first.last), 4u);

  const MapRun second = RunOutpost("b");
  ASSERT_EQ(second.status, 0) << second.output;
  ASSERT_FALSE(first.crcs.empty());
  EXPECT_EQ(first.crcs, second.crcs) << "two runs draw the same frames";
}

}  // namespace
