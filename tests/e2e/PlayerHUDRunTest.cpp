// The player HUD in the sample level end to end: skirmish runs headless
// twice into the level (no start screen) and logs a CRC-32 of every
// VBlank's picture. A second after the start the level script reveals the
// objective "reach_gate", and the hazard round the player's starting place
// has hurt it once as it fell into the yard: at VBlank 100 the picture
// shows the HUD with the message "OBJECTIVES UPDATED" in the message
// segment's place and the damage direction in the status segment's. Both
// runs log the same CRCs for every VBlank, and the picture matches the
// golden kept beside this test (tests/e2e/golden/player_hud.png) in the
// HUD's places and over the whole frame. VX_UPDATE_GOLDENS=1 (make goldens)
// writes the golden anew from the run instead of comparing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int kVBlanks = 100;
const fs::path kGolden = "tests/e2e/golden/player_hud.png";

struct HUDRun : support::CommandRun {
  std::map<int, uint32_t> crcs;
  fs::path picture;
};

fs::path ScratchOf(const std::string& name) {
  return fs::temp_directory_path() / ("vx_hud_" + name + "_" + std::to_string(getpid()));
}

// The runs' folders go when the test passes; a failed test leaves them for a look.
struct ScratchCleanup {
  ~ScratchCleanup() {
    if (::testing::Test::HasFailure()) return;
    for (const char* name : {"a", "b"}) fs::remove_all(ScratchOf(name));
  }
};

HUDRun RunLevel(const std::string& name) {
  const fs::path scratch = ScratchOf(name);
  fs::remove_all(scratch);
  fs::create_directories(scratch / "host" / "proj" / "vx2");
  HUDRun run;
  run.picture = scratch / "hud.png";
  const fs::path crcLog = scratch / "crc.txt";
  // A pad in port 0, idle: without one the game asks for the controller.
  const fs::path pads = scratch / "pad.txt";
  std::ofstream(pads) << "0 0 plug\n";
  const std::string command = "timeout 120 '" + (support::BinDir() / "skirmish").string() + "' --disc '" +
                              support::BuiltDisc().string() + "' --host '" + (scratch / "host").string() +
                              "' --pad-script '" + pads.string() + "' --vblanks " + std::to_string(kVBlanks) + " --frame-crc '" + crcLog.string() +
                              "' --screenshot " + std::to_string(kVBlanks) + ":'" + run.picture.string() +
                              "' startscreennum=0 level=sample 2>&1";
  support::RunCommand(command, run);
  if (!support::ReadCrcLog(crcLog, run.crcs)) run.crcs.clear();
  return run;
}

struct Box {
  int x0, y0, x1, y1;
};
// The HUD's places in the sample art (tools/PlayerHUDWriter.cpp): the
// message line at the top left, the damage direction above the centre and
// the health and bio-energy bars at the bottom left.
const Box kMessage{10, 30, 250, 60};
const Box kDamage{240, 95, 272, 125};
const Box kBars{20, 395, 140, 430};

// Pixels of the box (or the whole picture) whose colour differs by more
// than 3 levels in a channel.
int Differing(const support::Picture& a, const support::Picture& b, const Box& box) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) {
      const uint8_t* p = a.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      const uint8_t* q = b.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - q[c]) > 3) {
          ++n;
          break;
        }
    }
  return n;
}

template <class Is>
int Count(const support::Picture& p, const Box& box, Is is) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) n += is(p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) ? 1 : 0;
  return n;
}

TEST(PlayerHUDRun, TheRevealAndTheHitShowTheRunsAgreeAndThePictureMatchesTheGolden) {
  const ScratchCleanup cleanup;
  const HUDRun first = RunLevel("a");
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("objective reach_gate revealed"), std::string::npos) << first.output;
  ASSERT_EQ(first.crcs.size(), static_cast<size_t>(kVBlanks)) << "one CRC for every VBlank";
  const HUDRun second = RunLevel("b");
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(first.crcs, second.crcs) << "two headless runs draw the same HUD frames";

  const support::Picture picture = support::ReadPicture(first.picture);
  ASSERT_EQ(picture.width, 512u);
  ASSERT_EQ(picture.height, 447u);
  // The message's yellow letters, the indicator's red and the bars.
  EXPECT_GT(Count(picture, kMessage, [](const uint8_t* p) { return p[0] > 180 && p[1] > 150 && p[2] < 120; }), 200)
      << "\"OBJECTIVES UPDATED\" is on the message line";
  EXPECT_GT(Count(picture, kDamage, [](const uint8_t* p) { return p[0] > 200 && p[1] < 100 && p[2] < 100; }), 50)
      << "the damage direction shows";

  const char* update = std::getenv("VX_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(kGolden.parent_path());
    fs::copy_file(first.picture, kGolden, fs::copy_options::overwrite_existing);
    return;
  }
  const support::Picture golden = support::ReadPicture(kGolden);
  ASSERT_EQ(golden.width, picture.width) << kGolden << " is missing: make goldens writes it";
  ASSERT_EQ(golden.height, picture.height);
  for (const auto& [name, box] : {std::pair{"message", kMessage}, {"damage direction", kDamage}, {"bars", kBars}})
    EXPECT_LE(Differing(picture, golden, box), 8) << "the " << name << " differs from the golden";
  const Box whole{0, 0, static_cast<int>(picture.width), static_cast<int>(picture.height)};
  EXPECT_LE(Differing(picture, golden, whole), static_cast<int>(picture.width * picture.height / 1000));
}

}  // namespace
