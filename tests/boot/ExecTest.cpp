// The pending program exec: the disc check while it waits, and the exec
// itself with the argument limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/SymbolManager.h"
#include "platform/PS2System.h"
#include "support/EeRunner.h"

namespace {

namespace fs = std::filesystem;

fs::path BuiltDisc() {
  std::array<char, 4096> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  return fs::path(std::string(self.data(), n > 0 ? static_cast<size_t>(n) : 0)).parent_path().parent_path() / "disc";
}

void UseBuiltDisc() {
  console::Settings s = console::GetSettings();
  s.discDir = BuiltDisc().string();
  console::SetSettings(s);
}

TEST(PendingExec, DiscRemovedWhenThePendingProgramCannotBeOpened) {
  UseBuiltDisc();
  console::test::RunOnEe([] {
    sceSifInitRpc(0);  // as the boot does: the EE's file calls go over the SIF
    vrk::SymbolManager::Create();
    PS2System system;
    const char* argv[] = {"cdrom0:\\SKIRMISH.ELF;1"};
    system.SelectBootSource(1, argv);
    EXPECT_FALSE(system.IsExecPending());
    EXPECT_TRUE(system.GetDiscRemovedMessage().IsEmpty());

    // A program on the disc in the drive: nothing to ask for.
    vrk::Array<vrk::String> exec;
    exec.Add(vrk::String("cdrom0:\\MODULES\\IOPRP300.IMG;1"));
    exec.Add(vrk::String("-fromgame=1"));
    system.RequestExec(exec);
    EXPECT_TRUE(system.IsExecPending());
    EXPECT_TRUE(system.GetDiscRemovedMessage().IsEmpty());

    // A program the disc does not hold: the player is asked for the disc.
    g_pendingExec[0] = "cdrom0:\\NOPE.ELF;1";
    EXPECT_STREQ(system.GetDiscRemovedMessage().GetText(), "dvd_removed");

    g_pendingExec = vrk::Array<vrk::String>();  // empty again, storage freed
    vrk::SymbolManager::Release();
  });
}

TEST(PendingExecDeathTest, OnlyTwentyStringsReachTheNextProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(console::test::RunOnEe([] {
                dup2(2, 1);  // the console prints the exec request on stdout
                vrk::Array<vrk::String> exec;
                exec.Add(vrk::String("cdrom0:\\BOOTSTRAP.ELF;1"));
                for (int i = 1; i < 25; ++i) exec.Add(vrk::String(("a" + std::to_string(i)).c_str()));
                ExecPendingProgram(exec);
              }),
              ::testing::ExitedWithCode(0), "console: exec \"cdrom0:.BOOTSTRAP.ELF;1\" \"a1\" .* \"a18\" \"a19\"\n");
}

}  // namespace
