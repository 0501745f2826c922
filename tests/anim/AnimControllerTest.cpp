// The controller's layer rates: a layer plays at its rate, layer 0 ends in
// the time its rate gives, and a new animation plays at rate 1 again. A
// class read from data: its states last as long as their clips, and their
// timed events run once each pass, with the layer's creature.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/AnimFunctionRegistry.h"

#include "anim/AnimClass.h"
#include "anim/AnimController.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "support/EeRunner.h"
#include "tools/AnimClassWriter.h"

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

// Event function 5 records the text of its value and the creature it ran
// with; the controller only hands the creature on, so a stand-in does.
struct Heard {
  std::vector<std::string> texts;
  void* context = nullptr;
  vrk::AnimController* restart = nullptr;  // restarts layer 1 when set
};
Heard g_heard;

void Record(const void* argument, void* context, float, float) {
  const auto* value = static_cast<const vrk::AnimTypedValue*>(argument);
  g_heard.texts.push_back(value != nullptr && value->pointer != nullptr ? static_cast<const char*>(value->pointer) : "?");
  g_heard.context = context;
  if (g_heard.restart != nullptr) g_heard.restart->PlayAnimation(vrk::Symbol("wave"), nullptr, 1);
}

class RecordingRegistry : public vrk::AnimFunctionRegistry {
 public:
  vrk::AnimEventFunction GetEventFunction(int32_t n) const override { return n == 5 ? &Record : nullptr; }
};

TEST(AnimControllerData, StatesLastAsTheirClipsAndFireTheirEventsOncePerPass) {
  console::test::RunOnEe([] {
    animtest::ManagerScope manager(new RecordingRegistry);
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendAnimClass(w, tools::ReelStatesClass({{"wave", "r", 0.5f, 0.2f, "hello"}, {"still", "r", 2.0f, 0.0f, ""}}, 5),
                           locals);
    animtest::Body body(w.Take(), locals);
    vrk::RefPtr<vrk::AnimClass> cls(
        static_cast<vrk::AnimClass*>(manager->GetClassResource()->Read(body.input, vrk::Symbol("gestures"))));
    ASSERT_TRUE(cls);
    EXPECT_FLOAT_EQ(cls->GetLength(cls->FindAnimation(vrk::Symbol("wave"))), 0.5f);
    EXPECT_FLOAT_EQ(cls->GetLength(cls->FindAnimation(vrk::Symbol("still"))), 2.0f);

    int stand = 0;
    auto* creature = reinterpret_cast<vrk::Creature*>(&stand);
    vrk::AnimController c(cls.Get());
    g_heard = Heard();
    c.PlayAnimation(vrk::Symbol("wave"), creature, 1);
    struct Step {
      float seconds;
      size_t heard;  // events heard so far
      bool finished;
    };
    // 0.2 s in, past the end, round again, and a step of two passes (the
    // pass that ends and the start of the next hear it).
    for (const Step& s : {Step{0.1f, 0, false}, Step{0.1f, 1, false}, Step{0.35f, 1, true}, Step{0.2f, 2, true},
                          Step{1.0f, 3, true}}) {
      float step = s.seconds;
      c.Update(&step);
      EXPECT_EQ(g_heard.texts.size(), s.heard) << s.seconds;
      EXPECT_EQ(c.IsLayerFinished(1), s.finished) << s.seconds;
    }
    ASSERT_FALSE(g_heard.texts.empty());
    EXPECT_EQ(g_heard.texts[0], "hello");
    EXPECT_EQ(g_heard.context, creature);

    // Layer 0 ends at the state's end, with the event on the way; without a
    // creature no event runs.
    g_heard = Heard();
    c.PlayAnimation(vrk::Symbol("wave"), creature, 0);
    float step = 0.7f;
    EXPECT_EQ(c.Update(&step), vrk::AnimController::kEventEnded);
    EXPECT_NEAR(step, 0.2f, 1e-6f);
    EXPECT_EQ(g_heard.texts.size(), 2u) << "layer 0's and layer 1's";
    c.PlayAnimationIndex(-1, nullptr, 1);
    c.PlayAnimation(vrk::Symbol("wave"), nullptr, 0);
    step = 0.3f;
    c.Update(&step);
    EXPECT_EQ(g_heard.texts.size(), 2u);

    // An event that starts its layer again leaves it at the new start.
    g_heard = Heard();
    g_heard.restart = &c;
    c.PlayAnimation(vrk::Symbol("wave"), creature, 1);
    step = 0.3f;
    c.Update(&step);
    EXPECT_EQ(g_heard.texts.size(), 1u);
    EXPECT_EQ(c.GetLayerTime(1), 0.0f);
    EXPECT_EQ(c.GetLayerCreature(1), nullptr) << "the event's own start";
  });
}

}  // namespace
