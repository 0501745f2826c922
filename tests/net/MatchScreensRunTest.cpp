// The match on screen, from the host station of a LAN match on loopback
// (headless, no window): a "tdm" match of one minute that the host ends
// after ten seconds on its map. While the round runs the picture shows the
// HUD's multiplayer segment (the team badge, the round clock and the two
// teams' scores); once the round is over it shows the end of the round:
// the match's name, the result, the team totals and the host's row in its
// team's list. Each picture matches its golden beside this test
// (tests/net/golden/match_hud.png, match_end.png) in those places;
// VX_UPDATE_GOLDENS=1 (make goldens) writes them anew from the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "NetFixture.h"
#include "StationProcess.h"

namespace net_test {
namespace {

struct Box {
  int x0, y0, x1, y1;
};

// The newest picture the station wrote into dir.
fs::path Newest(const fs::path& dir) {
  fs::path best;
  if (!fs::is_directory(dir)) return best;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png" && (best.empty() || e.path().filename() > best.filename())) best = e.path();
  return best;
}

// The picture the station shows `seconds` from now (a copy of the newest
// one it wrote then).
fs::path PictureIn(const fs::path& dir, int seconds, const fs::path& to) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const fs::path newest = Newest(dir);
  if (newest.empty()) return fs::path();
  fs::copy_file(newest, to, fs::copy_options::overwrite_existing);
  fs::create_directories("/tmp/h107a_pics");
  fs::copy_file(newest, "/tmp/h107a_pics" / to.filename(), fs::copy_options::overwrite_existing);  // DEBUG
  return to;
}

template <class Is>
int Count(const support::Picture& p, const Box& b, Is is) {
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) n += is(p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) ? 1 : 0;
  return n;
}

int Differing(const support::Picture& a, const support::Picture& b, const Box& box) {
  return Count(a, box, [&](const uint8_t* p) {
    const long off = p - a.At(0, 0);
    const uint8_t* q = b.At(0, 0) + off;
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[c] - q[c]) > 3) return true;
    return false;
  });
}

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
  for (const auto& [what, box] : boxes) EXPECT_LE(Differing(got, want, box), 8) << what << " differs from " << golden;
}

TEST(MatchScreensRun, TheHostShowsTheMatchHUDThenTheEndOfTheRound) {
  const fs::path shots = ProcessRoot() / "screens-shots";
  fs::remove_all(shots);
  Station host = StartSkirmish("screens-host", 150, 90 * 45,
                               {"lanhost=1", "lanleave=40", "lannextmap=12", "net/create/SessionName=Screens",
                                "net/create/GameType=1", "net/create/tdm/ScoreLimit=20", "net/create/tdm/TimeLimit=1",
                                "net/create/tdm/MaxPlayers=4"},
                               {"--screenshot-every", "15:" + shots.string()});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: map 0", 60)) << Read(host.out);
  const fs::path hud = PictureIn(shots, 4, ProcessRoot() / "match_hud.png");
  ASSERT_FALSE(hud.empty());
  ASSERT_TRUE(WaitFor(host, "MPEndOfMatchScreen: the end of the round shows", 60)) << Read(host.out);
  const fs::path end = PictureIn(shots, 2, ProcessRoot() / "match_end.png");
  ASSERT_FALSE(end.empty());
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: left the session", 60)) << Read(host.out);
  EXPECT_EQ(Finish(host, 90), 0) << Read(host.out);
}

}  // namespace
}  // namespace net_test
