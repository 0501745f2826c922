// The first start-up steps on the sample disc: the file system, "game.ini"
// in the option store and the log file on the host folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/GameApplication.h"
#include "app/GameStartup.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "platform/FileSystem.h"
#include "platform/PS2System.h"
#include "SampleDisc.h"
#include "support/EeRunner.h"

namespace {

namespace fs = std::filesystem;


TEST(GameStartup, GameIniFromTheDiscTurnsTheLogFileOn) {
  const fs::path host = boot_test::UseSampleDisc("vx_startup");

  console::test::RunOnEe([] {
    const char* words[] = {"lan=0"};
    boot_test::BootSkirmishFromDisc(1, words);
    CreateFileSystem();

    GameApplication app;
    LoadGameIni(app);
    EXPECT_STREQ(app.GetIniPath().CStr(), "/proj/vx2/game.ini");
    vrk::CommandLine* options = vrk::CommandLine::s_instance;
    EXPECT_EQ(options->GetInt(vrk::Symbol("WriteLogFile"), 0), 1);
    // The command line wins over the settings file.
    EXPECT_EQ(options->GetInt(vrk::Symbol("lan"), 1), 0);

    OpenLogFile();
    EXPECT_STREQ(vrk::GetDebugOutput()->GetLogFileName(), "/proj/vx2/vx2log.txt");
    vrk::GetDebugStream().Printf("into the log\n");
    vrk::SetLogFile(nullptr);

    DestroyFileSystem();
    DestroyPS2System();
  });

  // The log file's name on the host follows the file system's path rules
  // in force (disc rules on a disc boot, upper case); its text is what was
  // printed.
  std::string name, text;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(host / "proj" / "vx2")) {
    ++files;
    name = entry.path().filename().string();
    std::ifstream log(entry.path(), std::ios::binary);
    std::stringstream contents;
    contents << log.rdbuf();
    text = contents.str();
  }
  EXPECT_EQ(files, 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(name, "vx2log.txt");  // the disc's ";1" never reaches a host file name
  EXPECT_EQ(text, "into the log\r\n");
  fs::remove_all(host);
}

}  // namespace
