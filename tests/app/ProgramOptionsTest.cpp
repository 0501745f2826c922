// The program options the game reads by name are known to the command line,
// which refuses any other word with a usage error, and a value of another
// kind than its option takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ProgramOptions.h"

namespace {

TEST(ProgramOptions, OptionsTheGameReadsAreAccepted) {
  for (const char* word :
       {"-noplanner", "-noplayer=1", "-closedbeta", "-lanpressdemo", "-level", "-startscreen3", "-lannextmap=20"}) {
    EXPECT_TRUE(program::IsProgramOption(word)) << word;
  }
  EXPECT_FALSE(program::IsProgramOption("-noplanet"));
}

// Option words as the option store reads them: a leading '-' or an '='
// after the first character; plain words (a level's name) are no options.
TEST(ProgramOptions, UnknownOptionWordsAreFoundOnceWithTheOptionTheyMayMean) {
  const char* const words[] = {"levle=sample", "level=sample", "sample",         "-NoPlanner",
                               "LEVLE=x",      "=x",           "startscreen12=a", "net/create/SessionName2=b",
                               "-b",           "netprot=5000", "x"};
  EXPECT_EQ(program::UnknownOptions(words), (std::vector<std::string>{"levle", "netprot"}));
  EXPECT_EQ(program::ClosestOption("levle"), "level");
  EXPECT_EQ(program::ClosestOption("netprot"), "netport");
  EXPECT_EQ(program::ClosestOption("startscreenum"), "startscreennum");
  EXPECT_EQ(program::ClosestOption("net/create/"), "") << "a pattern is never offered";
  EXPECT_EQ(program::ClosestOption("wholly unknown"), "");
}

// Each option's value is checked against its kind; the reason names the
// option and the value. Text options, unknown options and plain words are
// no business of this check.
TEST(ProgramOptions, AValueOfAnotherKindThanItsOptionTakesIsRefusedWithTheOptionsName) {
  struct Case {
    const char* word;
    const char* error;  // how the reason begins; "" when the value is taken
  };
  const Case cases[] = {
      {"netport=4659", ""},
      {"netport=0", ""},
      {"NetPort=65535", ""},
      {"netport=abc", "option \"netport\" is \"abc\": not a whole number from 0 to 65535"},
      {"netport=70000", "option \"netport\" is \"70000\": not a whole number from 0 to 65535"},
      {"netport=-1", "option \"netport\" is \"-1\": not a whole number from 0 to 65535"},
      {"netport=", "option \"netport\" is \"\": not a whole number from 0 to 65535"},
      {"netport=99999999999999999999", "option \"netport\" is \"99999999999999999999\""},
      {"-netport", ""},  // alone: 1
      {"net/create/GameType=8", ""},
      {"net/create/GameType=99", "option \"net/create/gametype\" is \"99\": not a whole number from 0 to 8"},
      {"net/create/SessionName=99", ""},  // the folder's other names are text
      {"-profile=3", ""},
      {"-profile=0", "option \"profile\" is \"0\": not a whole number from 1 to 3"},
      {"-profile=", "option \"profile\" is \"\""},
      {"-game=-1", "option \"game\" is \"-1\""},
      {"-profiletime=2004:2:5:3600", ""},
      {"-profiletime=garbage", "option \"profiletime\" is \"garbage\": not four whole numbers year:month:day:seconds"},
      {"-profiletime=2004:2:5", "option \"profiletime\" is \"2004:2:5\""},
      {"-profiletime=2004:2:5:3600:1", "option \"profiletime\" is \"2004:2:5:3600:1\""},
      {"-b", ""},
      {"-b=0", ""},
      {"-b=2", "option \"b\" is \"2\": not 0 or 1"},
      {"lan=yes", "option \"lan\" is \"yes\": not 0 or 1"},
      {"lanleave=40", ""},
      {"lanleave=-3", "option \"lanleave\" is \"-3\": not a whole number of 0 or more"},
      {"netvoiceminfps=0", "option \"netvoiceminfps\" is \"0\": not a whole number from 1 to 1000"},
      {"level=42", ""},
      {"levle=abc", ""},
      {"sample", ""},
  };
  for (const Case& c : cases) {
    const std::string error = program::OptionValueError(c.word);
    if (*c.error == 0) {
      EXPECT_EQ(error, "") << c.word;
    } else {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.word << ": " << error;
    }
  }
}

TEST(ProgramOptions, AStampIsFourWholeNumbersThatFitTheirFields) {
  program::Stamp stamp;
  ASSERT_TRUE(program::ParseStamp("65535:255:255:4294967295", stamp));
  EXPECT_EQ(stamp.year, 65535);
  EXPECT_EQ(stamp.month, 255);
  EXPECT_EQ(stamp.day, 255);
  EXPECT_EQ(stamp.seconds, 4294967295u);
  for (const char* bad : {"65536:1:1:1", "1:256:1:1", "1:1:1:4294967296", "1:1:1:-1", "1:1:1:", "1::1:1", " 1:1:1:1",
                          "1:1:1:1x", ""}) {
    EXPECT_FALSE(program::ParseStamp(bad, stamp)) << bad;
    EXPECT_EQ(stamp.year, 0) << "a refused stamp is zero";
  }
}

}  // namespace
