// Program exec: the console path names a host program beside ours.
#include "console/ee/Exec.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/core/HostAlloc.h"
#include "console/core/Settings.h"
#include "console/core/internal/Scheduler.h"

namespace {

using console::HostString;
using console::HostVector;

// "cdrom0:\BOOTSTRAP.ELF;1" -> "bootstrap".
HostString ProgramName(const HostString& consolePath) {
  size_t at = consolePath.find_last_of("\\/:");
  HostString name = at == HostString::npos ? consolePath : consolePath.substr(at + 1);
  name = name.substr(0, name.find(';'));
  name = name.substr(0, name.find('.'));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

HostString OwnFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  HostString self(buf, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/'));
}

bool SafeName(const HostString& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

}  // namespace

void LoadExecPS2(const char* filename, int argc, char** argv) {
  HostString path = filename ? filename : "";
  HostString name = ProgramName(path);
  HostString program = OwnFolder() + "/" + name;
  std::fflush(nullptr);
  if (SafeName(name) && ::access(program.c_str(), X_OK) == 0) {
    // The new program gets the console flags in force, then its arguments.
    const console::Settings& s = console::GetSettings();
    HostVector<HostString> args = {program, "--disc", s.discDir, "--host", s.hostDir, "--mc", s.mcDir};
    if (path.rfind("host", 0) == 0) args.push_back("--host-boot");
    if (s.realtime) args.push_back("--realtime");
    if (s.vblankLimit) {
      char limit[24];
      std::snprintf(limit, sizeof limit, "%llu", static_cast<unsigned long long>(s.vblankLimit));
      args.insert(args.end(), {"--vblanks", limit});
    }
    args.push_back("--");
    for (int i = 0; i < argc && argv; ++i) args.push_back(argv[i] ? argv[i] : "");
    HostVector<char*> cargs;
    for (HostString& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    ::execv(program.c_str(), cargs.data());
    std::fprintf(stderr, "console: exec of %s failed: %s\n", program.c_str(), std::strerror(errno));
    std::fflush(stderr);
    console::StopConsole(1);
  }
  std::printf("console: exec \"%s\"", path.c_str());
  for (int i = 0; i < argc && argv; ++i) std::printf(" \"%s\"", argv[i] ? argv[i] : "");
  std::printf("\n");
  std::fflush(stdout);
  console::StopConsole(0);
}
