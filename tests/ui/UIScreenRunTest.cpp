// The sample screen shown by ui_screen_run: it enters with its panel
// sliding in, bobs while active, leaves sliding out and is popped; two runs
// print the same frames, pictures included.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;

struct Frame {
  int index = 0;
  std::string state;
  float x = 0.0f, y = 0.0f;
  std::string checksum;
};

std::vector<Frame> RunProgram(std::string& text) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "ui_screen_run";
  const std::string command = program.string() + " 60 40";
  const support::CommandRun run = support::RunCommand(command);
  text += run.output;
  EXPECT_EQ(run.status, 0) << text;
  std::vector<Frame> frames;
  std::istringstream lines(text);
  std::string word;
  while (lines >> word && word == "frame") {
    Frame f;
    lines >> f.index >> f.state >> f.x >> f.y >> f.checksum;
    frames.push_back(f);
  }
  return frames;
}

TEST(UIScreenRun, TheSampleScreenSlidesInAndOutAndTwoRunsAgree) {
  std::string first, second;
  const std::vector<Frame> frames = RunProgram(first);
  RunProgram(second);
  ASSERT_EQ(frames.size(), 60u) << first;
  EXPECT_EQ(first, second) << "two runs print the same frames and pictures";

  EXPECT_EQ(frames[0].state, "entering");
  EXPECT_LT(frames[0].x, frames[10].x) << "sliding in from the left";
  EXPECT_EQ(frames[20].state, "active");
  EXPECT_EQ(frames[20].x, 0.0f);
  EXPECT_GT(frames[29].y, 0.0f) << "bobbing while active";
  EXPECT_EQ(frames[45].state, "exiting");
  EXPECT_GT(frames[45].x, 0.0f) << "sliding out to the right";
  EXPECT_EQ(frames[59].state, "none") << "popped once exited";
  std::set<std::string> pictures;
  for (int i = 2; i < 14; ++i) pictures.insert(frames[i].checksum);
  EXPECT_EQ(pictures.size(), 12u) << "every frame of the slide shows the panel somewhere else";
  EXPECT_EQ(frames[59].checksum, frames[0].checksum) << "off screen before and after";
  EXPECT_NE(frames[20].checksum, frames[0].checksum);
}

}  // namespace
