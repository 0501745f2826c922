// Running the built campaign program on one of the AI's maps with scripted
// pad input, and reading its log: the shared part of the AI's end-to-end
// scenarios.
//
// A headless run is deterministic (the console's clock is virtual), so one
// run serves every case that asks for the same map, pad script, length and
// extras: within a process, and across the processes CTest starts for the
// cases, through the folder VX_AI_RUNS names (CTest clears it before the
// area's tests and removes it after them). The first process that needs a
// run makes it under a lock; the others wait for it and read it back. Run
// by hand, outside CTest, a process keeps its runs in a folder of its own.
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"

namespace aitest {

// What a run gives beside its log: only the tests that look at pictures ask
// for them, since reading out and summing every VBlank's picture costs as
// much as playing it.
struct Extras {
  bool frames = false;           // a CRC line for every VBlank's picture (--frame-crc)
  std::vector<int> screenshots;  // the VBlanks whose pictures are kept (MapRun::Shot)
  std::filesystem::path disc;    // the disc played: the sample disc when empty (the quick disc for
                                 // the sample campaign's game flow played through)
};

struct MapRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string output;
  std::string frames;            // the frame CRC lines, when asked for
  std::filesystem::path folder;  // the run's files (its screenshots)
  std::filesystem::path Shot(int vblank) const { return folder / ("shot-" + std::to_string(vblank) + ".png"); }
};

namespace detail {

namespace fs = std::filesystem;

// The folder the runs are kept in. Outside CTest, this process's own,
// removed as the process ends.
inline const fs::path& RunsFolder() {
  struct Own {
    fs::path path;
    ~Own() {
      std::error_code ec;
      if (!path.empty()) fs::remove_all(path, ec);
    }
  };
  static Own own;
  static const fs::path folder = [] {
    const char* shared = std::getenv("VX_AI_RUNS");
    fs::path f = shared && *shared ? fs::path(shared)
                                   : (own.path = fs::temp_directory_path() / ("vx_ai_runs_" + std::to_string(getpid())));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

// The run's name: the map's, its length and a hash of everything that
// makes it (FNV-1a).
inline std::string RunName(const std::string& map, const std::string& padScript, int vblanks, const Extras& extras) {
  std::string what = map + '\0' + padScript + '\0' + std::to_string(vblanks) + '\0' + (extras.frames ? "f" : "-");
  for (int v : extras.screenshots) what += '\0' + std::to_string(v);
  what += '\0' + extras.disc.string();
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : what) h = (h ^ c) * 1099511628211ull;
  std::string name;
  for (char c : map) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return name + "-" + std::to_string(vblanks) + "-" + hex;
}

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Plays the map into `folder`: the program's output and exit status, the
// frame CRCs and screenshots asked for. The program's host folder is a short
// path of its own (each file the log opens resolves the folder anew) and its
// log folders are named as the program names them, so that its log needs
// no lookup ignoring case.
inline void Play(const std::string& map, const std::string& padScript, int vblanks, const Extras& extras,
                 const fs::path& folder) {
  static int count = 0;
  const fs::path host = fs::temp_directory_path() / ("vx_ai_" + std::to_string(getpid()) + "_" + std::to_string(++count));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::remove_all(host);
  fs::create_directories(host / "PROJ" / "VX2");
  std::ofstream(folder / "pad.txt") << padScript;
  const fs::path disc = extras.disc.empty() ? support::BuiltDisc() : extras.disc;
  std::string command = "timeout 300 '" + (support::BinDir() / "campaign").string() + "' --disc '" +
                        disc.string() + "' --host '" + host.string() + "' --vblanks " +
                        std::to_string(vblanks) + " --pad-script '" + (folder / "pad.txt").string() + "'";
  if (extras.frames) command += " --frame-crc '" + (folder / "frames.crc").string() + "'";
  for (int v : extras.screenshots)
    command += " --screenshot " + std::to_string(v) + ":'" + (folder / ("shot-" + std::to_string(v) + ".png")).string() + "'";
  command += " " + map + " 2>&1";
  const support::CommandRun run = support::RunCommand(command);
  fs::remove_all(host);
  std::ofstream(folder / "output", std::ios::binary) << run.output;
  std::ofstream(folder / "status") << run.status;
}

inline MapRun Load(const fs::path& folder) {
  MapRun run;
  run.folder = folder;
  run.output = ReadAll(folder / "output");
  run.frames = ReadAll(folder / "frames.crc");
  const std::string status = ReadAll(folder / "status");
  run.status = status.empty() ? -1 : std::atoi(status.c_str());
  size_t from = 0;
  for (size_t at; (at = run.output.find('\n', from)) != std::string::npos; from = at + 1)
    run.lines.push_back(run.output.substr(from, at - from));
  return run;
}

}  // namespace detail

// Plays map for vblanks frames with the pad script, or gives back the run
// that did so already.
inline const MapRun& RunMap(const std::string& map, const std::string& padScript, int vblanks,
                            const Extras& extras = {}) {
  namespace fs = std::filesystem;
  static std::map<std::string, std::unique_ptr<MapRun>> runs;
  const std::string name = detail::RunName(map, padScript, vblanks, extras);
  if (auto it = runs.find(name); it != runs.end()) return *it->second;
  const fs::path& dir = detail::RunsFolder();
  const fs::path done = dir / name;
  fs::path from = done;
  if (!fs::exists(done)) {
    // A lock of the run's own: the processes that want it wait for the one
    // that makes it; one killed while it plays drops the lock, and the next
    // plays the run itself.
    const int lock = ::open((dir / (name + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    if (!fs::exists(done)) {
      const fs::path work = dir / (name + ".playing-" + std::to_string(getpid()));
      detail::Play(map, padScript, vblanks, extras, work);
      std::error_code ec;
      fs::rename(work, done, ec);
      if (ec) from = work;  // kept where it was played
    }
    if (lock >= 0) ::close(lock);
  }
  return *(runs[name] = std::make_unique<MapRun>(detail::Load(from)));
}

// A run of its own, never shared: for the tests that compare two runs.
inline MapRun RunMapAfresh(const std::string& map, const std::string& padScript, int vblanks,
                           const Extras& extras = {}) {
  static int count = 0;
  const std::filesystem::path work = detail::RunsFolder() / (detail::RunName(map, padScript, vblanks, extras) +
                                                            ".afresh-" + std::to_string(getpid()) + "-" +
                                                            std::to_string(++count));
  detail::Play(map, padScript, vblanks, extras, work);
  MapRun run = detail::Load(work);
  std::filesystem::remove_all(work);
  run.folder.clear();
  return run;
}

// The index of the first line beginning with prefix at or after from, or -1.
inline int Find(const MapRun& run, const std::string& prefix, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(run.lines.size()); ++i)
    if (run.lines[i].rfind(prefix, 0) == 0) return i;
  return -1;
}

// How many lines begin with prefix.
inline int Count(const MapRun& run, const std::string& prefix) {
  int n = 0;
  for (int at = Find(run, prefix); at >= 0; at = Find(run, prefix, at + 1)) ++n;
  return n;
}

// The player's shots: each short press of the primary trigger fires one.
inline int Shots(const MapRun& run) { return Count(run, "player player: weapon 4 fires"); }

}  // namespace aitest
