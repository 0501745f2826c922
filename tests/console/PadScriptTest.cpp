// Scripted pad input: the text form frame by frame, its errors, loading it as
// the pad source, and the console flag that names it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/core/Clock.h"
#include "console/core/Settings.h"
#include "console/core/Tty.h"
#include "console/pad/PadScript.h"
#include "console/pad/Pads.h"

namespace console::test {
namespace {

using namespace console::host;

void Parse(pad::PadScript& s, const std::string& text) {
  HostString error;
  EXPECT_TRUE(s.Parse(text.data(), text.size(), &error)) << error.c_str();
}

TEST(PadScriptTest, EachPortHoldsItsLastCommandUpToTheFrame) {
  pad::PadScript s;
  Parse(s,
      "# a pad on port 0, then one on port 1\n"
      "0   0 plug\n"
      "10  0 down cross start   # two buttons\n"
      "10  0 stick left 255 0\n"
      "12  1 plug\n"
      "20  0 up cross\n"
      "20  0 pressure r2 77\n"
      "30  0 digital\n"
      "40  0 unplug\n");
  EXPECT_TRUE(s.Read(0, 0).connected);
  EXPECT_EQ(s.Read(0, 9).channels[kPadCross], 0);
  const PadReading at10 = s.Read(0, 10);
  EXPECT_EQ(at10.channels[kPadCross], 0xFF);
  EXPECT_EQ(at10.channels[kPadPressCross], 0xFF);
  EXPECT_EQ(at10.channels[kPadStart], 0xFF);
  EXPECT_EQ(at10.channels[kPadLeftX], 255);
  EXPECT_EQ(at10.channels[kPadLeftY], 0);
  EXPECT_FALSE(s.Read(1, 11).connected);
  EXPECT_TRUE(s.Read(1, 12).connected);
  const PadReading at25 = s.Read(0, 25);
  EXPECT_EQ(at25.channels[kPadCross], 0);
  EXPECT_EQ(at25.channels[kPadStart], 0xFF);
  EXPECT_EQ(at25.channels[kPadPressR2], 77);
  EXPECT_TRUE(at25.analog);
  EXPECT_FALSE(s.Read(0, 35).analog);
  EXPECT_FALSE(s.Read(0, 1000).connected);
  EXPECT_EQ(s.Read(0, 1000).channels[kPadStart], 0) << "unplugging forgets the buttons";
  EXPECT_FALSE(s.Read(2, 10).connected) << "no port 2";
}

TEST(PadScriptTest, BadLinesAreNamedByNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const std::string longWait = "after " + std::string(257, 'x') + "\n";
  const Case cases[] = {
      {"0 0 plug\nx 0 plug\n", "line 2: bad frame number"},
      {"5 0 plug\n4 0 unplug\n", "line 2: frames go back"},
      {"0 2 plug\n", "line 1: the port is 0 or 1"},
      {"0 0\n", "line 1: a line is FRAME PORT COMMAND ... or after TEXT"},
      {"0 0 plug\nafter   \n", "line 2: after needs the text to wait for"},
      {longWait.c_str(), "line 1: the text to wait for is longer than 256 characters"},
      {"0 0 plug\nafter go\n10 0 down cross\n5 0 up cross\n", "line 4: frames go back"},
      {"0 0 jump\n", "line 1: unknown command"},
      {"0 0 down cros\n", "line 1: unknown button"},
      {"0 0 down\n", "line 1: down and up need at least one button"},
      {"0 0 stick left 256 0\n", "line 1: stick needs left or right and two numbers 0 ... 255"},
      {"0 0 stick middle 1 1\n", "line 1: stick needs left or right and two numbers 0 ... 255"},
      {"0 0 pressure start 5\n", "line 1: pressure needs a button that has one and a number 0 ... 255"},
      {"0 0 plug now\n", "line 1: plug and unplug take nothing more"},
      {"99999999999999999999 0 plug\n", "line 1: bad frame number"},
  };
  for (const Case& c : cases) {
    pad::PadScript s;
    HostString error;
    EXPECT_FALSE(s.Parse(c.text, std::strlen(c.text), &error)) << c.text;
    EXPECT_STREQ(error.c_str(), c.error) << c.text;
    EXPECT_FALSE(s.Read(0, 0).connected) << "a failed parse keeps nothing";
  }
}

// A script waits for what the program prints: each part's frames count from
// the VBlank of the line that ends its wait, the ports hold meanwhile, and a
// part cut short by the next wait ends as its lines end.
TEST(PadScriptTest, AfterLinesWaitForTheProgramsText) {
  pad::PadScript s;
  Parse(s,
        "0  0 plug\n"
        "0  0 down triangle\n"
        "after player spawned  \n"
        "10 0 up triangle\n"
        "10 0 down square\n"
        "40 0 up square\n"
        "40 0 stick left 128 0\n"
        "after takes seat # of the car\n"
        "6  0 down cross\n");
  ASSERT_TRUE(s.Waits());
  EXPECT_EQ(s.Read(0, 500).channels[kPadTriangle], 0xFF) << "waiting: the first part holds";
  s.Printed("takes seat # of the car\n", 510);
  EXPECT_EQ(s.Read(0, 520).channels[kPadTriangle], 0xFF) << "a wait ends only after the one before it";
  // Printed in pieces: the line is whole at VBlank 601.
  s.Printed("PlayerState: player ", 600);
  EXPECT_EQ(s.Read(0, 605).channels[kPadTriangle], 0xFF);
  s.Printed("spawned at (8.0, 0.0, 1.0)\nnext line\n", 601);
  EXPECT_EQ(s.Read(0, 601).channels[kPadTriangle], 0xFF) << "frame 0 of the part keeps the state";
  EXPECT_EQ(s.Read(0, 611).channels[kPadTriangle], 0);
  EXPECT_EQ(s.Read(0, 611).channels[kPadSquare], 0xFF);
  // Cut short by the next wait at 620: the part's end state at once.
  s.Printed("NetVehicles: the local player takes seat # of the car 0\n", 620);
  const PadReading cut = s.Read(0, 621);
  EXPECT_EQ(cut.channels[kPadSquare], 0) << "what the part had not reached is dropped";
  EXPECT_EQ(cut.channels[kPadLeftY], 0) << "but its last state holds";
  EXPECT_EQ(cut.channels[kPadCross], 0);
  EXPECT_EQ(s.Read(0, 626).channels[kPadCross], 0xFF);
  // Past the last wait, text changes nothing.
  s.Printed("player spawned\n", 700);
  EXPECT_EQ(s.Read(0, 701).channels[kPadCross], 0xFF);

  pad::PadScript plain;
  Parse(plain, "0 0 plug\n");
  EXPECT_FALSE(plain.Waits());
}

TEST(PadScriptTest, ALoadedScriptStandsInForTheSourceUntilCleared) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vx-pad-script.txt";
  std::ofstream(file) << "0 0 plug\n0 0 down triangle\n";
  HostString error;
  ASSERT_TRUE(pad::LoadPadScript(file.string().c_str(), &error)) << error.c_str();
  EXPECT_EQ(pad::GetPadSource().Read(0, 3).channels[kPadTriangle], 0xFF);
  pad::ClearPadScript();
  EXPECT_FALSE(pad::GetPadSource().Read(0, 3).connected) << "the null source again";

  // A loaded script's waits watch the console's text output.
  std::ofstream(file) << "0 0 plug\nafter the pad script's wait ends\n0 0 down circle\n";
  ASSERT_TRUE(pad::LoadPadScript(file.string().c_str(), &error)) << error.c_str();
  EXPECT_EQ(pad::GetPadSource().Read(0, VBlankCount()).channels[kPadCircle], 0);
  TtyWrite("[ text     ] the pad script's wait ends here\n");
  EXPECT_EQ(pad::GetPadSource().Read(0, VBlankCount()).channels[kPadCircle], 0xFF);
  pad::ClearPadScript();
  TtyWrite("[ text     ] and none watches it once the script is gone\n");

  std::ofstream(file) << "0 0 plug\n1 0 wiggle\n";
  EXPECT_FALSE(pad::LoadPadScript(file.string().c_str(), &error));
  EXPECT_NE(std::string(error.c_str()).find("line 2: unknown command"), std::string::npos) << error.c_str();
  std::filesystem::remove(file);
  EXPECT_FALSE(pad::LoadPadScript(file.string().c_str(), &error));
  EXPECT_NE(std::string(error.c_str()).find("vx-pad-script.txt"), std::string::npos) << error.c_str();
  EXPECT_FALSE(pad::GetPadSource().Read(0, 3).connected);
}

TEST(PadScriptTest, TheConsoleFlagNamesTheScript) {
  const char* ok[] = {"prog", "--pad-script", "input.txt", "level"};
  CommandLine cl = ParseCommandLine(4, ok);
  EXPECT_EQ(cl.outcome, CommandLine::Outcome::Run);
  EXPECT_STREQ(cl.settings.padScript.c_str(), "input.txt");
  const char* missing[] = {"prog", "--pad-script"};
  EXPECT_EQ(ParseCommandLine(2, missing).outcome, CommandLine::Outcome::Error);
  EXPECT_NE(Usage("prog").find("--pad-script FILE"), std::string::npos);
}

}  // namespace
}  // namespace console::test
