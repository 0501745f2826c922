// The programs end to end on the sample disc folder, and the end of the
// program when an IOP module cannot be loaded.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "console/sif/ModuleList.h"
#include "foundation/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/IopModules.h"
#include "platform/PS2System.h"
#include "SampleDisc.h"
#include "support/EeRunner.h"

namespace {

namespace fs = std::filesystem;

fs::path BinDir() {
  std::array<char, 4096> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  return fs::path(std::string(self.data(), n > 0 ? static_cast<size_t>(n) : 0)).parent_path();
}

// The disc folder the build lays out beside bin/.
fs::path BuiltDisc() { return BinDir().parent_path() / "disc"; }

struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun RunProgram(const std::string& program, const std::string& args) {
  const std::string command = "timeout 120 '" + (BinDir() / program).string() + "' " + args + " 2>&1";
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf{};
  size_t got;
  while ((got = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.output.append(buf.data(), got);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// A scratch folder for one test, removed afterwards.
class Scratch {
 public:
  explicit Scratch(const std::string& name) {
    path_ = fs::temp_directory_path() / ("vx_boot_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

const char kDiscBootLines[] =
    "PS2System::Boot - argv[0]=\"cdrom0:\\SKIRMISH.ELF;1\"\n"
    "Disk Type= PlayStation2 DVD\n";

TEST(BootRun, SkirmishBootsFromTheDiscAndRunsUntilTheVBlankLimit) {
  ASSERT_TRUE(fs::exists(BuiltDisc() / "MODULES" / "DISCIO.IRX")) << BuiltDisc();
  Scratch host("host");
  const ProgramRun run = RunProgram("skirmish", "--disc '" + BuiltDisc().string() + "' --host '" + host.Path().string() +
                                             "' --vblanks 120");
  EXPECT_EQ(run.status, 0) << run.output;
  // The frame loop was still running when the console's limit ended it.
  EXPECT_EQ(run.output, std::string(kDiscBootLines) + "console: stopped after 120 VBlanks\n");
}

TEST(BootRun, HostBootTakesModulesFromTheDiscWithCdData) {
  Scratch host("hostboot");
  const ProgramRun run = RunProgram("skirmish", "--host-boot --disc '" + BuiltDisc().string() + "' --host '" +
                                             host.Path().string() + "' --vblanks 30 -cddata");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("PS2System::Boot - argv[0]=\"host0:skirmish.elf\"\n"), std::string::npos) << run.output;
}

TEST(BootRun, CampaignWithoutALevelLeavesAfterStartUp) {
  Scratch host("campaign");
  const ProgramRun run = RunProgram("campaign", "--disc '" + BuiltDisc().string() + "' --host '" + host.Path().string() +
                                             "' --vblanks 600");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("PS2System::Boot - argv[0]=\"cdrom0:\\CAMPAIGN.ELF;1\"\n"), std::string::npos)
      << run.output;
}

TEST(BootRun, AMissingIopImageEndsTheBoot) {
  Scratch disc("noimage");
  fs::copy(BuiltDisc(), disc.Path(), fs::copy_options::recursive);
  fs::remove(disc.Path() / "MODULES" / "IOPRP300.IMG");
  const ProgramRun run = RunProgram("skirmish", "--disc '" + disc.Path().string() + "' --vblanks 30");
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("IOPRP300.IMG"), std::string::npos) << run.output;
}

TEST(BootRun, WithoutTheFileServerModuleTheProgramEndsWithStatusMinusOne) {
  Scratch disc("nodiscio");
  fs::copy(BuiltDisc(), disc.Path(), fs::copy_options::recursive);
  fs::remove(disc.Path() / "MODULES" / "DISCIO.IRX");
  const ProgramRun run = RunProgram("skirmish", "--disc '" + disc.Path().string() + "' --vblanks 600");
  EXPECT_EQ(run.status, 255) << run.output;
  // The boot ran; the program ended at the file system's module load.
  EXPECT_EQ(run.output.rfind(kDiscBootLines, 0), 0u) << run.output;
  EXPECT_EQ(run.output.find("stopped after"), std::string::npos) << run.output;
}

TEST(IopModuleDeathTest, AModuleThatCannotLoadEndsTheProgramWithStatusMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(console::test::RunOnEe([] {
                LoadIopModule("cdrom0:", "\\MODULES\\", "NOSUCH.IRX", 0, nullptr);
                std::printf("came back\n");
              }),
              ::testing::ExitedWithCode(255), "");
}

// Text matched exactly by a death test's regular expression.
std::string Literally(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// The start-up's module loads (the boot with its IOP image, the controller
// modules, the file server when the file system is made), from the disc and
// from the host. Each runs in a fresh process, so the IOP's list holds
// exactly what that start-up loaded, in its order, with the paths it used.
TEST(IopModuleBootDeathTest, TheStartUpLoadsItsModulesInOrderFromTheModuleDirectory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* programPath;
    const char* modules;  // id, name and path of each resident module
  };
  const Case cases[] = {
      {"cdrom0:\\SKIRMISH.ELF;1",
       "1 sio2man cdrom0:\\MODULES\\SIO2MAN.IRX;1\n"
       "2 dbcman cdrom0:\\MODULES\\DBCMAN.IRX;1\n"
       "3 sio2d cdrom0:\\MODULES\\SIO2D.IRX;1\n"
       "4 VRK_FSRV cdrom0:\\MODULES\\DISCIO.IRX;1\n"},
      {"host0:skirmish.elf",
       "1 sio2man host0:/proj/engine/bin/SIO2MAN.IRX\n"
       "2 dbcman host0:/proj/engine/bin/DBCMAN.IRX\n"
       "3 sio2d host0:/proj/engine/bin/SIO2D.IRX\n"
       "4 VRK_FSRV host0:/proj/engine/bin/discio.IRX\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.programPath);
    EXPECT_EXIT(
        {
          // A host boot finds the IOP image and the file server in the
          // host's module directory.
          const fs::path host = boot_test::UseSampleDisc("vx_modules");
          const fs::path hostModules = host / "proj" / "engine" / "bin";
          fs::create_directories(hostModules);
          fs::copy_file(BuiltDisc() / "MODULES" / "IOPRP300.IMG", hostModules / "IOPRP300.IMG");
          fs::copy_file(BuiltDisc() / "MODULES" / "DISCIO.IRX", hostModules / "discio.IRX");
          console::test::RunOnEe([&] {
            vrk::CommandLine::Create();
            CreatePS2System();
            char* argv[] = {const_cast<char*>(c.programPath)};
            GetPS2System()->Boot(1, argv);
            GetPS2System()->LoadControllerModules();
            CreateFileSystem();
            UnloadIopModule("no such module");  // absent: nothing happens
            DestroyFileSystem();
            DestroyPS2System();
            vrk::CommandLine::Destroy();
          });
          std::string list = "modules:\n";
          for (const console::sif::ResidentModule& m : console::sif::ResidentModules())
            list += std::to_string(m.id) + " " + m.name + " " + m.path + "\n";
          std::fprintf(stderr, "%send of modules\n", list.c_str());
          fs::remove_all(host);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), Literally(std::string("modules:\n") + c.modules + "end of modules\n"));
  }
}
}  // namespace
