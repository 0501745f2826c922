// The "creaturescript" type: its names, binding its class (82 natives by
// function index, the latent ones at 5 to 8, the script functions 14, 15
// and 65 left alone), the cached variable offsets and event slots, the
// objects it makes, and the latent animation natives run from scripts.
#include <gtest/gtest.h>

#include <string>

#include "CreatureScriptNativesSupport.h"
#include "world/creatures/ScriptBehaviors.h"

namespace {

using script_fixture::FloatBits;
using vrk::Creature;
using vrk::CreatureScriptType;
using vrk::ScriptClass;

class CreatureScriptBindTest : public crnatives_test::CreatureNatives {
 protected:
  // The script's word variable name (its "done" flag unless named).
  static int32_t Done(const Creature* c, const char* name = "done") { return Var(c->GetScriptObject(), name); }
};

TEST_F(CreatureScriptBindTest, TheDescriptorIsTheNativeCreaturescriptClassType) {
  vrk::RefPtr<vrk::NativeType> type(vrk::NewCreatureScriptType());
  EXPECT_EQ(type->GetPackageName().first, vrk::Symbol("native"));
  EXPECT_EQ(type->GetPackageName().second, vrk::Symbol("native"));
  EXPECT_EQ(type->GetTypeName().first, vrk::Symbol("creaturescript"));
  EXPECT_EQ(type->GetTypeName().second, vrk::Symbol("creaturescript"));
  EXPECT_FALSE(type->IsValueType());
}

TEST_F(CreatureScriptBindTest, BindStoresEightyTwoNativesAndLeavesTheScriptFunctions) {
  Load();
  ScriptClass* cls = CreatureScriptClass();
  ASSERT_NE(cls, nullptr);
  ASSERT_EQ(cls->Functions().GetCount(), 85);
  EXPECT_TRUE(cls->GetNativeType()->GetBindResult());
  int bound = 0;
  for (int i = 0; i < 85; ++i) {
    const vrk::ScriptFunction& f = cls->Functions()[i];
    const bool script = i == 14 || i == 15 || i == 65;
    EXPECT_EQ(f.nativeCallback == nullptr, script) << "function " << i;
    EXPECT_EQ(f.IsLatent(), i >= 5 && i <= 8) << "function " << i;
    if (f.nativeCallback) ++bound;
  }
  EXPECT_EQ(bound, 82);
}

TEST_F(CreatureScriptBindTest, BindCachesTheVariableOffsetsAndEventSlotsOfTheClass) {
  CreatureScriptType::s_varOffset[0] = CreatureScriptType::s_varOffset[1] = CreatureScriptType::s_varOffset[2] = 999;
  CreatureScriptType::s_eventSlotNoArg = CreatureScriptType::s_eventSlotTimer = -7;
  Load();
  ScriptClass* cls = CreatureScriptClass();
  ASSERT_NE(cls, nullptr);
  ASSERT_GE(cls->Variables().GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CreatureScriptType::s_varOffset[i], cls->Variables()[i].GetOffset()) << i;
  EXPECT_EQ(CreatureScriptType::s_eventSlotNoArg, crnatives_test::kSlot14);
  EXPECT_EQ(CreatureScriptType::s_eventSlotTimer, crnatives_test::kSlot65);
  // The event code reads the same values.
  EXPECT_EQ(vrk::g_creatureEventSlotNoArg, crnatives_test::kSlot14);
  EXPECT_EQ(vrk::g_creatureEventSlotTimer, crnatives_test::kSlot65);
}

TEST_F(CreatureScriptBindTest, CreaturesOfTheClassGetScriptedObjects) {
  Load();
  Creature* c = Spawn("plain");
  ASSERT_NE(c, nullptr);
  auto* object = dynamic_cast<vrk::ScriptedObject*>(c->GetScriptObject());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetOwner(), c);
  EXPECT_EQ(object->GetClass(), CreatureScriptClass());
}

// The state-0 function of a waiting script: it plays anim loops times
// through the latent native, then sets done.
std::string PlayThenDone(const std::string& anim, int loops) {
  return R"(  func run() kind 2
    str ")" + anim + R"("
    imm )" + std::to_string(loops) + R"(
    self
    latent PlayAnimation
    lea.i done
    imm 1
    st
    ret
  end
)";
}

// Scripts that wait on the latent animation natives.
const std::string kWaiters = R"(
package crw
import native
class Waiter extends creaturescript
  var int done
)" + PlayThenDone("nosuch", 1) + R"(
  entry 0 run
end
class Player extends creaturescript
  var int done
)" + PlayThenDone("walk", 2) + R"(
  entry 0 run
end
class Counter extends creaturescript
  var int done
  var int ends
  func onend() slot 40
    lea.i ends
    ldi ends
    imm 1
    add
    st
    ret
  end
)" + PlayThenDone("walk", 3) + R"(
  dispatch 42
  impl 40 0 onend
  entry 0 run
end
)";

TEST_F(CreatureScriptBindTest, PlayAnimationOfAnAnimationTheCreatureLacksWaitsTenSeconds) {
  Load(kWaiters);
  Creature* c =
      Spawn("waiter", Class("crw", "Waiter"), nullptr, [&](Creature* self) { GiveModel(self, {{"walk", 1.0f}}); });
  auto* object = static_cast<vrk::ScriptedObject*>(c->GetScriptObject());
  ASSERT_EQ(object->GetStartedBehaviors().size(), 1u);
  EXPECT_STREQ(object->GetStartedBehaviors().front()->GetTypeName().CStr(), "wait");
  for (int second = 1; second <= 10; ++second) {
    EXPECT_EQ(Done(c), 0) << "after " << second - 1 << " s";
    Frame(1.0f);
  }
  Frame(1.0f);  // the script goes on at the tick after the wait ended
  EXPECT_EQ(Done(c), 1);
}

TEST_F(CreatureScriptBindTest, PlayAnimationPlaysTheAskedNumberOfTimesThenTheScriptGoesOn) {
  Load(kWaiters);
  Creature* c = Spawn("player", Class("crw", "Player"), nullptr,
                      [&](Creature* self) { GiveModel(self, {{"idle", 3.0f}, {"walk", 1.0f}}); });
  vrk::AnimController* controller = vrk::GetAnimController(c);
  EXPECT_EQ(controller->GetLayerAnimation(0), 1);
  auto* object = static_cast<vrk::ScriptedObject*>(c->GetScriptObject());
  ASSERT_EQ(object->GetStartedBehaviors().size(), 1u);
  EXPECT_STREQ(object->GetStartedBehaviors().front()->GetTypeName().CStr(), "playanimation");
  for (int i = 0; i < 4; ++i) Frame(0.5f);  // two plays of one second
  Frame(0.5f);
  EXPECT_EQ(Done(c), 1);
  EXPECT_TRUE(object->GetStartedBehaviors().empty());
}

TEST_F(CreatureScriptBindTest, EachEndOfThePlayedAnimationFiresTheScriptsEvent) {
  Load(kWaiters);
  Creature* c =
      Spawn("counter", Class("crw", "Counter"), nullptr, [&](Creature* self) { GiveModel(self, {{"walk", 1.0f}}); });
  Frame(0.75f);
  EXPECT_EQ(Done(c, "ends"), 0);
  Frame(0.75f);
  EXPECT_EQ(Done(c, "ends"), 1);
  // The script pauses the animation through its third variable.
  const uint16_t paused = CreatureScriptType::s_varOffset[2];
  c->GetScriptObject()->GetInstanceData()[paused] = 1;
  Frame(5.0f);
  EXPECT_EQ(Done(c, "ends"), 1);
  c->GetScriptObject()->GetInstanceData()[paused] = 0;
  Frame(1.0f);
  Frame(1.0f);
  EXPECT_EQ(Done(c, "ends"), 3);
  Frame(0.1f);
  EXPECT_EQ(Done(c), 1) << "three plays, then the script goes on";
}

TEST_F(CreatureScriptBindTest, LatentNativesGiveNoTaskForMissingData) {
  Load();
  Creature* c = Spawn("self");
  Creature* other = Spawn("other");
  const vrk::Symbol walk("walk");
  // No animation controller yet: PlayAnimation has nothing to check with.
  EXPECT_EQ(Start(c, vrk::kNativePlayAnimation, {Word(walk), 1}), nullptr);
  GiveModel(c, {{"walk", 1.0f}});
  EXPECT_EQ(Start(c, vrk::kNativePlayAnimation, {0, 1}), nullptr) << "empty name";
  EXPECT_EQ(Start(c, vrk::kNativePlayAnimationWith, {Word(walk), 0, 1}), nullptr) << "null creature";
  EXPECT_EQ(Start(c, vrk::kNativePlayAnimationWith, {Word(walk), Word(CreatureValue(nullptr)), 1}), nullptr);
  EXPECT_EQ(Start(c, vrk::kNativePlayAnimationEx, {Word(walk), 1, 0, 0, 0}), nullptr);
  EXPECT_EQ(Start(c, vrk::kNativeStartFollowBehavior, {0, 0, 0, 0}), nullptr);
  vrk::WeakRef* dead = CreatureValue(other);
  console::test::RunOnEe([&] { delete other; });
  EXPECT_EQ(Start(c, vrk::kNativeStartFollowBehavior, {Word(dead), 0, 0, 0}), nullptr) << "dead creature";
  EXPECT_TRUE(static_cast<vrk::ScriptedObject*>(c->GetScriptObject())->GetStartedBehaviors().empty());
}

TEST_F(CreatureScriptBindTest, PlayAnimationWithBorrowsTheSourcesAnimation) {
  Load();
  Creature* c = Spawn("self");
  Creature* source = Spawn("source");
  GiveModel(c, {{"idle", 1.0f}});
  GiveModel(source, {{"idle", 1.0f}, {"dance", 2.0f}});
  // The creature's class has no "dance"; the source's has.
  vrk::ScriptTask* task = Start(c, vrk::kNativePlayAnimationWith, {Word(vrk::Symbol("dance")), Word(CreatureValue(source)), 1});
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(task->IsRunning());
  vrk::AnimController* controller = vrk::GetAnimController(c);
  ASSERT_NE(controller->GetLayerRef(0), nullptr);
  EXPECT_EQ(controller->GetLayerRef(0)->GetClass(), vrk::GetAnimController(source)->GetClass());
  EXPECT_EQ(controller->GetLayerAnimation(0), 1);
  console::test::RunOnEe([&] { task->Kill(); });
  EXPECT_FALSE(task->IsRunning());
  EXPECT_TRUE(static_cast<vrk::ScriptedObject*>(c->GetScriptObject())->GetStartedBehaviors().empty());
}

TEST_F(CreatureScriptBindTest, AnAnimationThatCannotRunFinishesAtTheNextTick) {
  Load();
  Creature* c = Spawn("self");
  Creature* target = Spawn("unanimated");
  GiveModel(c, {{"hug", 1.0f}});
  // The linked creature has no animation, so nothing runs.
  vrk::ScriptTask* task =
      Start(c, vrk::kNativePlayAnimationEx, {Word(vrk::Symbol("hug")), 1, Word(CreatureValue(target)), 2, 3});
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(task->IsRunning());
  Frame(0.1f);
  EXPECT_FALSE(task->IsRunning());
}

TEST_F(CreatureScriptBindTest, FollowBehaviorKeepsTheCreatureAtTheOtherOnesNodeEveryEndOfTick) {
  Load();
  Creature* c = Spawn("follower");
  Creature* leader = Spawn("leader");
  GiveModel(c, {}, {}, 3.0f);
  console::test::RunOnEe([&] {
    leader->SetPosition(vrk::Vector4(10.0f, 20.0f, 0.0f, 1.0f));
    leader->UpdateTransform();
  });
  vrk::ScriptTask* task =
      Start(c, vrk::kNativeStartFollowBehavior, {Word(CreatureValue(leader)), Word(Floats(1.0f, 0.0f, 2.0f)), 0, 0});
  ASSERT_NE(task, nullptr);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(c->GetPosition().x, 11.0f);
  EXPECT_FLOAT_EQ(c->GetPosition().y, 20.0f);
  EXPECT_FLOAT_EQ(c->GetPosition().z, 2.0f);
  console::test::RunOnEe([&] {
    leader->SetPosition(vrk::Vector4(-5.0f, 0.0f, 0.0f, 1.0f));
    leader->UpdateTransform();
  });
  Frame(0.1f);
  EXPECT_FLOAT_EQ(c->GetPosition().x, -4.0f);
  EXPECT_TRUE(task->IsRunning());
  console::test::RunOnEe([&] { task->Kill(); });
}

}  // namespace
