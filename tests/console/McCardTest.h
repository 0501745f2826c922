// Shared by the memory-card tests: a card folder (the --mc setting) beside
// the disc and host folders, the card server loaded and the library started,
// and calls run to their result.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "console/core/Settings.h"
#include "console/mc/Mc.h"
#include "console/sif/Sif.h"
#include "support/EeRunner.h"
#include "tools/MemoryCardWriter.h"
#include "SifTestSupport.h"

namespace console::test {

class McCardFixture : public ConsoleFolders {
 public:
  // Loads the card modules and starts the library (on the EE).
  static void StartLibrary() {
    ASSERT_GT(sceSifLoadModule("cdrom0:\\MODULES\\MCMAN.IRX;1", 0, nullptr), 0);
    ASSERT_GT(sceSifLoadModule("cdrom0:\\MODULES\\MCSERV.IRX;1", 0, nullptr), 0);
    ASSERT_EQ(sceMcInit(), 0);
  }

  // The result of a call that the library accepted.
  static int Result(int accepted) {
    EXPECT_EQ(accepted, 0) << "the library refused the call";
    int function = 0, result = 0;
    EXPECT_EQ(sceMcSync(sceMcSyncWait, &function, &result), sceMcExecFinish);
    return result;
  }

  struct Info {
    int result, type, free, format;
  };
  static Info GetInfo(int port = 0) {
    Info i{};
    i.result = Result(sceMcGetInfo(port, 0, &i.type, &i.free, &i.format));
    return i;
  }

 protected:
  void SetUp() override {
    ConsoleFolders::SetUp();
    mc_ = root_ / "mc";
    Settings s = GetSettings();
    s.mcDir = mc_.string();
    SetSettings(s);
  }

  std::filesystem::path Card(int port = 0) const { return tools::MemoryCardWriter::CardFolder(mc_, port); }

  std::filesystem::path mc_;
};

}  // namespace console::test
