// Playing the sample level with the pad, end to end: skirmish runs
// headless with tests/e2e/play.pad and writes the picture of every other
// VBlank. The view is the player's own: it looks from the player's eye and
// turns with it. Each weapon the player carries fires with its line in the
// log and shows in the picture (the sniper rifle's and the pistol's
// yellow muzzle flashes light the wall, the rail laser's red one reddens
// it; the rocket launcher shows its first-person model, an olive tube at
// the bottom right, while it is selected). The HUD names the
// weapon selected and the biomod stepped to (which its gesture switches
// on, paid from the bio-energy), counts the selected weapon's
// rounds, and its health bar falls when the player is hurt.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;
using support::Picture;
using support::ReadPicture;

constexpr int kVBlanks = 900;

struct PlayRun : support::CommandRun {
  fs::path pictures;
  Picture At(int vblank) const {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06d.png", vblank);
    return ReadPicture(pictures / name);
  }
};

PlayRun Play(const fs::path& scratch) {
  fs::remove_all(scratch);
  fs::create_directories(scratch / "host" / "proj" / "vx2");
  PlayRun run;
  run.pictures = scratch;
  const std::string command = "timeout 120 '" + (support::BinDir() / "skirmish").string() + "' --disc '" +
                              support::BuiltDisc().string() + "' --host '" + (scratch / "host").string() +
                              "' --pad-script tests/e2e/play.pad --vblanks " + std::to_string(kVBlanks) +
                              " --screenshot-every '2:" + scratch.string() + "' level=sample 2>&1";
  support::RunCommand(command, run);
  return run;
}

struct Box {
  int x0, y0, x1, y1;
};

template <class Is>
int Count(const Picture& p, const Box& b, Is is) {
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) n += is(p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) ? 1 : 0;
  return n;
}

// Pixels of the box where a channel differs by more than 20 levels.
int Changed(const Picture& a, const Picture& b, const Box& box) {
  return Count(a, box, [&](const uint8_t* p) {
    const size_t at = static_cast<size_t>(p - a.rgba.data());
    const uint8_t* q = b.rgba.data() + at;
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[c] - q[c]) > 20) return true;
    return false;
  });
}

bool IsGrey(const uint8_t* p) {
  return std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12 && p[0] >= 70 && p[0] <= 170;
}
bool IsYellow(const uint8_t* p) { return p[0] > 180 && p[1] > 150 && p[2] < 120; }
// The health bar's pink-red.
bool IsHealth(const uint8_t* p) { return p[0] > 180 && p[1] < 120 && p[2] < 120; }

// The HUD's places in the sample art (tools/PlayerHUDWriter.cpp): the
// message lines at the top left, the health bar at the bottom left, the
// rounds in the clip and in reserve at the bottom right.
const Box kMessages{10, 35, 300, 75};
const Box kHealthBar{20, 400, 150, 412};
const Box kRounds{400, 355, 490, 385};
// The middle of the view, where the yard's north wall stands straight
// ahead.
const Box kAhead{200, 110, 312, 250};
// Below and right of the middle, where the rocket launcher's first-person
// model is held (data/archive.txt, "rocket_fp").
const Box kHeldWeapon{300, 320, 400, 447};
bool IsOlive(const uint8_t* p) { return p[0] > 60 && p[1] > p[0] && p[1] > p[2] + 50; }

TEST(Play, TheViewIsThePlayersAndEveryWeaponAndTheHUDShow) {
  const fs::path scratch = fs::temp_directory_path() / ("vx_play_" + std::to_string(getpid()));
  const PlayRun run = Play(scratch);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& out = run.output;

  // The log: each weapon selected fires, in order.
  size_t at = 0;
  for (const char* line : {"player hero: Fall -> Idle", "player hero: weapon 4 fires, clip 7", "shot mark at ",
                           "player hero: selects weapon 8", "player hero: weapon 8 fires, reserve 15",
                           "player hero: selects biomod 1",
                           "player hero: switches biomod 1 on, energy 100.0 -> 80.0", "player hero: selects weapon 2",
                           "player hero: weapon 2 fires, clip 3", "player hero: selects weapon 3",
                           "player hero: weapon 3 fires, clip 11", "shot mark at "}) {
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << line << "\n" << out;
    at = found + 1;
  }

  // The player's own view: it stands in the yard looking north at the
  // grey wall, and turning right takes the wall from the middle.
  const Picture standing = run.At(230);
  ASSERT_EQ(standing.width, 512u) << out;
  EXPECT_GT(Count(standing, kAhead, IsGrey), (kAhead.x1 - kAhead.x0) * (kAhead.y1 - kAhead.y0) * 3 / 4)
      << "the north wall straight ahead";
  const Picture turned = run.At(kVBlanks);
  EXPECT_LT(Count(turned, kAhead, IsGrey), Count(standing, kAhead, IsGrey) / 2) << "the view turned with the player";

  // The sniper rifle's muzzle flash lights the wall warmer, and the clip
  // counts one round less.
  const auto warm = [](const uint8_t* p) { return p[0] > p[2] + 30; };
  const Picture beforeSniper = run.At(158);
  EXPECT_GT(Count(run.At(170), kAhead, warm), Count(beforeSniper, kAhead, warm) + 2000) << "the sniper rifle's flash";
  EXPECT_GT(Changed(beforeSniper, run.At(180), kRounds), 10) << "the clip's count changed";

  // The rail laser: its name on the message lines, its flash reddens the
  // wall, and its reserve counts the charge's rounds off.
  const Picture beforeRail = run.At(326), flash = run.At(340);
  EXPECT_GT(Count(run.At(220), kMessages, IsYellow), Count(run.At(188), kMessages, IsYellow) + 100)
      << "\"RAIL LASER\" comes on the message lines";
  const auto reddish = [](const uint8_t* p) { return p[0] > p[1] + 40; };
  EXPECT_GT(Count(flash, kAhead, reddish), Count(beforeRail, kAhead, reddish) + 2000) << "the rail laser's flash";
  EXPECT_GT(Changed(beforeRail, run.At(360), kRounds), 10) << "the reserve's count changed";

  // The biomod stepped to is named on the message lines.
  EXPECT_GT(Changed(run.At(348), run.At(360), kMessages), 50) << "the biomod's name";

  // The rocket launcher's model shows while it is selected (from VBlank
  // 603 to 713), and neither before nor after.
  const int held = Count(run.At(660), kHeldWeapon, IsOlive);
  EXPECT_GT(held, 1000) << "the rocket launcher's first-person model";
  EXPECT_LT(Count(run.At(590), kHeldWeapon, IsOlive), held / 10) << "no model before the launcher";
  EXPECT_LT(Count(run.At(760), kHeldWeapon, IsOlive), held / 10) << "the pistol has none";

  // The pistol's flash, turned a little right.
  EXPECT_GT(Count(run.At(800), kAhead, warm), Count(run.At(786), kAhead, warm) + 2000) << "the pistol's flash";

  // The health bar: full as the player comes into the level, shorter once
  // the yard's hazard has hurt it.
  int widest = 0, last = 0;
  for (int v = 50; v <= 200; v += 2) {
    const int width = Count(run.At(v), kHealthBar, IsHealth);
    widest = std::max(widest, width);
    last = width;
  }
  EXPECT_GT(widest, 0) << "the health bar shows";
  EXPECT_LT(last, widest * 3 / 4) << "the health bar fell when the player was hurt";

  if (!HasFailure()) fs::remove_all(scratch);
}

}  // namespace
