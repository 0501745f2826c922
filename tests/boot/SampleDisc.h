// What the boot tests share: the sample disc the build lays out, a fresh host
// folder for each test, and a disc boot of either program on the EE.
#pragma once
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/GameApplication.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "platform/PS2System.h"
#include "skirmish/SkirmishRoot.h"

namespace boot_test {

// The build folder: bin/ holds this test, disc/ the sample disc.
inline std::filesystem::path BuildDir() {
  std::array<char, 4096> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  return std::filesystem::path(std::string(self.data(), n > 0 ? static_cast<size_t>(n) : 0))
      .parent_path()
      .parent_path();
}

// Points the console at the sample disc and an empty host folder named after
// `name` (with the game's data folder in it); returns the host folder.
inline std::filesystem::path UseSampleDisc(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path host = fs::temp_directory_path() / (name + "_" + std::to_string(getpid()));
  fs::remove_all(host);
  fs::create_directories(host / "proj" / "vx2");
  console::Settings s = console::GetSettings();
  s.discDir = (BuildDir() / "disc").string();
  s.hostDir = host.string();
  console::SetSettings(s);
  return host;
}

// On the EE: the console system of a disc boot of the program at
// programPath, with `options` on its command line, the SIF ready and the
// controller modules loaded (as the program's main loads them, so that a
// plugged pad answers). The program's parts are installed by the caller.
inline void BootFromDisc(const char* programPath, int optionCount = 0, const char* const* options = nullptr) {
  CreatePS2System();
  std::vector<const char*> argv = {programPath};
  argv.insert(argv.end(), options, options + optionCount);
  GetPS2System()->SelectBootSource(static_cast<int>(argv.size()), argv.data());
  vrk::CommandLine::s_instance->SetProgramName(argv[0]);
  if (optionCount > 0) vrk::CommandLine::s_instance->Parse(optionCount, options);
  sceSifInitRpc(0);
  GetPS2System()->LoadControllerModules();
}

// The same for skirmish, with its parts installed.
inline void BootSkirmishFromDisc(int optionCount = 0, const char* const* options = nullptr) {
  skirmish::Install();
  BootFromDisc("cdrom0:\\SKIRMISH.ELF;1", optionCount, options);
}

// On the EE: boots skirmish on the sample level and runs the application's
// start-up, which ends with the first step of play and so loads the level.
// Returns the application, or null (a test failure) when start-up failed;
// what start-up printed goes to *log.
inline GameApplication* StartSampleLevel(std::string* log = nullptr) {
  const char* const options[] = {"level=sample"};
  BootSkirmishFromDisc(1, options);
  auto* app = static_cast<GameApplication*>(CreateGameApplication());
  if (app == nullptr) {
    ADD_FAILURE() << "no game application";
    return nullptr;
  }
  testing::internal::CaptureStdout();
  const int started = app->Init();
  const std::string printed = testing::internal::GetCapturedStdout();
  if (log != nullptr) *log = printed;
  if (started != 1) {
    ADD_FAILURE() << "start-up returned " << started << "\n" << printed;
    return nullptr;
  }
  return app;
}

}  // namespace boot_test
