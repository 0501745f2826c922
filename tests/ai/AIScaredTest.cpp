// The timed panic, started by its type name on a civilian as the campaign's
// scripts start it: the civilian runs about scared (a scared guard) for the
// time it was given and then stops; a spread bomb holds a class that lets it
// past that time until the bomb lets go.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sp/ai/AIBehavior.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AITune.h"
#include "sp/ai/GuardHide.h"
#include "sp/ai/Panic.h"
#include "tests/game/GameFixture.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace {

using AIScared = gametest::GameTest;

struct PanicRun {
  bool scaredGuard = false;
  float activeFor = 0.0f;  // seconds of steps it stayed active
};

// Starts "panic" for duration on a fresh civilian whose tune lets a spread
// bomb hold it or not, steps it by 0.1 s for up to 5 s; with a hold, the
// bomb holds it at 0.5 s and lets go at 3 s.
PanicRun PanicFor(float duration, bool heldBySpreadBomb) {
  PanicRun run;
  console::test::RunOnEe([&] {
    std::vector<uint8_t> block(sp::AITuneOffset::kSize, 0);
    const int32_t one = 1;
    if (heldBySpreadBomb) std::memcpy(block.data() + sp::Panic::kHeldBySpreadBomb, &one, 4);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("civilian");
    setup.position = vrk::Vector4(0, 0, 0, 1);
    // The panic runs under the creature's main behaviour, as a brain's
    // state does.
    setup.mainBehavior = sp::FindAIBehavior("idle");
    vrk::Creature* civilian = new vrk::Creature(setup);
    ASSERT_NE(civilian->GetMainBehavior(), nullptr);
    sp::AICore core;
    core.owner = civilian;
    core.tune = sp::AITune::FromBlock(block.data());
    const vrk::BehaviorFactory factory = sp::FindAIBehavior("panic");
    ASSERT_EQ(factory, &sp::PanicFactory);
    sp::PanicParams params;
    params.core = &core;
    params.duration = duration;
    vrk::Behavior* panic = civilian->GetMainBehavior()->SetState(factory, &params);
    ASSERT_NE(panic, nullptr);
    run.scaredGuard = !panic->IsInactive() && sp::AIClassOf(panic->GetNext()) == &sp::GuardFactory;
    float step = 0.1f;
    for (int tick = 1; tick <= 50 && !panic->IsInactive(); ++tick) {
      if (heldBySpreadBomb && tick == 5)
        panic->HandleMessage(vrk::CreatureMessage(sp::Panic::kSpreadBombHold, vrk::CreatureMessage::kModeTargeted));
      if (heldBySpreadBomb && tick == 30)
        panic->HandleMessage(vrk::CreatureMessage(sp::Panic::kSpreadBombRelease, vrk::CreatureMessage::kModeTargeted));
      EXPECT_TRUE(panic->HandleMessage(vrk::CreatureMessage(sp::aimsg::kProcess, vrk::CreatureMessage::kModeTargeted, &step)));
      if (!panic->IsInactive()) run.activeFor = tick * step;
    }
    delete civilian;
  });
  return run;
}

TEST_F(AIScared, ATimedPanicRunsAboutScaredForItsTimeAndASpreadBombHoldsItLonger) {
  struct Case {
    const char* what;
    float duration;
    bool held;
    float lo, hi;  // how long it stays active
  };
  const Case cases[] = {
      {"1.5 s, then it stops", 1.5f, false, 1.3f, 1.7f},
      {"a held class panics on until the bomb lets go at 3 s", 1.5f, true, 2.8f, 3.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PanicRun run = PanicFor(c.duration, c.held);
    EXPECT_TRUE(run.scaredGuard) << "it runs about as a scared guard";
    EXPECT_GE(run.activeFor, c.lo);
    EXPECT_LE(run.activeFor, c.hi);
  }
}

}  // namespace
