// The world environment: fog and far clip stepping towards their targets,
// the jump of a disabled record, the override, and the attribute names.
#include "world/environment/WorldEnvironment.h"

#include <gtest/gtest.h>

#include "support/EeRunner.h"

namespace {

using vrk::EnvironmentRecord;
using vrk::WorldEnvironment;

EnvironmentRecord Fog(float nearDistance, float farDistance, float red, uint8_t enabled) {
  EnvironmentRecord r;
  r.fogNear = nearDistance;
  r.fogFar = farDistance;
  r.red = red;
  r.fogEnabled = enabled;
  return r;
}

TEST(WorldEnvTest, CurrentStateStepsTowardsTheTargetAtItsRates) {
  console::test::RunOnEe([] {
    WorldEnvironment env;
    env.SetTarget(Fog(10.0f, 100.0f, 0.5f, 1));
    env.Update(0.1f);  // disabled: the whole record jumps
    EnvironmentRecord current;
    env.GetCurrent(current, false);
    EXPECT_EQ(current.fogNear, 10.0f);
    EXPECT_EQ(current.fogEnabled, 1);

    env.SetRates(5.0f, 40.0f, 1.0f, 20.0f);
    env.SetTarget(Fog(20.0f, 90.0f, 0.0f, 1));
    env.Update(0.5f);
    env.GetCurrent(current, false);
    EXPECT_FLOAT_EQ(current.fogNear, 12.5f);  // 10 + 5 x 0.5
    EXPECT_FLOAT_EQ(current.fogFar, 90.0f);   // within 20 of the target
    EXPECT_FLOAT_EQ(current.red, 0.0f);
    // Turning fog off goes through at once; the values keep stepping.
    env.SetTarget(Fog(20.0f, 90.0f, 0.0f, 0));
    env.Update(0.5f);
    env.GetCurrent(current, false);
    EXPECT_EQ(current.fogEnabled, 0);
    EXPECT_FLOAT_EQ(current.fogNear, 15.0f);
  });
}

TEST(WorldEnvTest, FarClipJumpsFromZeroThenSteps) {
  console::test::RunOnEe([] {
    WorldEnvironment env;
    env.SetRates(1.0f, 1.0f, 1.0f, 20.0f);
    env.SetTargetFarClip(400.0f);
    env.Update(1.0f);
    EXPECT_EQ(env.GetCurrentFarClip(), 400.0f);
    env.SetTargetFarClip(500.0f);
    env.Update(1.0f);
    EXPECT_EQ(env.GetCurrentFarClip(), 420.0f);
    env.SetTargetFarClip(300.0f);
    env.Update(2.0f);
    EXPECT_EQ(env.GetCurrentFarClip(), 380.0f);
    // SetTarget leaves the target far clip alone.
    env.SetTarget(Fog(1.0f, 2.0f, 0.0f, 1));
    EXPECT_EQ(env.GetTargetFarClip(), 300.0f);
  });
}

TEST(WorldEnvTest, TheOverrideStandsInUntilCleared) {
  console::test::RunOnEe([] {
    WorldEnvironment env;
    EnvironmentRecord out = Fog(1.0f, 1.0f, 1.0f, 1);
    env.GetOverride(out);
    EXPECT_EQ(out.fogFar, 0.0f);
    EXPECT_EQ(out.fogEnabled, 0);
    env.SetTarget(Fog(10.0f, 100.0f, 0.0f, 1));
    env.SetTargetFarClip(250.0f);
    env.Update(0.0f);
    env.SetOverride(Fog(5.0f, 60.0f, 0.25f, 1));
    env.GetCurrent(out, false);
    EXPECT_EQ(out.fogFar, 60.0f);
    env.GetCurrent(out, true);
    EXPECT_EQ(out.fogFar, 100.0f);
    float distance = 0.0f;
    env.GetFarDistance(distance);
    EXPECT_EQ(distance, 60.0f);
    env.ClearOverride();
    env.GetFarDistance(distance);
    EXPECT_EQ(distance, 250.0f);
    env.GetOverride(out);
    EXPECT_EQ(out.fogFar, 0.0f);
  });
}

TEST(WorldEnvTest, AttributeNamesAreInternedAtStartUpAndReleasedAtShutdown) {
  console::test::RunOnEe([] {
    vrk::InternWorldAttributeNames();
    const vrk::WorldAttributeNames& names = vrk::GetWorldAttributeNames();
    EXPECT_EQ(names.fogEnable, vrk::Symbol("FogEnable"));
    EXPECT_EQ(names.zFacade, vrk::Symbol("ZFacade"));
    EXPECT_EQ(names.useCompressedBigFiles, vrk::Symbol("usecompressedbigfiles"));
    EXPECT_EQ(names.transparentToLineOfSight, vrk::Symbol("TransparentToLineOfSight"));
    vrk::ReleaseWorldAttributeNames();
    EXPECT_TRUE(vrk::GetWorldAttributeNames().fogEnable.IsEmpty());
  });
}

}  // namespace
