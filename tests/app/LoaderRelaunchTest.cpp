#include "app/LoaderRelaunch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CommandLine.h"
#include "platform/PS2System.h"

namespace {

// Boots the console-system object on a command line, relaunches the loader
// and returns the pending exec.
std::vector<std::string> Relaunch(const std::vector<const char*>& argv) {
  CreatePS2System();
  GetPS2System()->SelectBootSource(static_cast<int>(argv.size()), argv.data());
  vrk::CommandLine::s_instance->SetProgramName(argv[0]);
  vrk::CommandLine::s_instance->Parse(static_cast<int>(argv.size()) - 1, argv.data() + 1);
  RelaunchLoaderProgram();
  std::vector<std::string> exec;
  for (int i = 0; i < g_pendingExec.GetCount(); ++i) exec.push_back(g_pendingExec[i].CStr());
  g_pendingExec = vrk::Array<vrk::String>();
  DestroyPS2System();
  return exec;
}

using List = std::vector<std::string>;

TEST(LoaderRelaunchTest, FilesTheLoaderWithTheOptionsItForwards) {
  struct Case {
    const char* what;
    std::vector<const char*> argv;
    List exec;
  };
  const Case cases[] = {
      {"host boot from a drive path",
       {"C:\\proj\\vx2\\skirmish.elf", "-level=dm_docks", "-lan", "-lan=0", "-LAN", "-loadgame=slot1",
        "game.gfl", "-fromloader", "-JoinSession=4711", "-joinsession=4711", "-profile", "-profiletime=5",
        "-game=ctf", "-options=x", "-JoinUser=bob", "name=value"},
       {"host0:\\proj\\vx2\\bootstrap.elf", "-fromgame=1", "-level=dm_docks", "-LAN", "-joinsession=4711",
        "name=value"}},
      {"host boot without a folder, no words", {"host0:skirmish.elf"}, {"host0:bootstrap.elf", "-fromgame=1"}},
      {"host boot with a drive after the device",
       {"host0:C:\\games\\vx\\skirmish.elf", "-cd"},
       {"host0:C:\\games\\vx\\bootstrap.elf", "-fromgame=1", "-cd"}},
      {"disc boot", {"cdrom0:\\SKIRMISH.ELF;1", "-gamex"}, {"cdrom0:\\SLUS_482.60;1", "-fromgame=1", "-gamex"}},
      {"disc boot of the closed beta",
       {"cdrom0:\\SKIRMISH.ELF;1", "-closedbeta"},
       {"cdrom0:\\SLUS_469.52;1", "-fromgame=1", "-closedbeta"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Relaunch(c.argv), c.exec) << c.what;
}

TEST(LoaderRelaunchTest, NothingWithoutAConsoleSystem) {
  testing::internal::CaptureStderr();
  RelaunchLoaderProgram();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("RelaunchLoaderProgram"), std::string::npos);
  EXPECT_TRUE(g_pendingExec.IsEmpty());
}

}  // namespace
