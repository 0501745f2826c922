// An enemy stunned by gas, end to end: campaign plays the map "gas". The
// player's shot breaks the gas canister ahead of it, which lets out a gas
// cloud for 3 s. "gas_sentry", inside the cloud, is stunned by the gas,
// stays stunned while the cloud lasts (each moment in it stuns it longer)
// and a while after, and recovers; the gas it breathes while stunned does
// not make it flinch. "gas_bystander", beyond the cloud's reach, is left
// alone. "gas_emp_sentry" stands in a field that drains its EMP reserve
// (20, 10 a second): the reserve run out, it is disabled for good.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AIRun.h"

namespace {

using aitest::Find;
using aitest::MapRun;

constexpr const char* kFireOnce = "0 0 plug\n240 0 down r2\n244 0 up r2\n";

TEST(AIGas, TheGasStunsTheSentryForAsLongAsTheCloudLastsAndItRecovers) {
  struct Case {
    const char* what;
    int vblanks;
    bool recovered;
  };
  // The cloud lasts from the shot (240) to about 420. Its first stun is
  // under 1.1 s: without the cloud stunning it on, the sentry would be
  // up again by about 310.
  const Case cases[] = {
      {"three seconds after the cloud is gone: still stunned", 600, false},
      {"five seconds after: recovered", 900, true},
  };
  const std::string who = "AI gas_sentry: ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MapRun& run = aitest::RunMap("gas", kFireOnce, c.vblanks);
    ASSERT_EQ(run.status, 0) << run.output;
    const int fires = Find(run, "player player: weapon 4 fires");
    ASSERT_GE(fires, 0) << run.output;
    const int stunned = Find(run, who + "stunned by gas for ", fires);
    ASSERT_GT(stunned, fires) << run.output;
    float seconds = 0.0f;
    ASSERT_EQ(std::sscanf(run.lines[stunned].c_str(), "AI gas_sentry: stunned by gas for %f s", &seconds), 1);
    // A frame's stun (2 s a second) and the class's extra 0.5 to 1 s.
    EXPECT_GE(seconds, 0.5f) << run.lines[stunned];
    EXPECT_LE(seconds, 1.1f) << run.lines[stunned];
    EXPECT_EQ(Find(run, "voice: gas_sentry barks \"gas"), stunned - 1) << run.output;
    const int recovers = Find(run, who + "recovers from the stun", stunned);
    EXPECT_EQ(recovers > stunned, c.recovered) << run.output;
    EXPECT_EQ(Find(run, who + "stunned", stunned + 1), -1) << "one stun, made longer";
    // The gas hurts a little; stunned, the sentry takes it without a
    // flinch, and lives.
    EXPECT_GE(Find(run, who + "hit for "), 0) << run.output;
    EXPECT_EQ(Find(run, who + "flinches"), -1) << run.output;
    EXPECT_EQ(Find(run, who + "killed"), -1) << run.output;
    // Beyond the cloud, nothing.
    EXPECT_EQ(Find(run, "AI gas_bystander: stunned"), -1) << run.output;
    EXPECT_EQ(Find(run, "AI gas_bystander: hit for "), -1) << run.output;
  }
}

TEST(AIGas, ACreatureWhoseEmpReserveRunsOutIsDisabledForGood) {
  const MapRun& run = aitest::RunMap("gas", "0 0 plug\n", 600);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string who = "AI gas_emp_sentry: ";
  // The first drain leaves half the reserve: a bark, nothing more.
  const int emp = Find(run, "voice: gas_emp_sentry barks \"emp\"");
  const int runsOut = Find(run, "voice: gas_emp_sentry barks \"disable\"", emp);
  ASSERT_GE(emp, 0) << run.output;
  ASSERT_GT(runsOut, emp) << run.output;
  EXPECT_EQ(Find(run, who + "disabled", emp), Find(run, who + "disabled")) << "not before the reserve ran out";
  const int disabled = Find(run, who + "disabled", runsOut);
  const int lies = Find(run, who + "lies disabled", disabled);
  ASSERT_GT(disabled, runsOut) << run.output;
  ASSERT_GT(lies, disabled) << run.output;
  // The drain that goes on is lost on it; it does nothing more.
  EXPECT_EQ(Find(run, who, lies + 1), -1) << run.output;
  // The EMP drains no health.
  EXPECT_EQ(Find(run, who + "killed"), -1) << run.output;
  for (int at = Find(run, who + "hit for "); at >= 0; at = Find(run, who + "hit for ", at + 1))
    EXPECT_NE(run.lines[at].find("(health 50.0 of 50.0)"), std::string::npos) << run.lines[at];
}

}  // namespace
