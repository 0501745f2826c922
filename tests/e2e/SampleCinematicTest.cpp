// The sample level's cinematic end to end: skirmish runs headless straight
// into the level, where the trigger's level script plays the cinematic
// "sample/gate_flyby" (three seconds, skippable) five seconds after the level
// starts. The log tells when it is requested, when the player's start
// broadcast goes out and when its end (or skip) does. A run that stops
// halfway through has seen it start but not end; a full run sees it end by
// itself; a pad that presses start (the skip button) while it plays ends it
// early, as skipped. When it is over, the view it took comes back and stays
// where the level put it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRequested = "level cinematic sample/gate_flyby requested";
constexpr const char* kStarted = "level cinematic sample/gate_flyby started";
constexpr const char* kEnded = "level cinematic sample/gate_flyby ended\n";
constexpr const char* kSkipped = "level cinematic sample/gate_flyby ended (skipped)";

// The cinematic plays from about VBlank 290 to about 470.
constexpr int kHalfway = 400;
constexpr int kWhole = 520;

struct LevelRun : support::CommandRun {
  bool Has(const char* line) const { return output.find(line) != std::string::npos; }
  size_t At(const char* line) const { return output.find(line); }
};

// Runs skirmish on the sample level for vblanks VBlanks, with the pad
// script's text when it is not empty.
LevelRun RunLevel(const std::string& name, int vblanks, const std::string& padScript = "") {
  const fs::path scratch = fs::temp_directory_path() / ("vx_cine_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch / "host" / "proj" / "vx2");
  std::string pad;
  if (!padScript.empty()) {
    std::ofstream(scratch / "pad.txt") << padScript;
    pad = " --pad-script '" + (scratch / "pad.txt").string() + "'";
  }
  const std::string command = "timeout 120 '" + (support::BinDir() / "skirmish").string() + "' --disc '" +
                              support::BuiltDisc().string() + "' --host '" + (scratch / "host").string() +
                              "' --vblanks " + std::to_string(vblanks) + pad +
                              " startscreennum=0 level=sample 2>&1";
  LevelRun run;
  support::RunCommand(command, run);
  fs::remove_all(scratch);
  return run;
}

TEST(SampleCinematic, TheTriggerStartsItAndItEndsByItselfAfterItsLength) {
  const LevelRun halfway = RunLevel("halfway", kHalfway);
  ASSERT_EQ(halfway.status, 0) << halfway.output;
  EXPECT_TRUE(halfway.Has(kRequested)) << halfway.output;
  EXPECT_TRUE(halfway.Has(kStarted)) << halfway.output;
  EXPECT_FALSE(halfway.Has("level cinematic sample/gate_flyby ended")) << "it lasts three seconds\n" << halfway.output;

  const LevelRun whole = RunLevel("whole", kWhole);
  ASSERT_EQ(whole.status, 0) << whole.output;
  ASSERT_TRUE(whole.Has(kStarted)) << whole.output;
  ASSERT_TRUE(whole.Has(kEnded)) << whole.output;
  // The yard's detector script answers the player coming near, its
  // first-time event once.
  EXPECT_TRUE(whole.Has("detector yard_watch_1: onplayerinrange")) << whole.output;
  const size_t first = whole.At("detector yard_watch_1: onfirsttimeplayerinrange");
  ASSERT_NE(first, std::string::npos) << whole.output;
  EXPECT_EQ(whole.output.find("detector yard_watch_1: onfirsttimeplayerinrange", first + 1), std::string::npos);
  EXPECT_LT(whole.At(kRequested), whole.At(kStarted));
  EXPECT_LT(whole.At(kStarted), whole.At(kEnded));
  EXPECT_FALSE(whole.Has(kSkipped)) << whole.output;
  EXPECT_EQ(whole.output.find("level cinematic", whole.At(kEnded) + 1), std::string::npos)
      << "played once\n" << whole.output;
}

TEST(SampleCinematic, PressingStartWhileItPlaysSkipsIt) {
  // Start goes down at VBlank 360, well inside the cinematic, and is let go.
  const LevelRun skipped = RunLevel("skip", kHalfway, "0 0 plug\n360 0 down start\n366 0 up start\n");
  ASSERT_EQ(skipped.status, 0) << skipped.output;
  ASSERT_TRUE(skipped.Has(kStarted)) << skipped.output;
  EXPECT_TRUE(skipped.Has(kSkipped)) << "ended before its three seconds were up\n" << skipped.output;
  EXPECT_FALSE(skipped.Has(kEnded)) << skipped.output;

  // Pressed before the cinematic begins, start skips nothing.
  const LevelRun early = RunLevel("early", kWhole, "0 0 plug\n100 0 down start\n106 0 up start\n");
  ASSERT_EQ(early.status, 0) << early.output;
  EXPECT_TRUE(early.Has(kEnded)) << early.output;
  EXPECT_FALSE(early.Has(kSkipped)) << early.output;
}

TEST(SampleCinematic, TheLevelViewComesBackAfterItAndStaysPut) {
  // The run `make run` makes: the recorded pad input moves the sticks after
  // the cinematic, which must not fly the designer's view away.
  const fs::path host = fs::temp_directory_path() / ("vx_cine_view_" + std::to_string(getpid()));
  fs::remove_all(host);
  fs::create_directories(host / "proj" / "vx2");
  const fs::path shot = host / "after.png";
  const std::string command = "timeout 120 '" + (support::BinDir() / "skirmish").string() + "' --disc '" +
                              support::BuiltDisc().string() + "' --host '" + host.string() +
                              "' --vblanks 600 --screenshot '600:" + shot.string() +
                              "' playbackfile=/proj/vx2/input.ctr level=sample 2>&1";
  const support::CommandRun run = support::RunCommand(command);
  const std::string& output = run.output;
  ASSERT_EQ(run.status, 0) << output;
  ASSERT_TRUE(output.find(kEnded) != std::string::npos) << output;
  const support::Picture picture = support::ReadPicture(shot);
  fs::remove_all(host);
  ASSERT_GT(picture.height, 40u);
  // The yard's green floor fills the bottom of the designer's view.
  const uint8_t* floor = picture.At(picture.width / 2, picture.height - 20);
  EXPECT_GT(floor[1], floor[0] + 40) << "the view left the yard after the cinematic";
  EXPECT_GT(floor[1], floor[2] + 40) << "the view left the yard after the cinematic";
}

}  // namespace
