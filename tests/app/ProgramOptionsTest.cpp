// The program options the game reads by name are known to the command line,
// which refuses any other word with a usage error.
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

}  // namespace
