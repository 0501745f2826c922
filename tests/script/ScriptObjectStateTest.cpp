// Script objects: the class's object list, Start entering state 0, state
// changes from a native inside the object's own running function, SetState
// outside the class's states, native state-entry tasks, StopExec, the
// collector's OnCollect stopping the exec, and member lookups.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/GarbageCollector.h"
#include "ExecutionSupport.h"
#include "script/NativeType.h"
#include "script/ScriptExec.h"
#include "script/ScriptObject.h"

namespace {

using namespace script_fixture;

const char* const kSource = R"(
package objs
class Switcher
  state idle
  state second
  state third
  var int after
  var int secondRan
  var int entered
  native jump()
  native task()
  func run0() kind 2
    lea.i entered
    ldi entered
    imm 1
    add
    st
    self
    ncall jump
    lea.i after
    imm 1
    st
    ret
  end
  func run1() kind 2
    lea.i secondRan
    ldi secondRan
    imm 1
    add
    st
    lit 100.0
    sleep
    ret
  end
  func poke0() slot 1
    ret
  end
  func poke1() slot 1
    ret
  end
  entry 0 run0
  entry 1 run1
  entry 2 task
  dispatch 2
  impl 1 0 poke0
  impl 1 1 poke1
end
class Quiet extends Switcher
  decl childOnly() slot 2
  dispatch 3
end
)";

using exec_test::CountingTask;
using exec_test::g_tasks;
using exec_test::TaskLog;

// The native the state-0 function calls: moves its object to state 1.
int32_t Jump(ScriptObject* o, int32_t, int32_t*, void*) {
  o->SetState(1);
  return 0;
}

class ScriptObjectStateTest : public script_fixture::ScriptFixture {
 protected:
  void SetUp() override {
    g_tasks = TaskLog();
    ScriptFixture::SetUp();
    Load(kSource);
    switcher_ = Class("objs", "Switcher");
    ASSERT_NE(switcher_, nullptr);
  }
  // An object whose natives are bound to the test's callbacks.
  ScriptObject* MakeSwitcher(const char* cls = "Switcher") {
    ScriptObject* o = Make(Class("objs", cls));
    Function(o, "jump")->nativeCallback = &Jump;
    Function(o, "task")->SetLatentCallback(&exec_test::StartCountingTask);
    return o;
  }

  ScriptClass* switcher_ = nullptr;
};

TEST_F(ScriptObjectStateTest, NewObjectsJoinTheirClassList) {
  const int before = switcher_->GetObjectCount();
  ScriptObject* a = MakeSwitcher();
  ScriptObject* b = MakeSwitcher();
  EXPECT_EQ(switcher_->GetObjectCount(), before + 2);
  EXPECT_EQ(switcher_->GetFirstObject(), b);
  EXPECT_EQ(switcher_->GetObjectAt(1), a);
  EXPECT_EQ(a->GetState(), 0);
  EXPECT_EQ(a->GetExec(), nullptr);
}

TEST_F(ScriptObjectStateTest, GotoStateFromANativeEndsTheRunningFrameAndStartsTheNewState) {
  ScriptObject* o = MakeSwitcher();
  o->Start();
  EXPECT_EQ(Var(o, "entered"), 1);
  EXPECT_EQ(o->GetState(), 1);
  EXPECT_EQ(Var(o, "after"), 0);  // the frame ended when the native returned
  EXPECT_EQ(Var(o, "secondRan"), 1);
  auto* exec = dynamic_cast<ScriptExec*>(o->GetExec());
  ASSERT_NE(exec, nullptr);
  EXPECT_TRUE(exec->IsRunning());
  EXPECT_GT(exec->GetSleepTime(), 99.0f);
  // Start does nothing while the state is not 0.
  o->Start();
  EXPECT_EQ(Var(o, "entered"), 1);
  EXPECT_EQ(o->GetExec(), exec);

  // Going to the same state again stops the exec and starts a new one.
  o->ContinueExec(50.0f);
  EXPECT_FLOAT_EQ(exec->GetSleepTime(), 50.0f);
  o->SetState(1);
  EXPECT_EQ(Var(o, "secondRan"), 2);
  exec = dynamic_cast<ScriptExec*>(o->GetExec());
  ASSERT_NE(exec, nullptr);
  EXPECT_FLOAT_EQ(exec->GetSleepTime(), 100.0f);

  // StopExec: no exec, state 0; Start runs state 0's function again.
  o->StopExec();
  EXPECT_EQ(o->GetExec(), nullptr);
  EXPECT_EQ(o->GetState(), 0);
  o->Start();
  EXPECT_EQ(Var(o, "entered"), 2);
  EXPECT_EQ(o->GetState(), 1);
}

TEST_F(ScriptObjectStateTest, SetStateOutsideTheClassStatesChangesNothing) {
  ScriptObject* o = MakeSwitcher();
  o->Start();
  ASSERT_EQ(o->GetState(), 1);
  ScriptTask* exec = o->GetExec();
  ASSERT_EQ(switcher_->States().GetCount(), 3);
  for (const int32_t k : {3, 0, -1, 256, 1000}) {
    o->SetState(k);
    EXPECT_EQ(o->GetState(), 1) << k;
    EXPECT_EQ(o->GetExec(), exec) << k;
    EXPECT_EQ(Var(o, "secondRan"), 1) << k;
  }
}

TEST_F(ScriptObjectStateTest, NativeStateEntryTaskBecomesTheRunningExec) {
  ScriptObject* o = MakeSwitcher();
  o->Start();
  o->SetState(2);
  EXPECT_EQ(o->GetState(), 2);
  ASSERT_NE(dynamic_cast<CountingTask*>(o->GetExec()), nullptr);
  EXPECT_EQ(g_tasks.updates, 1);  // run once right after the change
  o->ContinueExec(0.1f);
  EXPECT_EQ(g_tasks.updates, 2);
  o->StopExec();
  EXPECT_EQ(g_tasks.kills, 1);
  EXPECT_EQ(g_tasks.deleted, 1);
  EXPECT_EQ(o->GetState(), 0);
}

TEST_F(ScriptObjectStateTest, CollectingAnObjectStopsItsExecAndLeavesTheClassList) {
  ScriptObject* o = MakeSwitcher();
  o->Start();
  o->SetState(2);
  ASSERT_NE(o->GetExec(), nullptr);
  const int listed = switcher_->GetObjectCount();
  const uint32_t entry = o->GetEntryIndex();
  Unpin(o);
  GarbageCollector::Get()->Collect();
  EXPECT_EQ(GarbageCollector::ObjectAt(entry), nullptr);
  EXPECT_EQ(switcher_->GetObjectCount(), listed - 1);
  EXPECT_EQ(g_tasks.kills, 1);
  EXPECT_EQ(g_tasks.deleted, 1);
}

TEST_F(ScriptObjectStateTest, FunctionsAndMembersAreFoundThroughTheDispatchTablesAndDeclarations) {
  ScriptObject* o = MakeSwitcher("Quiet");
  ScriptFunction* poke0 = Function(o, "poke0");
  ScriptFunction* poke1 = Function(o, "poke1");
  struct Case {
    uint32_t state, slot;
    ScriptFunction* expected;
  };
  for (const Case& c : {Case{0, 1, poke0}, Case{1, 1, poke1}, Case{2, 1, poke0}, Case{200, 1, poke0},
                        Case{0, 7, nullptr}, Case{0, 0xFFFF, nullptr}}) {
    EXPECT_EQ(o->GetFunction(c.state, c.slot), c.expected) << c.state << " " << c.slot;
  }
  uint32_t slot = 99;
  EXPECT_TRUE(o->FindMember(Symbol("childOnly"), &slot));
  EXPECT_EQ(slot, 2u);
  EXPECT_TRUE(o->FindMember(Symbol("poke1"), &slot));  // declared by the parent
  EXPECT_EQ(slot, 1u);
  EXPECT_FALSE(o->FindMember(Symbol("missing"), &slot));
  EXPECT_FALSE(o->FindMember(Symbol(), &slot));
  EXPECT_EQ(o->GetClassName(), Symbol("Script: Quiet"));
}

}  // namespace
