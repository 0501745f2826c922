// campaign's screens end to end: started on the sample's game flow "title",
// it runs headless from its title (the marketing pages, then the start screen) to
// the main menu; a pad script presses through to "new game", plays the
// first maps, pauses (the pause menu over the objectives panel, the world
// frozen), saves into slot 2 through the save screen, resumes with the
// menu's back button, pauses again and quits to the title; from the main
// menu it loads slot 2 through the load screen and plays on in the saved
// map with the saved player. The log shows each step in order, and the
// pictures of the start screen, the main menu, the game, the pause menu, the
// save and load screens and the loaded game match the goldens kept beside
// this test (tests/campaign/golden; VX_UPDATE_GOLDENS=1, as make goldens
// sets it, writes them anew).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"
#include "tools/MemoryCardWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kVBlanks = 4000;
// The pad script: cross on the start screen and on "new game" of the main
// menu, start in the game; in the pause menu down to "save game" and cross
// (the card is scanned, then the save screen opens), cross on the profile
// (the pad goes to its slots), down to slot 2 and cross; up to "yes" and
// cross when asked to save; once the save is done, triangle (the menu's
// back) in the pause menu. Then start again, down to "quit" and cross; back
// on the title, cross on the start screen, down to "load game" and cross,
// cross on the profile, down to slot 2 and cross.
constexpr const char* kPadScript =
    "0 0 plug\n"
    "300 0 down cross\n304 0 up cross\n"
    "420 0 down cross\n424 0 up cross\n"
    "1000 0 down start\n1004 0 up start\n"
    "1100 0 down down\n1104 0 up down\n"
    "1130 0 down cross\n1134 0 up cross\n"
    "1500 0 down cross\n1504 0 up cross\n"
    "1530 0 down down\n1534 0 up down\n"
    "1560 0 down cross\n1564 0 up cross\n"
    "2200 0 down up\n2204 0 up up\n"
    "2220 0 down cross\n2224 0 up cross\n"
    "2700 0 down triangle\n2704 0 up triangle\n"
    "2740 0 down start\n2744 0 up start\n"
    "2780 0 down down\n2784 0 up down\n"
    "2800 0 down down\n2804 0 up down\n"
    "2820 0 down down\n2824 0 up down\n"
    "2840 0 down cross\n2844 0 up cross\n"
    "3250 0 down cross\n3254 0 up cross\n"
    "3400 0 down down\n3404 0 up down\n"
    "3420 0 down cross\n3424 0 up cross\n"
    "3700 0 down cross\n3704 0 up cross\n"
    "3730 0 down down\n3734 0 up down\n"
    "3760 0 down cross\n3764 0 up cross\n";

// A picture taken at a VBlank; pixels inside the box (x0, y0, x1, y1), when
// one is given, are not compared: the slot rows show the time of the save,
// which the card takes from the host's clock.
struct Shot {
  const char* name;
  int vblank;
  int box[4] = {0, 0, 0, 0};
};
const Shot kShots[] = {{"title", 280},         {"main_menu", 400},    {"in_game", 900},
                       {"pause_menu", 1050},    {"save_screen", 1520}, {"load_screen", 3750, {330, 188, 460, 216}},
                       {"loaded_game", 3950}};

fs::path GoldenDir() { return support::BinDir().parent_path().parent_path() / "tests" / "campaign" / "golden"; }

struct Scratch {
  fs::path path = fs::temp_directory_path() / ("vx_campaign_screens_" + std::to_string(getpid()));
  Scratch() {
    fs::remove_all(path);
    fs::create_directories(path / "host" / "proj" / "vx2");
    tools::MemoryCardWriter::WriteCard(path / "mc", 0);  // formatted, empty
  }
  ~Scratch() {
    if (!::testing::Test::HasFailure()) fs::remove_all(path);
  }
};

// Pixels whose colour differs by more than 3 levels in a channel.
int Differing(const support::Picture& a, const support::Picture& b, const int (&box)[4]) {
  int n = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);
      if (ix >= box[0] && ix < box[2] && iy >= box[1] && iy < box[3]) continue;
      const uint8_t* p = a.At(x, y);
      const uint8_t* q = b.At(x, y);
      for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - q[c]) > 3) {
          ++n;
          break;
        }
    }
  return n;
}

// Light pixels (text) in the picture.
int Light(const support::Picture& p) {
  int n = 0;
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) n += p.At(x, y)[0] > 200 && p.At(x, y)[1] > 200 ? 1 : 0;
  return n;
}

TEST(CampaignScreensRun, TitleNewGameSaveIntoSlotTwoQuitToTitleAndLoadItByPad) {
  const Scratch scratch;
  const fs::path pads = scratch.path / "pad.txt";
  std::ofstream(pads) << kPadScript;
  std::string command = "timeout 300 '" + (support::BinDir() / "campaign").string() + "' --disc '" +
                        support::BuiltDisc().string() + "' --host '" + (scratch.path / "host").string() +
                        "' --mc '" + (scratch.path / "mc").string() +
                        "' --pad-script '" + pads.string() + "' --vblanks " + std::to_string(kVBlanks);
  for (const Shot& shot : kShots)
    command += " --screenshot " + std::to_string(shot.vblank) + ":'" + (scratch.path / shot.name).string() + ".png'";
  command += " title.gfl 2>&1";
  const support::CommandRun run = support::RunCommand(command);
  const std::string& output = run.output;
  ASSERT_EQ(run.status, 0) << output;

  // Each step, in order.
  size_t at = 0;
  size_t saved = 0, quit = 0, loaded = 0;
  for (const char* step : {"front end: femarkettingscreen", "front end: festartscreen", "front end: femainscreen",
                           "front end: new game, mission \"training\", map \"gate\"", "Game flow \"title\" started",
                           "Game flow: map \"gate\" entered", "Game flow: map \"court\" entered", "pause menu opened",
                           "slot 2 chosen (event 103)", "Saved games: profile 1 slot 2 saved", "pause menu closed",
                           "pause menu opened", "Game flow \"title\" ended", "front end: femarkettingscreen",
                           "front end: festartscreen", "front end: femainscreen", "slot 2 chosen (event 1104)",
                           "The saved game of slot 2 is restored", "Game flow: map \"court\" entered"}) {
    const size_t found = output.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << output;
    if (std::string(step) == "slot 2 chosen (event 103)") saved = found;
    if (std::string(step) == "Game flow \"title\" ended") quit = found;
    if (std::string(step) == "The saved game of slot 2 is restored") loaded = found;
    at = found;
  }
  // The quit goes back to the title: the game flow does not start again on
  // its own.
  EXPECT_EQ(output.find("Game flow \"title\" started", quit), std::string::npos) << output;
  // The loaded game carries in the player that the saved one carried in, at
  // the same place.
  const auto lineBefore = [&](const char* what, size_t before) {
    const size_t found = output.rfind(what, before);
    return found == std::string::npos ? std::string() : output.substr(found, output.find('\n', found) - found);
  };
  const auto lineAfter = [&](const char* what, size_t after) {
    const size_t found = output.find(what, after);
    return found == std::string::npos ? std::string() : output.substr(found, output.find('\n', found) - found);
  };
  for (const char* line : {"Player state carried in:", "Player born at"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(lineBefore(line, saved).empty());
    EXPECT_EQ(lineAfter(line, loaded), lineBefore(line, saved));
  }

  EXPECT_TRUE(fs::exists(scratch.path / "mc" / "0" / "BAVXUS-00001SPProf1" / "game2.dat")) << "slot 2 on the card";

  const bool update = std::getenv("VX_UPDATE_GOLDENS") != nullptr && std::string(std::getenv("VX_UPDATE_GOLDENS")) == "1";
  for (const Shot& shot : kShots) {
    SCOPED_TRACE(shot.name);
    const fs::path taken = scratch.path / (std::string(shot.name) + ".png");
    const support::Picture picture = support::ReadPicture(taken);
    ASSERT_EQ(picture.width, 512u);
    ASSERT_EQ(picture.height, 447u);
    const std::string name = shot.name;
    if (name != "in_game" && name != "loaded_game") {
      EXPECT_GT(Light(picture), 500) << "the screen's texts show";
    }
    const fs::path golden = GoldenDir() / (std::string(shot.name) + ".png");
    if (update) {
      fs::create_directories(golden.parent_path());
      fs::copy_file(taken, golden, fs::copy_options::overwrite_existing);
      continue;
    }
    const support::Picture expected = support::ReadPicture(golden);
    ASSERT_EQ(expected.width, picture.width) << golden << " is missing: make goldens writes it";
    ASSERT_EQ(expected.height, picture.height);
    EXPECT_LE(Differing(picture, expected, shot.box), static_cast<int>(picture.width * picture.height / 1000));
  }
}

}  // namespace
