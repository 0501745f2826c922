// Two skirmish stations of a LAN "tdm" match, each with a window on a
// virtual X display of its own (Xvfb, whose screen the test reads back from
// the frame-buffer file it keeps). Each window shows what the station draws:
// during play the HUD's multiplayer segment (the team badge, the round clock
// and the teams' scores), and at the end of the round the match's name, the
// team totals and the team lists with the players' rows, all drawn with the
// HUD's text. The test holds each window on the picture of one VBlank
// (--window-checks), whose headless copy the station writes as it does, and
// reads the screen once the window says it shows that picture: the window's
// picture, scaled back to the frame's size, agrees with that frame. Without
// an X server to start (Xvfb is Debian's package xvfb, which `make deps`
// installs) the test is skipped and says so.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// An Xvfb server on display `number`; its screen is kept in an XWD file in
// `fbdir`. Test processes side by side each run in a network namespace of
// their own, where a server's socket does not show, so a server left to
// pick the lowest free number would take the same one as its neighbour's,
// and the two would compile their keymaps into the same file (named after
// the display); each process's numbers come from its process id instead.
class VirtualDisplay {
 public:
  // Empty `error` when the server runs.
  VirtualDisplay(const fs::path& fbdir, int number, std::string* error) : fbdir_(fbdir) {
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
    std::vector<std::string> argv = {xvfb.string(), ":" + std::to_string(number), "-displayfd", fd, "-screen", "0",
                                     screen, "-fbdir", fbdir.string(), "-nolisten", "tcp", "-noreset"};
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
    std::string said;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') said += c;
    ::close(fds[0]);
    if (said.empty()) {
      *error = "Xvfb did not start: " + Read(log);
      return;
    }
    display_ = ":" + said;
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

// The window's picture and the headless frame agree in the boxes and, as
// both are of one VBlank, as a whole.
void Agree(const support::Picture& window, const support::Picture& frame, const char* who, Boxes boxes) {
  ASSERT_EQ(frame.width, kFrameW) << who << ": no headless frame";
  ASSERT_EQ(window.width, kFrameW) << who << ": the X server's screen cannot be read";
  const Box all{0, 0, static_cast<int>(kFrameW), static_cast<int>(kFrameH)};
  for (const auto& [what, box] : boxes)
    EXPECT_LE(Differing(window, frame, box), (box.x1 - box.x0) * (box.y1 - box.y0) / 25)
        << who << ": " << what << " in the window differs from the headless frame";
  EXPECT_LE(Differing(window, frame, all), static_cast<int>(kFrameW * kFrameH / 25))
      << who << ": the window's picture differs from the headless frame";
}

// A station with its window on a display of its own; the pictures its
// window holds are written into `held`.
struct Side {
  const char* who;
  const Station& station;
  const VirtualDisplay& x;
  fs::path held;
};

// The window's picture and the headless frame of the VBlank it holds
// (vblank 0 and no pictures: the window did not say it holds one in time).
struct Held {
  uint64_t vblank = 0;
  support::Picture window, frame;
};

using Clock = std::chrono::steady_clock;

// A signal to the station alone (never to a process group: a station that
// could not be started has no process id).
void Signal(const Station& st, int sig) {
  if (st.pid > 0) ::kill(st.pid, sig);
}

// SIGUSR1 holds the window on the next VBlank's picture, once that picture's
// file is written; the station says so when the picture is on the X
// server's screen, and the window shows nothing else until the next signal.
Held HoldWindow(const Side& s, Clock::time_point deadline) {
  const std::string said = "console: the window holds the picture of VBlank ";
  const auto holds = [&](const std::string& out) {
    size_t n = 0;
    for (size_t at = out.find(said); at != std::string::npos; at = out.find(said, at + 1)) ++n;
    return n;
  };
  std::string out = Read(s.station.out);
  const size_t before = holds(out);
  Signal(s.station, SIGUSR1);
  while (holds(out) == before) {
    if (Clock::now() > deadline) return Held();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    out = Read(s.station.out);
  }
  Held held;
  held.vblank = std::strtoull(out.c_str() + out.rfind(said) + said.size(), nullptr, 10);
  char name[40];
  std::snprintf(name, sizeof name, "held-%06llu.png", static_cast<unsigned long long>(held.vblank));
  held.window = s.x.Frame();
  held.frame = support::ReadPicture(s.held / name);
  return held;
}

// Holds the window again and again until its picture passes ok (the screen
// waited for has come), within `seconds`; the window keeps the last one.
template <class Ok>
Held HoldWhen(const Side& s, int seconds, Ok ok) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    Held held = HoldWindow(s, deadline);
    if (held.vblank == 0 || ok(held.frame) || Clock::now() > deadline) return held;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The window, held on a picture that passes ok, shows that VBlank's headless
// frame; then it goes on (SIGUSR2). Returns the window's picture.
template <class Ok>
support::Picture Check(const Side& s, int seconds, Ok ok, const char* screen, Boxes boxes) {
  const Held held = HoldWhen(s, seconds, ok);
  Signal(s.station, SIGUSR2);
  EXPECT_NE(held.vblank, 0u) << s.who << ": the window does not say it holds a picture";
  EXPECT_TRUE(ok(held.frame)) << s.who << ": the station does not show " << screen;
  SavePicture(held.window, ProcessRoot() / (std::string(s.who) + "-window-" + screen + ".png"));
  SavePicture(held.frame, ProcessRoot() / (std::string(s.who) + "-frame-" + screen + ".png"));
  if (held.vblank != 0) Agree(held.window, held.frame, s.who, boxes);
  return held.window;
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
  const int display = 1000 + 2 * (::getpid() % 15000);
  VirtualDisplay hostX(root / "x-host", display, &error);
  if (!error.empty()) GTEST_SKIP() << "no X server can be started for the windows: " << error;
  VirtualDisplay joinerX(root / "x-joiner", display + 1, &error);
  if (!error.empty()) GTEST_SKIP() << "no X server can be started for the windows: " << error;
  // Each station's SDL finds its own display; no sound device is needed.
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  // The test ends the stations (SIGTERM closes the window); the VBlank limit
  // (five minutes) only bounds a run that the test no longer watches.
  constexpr int kVBlanks = 60 * 300;
  const std::string name = "windows" + std::to_string(::getpid());
  const fs::path hostHeld = root / "win-host-held", joinerHeld = root / "win-joiner-held";
  // The joiner looks for the match before the host makes it: the host's
  // round, timed from its map, then runs with the joiner in it, however
  // long the joiner took to boot.
  ::setenv("DISPLAY", joinerX.Display().c_str(), 1);
  Station joiner =
      StartSkirmish("win-joiner", 161, kVBlanks, {"joinsession=" + name}, {"--window-checks", joinerHeld.string()});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: looking for", 60)) << Read(joiner.out);
  ::setenv("DISPLAY", hostX.Display().c_str(), 1);
  Station host = StartSkirmish("win-host", 160, kVBlanks,
                               {"lanhost=1", "lannextmap=20", "net/create/SessionName=" + name,
                                "net/create/GameType=1", "net/create/tdm/ScoreLimit=20", "net/create/tdm/TimeLimit=1",
                                "net/create/tdm/MaxPlayers=4"},
                               {"--window-checks", hostHeld.string()});
  ::unsetenv("DISPLAY");
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  for (const Station* st : {&host, &joiner})
    EXPECT_EQ(Read(st->out).find("no window can be shown"), std::string::npos) << Read(st->out);

  const Side sides[] = {{"host", host, hostX, hostHeld}, {"joiner", joiner, joinerX, joinerHeld}};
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
    const support::Picture window =
        Check(s, 30, ShowsHUD, "hud", {{"the team badge", kBadge}, {"the teams' scores", kTeamScores}});
    ASSERT_TRUE(ShowsHUD(window)) << s.who << ": the window shows no HUD (badge, clock, teams' scores)";
  }
  // The round's end: the match's name, the totals and the lists with the
  // players' rows.
  for (const Side& s : sides) {
    ASSERT_TRUE(WaitFor(s.station, "IGOLocalPlayer: the end of the round shows", 120)) << Read(s.station.out);
    const support::Picture window =
        Check(s, 30, ShowsLists, "lists",
              {{"the match's name", kMatchName}, {"the team totals", kTotals}, {"the lists", kLists}});
    ASSERT_TRUE(ShowsLists(window)) << s.who << ": the window shows no lists (name, totals, rows)";
    EXPECT_EQ(Count(window, kBadge, White), 0) << s.who << ": the HUD gives way to the screen";
  }
  // SIGTERM closes each window, as its close button does: the run ends well.
  for (const Side& s : sides) Signal(s.station, SIGTERM);
  EXPECT_EQ(Finish(joiner, 60), 0) << Read(joiner.out);
  EXPECT_EQ(Finish(host, 60), 0) << Read(host.out);
}

}  // namespace
}  // namespace net_test
