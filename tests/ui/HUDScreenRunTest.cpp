// The sample HUD test screen shown by hud_screen_run with the pad script
// tests/ui/run/hud_screen.pad: the list box's cursor follows the script,
// skips the disabled row and scrolls, and the last picture matches the
// golden one kept in tests/ui/golden (VX_UPDATE_GOLDENS=1, as `make
// goldens` sets it, writes it anew from the run instead).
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
  int index = 0, selected = 0, first = 0;
  std::string checksum;
};

fs::path SourceRoot() {
  for (fs::path dir = support::BinDir(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
    if (fs::is_directory(dir / "tests/ui/golden")) return dir;
  return {};
}

std::vector<Frame> RunScreen(const fs::path& script, const fs::path& picture, std::string& text) {
  const std::string command =
      (support::BinDir() / "hud_screen_run").string() + " " + script.string() + " " + picture.string() + " 70";
  const support::CommandRun run = support::RunCommand(command);
  text += run.output;
  EXPECT_EQ(run.status, 0) << text;
  std::vector<Frame> frames;
  std::istringstream lines(text);
  std::string word, selected, first;
  while (lines >> word && word == "frame") {
    Frame f;
    lines >> f.index >> selected >> f.selected >> first >> f.first >> f.checksum;
    frames.push_back(f);
  }
  return frames;
}

TEST(HUDElements, TheTestScreenFollowsThePadAndMatchesItsGolden) {
  const fs::path root = SourceRoot();
  ASSERT_FALSE(root.empty()) << "no checkout above " << support::BinDir();
  const fs::path picture = fs::temp_directory_path() / ("hud_screen_run_" + std::to_string(::getpid()) + ".png");
  std::string text;
  const std::vector<Frame> frames = RunScreen(root / "tests/ui/run/hud_screen.pad", picture, text);
  ASSERT_EQ(frames.size(), 70u) << text;
  std::vector<int> rows;
  for (const Frame& f : frames)
    if (rows.empty() || rows.back() != f.selected) rows.push_back(f.selected);
  // Down thrice, then held: past the disabled row 4 and repeating; then up.
  ASSERT_GE(rows.size(), 6u) << text;
  EXPECT_EQ((std::vector<int>(rows.begin(), rows.begin() + 5)), (std::vector<int>{0, 1, 2, 3, 5}));
  for (int row : rows) EXPECT_NE(row, 4) << "the disabled row is never selected";
  EXPECT_GT(frames.back().first, 0) << "the list scrolled";
  EXPECT_NE(frames[0].checksum, frames.back().checksum);

  const fs::path golden = root / "tests/ui/golden/hud_screen.png";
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
    EXPECT_EQ(differing, 0u) << "pixels that differ from " << golden;
  }
  fs::remove(picture);
}

}  // namespace
