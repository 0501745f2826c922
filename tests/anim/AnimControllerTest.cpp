// The controller's layer rates: a layer plays at its rate, layer 0 ends in
// the time its rate gives, and a new animation plays at rate 1 again.
#include <gtest/gtest.h>

#include <limits>

#include "anim/AnimClass.h"
#include "anim/AnimController.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "support/EeRunner.h"

namespace {

TEST(AnimControllerRate, ALayerPlaysAtItsRateUntilANewAnimationStarts) {
  console::test::RunOnEe([] {
    vrk::RefPtr<vrk::AnimClass> cls(new vrk::AnimClass);
    cls->AddAnimation(vrk::Symbol("turn"), 1.0f);
    vrk::AnimController c(cls.Get());
    c.PlayAnimation(vrk::Symbol("turn"), nullptr, 0);
    c.PlayAnimation(vrk::Symbol("turn"), nullptr, 2);
    c.SetLayerRate(0, 2.0f);
    c.SetLayerRate(2, 0.5f);
    using Limits = std::numeric_limits<float>;
    for (float refused : {0.0f, -1.0f, Limits::quiet_NaN(), Limits::infinity()}) c.SetLayerRate(0, refused);
    EXPECT_EQ(c.GetLayerRate(0), 2.0f);
    EXPECT_EQ(c.GetLayerRate(12), 0.0f);

    float step = 0.3f;
    EXPECT_EQ(c.Update(&step), 0u);
    EXPECT_NEAR(c.GetLayerTime(0), 0.6f, 1e-6f);
    EXPECT_NEAR(c.GetLayerTime(2), 0.15f, 1e-6f);
    EXPECT_EQ(step, 0.0f);
    step = 0.3f;
    EXPECT_EQ(c.Update(&step), vrk::AnimController::kEventEnded);
    EXPECT_NEAR(step, 0.1f, 1e-6f) << "the 0.4 s left took 0.2 s at rate 2";

    c.PlayAnimation(vrk::Symbol("turn"), nullptr, 0);
    EXPECT_EQ(c.GetLayerRate(0), 1.0f);
    EXPECT_EQ(c.GetLayerRate(2), 0.5f);
  });
}

}  // namespace
