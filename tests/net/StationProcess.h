// Station processes for the network tests: each started from the build's
// bin folder with its own card (a network configuration at its address)
// and the shared disc, its output in a file of the process's folder.
// Stations a test leaves running are killed when the test ends; when it
// fails, each station's log is kept under Testing/station-logs/<test>/ of
// the build and its last lines printed. A test that is done with a station
// ends it through the console's power button (PowerOff), as a player
// would, instead of sitting out the station's VBlank limit, which is only a
// bound. With VX_STATION_TIMES=1 in the environment each WaitFor that
// finds its text prints how long after the station's start it came.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "support/ProgramFiles.h"

extern char** environ;

namespace net_test {

struct Station {
  pid_t pid = -1;
  fs::path out;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// What a file held when last read, kept so that each read takes only what
// was written since: a station's log grows to megabytes, and the waits
// below look at it 20 times a second.
struct FileSoFar {
  std::string text;
  dev_t dev = 0;
  ino_t ino = 0;
};

inline std::map<std::string, FileSoFar>& FilesSoFar() {
  static std::map<std::string, FileSoFar> files;
  return files;
}

// Forgets what was read of a file (it is about to be written anew).
inline void ForgetFile(const fs::path& p) { FilesSoFar().erase(p.string()); }

// The whole file as it stands, reading only what is new; a file replaced
// or shortened is read again from its start. Empty when it cannot be read.
inline const std::string& ReadSoFar(const fs::path& p) {
  FileSoFar& f = FilesSoFar()[p.string()];
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    f = FileSoFar();
    return f.text;
  }
  if (st.st_dev != f.dev || st.st_ino != f.ino || static_cast<size_t>(st.st_size) < f.text.size()) {
    f = FileSoFar();
    f.dev = st.st_dev;
    f.ino = st.st_ino;
  }
  char buf[1 << 16];
  for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(f.text.size()))) > 0;)
    f.text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return f.text;
}

inline std::string Read(const fs::path& p) { return ReadSoFar(p); }

// The stations the running test started, and whether each was reaped.
struct StartedStation {
  std::string name;
  Station station;
  bool reaped = false;
  int status = 0;  // waitpid's, once reaped
};

class StationWatch : public ::testing::EmptyTestEventListener {
 public:
  static std::vector<StartedStation>& Started() {
    static std::vector<StartedStation> started;
    return started;
  }
  static void Reaped(pid_t pid, int status) {
    for (StartedStation& s : Started())
      if (s.station.pid == pid && !s.reaped) {
        s.reaped = true;
        s.status = status;
      }
  }

 private:
  void OnTestStart(const ::testing::TestInfo&) override {
    Started().clear();
    FilesSoFar().clear();
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    std::vector<StartedStation> started;
    started.swap(Started());
    for (StartedStation& s : started) {
      if (s.reaped || s.station.pid <= 0) continue;
      ::kill(s.station.pid, SIGKILL);
      int status = 0;
      ::waitpid(s.station.pid, &status, 0);
      s.reaped = true;
      s.status = status;
      std::printf("[ station  ] %s was still running at the test's end: killed\n", s.name.c_str());
    }
    if (!info.result()->Failed() || started.empty()) return;
    const fs::path dir =
        BuildDir() / "Testing" / "station-logs" / (std::string(info.test_suite_name()) + "." + info.name());
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    for (const StartedStation& s : started) {
      fs::copy_file(s.station.out, dir / s.station.out.filename(), fs::copy_options::overwrite_existing, ec);
      std::ifstream in(s.station.out);
      std::deque<std::string> tail;
      for (std::string line; std::getline(in, line);) {
        tail.push_back(line);
        if (tail.size() > 25) tail.pop_front();
      }
      std::string end = "still running";
      if (s.reaped && WIFEXITED(s.status)) end = "exit status " + std::to_string(WEXITSTATUS(s.status));
      if (s.reaped && WIFSIGNALED(s.status)) end = std::string("ended by signal ") + strsignal(WTERMSIG(s.status));
      std::printf("[ station  ] %s (%s): log kept as %s; its last lines:\n", s.name.c_str(), end.c_str(),
                  (dir / s.station.out.filename()).c_str());
      for (const std::string& line : tail) std::printf("  | %s\n", line.c_str());
    }
    std::fflush(stdout);
  }
};

// Installed once, before the tests run.
inline const bool kStationWatchInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new StationWatch);
  return true;
}();

// A station with its card at `host` of this process's network.
inline Station Start(const std::string& name, uint32_t host, std::vector<std::string> args,
                     const std::vector<std::string>& flags = {}, const char* program = "net_station") {
  const fs::path root = ProcessRoot();
  const fs::path mc = root / ("mc-" + name);
  EXPECT_TRUE(tools::MemoryCardWriter::WriteCard(mc, 0));
  EXPECT_TRUE(tools::NetConfigWriter::WriteCard(tools::MemoryCardWriter::CardFolder(mc, 0),
                                                console::net::kDefaultConsoleId, {EthernetAt(host)}));
  EXPECT_TRUE(PlaceNetworkModule(root / "disc"));
  Station st;
  st.out = root / (name + ".out");
  ForgetFile(st.out);
  std::vector<std::string> argv = {(BuildDir() / "bin" / program).string(), "--realtime",
                                   "--disc", (root / "disc").string(), "--mc", mc.string()};
  argv.insert(argv.end(), flags.begin(), flags.end());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, st.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  st.started = std::chrono::steady_clock::now();
  EXPECT_EQ(posix_spawn(&st.pid, cargv[0], &actions, nullptr, cargv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  StationWatch::Started().push_back({name, st});
  return st;
}

// Whether console flags take the GS's pictures (a window, screenshots,
// frame checksums).
inline bool TakesPictures(const std::vector<std::string>& flags) {
  for (const std::string& f : flags)
    for (const char* picture : {"--window", "--window-checks", "--screenshot", "--screenshot-every", "--frame-crc"})
      if (f == picture || f.rfind(std::string(picture) + "=", 0) == 0) return true;
  return false;
}

// A skirmish station: its own card (a configuration at `host`) and host
// folder, the sample disc, a VBlank limit, console flags and the program's
// options. A station whose pictures nobody takes draws none (--no-draw).
inline Station StartSkirmish(const std::string& name, uint32_t host, int vblanks, const std::vector<std::string>& options,
                             const std::vector<std::string>& flags = {}) {
  const fs::path root = ProcessRoot();
  const fs::path mc = root / ("mc-" + name);
  const fs::path hostDir = root / ("host-" + name);
  fs::create_directories(hostDir / "proj" / "vx2");
  EXPECT_TRUE(tools::MemoryCardWriter::WriteCard(mc, 0));
  EXPECT_TRUE(tools::NetConfigWriter::WriteCard(tools::MemoryCardWriter::CardFolder(mc, 0),
                                                console::net::kDefaultConsoleId, {EthernetAt(host)}));
  std::vector<std::string> args = {"--disc", support::BuiltDisc().string(), "--host", hostDir.string(),
                                   "--vblanks", std::to_string(vblanks)};
  if (!TakesPictures(flags)) args.push_back("--no-draw");
  args.insert(args.end(), flags.begin(), flags.end());
  args.insert(args.end(), options.begin(), options.end());
  // The player continues from the death/pause screen at once unless the
  // test sets its own time.
  if (std::none_of(options.begin(), options.end(), [](const std::string& o) { return o.rfind("lanrespawn=", 0) == 0; }))
    args.push_back("lanrespawn=0");
  return Start(name, host, args, {}, "skirmish");
}

// Whether the station's output holds `text` within `seconds` (a bound: it
// returns as soon as the text is there). Each look searches only what came
// since the last.
inline bool WaitFor(const Station& st, const std::string& text, int seconds) {
  static const bool times = std::getenv("VX_STATION_TIMES") != nullptr;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  size_t from = 0;
  for (;;) {
    const std::string& out = ReadSoFar(st.out);
    if (out.find(text, from) != std::string::npos) {
      if (times)
        std::printf("[ station  ] %s: \"%s\" after %.1f s\n", st.out.filename().c_str(), text.c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - st.started).count());
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    // A match may begin in the part already searched.
    from = out.size() >= text.size() ? out.size() - text.size() + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The exit status; a station still running after `seconds` is killed (-1).
inline int Finish(const Station& st, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 20; ++i) {
    if (::waitpid(st.pid, &status, WNOHANG) == st.pid) {
      StationWatch::Reaped(st.pid, status);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(st.pid, SIGKILL);
  ::waitpid(st.pid, &status, 0);
  StationWatch::Reaped(st.pid, status);
  return -1;
}

// Presses the station's power button (SIGTERM: the console presses it at
// the next VBlank): the program stops its sound and network and powers off
// with status 0.
inline void PowerOff(const Station& st) {
  if (st.pid > 0) ::kill(st.pid, SIGTERM);
}

// Powers each station off and gives its exit status (-1 when it was still
// running after `seconds`, and was killed).
inline std::vector<int> PowerOffAll(const std::vector<const Station*>& stations, int seconds = 30) {
  for (const Station* st : stations) PowerOff(*st);
  std::vector<int> codes;
  for (const Station* st : stations) codes.push_back(Finish(*st, seconds));
  return codes;
}

inline std::string Address(uint32_t host) { return console::net::AddressText(StationAddress(host)); }

// The output from the first prefix to the end of its line (empty when none).
inline std::string Line(const Station& st, const char* prefix) {
  const std::string& out = ReadSoFar(st.out);
  const size_t at = out.find(prefix);
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

}  // namespace net_test
