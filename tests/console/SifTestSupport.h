// Shared by the SIF, module, file-call and CD/DVD tests: a disc folder and a
// host folder in a temporary directory, installed as the console's settings
// for the test's lifetime, and the test IOP module built beside the tests.
#pragma once
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "console/core/Settings.h"

namespace console::test {

// The build's modules folder: beside the test executable's bin folder.
inline std::filesystem::path BuiltModulesDir() {
  std::array<char, 4096> self{};
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  std::filesystem::path exe(std::string(self.data(), n > 0 ? static_cast<size_t>(n) : 0));
  return exe.parent_path().parent_path() / "modules";
}

// A server id no other test has used in this process (servers stay
// registered while their modules stay loaded).
inline unsigned int NextServerId() {
  static unsigned int next = 0x7E5700;
  return next++;
}

// Folders that a test made and has not yet removed: a death test's child
// leaves inside the test, without its tear-down, so they go at exit too.
inline std::vector<std::filesystem::path>& FoldersToRemove() {
  static auto* folders = [] {
    std::atexit([] {
      std::error_code ec;
      for (const std::filesystem::path& p : FoldersToRemove()) std::filesystem::remove_all(p, ec);
    });
    return new std::vector<std::filesystem::path>;
  }();
  return *folders;
}

class ConsoleFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-sif-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    FoldersToRemove().push_back(root_);
    disc_ = root_ / "disc";
    host_ = root_ / "host";
    std::filesystem::create_directories(disc_ / "MODULES");
    std::filesystem::create_directories(host_);
    saved_ = GetSettings();
    Settings s = saved_;
    s.discDir = disc_.string();
    s.hostDir = host_.string();
    SetSettings(s);
  }

  void TearDown() override {
    SetSettings(saved_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    std::erase(FoldersToRemove(), root_);
  }

  static void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

  // Copies a test module (SifEcho.IRX, module name "SIF_ECHO", or
  // SifEchoB.IRX, "SIF_ECHO_B") into a folder under the given file name.
  static void InstallModule(const std::filesystem::path& dir, const std::string& fileName,
                            const std::string& built = "SifEcho.IRX") {
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(BuiltModulesDir() / built, dir / fileName,
                               std::filesystem::copy_options::overwrite_existing);
  }

  std::filesystem::path root_, disc_, host_;
  Settings saved_;
};

}  // namespace console::test
