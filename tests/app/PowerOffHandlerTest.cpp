#include "app/PowerOffHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/cdvd/Cdvd.h"
#include "console/core/Console.h"
#include "console/core/Settings.h"
#include "console/ee/Kernel.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;

// The callback the CD/DVD library holds now (read by swapping it out and
// back in).
sceCdPOffCallbackFunc RegisteredCallback() {
  sceCdPOffCallbackFunc f = sceCdPOffCallback(nullptr, nullptr);
  sceCdPOffCallback(f, reinterpret_cast<void*>(static_cast<intptr_t>(GetPowerOffSemaphore())));
  return f;
}

int SemaCount(int id) {
  SemaParam info{};
  return ReferSemaStatus(id, &info) < 0 ? -1 : info.count;
}

TEST(PowerOffHandlerTest, WithoutNetworkingNothingHappens) {
  RunOnEe([] {
    EXPECT_EQ(GetPowerOffSemaphore(), -1);
    PollPowerOff();  // would power off (ending the test) if it acted
    RemovePowerOffHandler();
    EXPECT_EQ(GetPowerOffSemaphore(), -1);
    EXPECT_EQ(RegisteredCallback(), nullptr);
  });
}

TEST(PowerOffHandlerTest, InstallingTwiceKeepsTheFirstAndRemovingUndoesIt) {
  RunOnEe([] {
    InstallPowerOffHandler();
    const int id = GetPowerOffSemaphore();
    ASSERT_GE(id, 0);
    EXPECT_EQ(SemaCount(id), 0);
    InstallPowerOffHandler();
    EXPECT_EQ(GetPowerOffSemaphore(), id);
    EXPECT_EQ(RegisteredCallback(), &OnPowerOff);

    // The button signals the first semaphore, at most once.
    console::PressPowerButton();
    console::PressPowerButton();
    EXPECT_EQ(SemaCount(id), 1);

    RemovePowerOffHandler();
    EXPECT_EQ(GetPowerOffSemaphore(), -1);
    EXPECT_EQ(SemaCount(id), -1) << "the semaphore is deleted";
    EXPECT_EQ(RegisteredCallback(), nullptr);
  });
}

void StopSounds() { std::fputs("stop:sounds ", stderr); }
void StopNetwork() { std::fputs("stop:network ", stderr); }

TEST(PowerOffHandlerDeathTest, ARequestStopsSoundAndNetworkThenPowersOff) {
  EXPECT_EXIT(RunOnEe([] {
                SetPowerOffSoundStop(StopSounds);
                SetPowerOffNetworkStop(StopNetwork);
                InstallPowerOffHandler();
                PollPowerOff();  // no request yet: back at once
                std::fputs("polled ", stderr);
                console::PressPowerButton();
                PollPowerOff();
                std::fputs("returned", stderr);
              }),
              testing::ExitedWithCode(0), "^polled stop:sounds stop:network $");
}

// The console flag presses the button from the VBlank interrupt; the frame
// loop's poll then acts on it.
TEST(PowerOffHandlerDeathTest, ThePowerButtonFlagReachesThePoll) {
  EXPECT_EXIT(RunOnEe([] {
                console::Settings s = console::GetSettings();
                s.powerOffVBlank = 5;
                console::SetSettings(s);
                sceCdInit(SCECdINIT);
                SetPowerOffNetworkStop(StopNetwork);
                InstallPowerOffHandler();
                for (;;) {
                  PollPowerOff();
                  console::SpinHook();
                }
              }),
              testing::ExitedWithCode(0), "^stop:network $");
}

TEST(PowerOffHandlerDeathTest, WithoutAHandlerThePowerButtonEndsTheConsole) {
  EXPECT_EXIT(RunOnEe([] {
                console::Settings s = console::GetSettings();
                s.powerOffVBlank = 3;
                console::SetSettings(s);
                sceCdInit(SCECdINIT);
                for (;;) console::SpinHook();
              }),
              testing::ExitedWithCode(0), "");
}

TEST(PowerOffFlagTest, TheFlagTakesAPositiveVBlank) {
  const char* good[] = {"skirmish", "--power-off-at", "30", "-lan"};
  console::CommandLine cl = console::ParseCommandLine(4, good);
  EXPECT_EQ(cl.outcome, console::CommandLine::Outcome::Run);
  EXPECT_EQ(cl.settings.powerOffVBlank, 30u);
  EXPECT_EQ(cl.programArgs, (std::vector<std::string>{"-lan"}));
  for (const char* bad : {"0", "x", "-3"}) {
    const char* argv[] = {"skirmish", "--power-off-at", bad};
    cl = console::ParseCommandLine(3, argv);
    EXPECT_EQ(cl.outcome, console::CommandLine::Outcome::Error) << bad;
    EXPECT_NE(cl.error.find("--power-off-at"), std::string::npos) << cl.error;
  }
}

}  // namespace
