// A headless run of one of the built programs on the sample disc (or the
// quick disc): its own
// host folder (gone afterwards), a VBlank limit, optional console flags
// (placed before the program's own arguments) and a pad script given as
// text. What the run printed and how it ended are returned.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ProgramFiles.h"

namespace e2e {

struct SampleRun {
  std::string program = "skirmish";
  std::string name;       // names the scratch folder
  int vblanks = 600;
  std::string flags;      // console flags
  std::string options;    // the program's arguments before the level
  std::string level = "level=sample";
  std::string padScript;  // the pad script's text; empty: no script
  std::filesystem::path disc = support::BuiltDisc();  // the quick disc for a game flow played through
};

using RunResult = support::CommandRun;

inline RunResult Run(const SampleRun& run) {
  namespace fs = std::filesystem;
  const fs::path scratch = fs::temp_directory_path() / ("vx_" + run.program + "_" + run.name + "_" + std::to_string(getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch / "proj" / "vx2");
  std::string flags = run.flags;
  if (!run.padScript.empty()) {
    std::ofstream(scratch / "pad.txt") << run.padScript;
    flags += " --pad-script '" + (scratch / "pad.txt").string() + "'";
  }
  const std::string command = "timeout 120 '" + (support::BinDir() / run.program).string() + "' --disc '" +
                              run.disc.string() + "' --host '" + scratch.string() + "' --vblanks " +
                              std::to_string(run.vblanks) + " " + flags + " " + run.options + " " + run.level + " 2>&1";
  RunResult result;
  support::RunCommand(command, result);
  fs::remove_all(scratch);
  return result;
}

// How many times text occurs in out from `from` on.
inline int Occurrences(const std::string& out, const std::string& text, size_t from = 0) {
  int n = 0;
  for (size_t at = out.find(text, from); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

}  // namespace e2e
