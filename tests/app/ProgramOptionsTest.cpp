// The program options the game reads by name are known to the command line,
// which refuses any other word with a usage error.
#include <gtest/gtest.h>

#include "app/ProgramOptions.h"

namespace {

TEST(ProgramOptions, OptionsTheGameReadsAreAccepted) {
  for (const char* word : {"-noplanner", "-noplayer=1", "-closedbeta", "-lanpressdemo", "-level", "-startscreen3"}) {
    EXPECT_TRUE(program::IsProgramOption(word)) << word;
  }
  EXPECT_FALSE(program::IsProgramOption("-noplanet"));
}

}  // namespace
