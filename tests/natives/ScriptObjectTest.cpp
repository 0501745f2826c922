// The creature script objects: event handler queries, cached event firing,
// binding object-reference variables to the script objects of named
// creatures, state changes that wait for the next tick or bring the
// creature back onto the process list, and the animation queue of
// ScriptedObject.
#include <gtest/gtest.h>

#include <cstring>

#include "CreatureTestSupport.h"
#include "support/EngineBlock.h"

namespace {

using vrk::Creature;
using vrk::CreatureScriptObject;
using vrk::ScriptObject;
using vrk::Symbol;

const char* const kEvents = R"(
package evt
import native
class Evented extends basecreaturescript
  state idle
  state second
  state third
  var int fired
  var int arg
  decl onfirst() slot 0
  decl onlate() slot 1
  decl onnative() slot 2
  decl ontimer(int value) slot 3
  native placeholder() slot 2
  func first0()
    lea.i fired
    imm 1
    st
    ret
  end
  func first1()
    lea.i fired
    imm 2
    st
    ret
  end
  func late2()
    ret
  end
  func timer0(int value) slot 3
    lea.i arg
    ldl value
    st
    ret
  end
  dispatch 4
  impl 0 0 first0
  impl 0 1 first1
  impl 1 0 placeholder
  impl 1 2 late2
  impl 2 0 placeholder
  impl 2 1 placeholder
  impl 3 0 timer0
end
)";

class ScriptObjectTest : public creature_test::CreatureScripts {};

TEST_F(ScriptObjectTest, HasEventHandlerCountsScriptFunctionsWithinTheExaminedEntries) {
  Load(kEvents);
  Creature* c = Spawn("evented", Class("evt", "Evented"));
  ScriptObject* o = c->GetScriptObject();
  ASSERT_NE(o, nullptr);
  struct Case {
    const char* event;
    bool firstStateOnly;
    bool expected;
  } cases[] = {
      {"onfirst", true, true},     // state 0 has a script function
      {"onfirst", false, true},
      {"onlate", true, false},     // only the native placeholder of state 0 is examined
      {"onlate", false, true},     // state 2 holds a script function
      {"onnative", false, false},  // placeholders do not count
      {"nosuchevent", false, false},
      {"", false, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(o->HasEventHandler(Symbol(k.event), k.firstStateOnly), k.expected)
        << k.event << (k.firstStateOnly ? " (first state)" : "");
  }
}

TEST_F(ScriptObjectTest, FireScriptEventCallsTheCachedSlotForTheCurrentState) {
  Load(kEvents);
  Creature* c = Spawn("evented", Class("evt", "Evented"));
  ScriptObject* o = c->GetScriptObject();
  ASSERT_NE(o, nullptr);
  // Nothing cached yet: nothing is called.
  EXPECT_EQ(vrk::FireScriptEvent(o), 0);
  EXPECT_EQ(Var(o, "fired"), 0);

  vrk::g_creatureEventSlotNoArg = 0;
  vrk::g_creatureEventSlotTimer = 3;
  vrk::FireScriptEvent(o);
  EXPECT_EQ(Var(o, "fired"), 1);  // state 0's handler
  o->SetState(1);
  vrk::FireScriptEvent(o);
  EXPECT_EQ(Var(o, "fired"), 2);  // state 1's handler
  o->SetState(2);
  std::memset(VarAddress(o, "fired"), 0, 4);
  vrk::FireScriptEvent(o);
  EXPECT_EQ(Var(o, "fired"), 1);  // state 2 lies beyond the table: the first entry
  // The timer form passes its argument.
  vrk::FireScriptEvent(o, 77);
  EXPECT_EQ(Var(o, "arg"), 77);
  // An object without instance data calls nothing.
  o->FreeData();
  EXPECT_EQ(vrk::FireScriptEvent(o, 5), 0);
  EXPECT_EQ(vrk::FireScriptEvent(nullptr), 0);
}

// Scripts of creatures named "alpha" and "beta": each class is named after
// the creature it belongs to and refers to the other one's class.
const char* const kPair = R"(
package pair
import native
class alpha extends basecreaturescript
  var object<beta> partner
  var object<Stranger> beta
end
class beta extends basecreaturescript
  var object<alpha> partner
end
class Stranger extends basecreaturescript
end
)";

TEST_F(ScriptObjectTest, CreaturesAreBoundToEachOtherWhicheverComesFirst) {
  Load(kPair);
  console::test::EngineBlock regionBlock(16);
  auto* region = reinterpret_cast<vrk::Region*>(regionBlock.p);
  for (bool alphaFirst : {true, false}) {
    SCOPED_TRACE(alphaFirst ? "alpha first" : "beta first");
    Creature* first = Spawn(alphaFirst ? "alpha" : "beta", Class("pair", alphaFirst ? "alpha" : "beta"), region);
    Creature* second = Spawn(alphaFirst ? "beta" : "alpha", Class("pair", alphaFirst ? "beta" : "alpha"), region);
    Creature* alpha = alphaFirst ? first : second;
    Creature* beta = alphaFirst ? second : first;
    ASSERT_NE(alpha->GetScriptObject(), nullptr);
    ASSERT_NE(beta->GetScriptObject(), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(Var(alpha->GetScriptObject(), "partner")), console::ToAddr(beta->GetScriptObject()));
    EXPECT_EQ(static_cast<uint32_t>(Var(beta->GetScriptObject(), "partner")), console::ToAddr(alpha->GetScriptObject()));
    // Named like a creature but typed with another class: not bound.
    EXPECT_EQ(Var(alpha->GetScriptObject(), "beta"), 0);
    delete first;
    delete second;
  }
}

TEST_F(ScriptObjectTest, CreaturesOfOtherRegionsAreNotBound) {
  Load(kPair);
  console::test::EngineBlock regions(32);
  auto* a = reinterpret_cast<vrk::Region*>(regions.p);
  auto* b = reinterpret_cast<vrk::Region*>(regions.p + 4);
  Creature* beta = Spawn("beta", Class("pair", "beta"), b);
  Creature* alpha = Spawn("alpha", Class("pair", "alpha"), a);
  EXPECT_EQ(Var(alpha->GetScriptObject(), "partner"), 0);
  EXPECT_EQ(Var(beta->GetScriptObject(), "partner"), 0);
  // FindCreature looks in the owner's region only.
  auto* script = dynamic_cast<CreatureScriptObject*>(alpha->GetScriptObject());
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->FindCreature(Symbol("beta")), nullptr);
  EXPECT_EQ(script->FindCreature(Symbol("alpha")), alpha);
}

const char* const kStates = R"(
package st
import native
class Stepper extends scriptedtest
  state idle
  state moving
  var int ran
  native jump()
  func run0() kind 2
    self
    ncall jump
    ret
  end
  func run1() kind 2
    lea.i ran
    ldi ran
    imm 1
    add
    st
    ret
  end
  entry 0 run0
  entry 1 run1
end
)";

// The native the state-0 function calls: changes its object's state.
int32_t Jump(ScriptObject* o, int32_t, int32_t*, void*) {
  dynamic_cast<CreatureScriptObject*>(o)->ChangeState(1);
  return 0;
}

TEST_F(ScriptObjectTest, AStateChangeFromScriptRunsTheNewStateAtTheNextProcessTick) {
  Load(kStates);
  Function(Class("st", "Stepper"), "jump")->nativeCallback = &Jump;
  Creature* c = Spawn("stepper", Class("st", "Stepper"));
  ScriptObject* o = c->GetScriptObject();
  ASSERT_NE(dynamic_cast<vrk::ScriptedObject*>(o), nullptr);
  EXPECT_EQ(o->GetState(), 1);
  EXPECT_EQ(Var(o, "ran"), 0);  // not yet
  Frame(0.1f);
  EXPECT_EQ(Var(o, "ran"), 1);
}

TEST_F(ScriptObjectTest, ChangeStateBringsAMarkedCreatureBackOntoTheProcessList) {
  Load(kStates);
  Function(Class("st", "Stepper"), "jump")->nativeCallback = &Jump;
  struct Case {
    bool marked;
    bool hooked;
    bool processedAfter;
  } cases[] = {
      {true, false, true},    // bit 61 set, bit 37 clear: processing resumes
      {false, false, false},  // not marked: stays off
      {true, true, true},     // already on the list: stays on
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "marked " << k.marked << ", hooked " << k.hooked);
    Creature* c = Spawn("stepper", Class("st", "Stepper"));
    if (!k.hooked) c->DisableMessageHook(Symbol("process_msg"));
    if (k.marked) c->SetFlagWordBits(Creature::kFlagResumeOnStateChange);
    EXPECT_EQ(vrk::GetProcessList().Contains(c), k.hooked);
    auto* script = dynamic_cast<CreatureScriptObject*>(c->GetScriptObject());
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->ChangeState(1));
    EXPECT_EQ(script->GetState(), 1);
    EXPECT_EQ(vrk::GetProcessList().Contains(c), k.processedAfter);
    EXPECT_EQ((c->GetFlagWord() & Creature::kFlagProcessHook) != 0, k.processedAfter);
    EXPECT_FALSE(script->ChangeState(7));  // no such state
    delete c;
  }
}

// A queue that counts its steps.
struct CountingQueue {
  static inline int deleted = 0;
  // Owned queues live in engine memory, like the script objects that own them.
  static void* operator new(size_t size) { return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), 0); }
  static void operator delete(void* p) { vrk::Alloc::s_defAllocator->Free(p); }
  ~CountingQueue() { ++deleted; }
  void Update(float dt) { total += dt; }
  float total = 0.0f;
};

TEST_F(ScriptObjectTest, ScriptedObjectStepsAndOwnsItsAnimationQueue) {
  Load(kStates);
  Function(Class("st", "Stepper"), "jump")->nativeCallback = &Jump;
  Creature* c = Spawn("stepper", Class("st", "Stepper"));
  auto* scripted = dynamic_cast<vrk::ScriptedObject*>(c->GetScriptObject());
  ASSERT_NE(scripted, nullptr);
  EXPECT_FALSE(scripted->HasAnimQueue());
  EXPECT_EQ(scripted->GetFlag(), 0);
  CountingQueue::deleted = 0;
  scripted->SetAnimQueue(new CountingQueue);
  Frame(0.25f);
  Frame(0.5f);
  ASSERT_NE(scripted->GetAnimQueue<CountingQueue>(), nullptr);
  EXPECT_FLOAT_EQ(scripted->GetAnimQueue<CountingQueue>()->total, 0.75f);
  // Other messages do not step it.
  float step = 1.0f;
  c->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 1, &step));
  EXPECT_FLOAT_EQ(scripted->GetAnimQueue<CountingQueue>()->total, 0.75f);
  // The collector frees the released object, and the queue with it.
  delete c;
  vrk::GarbageCollector::Get()->Collect();
  EXPECT_EQ(CountingQueue::deleted, 1);
}

}  // namespace
