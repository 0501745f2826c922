// Shared by the memory-card tests of the engine: a file system on the
// process's disc folder, a card folder per test (the --mc setting) and the
// card callbacks counted.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/SymbolManager.h"
#include "foundation/WString.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "support/EeRunner.h"
#include "support/FileServerModule.h"
#include "tools/MemoryCardWriter.h"

namespace memory_card_test {

namespace fs = std::filesystem;
using console::test::RunOnEe;
using tools::MemoryCardWriter;

// Calls of the card callbacks, by port.
struct Calls {
  int inserted[2] = {0, 0};
  int removed[2] = {0, 0};
};
inline Calls g_calls;
inline void OnInserted(int32_t port) { ++g_calls.inserted[port & 1]; }
inline void OnRemoved(int32_t port) { ++g_calls.removed[port & 1]; }

inline vrk::WString Wide(const char* text) { return vrk::WString(text, static_cast<int>(std::strlen(text))); }

class MemoryCardFixture : public ::testing::Test {
 protected:
  static constexpr const char* kSaveFolder = "SAVE";

  void SetUp() override {
    tools::DiscWriter& disc = test_support::ProcessDiscFolder();
    char pattern[] = "/tmp/vx-mc-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    mc_ = pattern;
    saved_ = console::GetSettings();
    console::Settings s = saved_;
    s.discDir = disc.DiscDir();
    s.hostDir = disc.HostDir();
    s.mcDir = mc_.string();
    console::SetSettings(s);
    g_calls = Calls{};
    RunOnEe([&] {
      sceSifInitRpc(0);
      vrk::SymbolManager::Create();
      vrk::CommandLine::Create();
      CreateFileSystem();
      GetFileSystem()->SetSaveFolderName(kSaveFolder);
      GetFileSystem()->SetCardInsertedCallback(OnInserted);
      GetFileSystem()->SetCardRemovedCallback(OnRemoved);
    });
  }

  void TearDown() override {
    RunOnEe([&] {
      if (FileSystem* fs = GetFileSystem()) fs->UnmountMemoryCards();
      DestroyFileSystem();
      vrk::CommandLine::Destroy();
      vrk::SymbolManager::Release();
    });
    console::SetSettings(saved_);
    std::error_code ec;
    fs::remove_all(mc_, ec);
  }

  fs::path Card(int port = 0) const { return MemoryCardWriter::CardFolder(mc_, port); }

  // Runs the per-frame update until a card change is reported (at most n
  // frames); whether one was.
  static bool UpdateUntilChange(int frames = 20) {
    for (int i = 0; i < frames; ++i)
      if (GetFileSystem()->UpdateMemoryCards()) return true;
    return false;
  }

  fs::path mc_;
  console::Settings saved_;
};

}  // namespace memory_card_test
