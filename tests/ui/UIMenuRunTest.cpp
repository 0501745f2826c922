// The sample settings menu walked by ui_menu_run with the pad script
// tests/ui/run/settings.pad: the cursor and the bound values follow the
// script, and the last picture matches the golden one kept in
// tests/ui/golden (VX_UPDATE_GOLDENS=1, as `make goldens` sets it, writes
// it anew from the run instead).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;

struct Frame {
  int index = 0, item = 0, difficulty = 0, sensitivity = 0;
  std::string checksum;
};

// The checkout holding the build: the first folder above bin/ that has the
// goldens' folder.
fs::path SourceRoot() {
  for (fs::path dir = support::BinDir(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
    if (fs::is_directory(dir / "tests/ui/golden")) return dir;
  return {};
}

std::vector<Frame> RunProgram(const fs::path& script, const fs::path& picture, std::string& text) {
  const std::string command =
      (support::BinDir() / "ui_menu_run").string() + " " + script.string() + " " + picture.string() + " 60";
  const support::CommandRun run = support::RunCommand(command);
  text += run.output;
  EXPECT_EQ(run.status, 0) << text;
  std::vector<Frame> frames;
  std::istringstream lines(text);
  std::string word;
  while (lines >> word && word == "frame") {
    Frame f;
    std::string item, difficulty, sensitivity;
    lines >> f.index >> item >> f.item >> difficulty >> f.difficulty >> sensitivity >> f.sensitivity >> f.checksum;
    frames.push_back(f);
  }
  return frames;
}

TEST(UIMenuRun, TheSampleMenuFollowsThePadScriptAndMatchesItsGolden) {
  const fs::path root = SourceRoot();
  ASSERT_FALSE(root.empty()) << "no checkout above " << support::BinDir();
  const fs::path picture = fs::temp_directory_path() / ("ui_menu_run_" + std::to_string(::getpid()) + ".png");
  std::string text;
  const std::vector<Frame> frames = RunProgram(root / "tests/ui/run/settings.pad", picture, text);
  ASSERT_EQ(frames.size(), 60u) << text;
  std::vector<int> items;
  for (const Frame& f : frames)
    if (items.empty() || items.back() != f.item) items.push_back(f.item);
  EXPECT_EQ(items, (std::vector<int>{0, 1, 0, 1})) << "down, up, down";
  EXPECT_EQ(frames[0].difficulty, 1);
  EXPECT_EQ(frames[0].sensitivity, 5);
  EXPECT_EQ(frames.back().difficulty, 2) << "Normal stepped to Hard";
  EXPECT_EQ(frames.back().sensitivity, 7) << "two steps up from 5";
  EXPECT_NE(frames[0].checksum, frames.back().checksum);

  const fs::path golden = root / "tests/ui/golden/settings_menu.png";
  if (std::getenv("VX_UPDATE_GOLDENS") != nullptr) {
    fs::copy_file(picture, golden, fs::copy_options::overwrite_existing);
  } else {
    const support::Picture expected = support::ReadPicture(golden);
    const support::Picture shown = support::ReadPicture(picture);
    ASSERT_GT(expected.width, 0u) << golden << " is missing: make goldens writes it";
    ASSERT_EQ(shown.width, expected.width);
    ASSERT_EQ(shown.height, expected.height);
    uint32_t differing = 0;
    for (uint32_t y = 0; y < shown.height; ++y)
      for (uint32_t x = 0; x < shown.width; ++x) differing += shown.Same(expected, x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0u) << "pixels that differ from the golden";
  }
  fs::remove(picture);
}

}  // namespace
