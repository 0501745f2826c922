// Creatures: behaviours started by scripts and the messages that reach
// them, the Behavior defaults and message dispatch, the "creature" native
// type, the release of a creature's script object, and the per-frame lists
// and queues.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "CreatureTestSupport.h"
#include "support/EngineBlock.h"
#include "world/creatures/Behavior.h"
#include "foundation/Random.h"
#include "world/environment/TimeGroups.h"

namespace {

using vrk::Behavior;
using vrk::Creature;
using vrk::CreatureMessage;
using vrk::CreatureScriptObject;
using namespace script_fixture;
using vrk::WeakRef;

// A behaviour that records the messages it gets.
struct Seen {
  std::vector<std::pair<int, uint32_t>> calls;  // (behaviour tag, message id)
  int shutdowns = 0;
  int live = 0;
};
Seen g_seen;

class RecordingBehavior : public Behavior {
 public:
  explicit RecordingBehavior(int tag, bool answer) : tag_(tag), answer_(answer) { ++g_seen.live; }
  ~RecordingBehavior() override { --g_seen.live; }
  bool HandleMessage(const CreatureMessage& message) override {
    g_seen.calls.emplace_back(tag_, message.GetId());
    return answer_;
  }
  void Shutdown() override { ++g_seen.shutdowns; }

 private:
  int tag_;
  bool answer_;
};

template <int Tag, bool Answer>
Behavior* MakeRecording(Creature*) {
  return new RecordingBehavior(Tag, Answer);
}

// A behaviour that keeps every default.
class PlainBehavior : public Behavior {};
Behavior* MakePlain(Creature*) { return new PlainBehavior; }

// The latent native of the scripts below: starts a "wait" behaviour of the
// given seconds on the script's creature and waits for it.
vrk::ScriptTask* StartWait(ScriptObject* object, int32_t, int32_t* arguments) {
  auto* script = dynamic_cast<CreatureScriptObject*>(object);
  if (script == nullptr) return nullptr;
  const float seconds = std::bit_cast<float>(arguments[0]);
  return vrk::MakeBehaviorTask(script->StartBehavior(&vrk::WaitBehaviorFactory, &seconds));
}

const char* const kWaiter = R"(
package wt
import native
class Waiter extends basecreaturescript
  var int done
  var native<creature> target
  var object<null> seen
  native wait(float seconds) kind 2
  func run0() kind 2
    lit 0.25
    self
    latent wait
    lea.i done
    imm 1
    st
    ret
  end
  func look()
    lea.i seen
    lea.i target
    ncall creature.GetScriptObject
    ret
  end
  entry 0 run0
end
class Idle extends basecreaturescript
  var int unused
end
class Plain
end
)";

class CreatureTest : public creature_test::CreatureScripts {
 protected:
  void SetUp() override {
    g_seen = Seen();
    CreatureScripts::SetUp();
  }
  void LoadWaiter() {
    Load(kWaiter);
    Function(Class("wt", "Waiter"), "wait")->SetLatentCallback(&StartWait);
  }
};

TEST_F(CreatureTest, ProcessMessagesReachTheBehavioursAScriptStarted) {
  LoadWaiter();
  Creature* c = Spawn("waiter", Class("wt", "Waiter"));
  auto* script = dynamic_cast<CreatureScriptObject*>(c->GetScriptObject());
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->GetOwner(), c);
  ASSERT_EQ(script->GetStartedBehaviors().size(), 1u);
  auto* wait = dynamic_cast<vrk::WaitBehavior*>(script->GetStartedBehaviors().front());
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(c->GetMainBehavior(), nullptr);  // a script's behaviour is never the main one
  EXPECT_STREQ(wait->GetTypeName().CStr(), "wait");
  EXPECT_EQ(wait->GetContainer(), script);

  Frame(0.1f);
  EXPECT_FLOAT_EQ(wait->GetRemaining(), 0.15f);
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_TRUE(wait->IsInactive());
  EXPECT_EQ(Var(script, "done"), 0);
  // The next tick ends the task: the behaviour goes and the script goes on.
  Frame(0.1f);
  EXPECT_EQ(Var(script, "done"), 1);
  EXPECT_TRUE(script->GetStartedBehaviors().empty());
  // A second process message in the same frame reaches nobody.
  float step = 0.1f;
  EXPECT_TRUE(c->SendMessage(CreatureMessage(vrk::kMsgProcess, 1, &step)));
}

TEST_F(CreatureTest, KillingTheTaskStopsItsBehaviour) {
  LoadWaiter();
  Creature* c = Spawn("waiter", Class("wt", "Waiter"));
  auto* script = dynamic_cast<CreatureScriptObject*>(c->GetScriptObject());
  ASSERT_NE(script, nullptr);
  ASSERT_EQ(script->GetStartedBehaviors().size(), 1u);
  Behavior* wait = script->GetStartedBehaviors().front();
  vrk::BehaviorTask* task = wait->GetTask();
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(task->IsRunning());
  script->StopExec();  // kills the exec and its child task
  EXPECT_TRUE(script->GetStartedBehaviors().empty());
}

TEST_F(CreatureTest, BehaviourDefaultsAndDispatchOrder) {
  Creature* c = Spawn("chain", nullptr);
  Behavior* main = c->AddBehavior(&MakeRecording<1, false>, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(c->GetMainBehavior(), main);
  // A second behaviour without container does not replace the main one.
  Behavior* loose = c->AddBehavior(&MakePlain, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(c->GetMainBehavior(), main);
  EXPECT_STREQ(loose->GetTypeName().CStr(), "NO NAME");
  EXPECT_FALSE(loose->HandleMessage(CreatureMessage(0x70001, 0)));
  console::Ptr32<Behavior> looseLink = loose;
  vrk::DestroyBehaviorChain(looseLink);

  Behavior* a = main->SetState(&MakePlain, nullptr);  // default handler: not handled
  Behavior* b = a->SetState(&MakeRecording<3, false>, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetOwner(), c);

  // Mode 0: deepest first; not handled anywhere, so everyone is asked.
  g_seen.calls.clear();
  EXPECT_FALSE(c->SendMessage(CreatureMessage(0x70002, CreatureMessage::kModeTargeted)));
  EXPECT_EQ(g_seen.calls, (std::vector<std::pair<int, uint32_t>>{{3, 0x70002}, {1, 0x70002}}));
  // Mode 1 stops at the first inactive behaviour.
  a->SetInactive();
  g_seen.calls.clear();
  c->SendMessage(CreatureMessage(0x70003, CreatureMessage::kModeAll));
  EXPECT_EQ(g_seen.calls, (std::vector<std::pair<int, uint32_t>>{{1, 0x70003}}));
  // Unknown modes deliver nothing.
  g_seen.calls.clear();
  EXPECT_FALSE(vrk::DispatchMessageToBehaviors(main, CreatureMessage(0x70004, 2)));
  EXPECT_TRUE(g_seen.calls.empty());

  // The chain goes deepest first.
  g_seen.shutdowns = 0;
  c->DestroyBehaviors();
  EXPECT_EQ(g_seen.shutdowns, 2);
  EXPECT_EQ(g_seen.live, 0);
  EXPECT_EQ(c->GetMainBehavior(), nullptr);
}

TEST_F(CreatureTest, ACreatureValueWhoseCreatureDiedReadsNull) {
  LoadWaiter();
  Creature* watcher = Spawn("watcher", Class("wt", "Waiter"));
  Creature* watched = Spawn("watched", Class("wt", "Idle"));
  Creature* unscripted = Spawn("plain", Class("wt", "Plain"));
  EXPECT_EQ(unscripted->GetScriptObject(), nullptr);  // not a creature script class
  ScriptObject* o = watcher->GetScriptObject();
  ASSERT_NE(o, nullptr);
  auto* slot = reinterpret_cast<WeakRef*>(VarAddress(o, "target"));
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->IsNull());  // constructed empty

  *slot = watched->GetWeakRef();
  Call(o, "look");
  EXPECT_EQ(static_cast<uint32_t>(Var(o, "seen")), console::ToAddr(watched->GetScriptObject()));
  *slot = unscripted->GetWeakRef();
  Call(o, "look");
  EXPECT_EQ(Var(o, "seen"), 0);

  *slot = watched->GetWeakRef();
  delete watched;
  EXPECT_FALSE(slot->IsNull());
  Call(o, "look");
  EXPECT_EQ(Var(o, "seen"), 0);
}

TEST_F(CreatureTest, CopyingACreatureSlotOntoItselfKeepsTheCount) {
  LoadWaiter();
  Creature* watcher = Spawn("watcher", Class("wt", "Waiter"));
  Creature* watched = Spawn("watched", nullptr);
  vrk::NativeType* type = vm_->FindValueType(Symbol("creature"));
  ASSERT_NE(type, nullptr);
  auto* slot = reinterpret_cast<WeakRef*>(VarAddress(watcher->GetScriptObject(), "target"));
  *slot = watched->GetWeakRef();
  const int32_t before = slot->GetEntry()->count;
  type->CopyValue(slot, slot);
  EXPECT_EQ(slot->GetEntry()->count, before);
  // A copy elsewhere takes one more; destroying it drops it.
  console::test::EngineBlock other(4);
  type->ConstructValue(other.p, nullptr);
  type->CopyValue(other.p, slot);
  EXPECT_EQ(slot->GetEntry()->count, before + 1);
  type->DestroyValue(other.p);
  EXPECT_EQ(slot->GetEntry()->count, before);
}

TEST_F(CreatureTest, ReleaseStopsAndUnpinsTheScriptObjectSoTheCollectorFreesIt) {
  LoadWaiter();
  Creature* c = Spawn("waiter", Class("wt", "Waiter"));
  ScriptObject* o = c->GetScriptObject();
  ASSERT_NE(o, nullptr);
  const uint32_t entry = o->GetEntryIndex();
  EXPECT_EQ(GarbageCollector::GetPinCount(entry), 1u);
  ASSERT_NE(o->GetExec(), nullptr);
  GarbageCollector::Get()->Collect();
  EXPECT_EQ(GarbageCollector::ObjectAt(entry), o);  // pinned: kept

  c->ReleaseScriptObject();
  EXPECT_EQ(c->GetScriptObject(), nullptr);
  EXPECT_EQ(o->GetExec(), nullptr);
  EXPECT_EQ(o->GetInstanceData(), nullptr);
  EXPECT_EQ(GarbageCollector::GetPinCount(entry), 0u);
  GarbageCollector::Get()->Collect();
  EXPECT_EQ(GarbageCollector::ObjectAt(entry), nullptr);
  // The creature lives on without a script.
  Frame(0.1f);
}

TEST_F(CreatureTest, AResetMakesBehavioursAndScriptObjectAnew) {
  LoadWaiter();
  vrk::CreatureSetup setup;
  setup.name = Symbol("resettable");
  setup.scriptClass = Class("wt", "Waiter");
  setup.mainBehavior = &MakeRecording<1, false>;
  auto* c = new Creature(setup);
  Behavior* main = c->GetMainBehavior();
  ASSERT_NE(main, nullptr);
  ScriptObject* script = c->GetScriptObject();
  ASSERT_NE(script, nullptr);
  const uint32_t entry = script->GetEntryIndex();
  c->GetReferenceTransform();
  EXPECT_EQ(c->GetComponentCount(), 1);

  EXPECT_TRUE(c->SendMessage(CreatureMessage(vrk::kMsgReset, CreatureMessage::kModeTargeted)));
  EXPECT_EQ(g_seen.shutdowns, 1);
  EXPECT_EQ(g_seen.live, 1);
  EXPECT_NE(c->GetMainBehavior(), nullptr);
  EXPECT_TRUE(c->IsInitialised());
  EXPECT_NE(c->GetScriptObject(), nullptr);
  EXPECT_NE(c->GetScriptObject(), script);
  EXPECT_EQ(c->GetComponentCount(), 0);
  GarbageCollector::Get()->Collect();
  EXPECT_EQ(GarbageCollector::ObjectAt(entry), nullptr);  // the old object was released
}

TEST_F(CreatureTest, DeletingThroughTheEntityBaseDestroysTheWholeCreature) {
  Creature* c = Spawn("entity", nullptr);
  c->AddBehavior(&MakeRecording<1, false>, nullptr, nullptr, nullptr, nullptr);
  WeakRef ref = c->GetWeakRef();
  EXPECT_EQ(c->GetKind(), 3);
  vrk::PhysAnimEntity* entity = c;
  delete entity;
  EXPECT_EQ(ref.Get<Creature>(), nullptr);
  EXPECT_EQ(g_seen.live, 0);
  EXPECT_FALSE(vrk::GetProcessList().Contains(c));
  EXPECT_EQ(vrk::FindCreatureByName(Symbol("entity"), nullptr), nullptr);
}

TEST_F(CreatureTest, FindCreatureByNameHonoursRegions) {
  console::test::EngineBlock regions(32);
  auto* a = reinterpret_cast<vrk::Region*>(regions.p);
  auto* b = reinterpret_cast<vrk::Region*>(regions.p + 4);
  Creature* inA = Spawn("twin", nullptr, a);
  Creature* inB = Spawn("twin", nullptr, b);
  Creature* nowhere = Spawn("loner", nullptr);
  EXPECT_EQ(vrk::FindCreatureByName(Symbol("twin"), b), inB);
  EXPECT_EQ(vrk::FindCreatureByName(Symbol("twin"), a), inA);
  EXPECT_EQ(vrk::FindCreatureByName(Symbol("twin"), nullptr), inA);
  EXPECT_EQ(vrk::FindCreatureByName(Symbol("loner"), a), nowhere);  // no region matches any
  EXPECT_EQ(vrk::FindCreatureByName(Symbol(), nullptr), nullptr);
  // Behaviours look in their owner's region.
  Behavior* inBBehavior = inB->AddBehavior(&MakePlain, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(inBBehavior->FindCreature(Symbol("twin")), inB);
}

// Order groups on the process list: group 0 first, then 15 down to 1.
TEST_F(CreatureTest, OrderGroupsOrderTheProcessList) {
  std::vector<Creature*> made;
  for (int group : {0, 7, 0, 5, 3, 5}) {
    Creature* c = Spawn("member", nullptr);
    c->SetOrderGroup(group);
    made.push_back(c);
  }
  std::vector<Creature*> order;
  vrk::CreatureListIterator it(vrk::GetProcessList());
  while (Creature* c = it.Next()) order.push_back(c);
  EXPECT_EQ(order, (std::vector<Creature*>{made[0], made[2], made[1], made[3], made[5], made[4]}));
  EXPECT_EQ(vrk::GetTickList().GetCount(), 6);
  // Clamping.
  made[0]->SetOrderGroup(-3);
  EXPECT_EQ((made[0]->GetStateWord() & Creature::kOrderGroupMask) >> Creature::kOrderGroupShift, 0u);
  made[0]->SetOrderGroup(20);
  EXPECT_EQ((made[0]->GetStateWord() & Creature::kOrderGroupMask) >> Creature::kOrderGroupShift, 15u);
  // Group 15 comes right after group 0.
  EXPECT_EQ(vrk::GetProcessList().GetFirst()->next.get()->creature.get(), made[0]);
}

// Removes the creature it belongs to from the process list when it is
// processed.
class SelfRemovingBehavior : public Behavior {
 public:
  bool HandleMessage(const CreatureMessage& message) override {
    if (message.GetId() != vrk::kMsgProcess) return false;
    g_seen.calls.emplace_back(0, message.GetId());
    GetOwner()->DisableMessageHook(Symbol("process_msg"));
    return true;
  }
};
Behavior* MakeSelfRemoving(Creature*) { return new SelfRemovingBehavior; }

TEST_F(CreatureTest, TheProcessPassSurvivesCreaturesLeavingTheList) {
  Creature* first = Spawn("first", nullptr);
  first->AddBehavior(&MakeSelfRemoving, nullptr, nullptr, nullptr, nullptr);
  Creature* second = Spawn("second", nullptr);
  second->AddBehavior(&MakeRecording<2, true>, nullptr, nullptr, nullptr, nullptr);
  Frame(0.1f);
  EXPECT_EQ(g_seen.calls, (std::vector<std::pair<int, uint32_t>>{{0, vrk::kMsgProcess}, {2, vrk::kMsgProcess}}));
  EXPECT_FALSE(vrk::GetProcessList().Contains(first));
  EXPECT_NE(first->GetStateWord() & Creature::kProcessHookDisabled, 0u);
}

TEST_F(CreatureTest, ProcessStepsFollowTimeGroupsAndGates) {
  Creature* c = Spawn("stepper", nullptr);
  c->AddBehavior(&MakeRecording<1, true>, nullptr, nullptr, nullptr, nullptr);
  c->EnableMessageHook(Symbol("end_of_tick_process_msg"));
  c->SetTimeGroup(3);
  struct Case {
    float scale;
    uint32_t gates;
    uint32_t stateBits;
    int processMessages;
    int endOfTickMessages;
  } cases[] = {
      {0.5f, 0, 0, 1, 1},
      {0.0f, 0, 0, 0, 0},  // a step of 0 sends nothing
      {1.0f, 1, 0, 0, 0},  // world suspended
      {1.0f, 1, Creature::kProcessWhilePaused, 1, 1},
      {1.0f, 1 | 4, Creature::kProcessWhilePaused, 0, 0},
      {1.0f, 1 | 4, Creature::kEndOfTickWhilePaused, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "scale " << k.scale << ", gates " << k.gates);
    vrk::SetTimeGroupScale(3, k.scale);
    c->ClearFlagWordBits(uint64_t{Creature::kProcessWhilePaused | Creature::kEndOfTickWhilePaused} << 32);
    c->SetFlagWordBits(uint64_t{k.stateBits} << 32);
    g_seen.calls.clear();
    ++frame_;
    vrk::PrepareCreaturesForTick(1, 0.1f);
    vrk::ProcessCreatures(k.gates);
    vrk::EndOfTickCreatures(k.gates);
    int process = 0;
    int end = 0;
    for (const auto& call : g_seen.calls) {
      process += call.second == vrk::kMsgProcess;
      end += call.second == vrk::kMsgEndOfTick;
    }
    EXPECT_EQ(process, k.processMessages);
    EXPECT_EQ(end, k.endOfTickMessages);
  }
  vrk::ResetTimeGroupScales();
}

TEST_F(CreatureTest, SlicedStepsForCreaturesNotDrawn) {
  Creature* c = Spawn("sliced", nullptr);
  // The rare random stretch of a slice depends on the generator: start it
  // from its seed.
  vrk::GetRandom().Seed(vrk::Random::kDefaultSeed);
  // Frames of 1/120 s: a creature never drawn collects time until it has
  // more than a 1/60 s slice and is then stepped in slices: every step is 0
  // or at least a slice, it never carries more than a slice, and no time is
  // lost.
  const float x = 1.0f / 120.0f;
  const float slice = 1.0f / 60.0f;
  double stepped = 0.0;
  int zeros = 0;
  for (int i = 0; i < 12; ++i) {
    ++frame_;
    vrk::PrepareCreaturesForTick(0, x);
    const float step = c->GetTickStep();
    if (i < 2) {
      EXPECT_EQ(step, 0.0f) << "frame " << i;
    }
    if (i == 2) {
      EXPECT_EQ(step, slice);
    }
    EXPECT_TRUE(step == 0.0f || step >= slice * 0.999f) << "frame " << i << ": " << step;
    EXPECT_LE(c->GetTimeAccumulator(), slice * 1.001f);
    zeros += step == 0.0f;
    stepped += step;
  }
  EXPECT_GE(zeros, 4);
  EXPECT_NEAR(stepped + c->GetTimeAccumulator(), 12 * x, 1e-5);
  // Drawn in the previous frame, it gets its whole accumulated time.
  c->SetLastDrawnFrame(frame_);
  const float carried = c->GetTimeAccumulator();
  ++frame_;
  vrk::PrepareCreaturesForTick(0, x);
  EXPECT_FLOAT_EQ(c->GetTickStep(), carried + x);
  EXPECT_EQ(c->GetTimeAccumulator(), 0.0f);
  // With the frame step bit it gets the whole frame step.
  c->ForceProcessFrameDt();
  ++frame_;
  vrk::PrepareCreaturesForTick(0, 1.0f / 120.0f);
  EXPECT_FLOAT_EQ(c->GetTickStep(), 1.0f / 120.0f);
}

TEST_F(CreatureTest, QueuesApplyAtTheEndOfTheProcessPass) {
  Creature* doomed = Spawn("doomed", nullptr);
  doomed->AddBehavior(&MakeRecording<1, true>, nullptr, nullptr, nullptr, nullptr);
  WeakRef doomedRef = doomed->GetWeakRef();
  vrk::QueueCreatureDeletion(doomed);
  vrk::QueueCreatureDeletion(doomed);
  EXPECT_EQ(vrk::GetPendingDeletionCount(), 1);

  Creature* killed = Spawn("killed", nullptr);
  killed->AddBehavior(&MakeRecording<2, true>, nullptr, nullptr, nullptr, nullptr);
  g_seen.calls.clear();
  vrk::KillCreature(killed);
  EXPECT_EQ(g_seen.calls, (std::vector<std::pair<int, uint32_t>>{{2, vrk::kMsgKill}}));

  Creature* sleeper = Spawn("sleeper", nullptr);
  vrk::QueueCreatureSuspend(sleeper);

  g_seen.calls.clear();
  Frame(0.1f);
  // Everyone was processed first.
  int processed = 0;
  for (const auto& call : g_seen.calls) processed += call.second == vrk::kMsgProcess;
  EXPECT_EQ(processed, 2);  // the killed one too: it goes at the end of the pass
  EXPECT_EQ(doomedRef.Get<Creature>(), nullptr);
  EXPECT_NE(killed->GetStateWord() & Creature::kUnbirthed, 0u);
  EXPECT_EQ(vrk::GetUnbirthedCreatures().size(), 1u);
  EXPECT_NE(sleeper->GetStateWord() & Creature::kSuspended, 0u);
  EXPECT_FALSE(vrk::GetProcessList().Contains(sleeper));
  EXPECT_EQ(vrk::FindCreatureByName(Symbol("sleeper"), nullptr), sleeper);  // suspended creatures are found

  vrk::QueueCreatureResume(sleeper);
  Frame(0.1f);
  EXPECT_TRUE(vrk::GetProcessList().Contains(sleeper));

  // A broadcast reaches every active creature but the sender.
  Creature* sender = Spawn("sender", nullptr);
  sender->AddBehavior(&MakeRecording<3, true>, nullptr, nullptr, nullptr, nullptr);
  Creature* listener = Spawn("listener", nullptr);
  listener->AddBehavior(&MakeRecording<4, true>, nullptr, nullptr, nullptr, nullptr);
  g_seen.calls.clear();
  vrk::BroadcastMessage(CreatureMessage(0x3001D, CreatureMessage::kModeTargeted), sender);
  EXPECT_EQ(g_seen.calls, (std::vector<std::pair<int, uint32_t>>{{4, 0x3001D}}));

  vrk::DestroyAllCreatures();
  EXPECT_TRUE(vrk::GetActiveCreatures().empty());
  EXPECT_TRUE(vrk::GetUnbirthedCreatures().empty());
  EXPECT_EQ(g_seen.live, 0);
}

}  // namespace
