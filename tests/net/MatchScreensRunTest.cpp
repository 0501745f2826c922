// The match on screen, from the host station of a LAN match on loopback
// (headless, no window): a "tdm" match of one minute that the host ends
// after ten seconds on its map. While the round runs the picture shows the
// HUD's multiplayer segment (the team badge, the round clock and the two
// teams' scores); once the round is over it shows the end of the round:
// the match's name, the result, the team totals and the host's row in its
// team's list (alone, the host takes the team its player handle's lowest
// bit names, here team 1, whose list runs up from the bottom under its
// title). Each picture matches its golden beside this test
// (tests/net/golden/match_hud.png, match_end.png) in those places;
// VX_UPDATE_GOLDENS=1 (make goldens) writes them anew from the run. The
// next round, on its map loaded anew, shows the same HUD again and nothing
// of the last round's end.
// And the death screen: a "dm" host alone on the map "drop", where each
// life ends in a fall, shows the death and pause screen (the match's name,
// its menu and the host's row) and, continued, spawns again with the HUD
// back and the spectator's view given up (tests/net/golden/match_death.png).
// And a pause: a joiner's player pauses with the pad's start during play
// and comes back with it, while the host plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "StationProcess.h"

namespace net_test {
namespace {

struct Box {
  int x0, y0, x1, y1;
};

// The picture the station shows `seconds` from now: a copy of the newest
// one it has finished writing into dir then (the newest may be half
// written).
fs::path PictureIn(const fs::path& dir, int seconds, const fs::path& to) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::vector<fs::path> pictures;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".png") pictures.push_back(e.path());
  std::sort(pictures.begin(), pictures.end(), [](const fs::path& a, const fs::path& b) { return a.filename() > b.filename(); });
  for (const fs::path& p : pictures) {
    if (support::ReadPicture(p).width == 0) continue;
    fs::copy_file(p, to, fs::copy_options::overwrite_existing);
    return to;
  }
  return fs::path();
}

template <class Is>
int Count(const support::Picture& p, const Box& b, Is is) {
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) n += is(p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) ? 1 : 0;
  return n;
}

// Pixels of the box whose colour differs by more than 24 levels in a
// channel (the scene shows faintly through the end of the round).
int Differing(const support::Picture& a, const support::Picture& b, const Box& box) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) {
      const uint8_t* p = a.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      const uint8_t* q = b.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - q[c]) > 24) {
          ++n;
          break;
        }
    }
  return n;
}

bool White(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool Blue(const uint8_t* p) { return p[2] > 200 && p[0] < 140; }
bool Red(const uint8_t* p) { return p[0] > 200 && p[1] < 140 && p[2] < 140; }
bool Yellow(const uint8_t* p) { return p[0] > 200 && p[1] > 180 && p[2] < 140; }

// The places in the sample's layout (512 x 447 pictures).
const Box kBadge{470, 25, 500, 50}, kClock{405, 30, 470, 55}, kTeamScores{390, 60, 475, 85};
const Box kMatchName{25, 32, 130, 56}, kResult{25, 58, 110, 80}, kFinalScores{280, 58, 370, 80},
    kTotals{40, 90, 400, 125}, kHostRow{40, 392, 400, 412}, kTeamTitles{25, 135, 110, 390};
// The HUD's badge place, covered by the screen's backdrop.
const Box kHUDGone{478, 30, 495, 45};

void MatchGolden(const fs::path& picture, const char* name, std::initializer_list<std::pair<const char*, Box>> boxes) {
  const fs::path golden = support::BinDir().parent_path().parent_path() / "tests" / "net" / "golden" / name;
  const char* update = std::getenv("VX_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    fs::copy_file(picture, golden, fs::copy_options::overwrite_existing);
    return;
  }
  const support::Picture got = support::ReadPicture(picture), want = support::ReadPicture(golden);
  ASSERT_EQ(want.width, got.width) << golden << " is missing: make goldens writes it";
  ASSERT_EQ(want.height, got.height);
  for (const auto& [what, box] : boxes) {
    EXPECT_LE(Differing(got, want, box), (box.x1 - box.x0) * (box.y1 - box.y0) / 50)
        << what << " differs from " << golden;
  }
}

// How often text occurs in the station's output.
int Occurrences(const Station& st, const std::string& text) {
  const std::string out = Read(st.out);
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++n;
  return n;
}

bool WaitForCount(const Station& st, const std::string& text, int count, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (Occurrences(st, text) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The first picture the station shows within `seconds` that passes ok (a
// copy of it at `to`); empty when none does. A loaded machine runs the
// station slower than the clock on the wall.
template <class Ok>
fs::path PictureWhen(const fs::path& dir, int seconds, const fs::path& to, Ok ok) {
  for (int i = 0; i < seconds * 5; ++i) {
    const fs::path p = PictureIn(dir, 0, to);
    if (!p.empty() && ok(support::ReadPicture(p))) return p;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return fs::path();
}

// The death screen's places in the sample's layout.
const Box kDeathMenu{300, 75, 420, 125}, kDeathHint{300, 400, 450, 425}, kDeathName{25, 32, 130, 56};

TEST(MatchScreensRun, TheHostShowsTheDeathScreenAndSpawnsAgainWithItsHUD) {
  const fs::path shots = ProcessRoot() / "death-shots";
  fs::remove_all(shots);
  Station host = StartSkirmish("death-host", 152, 60 * 60,
                               {"lanhost=1", "lanrespawn=4", "net/create/SessionName=Deaths",
                                "net/create/GameType=0", "net/create/dm/ScoreLimit=20", "net/create/dm/TimeLimit=1",
                                "net/create/dm/NumMaps=1", "net/create/dm/MapName=drop"},
                               {"--screenshot-every", "15:" + shots.string()});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  const std::string shows = "MPDeathPauseScreen: the screen shows", spawned = "PlayerState: player spawned",
                    continues = "LanMatchFlow: continues from the death/pause screen";
  // Before its first life the player chooses on the screen too.
  ASSERT_TRUE(WaitForCount(host, shows, 1, 60)) << Read(host.out);
  ASSERT_TRUE(WaitForCount(host, spawned, 1, 30)) << Read(host.out);
  // The fall ends the life: the screen again.
  ASSERT_TRUE(WaitForCount(host, shows, 2, 60)) << Read(host.out);
  const fs::path death = PictureIn(shots, 2, ProcessRoot() / "match_death.png");
  ASSERT_FALSE(death.empty());
  EXPECT_EQ(Occurrences(host, continues), 1) << "still on the screen";
  const support::Picture dead = support::ReadPicture(death);
  ASSERT_EQ(dead.width, 512u);
  ASSERT_EQ(dead.height, 447u);
  EXPECT_GT(Count(dead, kDeathName, White), 80) << "the match's name";
  EXPECT_GT(Count(dead, kDeathMenu, Yellow), 60) << "\"Continue\", selected";
  EXPECT_GT(Count(dead, kDeathHint, White), 60) << "the way on";
  MatchGolden(death, "match_death.png",
              {{"the match's name", kDeathName}, {"the menu", kDeathMenu}, {"the hint", kDeathHint}});
  // Continued: a new life, with the HUD and the player's own view.
  ASSERT_TRUE(WaitForCount(host, continues, 2, 30)) << Read(host.out);
  ASSERT_TRUE(WaitForCount(host, spawned, 2, 30)) << Read(host.out);
  const fs::path again = PictureIn(shots, 1, ProcessRoot() / "match_alive.png");
  ASSERT_FALSE(again.empty());
  const support::Picture alive = support::ReadPicture(again);
  EXPECT_GT(Count(alive, kClock, White), 40) << "the HUD's round clock";
  EXPECT_EQ(Count(alive, kDeathMenu, Yellow), 0) << "the screen has gone";
  const std::string out = Read(host.out);
  const size_t lastSpawn = out.rfind(spawned);
  EXPECT_NE(out.find("SpectatorCamera: off", lastSpawn), std::string::npos) << out.substr(lastSpawn);
  PowerOff(host);
  EXPECT_EQ(Finish(host, 30), 0) << Read(host.out);
}

TEST(MatchScreensRun, TheHostShowsTheMatchHUDThenTheEndOfTheRound) {
  const fs::path shots = ProcessRoot() / "screens-shots";
  fs::remove_all(shots);
  Station host = StartSkirmish("screens-host", 150, 90 * 35,
                               {"lanhost=1", "lannextmap=10", "net/create/SessionName=Screens",
                                "net/create/GameType=1", "net/create/tdm/ScoreLimit=20", "net/create/tdm/TimeLimit=1",
                                "net/create/tdm/MaxPlayers=4"},
                               {"--screenshot-every", "15:" + shots.string()});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: map 0", 60)) << Read(host.out);
  const fs::path hud = PictureIn(shots, 4, ProcessRoot() / "match_hud.png");
  ASSERT_FALSE(hud.empty());
  const support::Picture during = support::ReadPicture(hud);
  ASSERT_EQ(during.width, 512u);
  ASSERT_EQ(during.height, 447u);
  EXPECT_GT(Count(during, kBadge, White), 20) << "the team badge";
  EXPECT_GT(Count(during, kClock, White), 40) << "the round clock";
  EXPECT_GT(Count(during, kTeamScores, Blue), 20) << "team 0's score";
  EXPECT_GT(Count(during, kTeamScores, Red), 20) << "team 1's score";
  MatchGolden(hud, "match_hud.png", {{"the team badge", kBadge}, {"the teams' scores", kTeamScores}});

  ASSERT_TRUE(WaitFor(host, "IGOLocalPlayer: the end of the round shows", 60)) << Read(host.out);
  const fs::path end = PictureIn(shots, 2, ProcessRoot() / "match_end.png");
  ASSERT_FALSE(end.empty());
  const support::Picture after = support::ReadPicture(end);
  ASSERT_EQ(after.width, 512u);
  ASSERT_EQ(after.height, 447u);
  EXPECT_GT(Count(after, kMatchName, White), 80) << "the match's name";
  EXPECT_GT(Count(after, kResult, Yellow), 60) << "the result: a draw";
  EXPECT_GT(Count(after, kHostRow, Yellow), 100) << "the host's row, marked";
  EXPECT_EQ(Count(after, kHUDGone, White), 0) << "the HUD gives way to the screen";
  MatchGolden(end, "match_end.png",
              {{"the match's name", kMatchName}, {"the result", kResult}, {"the final scores", kFinalScores},
               {"the team totals", kTotals}, {"the host's row", kHostRow}, {"the team titles", kTeamTitles}});
  // The next round, after the pause: the end of the round has gone with
  // the round, and the player plays the map again with the HUD.
  ASSERT_TRUE(WaitFor(host, "IGOLocalPlayer: the round's screens close", 40)) << Read(host.out);
  ASSERT_TRUE(WaitForCount(host, "PlayerState: player spawned", 2, 40)) << Read(host.out);
  // The HUD as in the first round, once the map has faded in and the
  // choice is made.
  const fs::path next = PictureWhen(shots, 15, ProcessRoot() / "match_next.png", [](const support::Picture& p) {
    return p.width == 512u && Count(p, kClock, White) > 40 && Count(p, kBadge, White) > 20 &&
           Count(p, kTeamScores, Blue) > 20 && Count(p, kTeamScores, Red) > 20 && Count(p, kDeathMenu, Yellow) == 0;
  });
  ASSERT_FALSE(next.empty()) << "the round clock, the team badge and the teams' scores show again";
  const support::Picture again = support::ReadPicture(next);
  // Shown, the result and the host's row fill their boxes with yellow (over
  // 60 and 100 pixels); a few specks of the scene behind may be yellow too.
  EXPECT_LT(Count(again, kResult, Yellow), 20) << "the last round's result has gone";
  EXPECT_LT(Count(again, kHostRow, Yellow), 20) << "the last round's lists have gone";
  PowerOff(host);
  EXPECT_EQ(Finish(host, 30), 0) << Read(host.out);
}

// The pad of a player who pauses during play: start at `pause` seconds
// and again at `back`; the primary trigger (r2, a single shot) pressed once
// a second while paused, and once more two seconds after.
fs::path PausingPad(const std::string& name, int pause, int back) {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\n";
  const auto press = [&](int frame, const char* button) {
    out << frame << " 0 down " << button << "\n" << frame + 12 << " 0 up " << button << "\n";
  };
  press(pause * 60, "start");
  for (int s = pause + 1; s < back; ++s) press(s * 60, "r2");
  press(back * 60, "start");
  press((back + 2) * 60, "r2");
  return path;
}

// Where text occurs for the n-th time (1 the first) in out, from `from`
// on; npos when it does not.
size_t Nth(const std::string& out, const std::string& text, int n, size_t from = 0) {
  size_t at = from;
  for (int i = 0; i < n; ++i) {
    at = out.find(text, i == 0 ? at : at + text.size());
    if (at == std::string::npos) break;
  }
  return at;
}

// A joiner's player pauses with the pad's start while the round runs: the
// death and pause screen shows and the station's game input is suspended
// (its trigger fires nothing), while the host plays on. Start again brings
// the player back with the HUD and its controls: its trigger fires again
// (one shot: on "duel", where the players enter apart and face to face, it
// may hit the host's player but does not kill it).
TEST(MatchScreensRun, AJoinerPausesDuringPlayWhileTheHostPlaysOn) {
  const std::string name = "pause" + std::to_string(::getpid());
  const fs::path shots = ProcessRoot() / "pause-shots";
  fs::remove_all(shots);
  // In the joiner's seconds: it plays from about 16 s on.
  constexpr int kPause = 22, kBack = 26;
  Station host = StartSkirmish("pause-host", 154, 60 * 40,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=0",
                                "net/create/dm/TimeLimit=5", "net/create/dm/NumMaps=1", "net/create/dm/MapName=duel"});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  // The joiner's choice stays on its screen longer than its pause lasts:
  // only the pad ends the pause.
  Station joiner = StartSkirmish("pause-joiner", 155, 60 * 38, {"joinsession=" + name, "lanrespawn=5"},
                                 {"--pad-script", PausingPad("pause-joiner", kPause, kBack).string(),
                                  "--screenshot-every", "15:" + shots.string()});
  const std::string shows = "MPDeathPauseScreen: the screen shows", suspended = "IGOLocalPlayer: game input suspended",
                    resumed = "IGOLocalPlayer: game input resumed", spawned = "PlayerState: player spawned",
                    fires = "player player: weapon ";
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  // Chosen (the flow continues after its time), the player plays; then
  // the pad pauses.
  ASSERT_TRUE(WaitForCount(joiner, spawned, 1, 60)) << Read(joiner.out);
  ASSERT_TRUE(WaitForCount(joiner, shows, 2, 60)) << Read(joiner.out);
  const fs::path paused = PictureWhen(shots, 10, ProcessRoot() / "match_paused.png", [](const support::Picture& p) {
    return p.width == 512u && Count(p, kDeathMenu, Yellow) > 60;  // "Continue", selected
  });
  ASSERT_FALSE(paused.empty()) << "the screen shows";
  EXPECT_GT(Count(support::ReadPicture(paused), kDeathName, White), 80) << "the match's name";
  // Back with start: the pad, not the flow, ended the pause; the screen
  // plays its exit and the HUD shows again.
  ASSERT_TRUE(WaitForCount(joiner, resumed, 2, 30)) << Read(joiner.out);
  const fs::path back = PictureWhen(shots, 15, ProcessRoot() / "match_unpaused.png", [](const support::Picture& p) {
    return p.width == 512u && Count(p, kDeathMenu, Yellow) == 0 && Count(p, kClock, White) > 40;
  });
  EXPECT_FALSE(back.empty()) << "the screen goes and the HUD's round clock shows";
  // The player's controls are back: its trigger fires.
  ASSERT_TRUE(WaitFor(joiner, fires, 10)) << Read(joiner.out);
  const std::string out = Read(joiner.out);
  const size_t from = Nth(out, suspended, 2), to = Nth(out, resumed, 2);
  ASSERT_LT(Nth(out, spawned, 1), from) << out;
  EXPECT_GT(out.find(fires), to) << "the paused player's trigger fired: " << out.substr(from);
  EXPECT_EQ(Occurrences(joiner, "LanMatchFlow: continues from the death/pause screen"), 1) << out;
  // The host played on: its game input stopped only for the choices the
  // flow continued from, never for a pause.
  EXPECT_EQ(Occurrences(host, suspended), Occurrences(host, "LanMatchFlow: continues from the death/pause screen"))
      << Read(host.out);
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace net_test
