// A soldier in cover and firing, end to end: campaign plays the sample
// campaign's map "checkpoint" on its own (`campaign checkpoint`, on the
// quick disc, where the map hands on after 5 s and reveals no objective) with the
// player standing still at the south end. The soldier sees the player,
// draws, runs to the cover behind the west low wall and kneels there; its
// first aimed shot hits the player at VBlank kFireVBlank, and between its
// bursts it holds its kneel behind the wall (kCoverVBlank). The shot's
// muzzle flash lights the soldier and the wall in the first. Both pictures
// match the goldens kept beside this test (tests/e2e/golden/fight_fire.png
// and fight_cover.png). VX_UPDATE_GOLDENS=1 (make goldens) writes them anew
// from the run instead of comparing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFireVBlank = 241;   // the first aimed shot lands
constexpr int kCoverVBlank = 280;  // kneeling between bursts
constexpr int kVBlanks = 300;      // before the map's trigger ends the fight
const fs::path kFireGolden = "tests/e2e/golden/fight_fire.png";
const fs::path kCoverGolden = "tests/e2e/golden/fight_cover.png";

struct Box {
  int x0, y0, x1, y1;
};
// Where the soldier shows from the player's place: its upper body above
// the west low wall, the wall's face below it, and the health bar.
const Box kAboveWall{150, 30, 240, 165};
const Box kWallFace{135, 172, 245, 224};
const Box kHealthBar{0, 405, 200, 410};

template <class Is>
int Count(const support::Picture& p, const Box& box, Is is) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) n += is(p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) ? 1 : 0;
  return n;
}
// The soldier's olive body (both shades of its texture, also as its own
// muzzle flash lights them): green at least as strong as red, blue well
// below it.
bool Soldier(const uint8_t* p) { return p[1] >= 60 && p[1] <= 170 && p[0] <= p[1] && p[2] * 4 <= p[1] * 3; }
bool Red(const uint8_t* p) { return p[0] > 180 && p[1] < 80 && p[2] < 80; }
// The health bar's length: its red pixels on one row.
int BarLength(const support::Picture& p) {
  return Count(p, {kHealthBar.x0, 407, kHealthBar.x1, 408}, Red);
}

int Differing(const support::Picture& a, const support::Picture& b) {
  int n = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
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

void MatchGolden(const fs::path& picturePath, const fs::path& golden) {
  const char* update = std::getenv("VX_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(golden.parent_path());
    fs::copy_file(picturePath, golden, fs::copy_options::overwrite_existing);
    return;
  }
  const support::Picture picture = support::ReadPicture(picturePath);
  const support::Picture want = support::ReadPicture(golden);
  ASSERT_EQ(want.width, picture.width) << golden << " is missing: make goldens writes it";
  ASSERT_EQ(want.height, picture.height);
  EXPECT_LE(Differing(picture, want), static_cast<int>(picture.width * picture.height / 1000)) << golden;
}

// The index of the first line of output at or after from that begins with
// prefix, or npos.
size_t LineAt(const std::string& output, const std::string& prefix, size_t from = 0) {
  for (size_t at = from; at < output.size();) {
    if (output.compare(at, prefix.size(), prefix) == 0) return at;
    const size_t next = output.find('\n', at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return std::string::npos;
}

TEST(CampaignFight, TheCheckpointSoldierKneelsBehindItsWallAndFiresAtThePlayer) {
  const fs::path scratch = fs::temp_directory_path() / ("vx_fight_" + std::to_string(getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch / "host" / "proj" / "vx2");
  const fs::path pads = scratch / "pad.txt";
  std::ofstream(pads) << "0 0 plug\n";
  const fs::path fire = scratch / "fire.png";
  const fs::path cover = scratch / "cover.png";
  const std::string command = "timeout 120 '" + (support::BinDir() / "campaign").string() + "' --disc '" +
                              support::QuickDisc().string() + "' --host '" + (scratch / "host").string() +
                              "' --pad-script '" + pads.string() + "' --vblanks " + std::to_string(kVBlanks) +
                              " --screenshot " + std::to_string(kFireVBlank) + ":'" + fire.string() + "' --screenshot " +
                              std::to_string(kCoverVBlank) + ":'" + cover.string() + "' checkpoint 2>&1";
  const support::CommandRun run = support::RunCommand(command);
  ASSERT_EQ(run.status, 0) << run.output;

  // The soldier picks its cover, runs there and kneels, then fires; its
  // first aimed shot hits.
  const std::string who = "AI checkpoint_soldier: ";
  const size_t takes = LineAt(run.output, who + "takes cover at node ");
  const size_t inCover = LineAt(run.output, who + "in cover at node ", takes == std::string::npos ? 0 : takes);
  const size_t kneels = LineAt(run.output, who + "stand -> kneel", inCover == std::string::npos ? 0 : inCover);
  ASSERT_NE(takes, std::string::npos) << run.output;
  ASSERT_NE(inCover, std::string::npos) << run.output;
  ASSERT_NE(kneels, std::string::npos) << "kneels behind the low wall once there\n" << run.output;
  const size_t hits = run.output.find(" and hits player (health ", kneels);
  ASSERT_NE(hits, std::string::npos) << run.output;

  const support::Picture firing = support::ReadPicture(fire);
  const support::Picture kneeling = support::ReadPicture(cover);
  ASSERT_EQ(firing.width, 512u);
  ASSERT_EQ(kneeling.width, 512u);
  // The player starts unhurt (the bar at its full 96): the shot of this
  // frame takes some off, and no more has landed by the cover frame.
  EXPECT_LT(BarLength(firing), 96) << "the shot has hit the player";
  EXPECT_EQ(BarLength(kneeling), BarLength(firing));
  // In both frames the soldier's upper body shows over the wall and the
  // wall hides the rest of it.
  for (const support::Picture* p : {&firing, &kneeling}) {
    EXPECT_GT(Count(*p, kAboveWall, Soldier), 3000) << "the soldier shows over its wall";
    EXPECT_EQ(Count(*p, kWallFace, Soldier), 0) << "the wall covers its lower body";
  }

  MatchGolden(fire, kFireGolden);
  MatchGolden(cover, kCoverGolden);
  if (!::testing::Test::HasFailure()) fs::remove_all(scratch);
}

}  // namespace
