// Two skirmish stations of a LAN "tdm" match, each with --window on a
// virtual X display of its own (Xvfb, whose screen the test reads back from
// the frame-buffer file it keeps). Each window shows what the station draws:
// during play the HUD's multiplayer segment (the team badge, the round clock
// and the teams' scores), and at the end of the round the match's name, the
// team totals and the team lists with the players' rows, all drawn with the
// HUD's text. The window's picture, scaled back to the frame's size, agrees
// with the frame the same station writes headless beside it. Without an X
// server to start (Xvfb is Debian's package xvfb, which `make deps` installs)
// the test is skipped and says so.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "StationProcess.h"

namespace net_test {
namespace {

// The sample's frames.
constexpr uint32_t kFrameW = 512, kFrameH = 447;
// The window's size, which the X screen matches so the window fills it.
constexpr uint32_t kScreenW = 640, kScreenH = 448;

// The executable's path when it is on PATH; empty when not.
fs::path OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t from = 0;
  while (from <= dirs.size()) {
    const size_t to = std::min(dirs.find(':', from), dirs.size());
    const fs::path p = fs::path(dirs.substr(from, to - from)) / program;
    if (::access(p.c_str(), X_OK) == 0) return p;
    from = to + 1;
  }
  return fs::path();
}

// An Xvfb server on a display number it picks itself; its screen is kept
// in an XWD file in `fbdir`.
class VirtualDisplay {
 public:
  // Empty `error` when the server runs.
  VirtualDisplay(const fs::path& fbdir, std::string* error) : fbdir_(fbdir) {
    const fs::path xvfb = OnPath("Xvfb");
    if (xvfb.empty()) {
      *error = "Xvfb is not installed (Debian package xvfb)";
      return;
    }
    fs::create_directories(fbdir);
    int fds[2];
    if (::pipe(fds) != 0) {
      *error = "no pipe";
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24";
    std::vector<std::string> argv = {xvfb.string(), "-displayfd", fd,       "-screen", "0", screen,
                                     "-fbdir",      fbdir.string(), "-nolisten", "tcp", "-noreset"};
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const fs::path log = fbdir / "xvfb.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(fds[0]);
      *error = "Xvfb cannot be started";
      return;
    }
    // The server writes its display number once it listens.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      *error = "Xvfb did not start: " + Read(log);
      return;
    }
    display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }
  const std::string& Display() const { return display_; }

  // The screen as it shows now, scaled to the frame's size the way the
  // window scaled the frame up (nearest pixel); width 0 when it cannot be
  // read.
  support::Picture Frame() const {
    support::Picture out;
    std::ifstream in(fbdir_ / "Xvfb_screen0", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The XWD header: 25 big-endian 32-bit words.
    if (file.size() < 100) return out;
    const auto word = [&](size_t i) {
      const uint8_t* p = &file[i * 4];
      return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    };
    const uint32_t headerSize = word(0), width = word(4), height = word(5), byteOrder = word(7), bpp = word(11),
                   stride = word(12), ncolors = word(19);
    const size_t pixels = static_cast<size_t>(headerSize) + static_cast<size_t>(ncolors) * 12;
    if (width != kScreenW || height != kScreenH || bpp != 32 || file.size() < pixels + size_t{stride} * height)
      return out;
    out.width = kFrameW;
    out.height = kFrameH;
    out.rgba.resize(size_t{kFrameW} * kFrameH * 4);
    for (uint32_t y = 0; y < kFrameH; ++y)
      for (uint32_t x = 0; x < kFrameW; ++x) {
        const uint32_t sx = (2 * x + 1) * kScreenW / (2 * kFrameW), sy = (2 * y + 1) * kScreenH / (2 * kFrameH);
        const uint8_t* p = &file[pixels + size_t{sy} * stride + size_t{sx} * 4];
        // Depth 24 in 32 bits: 0x00RRGGBB in the server's byte order.
        const uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16) : (p[3] | p[2] << 8 | p[1] << 16);
        uint8_t* q = &out.rgba[(size_t{y} * kFrameW + x) * 4];
        q[0] = static_cast<uint8_t>(v >> 16);
        q[1] = static_cast<uint8_t>(v >> 8);
        q[2] = static_cast<uint8_t>(v);
        q[3] = 255;
      }
    return out;
  }

 private:
  fs::path fbdir_;
  pid_t pid_ = -1;
  std::string display_;
};

struct Box {
  int x0, y0, x1, y1;
};

template <class Is>
int Count(const support::Picture& p, const Box& b, Is is) {
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) n += is(p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) ? 1 : 0;
  return n;
}

// Pixels of the box whose colour differs by more than 24 levels in a channel.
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
// Text in any of the screens' colours: white, yellow (marked) or a team's.
bool Text(const uint8_t* p) { return White(p) || Yellow(p) || Blue(p) || Red(p); }

// The places in the sample's layout.
const Box kBadge{470, 25, 500, 50}, kClock{405, 30, 470, 55}, kTeamScores{390, 60, 475, 85};
// The lists' number columns: a row for each player, none for the titles.
const Box kMatchName{25, 32, 130, 56}, kTotals{40, 90, 400, 125}, kLists{260, 150, 400, 412};

bool ShowsHUD(const support::Picture& p) {
  return p.width == kFrameW && Count(p, kBadge, White) > 20 && Count(p, kClock, White) > 40 &&
         Count(p, kTeamScores, Blue) > 20 && Count(p, kTeamScores, Red) > 20;
}

// The lines of text in the box: runs of rows with text pixels, apart by
// at least four rows without.
int TextLines(const support::Picture& p, const Box& b) {
  int lines = 0, gap = 4;
  for (int y = b.y0; y < b.y1; ++y) {
    if (Count(p, Box{b.x0, y, b.x1, y + 1}, Text) > 2) {
      if (gap >= 4) ++lines;
      gap = 0;
    } else {
      ++gap;
    }
  }
  return lines;
}

// The match's name, the two teams' totals and a row for each player.
bool ShowsLists(const support::Picture& p) {
  return p.width == kFrameW && Count(p, kMatchName, White) > 80 && TextLines(p, kTotals) >= 2 &&
         TextLines(p, kLists) >= 2;
}

// The window's first picture within `seconds` that passes ok; width 0 when
// none does.
template <class Ok>
support::Picture WindowWhen(const VirtualDisplay& x, int seconds, Ok ok) {
  for (int i = 0; i < seconds * 5; ++i) {
    support::Picture p = x.Frame();
    if (ok(p)) return p;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return x.Frame();
}

// The station's newest headless frame that passes ok, within `seconds`.
template <class Ok>
support::Picture FrameWhen(const fs::path& dir, int seconds, Ok ok) {
  for (int i = 0; i < seconds * 5; ++i) {
    std::vector<fs::path> pictures;
    if (fs::is_directory(dir))
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") pictures.push_back(e.path());
    std::sort(pictures.begin(), pictures.end(), [](const fs::path& a, const fs::path& b) { return a.filename() > b.filename(); });
    for (const fs::path& p : pictures) {
      support::Picture picture = support::ReadPicture(p);
      if (picture.width == 0) continue;  // still being written
      if (ok(picture)) return picture;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return support::Picture();
}

// Kept beside the station's output (VX_KEEP_PICTURES=dir copies them there).
void SavePicture(const support::Picture& p, const fs::path& to) {
  if (p.width == 0) return;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = p.width;
  image.height = p.height;
  image.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&image, to.c_str(), 0, p.rgba.data(), 0, nullptr);
  if (const char* keep = std::getenv("VX_KEEP_PICTURES"))
    fs::copy_file(to, fs::path(keep) / to.filename(), fs::copy_options::overwrite_existing);
}

using Boxes = std::initializer_list<std::pair<const char*, Box>>;

bool Agrees(const support::Picture& window, const support::Picture& frame, Boxes boxes) {
  if (frame.width != kFrameW) return false;
  for (const auto& [what, box] : boxes)
    if (Differing(window, frame, box) > (box.x1 - box.x0) * (box.y1 - box.y0) / 25) return false;
  return true;
}

// The window's picture and the headless frame agree in the boxes.
void Agree(const support::Picture& window, const support::Picture& frame, const char* who, Boxes boxes) {
  ASSERT_EQ(frame.width, kFrameW) << who << ": no headless frame";
  for (const auto& [what, box] : boxes)
    EXPECT_LE(Differing(window, frame, box), (box.x1 - box.x0) * (box.y1 - box.y0) / 25)
        << who << ": " << what << " in the window differs from the headless frame";
}

// The window is read back and the newest headless frame taken a moment
// apart, so on a loaded machine a badge or score that changes in between
// makes one pair differ: up to five pairs are taken, and the last one is
// judged. Returns the window's picture.
template <class Ok>
support::Picture AgreeingPair(const VirtualDisplay& x, const fs::path& shots, int seconds, Ok ok, const char* who,
                              Boxes boxes) {
  support::Picture window, frame;
  for (int attempt = 0; attempt < 5; ++attempt) {
    window = WindowWhen(x, seconds, ok);
    frame = FrameWhen(shots, 10, ok);
    if (ok(window) && Agrees(window, frame, boxes)) break;
  }
  if (ok(window)) Agree(window, frame, who, boxes);
  return window;
}

TEST(WindowedMatch, TwoStationsShowTheHUDAndTheListsInTheirWindows) {
#ifdef VX_SANITIZE
  // Under the sanitizers the window's picture, made each VBlank on the
  // console's timer, takes longer than a VBlank, and the stations never
  // get to the match.
  GTEST_SKIP() << "the sanitizer build's stations are too slow to fill their windows";
#endif
  const fs::path root = ProcessRoot();
  std::string error;
  VirtualDisplay hostX(root / "x-host", &error);
  if (!error.empty()) GTEST_SKIP() << "no X server can be started for the windows: " << error;
  VirtualDisplay joinerX(root / "x-joiner", &error);
  if (!error.empty()) GTEST_SKIP() << "no X server can be started for the windows: " << error;
  // Each station's SDL finds its own display; no sound device is needed.
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  const std::string name = "windows" + std::to_string(::getpid());
  const fs::path hostShots = root / "win-host-shots", joinerShots = root / "win-joiner-shots";
  ::setenv("DISPLAY", hostX.Display().c_str(), 1);
  Station host = StartSkirmish("win-host", 160, 60 * 60,
                               {"lanhost=1", "lanleave=40", "lannextmap=20", "net/create/SessionName=" + name,
                                "net/create/GameType=1", "net/create/tdm/ScoreLimit=20", "net/create/tdm/TimeLimit=1",
                                "net/create/tdm/MaxPlayers=4"},
                               {"--window", "--screenshot-every", "15:" + hostShots.string()});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  ::setenv("DISPLAY", joinerX.Display().c_str(), 1);
  Station joiner = StartSkirmish("win-joiner", 161, 60 * 60, {"joinsession=" + name, "lanleave=38"},
                                 {"--window", "--screenshot-every", "15:" + joinerShots.string()});
  ::unsetenv("DISPLAY");
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  for (const Station* st : {&host, &joiner})
    EXPECT_EQ(Read(st->out).find("no window can be shown"), std::string::npos) << Read(st->out);

  struct Side {
    const char* who;
    const Station& station;
    const VirtualDisplay& x;
    const fs::path& shots;
  };
  const Side sides[] = {{"host", host, hostX, hostShots}, {"joiner", joiner, joinerX, joinerShots}};
  // The stations' output too, kept with the pictures.
  struct Keep {
    const Side* sides;
    ~Keep() {
      if (const char* keep = std::getenv("VX_KEEP_PICTURES"))
        for (int i = 0; i < 2; ++i)
          fs::copy_file(sides[i].station.out, fs::path(keep) / sides[i].station.out.filename(),
                        fs::copy_options::overwrite_existing);
    }
  } keep{sides};
  // During play: the HUD in both windows.
  for (const Side& s : sides) {
    ASSERT_TRUE(WaitFor(s.station, "PlayerState: player spawned", 60)) << Read(s.station.out);
    const support::Picture window = AgreeingPair(s.x, s.shots, 30, ShowsHUD, s.who,
                                                 {{"the team badge", kBadge}, {"the teams' scores", kTeamScores}});
    SavePicture(window, root / (std::string(s.who) + "-window-hud.png"));
    ASSERT_TRUE(ShowsHUD(window)) << s.who << ": the window shows no HUD (badge, clock, teams' scores)";
  }
  // The round's end: the match's name, the totals and the lists with the
  // players' rows.
  for (const Side& s : sides) {
    ASSERT_TRUE(WaitFor(s.station, "IGOLocalPlayer: the end of the round shows", 60)) << Read(s.station.out);
    const support::Picture window =
        AgreeingPair(s.x, s.shots, 20, ShowsLists, s.who,
                     {{"the match's name", kMatchName}, {"the team totals", kTotals}, {"the lists", kLists}});
    SavePicture(window, root / (std::string(s.who) + "-window-lists.png"));
    ASSERT_TRUE(ShowsLists(window)) << s.who << ": the window shows no lists (name, totals, rows)";
    EXPECT_EQ(Count(window, kBadge, White), 0) << s.who << ": the HUD gives way to the screen";
  }
  EXPECT_TRUE(WaitFor(joiner, "LanMatchFlow: left the session", 60)) << Read(joiner.out);
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: left the session", 60)) << Read(host.out);
  EXPECT_EQ(Finish(joiner, 60), 0) << Read(joiner.out);
  EXPECT_EQ(Finish(host, 60), 0) << Read(host.out);
}

}  // namespace
}  // namespace net_test
