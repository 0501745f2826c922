// Running the built campaign program on one of the AI's maps with scripted
// pad input, and reading its log: the shared part of the AI's end-to-end
// scenarios.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"

namespace aitest {

struct MapRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string output;
  std::string frames;
};

// Plays map for vblanks frames with the pad script; tag names the run's
// host folder; flags go to the program as they stand (screenshots); disc is
// the sample disc, or the quick disc for the sample campaign's game flow
// played through.
inline MapRun RunMap(const std::string& map, const std::string& tag, const char* padScript, int vblanks,
                     const std::string& flags = "", const std::filesystem::path& disc = support::BuiltDisc()) {
  namespace fs = std::filesystem;
  const fs::path host = fs::temp_directory_path() / ("vx_ai_" + tag + "_" + std::to_string(getpid()));
  fs::remove_all(host);
  fs::create_directories(host / "proj" / "vx2");
  const fs::path pad = host / "pad.txt";
  std::ofstream(pad) << padScript;
  const fs::path crcs = host / "frames.crc";
  const std::string command = "timeout 300 '" + (support::BinDir() / "campaign").string() + "' --disc '" +
                              disc.string() + "' --host '" + host.string() + "' --vblanks " +
                              std::to_string(vblanks) + " --pad-script '" + pad.string() + "' --frame-crc '" +
                              crcs.string() + "' " + flags + " " + map + " 2>&1";
  MapRun run;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf{};
    for (size_t got; (got = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) run.output.append(buf.data(), got);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  size_t from = 0;
  for (size_t at; (at = run.output.find('\n', from)) != std::string::npos; from = at + 1)
    run.lines.push_back(run.output.substr(from, at - from));
  std::ifstream in(crcs, std::ios::binary);
  run.frames.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove_all(host);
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
