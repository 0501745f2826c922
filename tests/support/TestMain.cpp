// The main of every test executable. Tests run on the host's main thread;
// those that need a console thread ask the console layer to run them there.
// After every test the machine goes back to power-on, so that no test sees
// what another left behind, in whatever order they run.
#include <gtest/gtest.h>

#include "console/machine/Machine.h"

namespace {

class MachineReset : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { console::Machine::Get().Reset(); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Console threads exist in every process that boots: a death test runs its
  // statement in a fresh process, never in a fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::UnitTest::GetInstance()->listeners().Append(new MachineReset);
  return RUN_ALL_TESTS();
}
