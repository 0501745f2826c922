// campaign's screens end to end: started on the quick disc's game flow
// "title" (the sample's missions, whose maps hand on by themselves),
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

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"
#include "tools/MemoryCardWriter.h"
#include "tools/SaveGameWriter.h"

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

// Light pixels (text) in the picture, or in the box (x0, y0, x1, y1) of it.
int Light(const support::Picture& p, const std::array<uint32_t, 4>& box = {0, 0, 512, 447}) {
  int n = 0;
  for (uint32_t y = box[1]; y < std::min(box[3], p.height); ++y)
    for (uint32_t x = box[0]; x < std::min(box[2], p.width); ++x) n += p.At(x, y)[0] > 200 && p.At(x, y)[1] > 200 ? 1 : 0;
  return n;
}

// Pixels inside the box whose colour differs by more than 3 levels in a
// channel.
int DifferingIn(const support::Picture& a, const support::Picture& b, const std::array<uint32_t, 4>& box) {
  int n = 0;
  for (uint32_t y = box[1]; y < std::min({box[3], a.height, b.height}); ++y)
    for (uint32_t x = box[0]; x < std::min({box[2], a.width, b.width}); ++x) {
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

TEST(CampaignScreensRun, TitleNewGameSaveIntoSlotTwoQuitToTitleAndLoadItByPad) {
  const Scratch scratch;
  const fs::path pads = scratch.path / "pad.txt";
  std::ofstream(pads) << kPadScript;
  std::string command = "timeout 300 '" + (support::BinDir() / "campaign").string() + "' --disc '" +
                        support::QuickDisc().string() + "' --host '" + (scratch.path / "host").string() +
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

// What a player meets on the sample disc, in one run: campaign started
// without a level opens on the front end. The main menu's options screen
// shows its options with their values; backing out of it brings the main
// menu back. The controls screen labels the pad's controls with what the
// chosen layout gives them, and relabels them when another layout is
// chosen. In the game the pause menu's save asks "Save the game?" with its
// answers drawn, no marked first and the mark moving to yes with the
// d-pad; yes saves. The gate lasts until the player walks to its exit
// (its objective completed), and entering the court offers a save whose
// save screen stays until the game is saved into slot 2, before the court
// loads.
constexpr int kPlayerVBlanks = 3700;
constexpr const char* kPlayerPadScript =
    "0 0 plug\n"
    // Past the marketing pages and the start screen; down twice to options.
    "100 0 down cross\n104 0 up cross\n200 0 down cross\n204 0 up cross\n"
    "270 0 down down\n274 0 up down\n290 0 down down\n294 0 up down\n310 0 down cross\n314 0 up cross\n"
    // Vibration switched off, then triangle: nothing kept.
    "420 0 down right\n424 0 up right\n480 0 down triangle\n484 0 up triangle\n"
    // Down to controls; left: the seventh on-foot layout; triangle.
    "580 0 down down\n584 0 up down\n600 0 down cross\n604 0 up cross\n700 0 down left\n704 0 up left\n"
    "760 0 down triangle\n764 0 up triangle\n"
    // Up three times to new game.
    "860 0 down up\n864 0 up up\n880 0 down up\n884 0 up up\n900 0 down up\n904 0 up up\n"
    "920 0 down cross\n924 0 up cross\n"
    // Pause, save game; the profile, the first empty slot; up to yes.
    "1150 0 down start\n1154 0 up start\n1210 0 down down\n1214 0 up down\n1230 0 down cross\n1234 0 up cross\n"
    "1550 0 down cross\n1554 0 up cross\n1610 0 down cross\n1614 0 up cross\n"
    "1910 0 down up\n1914 0 up up\n1950 0 down cross\n1954 0 up cross\n"
    // Resume; walk north to the gate's exit.
    "2450 0 down triangle\n2454 0 up triangle\n2570 0 stick left 128 0\n2870 0 stick left 128 128\n"
    // The court's prompt: yes; on the save screen the profile, then slot 2
    // (the first empty one); yes.
    "2910 0 down up\n2914 0 up up\n2950 0 down cross\n2954 0 up cross\n"
    "3110 0 down cross\n3114 0 up cross\n3170 0 down cross\n3174 0 up cross\n"
    "3250 0 down up\n3254 0 up up\n3290 0 down cross\n3294 0 up cross\n";

TEST(CampaignScreensRun, OnTheSampleDiscThePlayerSeesTheSettingsAndTheAnswersAndSaves) {
  const Scratch scratch;
  const fs::path pads = scratch.path / "pad.txt";
  std::ofstream(pads) << kPlayerPadScript;
  const std::pair<const char*, int> shots[] = {{"options", 400},   {"options_back", 540}, {"controls", 680},
                                               {"controls_seventh", 740}, {"ask_no", 1900}, {"ask_yes", 1940}};
  std::string command = "timeout 300 '" + (support::BinDir() / "campaign").string() + "' --disc '" +
                        support::BuiltDisc().string() + "' --host '" + (scratch.path / "host").string() +
                        "' --mc '" + (scratch.path / "mc").string() + "' --pad-script '" + pads.string() +
                        "' --vblanks " + std::to_string(kPlayerVBlanks);
  for (const auto& [name, vblank] : shots)
    command += " --screenshot " + std::to_string(vblank) + ":'" + (scratch.path / name).string() + ".png'";
  const support::CommandRun run = support::RunCommand(command + " 2>&1");
  const std::string& output = run.output;
  ASSERT_EQ(run.status, 0) << output;
  const auto picture = [&](const char* name) { return support::ReadPicture(scratch.path / (std::string(name) + ".png")); };

  // The front end, by default.
  size_t at = 0;
  for (const char* step : {"Start request: kind 2, \"game\"", "front end: femarkettingscreen", "front end: femainscreen",
                           "UI event 503: optionsscreen opened", "options screen: cancelled",
                           "front end: new game, mission \"training\", map \"gate\"", "objective cross_gate revealed",
                           "slot 1 chosen (event 103)", "Saved games: profile 1 slot 1 saved", "pause menu closed",
                           "objective cross_gate completed", "Map \"gate\": exit 2 after ", "Map \"gate\" finished (exit 2)",
                           "slot 2 chosen (event 103)", "Saved games: profile 1 slot 2 saved",
                           "Map \"court\" loaded"}) {
    const size_t found = output.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << output;
    at = found;
  }
  // The gate did not hand on by itself: on the quick disc it would have
  // after 3.9 s; here the player took longer to get to its exit.
  const size_t exit = output.find("Map \"gate\": exit 2 after ");
  EXPECT_GT(std::atof(output.c_str() + exit + std::strlen("Map \"gate\": exit 2 after ")), 5.5) << output;

  // The options and their values; the main menu again after them; the pad's
  // labels, changed with the layout.
  const std::array<uint32_t, 4> rows = {40, 100, 470, 330}, pad = {0, 180, 512, 400};
  EXPECT_GT(Light(picture("options"), rows), 3000) << "the options' names and values";
  EXPECT_GT(Light(picture("options_back")), 2000) << "the main menu is back";
  EXPECT_GT(Light(picture("controls"), pad), 1000) << "the controls' labels";
  EXPECT_GT(DifferingIn(picture("controls"), picture("controls_seventh"), pad), 100) << "relabelled";

  // "Save the game?" with its two answers, the mark moved from no to yes.
  const std::array<uint32_t, 4> answers = {180, 250, 320, 310};
  EXPECT_GT(Light(picture("ask_no"), answers), 200) << "YES and NO drawn";
  EXPECT_GT(DifferingIn(picture("ask_no"), picture("ask_yes"), answers), 100) << "the mark moved";

  // Both saves on the card; slot 2 holds the court, entered after the save.
  const fs::path profile = scratch.path / "mc" / "0" / "BAVXUS-00001SPProf1";
  for (const char* file : {"game1.dat", "game2.dat"}) {
    std::ifstream in(profile / file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    tools::SlotFile slot;
    ASSERT_TRUE(tools::ReadSlotFile(bytes, slot)) << file;
    EXPECT_EQ(slot.mission, 1) << file;
    EXPECT_EQ(slot.map, std::string(file) == "game1.dat" ? 0 : 1) << file;
  }
}

}  // namespace
