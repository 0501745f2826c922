// Helpers of the console tests: threads running host functions, a trace of
// what the console threads did, and the probe program run as a subprocess.
#pragma once
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "console/ee/Kernel.h"
#include "console/iop/Kernel.h"
#include "support/EeRunner.h"

namespace console::test {

// Headless only one console thread runs at a time, so the trace needs no lock.
struct Trace {
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
};

inline void RunEeFunction(void* p) {
  auto* fn = static_cast<std::function<void()>*>(p);
  (*fn)();
  delete fn;
  ExitDeleteThread();
}

inline void RunIopFunction(void* p) {
  auto* fn = static_cast<std::function<void()>*>(p);
  (*fn)();
  delete fn;
  iop::ExitDeleteThread();
}

// Creates and starts an EE thread running fn; it deletes itself when fn
// returns. Starting it may run it at once (when it is more urgent).
inline int SpawnEe(int priority, std::function<void()> fn, int stackSize = 0x4000) {
  ThreadParam p{};
  p.func = RunEeFunction;
  p.initPriority = priority;
  p.stackSize = stackSize;
  int id = CreateThread(&p);
  if (id >= 0) StartThread(id, new std::function<void()>(std::move(fn)));
  return id;
}

inline int SpawnIop(int priority, std::function<void()> fn, uintptr_t option = 0) {
  iop::iop_thread t{0x2000000, option, RunIopFunction, 0x800, static_cast<uint32_t>(priority)};
  int id = iop::CreateThread(&t);
  if (id > 0) iop::StartThread(id, new std::function<void()>(std::move(fn)));
  return id;
}

// Lets every ready EE thread run until it waits or ends, then goes on.
inline void LetOthersRun() {
  int previous = ChangeThreadPriority(0, 127);
  ChangeThreadPriority(0, previous);
}

inline int NewSema(int init, int max) {
  SemaParam p{};
  p.initCount = init;
  p.maxCount = max;
  return CreateSema(&p);
}

inline int NewIopSema(int init, int max, uint32_t attr = 0) {
  iop::iop_sema s{attr, 0, init, max};
  return iop::CreateSema(&s);
}

struct ProbeRun {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs the probe program (built beside this test executable) with the given
// arguments, after the shell commands `before` (limits); `timeout` ends it
// should it ever hang.
inline ProbeRun RunProbe(const std::string& args, const std::string& before = "") {
  std::array<char, 4096> self{};
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  std::string dir = n > 0 ? std::string(self.data(), static_cast<size_t>(n)) : std::string();
  dir = dir.substr(0, dir.rfind('/'));
  std::string command = before + "timeout 60 '" + dir + "/console_entry_probe' " + args + " 2>&1";
  ProbeRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf{};
  size_t got;
  while ((got = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.output.append(buf.data(), got);
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

}  // namespace console::test
