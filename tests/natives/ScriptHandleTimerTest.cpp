// Script timers: the countdown fires the target's timer event only when the
// remaining time falls below 0, a repeating timer starts over, Start on a
// running timer replaces its updater, a timer whose target died fires
// nothing, and the latent start hands the updater to the waiting exec.
#include <gtest/gtest.h>

#include <vector>

#include "HandleTestSupport.h"
#include "script/ScriptObject.h"
#include "script/UpdaterWaitTask.h"
#include "world/scripts/ScriptHandles.h"
#include "world/scripts/ScriptTimer.h"

namespace {

using handle_test::BoundType;
using namespace script_fixture;
using vrk::ScriptTimer;

enum TimerNative { kSetTarget = 0, kStart = 1, kStop = 2, kIsRunning = 3, kGetId = 4, kStartAndWait = 5 };

struct Fired {
  vrk::ScriptObject* target;
  ScriptTimer* timer;
  int refsDuringEvent;
};
std::vector<Fired> g_fired;

int32_t RecordEvent(vrk::ScriptObject* target, int32_t argument) {
  auto* value = console::FromAddr<RefPtr<ScriptTimer>>(static_cast<uint32_t>(argument));
  g_fired.push_back({target, value->Get(), value->Get()->GetRefCount()});
  return 0;
}

class ScriptHandleTimerTest : public handle_test::HandleTest {
 protected:
  void SetUp() override {
    HandleTest::SetUp();
    g_fired.clear();
    saved_ = vrk::GetScriptTimerEventHook();
    vrk::SetScriptTimerEventHook(RecordEvent);
  }
  void TearDown() override {
    vrk::SetScriptTimerEventHook(saved_);
    HandleTest::TearDown();
  }

  // A script object to call back, pinned.
  vrk::ScriptObject* NewTarget() {
    cls_ = RefPtr<vrk::ScriptClass>(new vrk::ScriptClass(vrk::Symbol("timertarget")));
    cls_->SetInstanceSize(4);
    auto* object = new vrk::ScriptObject(cls_.Get());
    Pin(object);
    return object;
  }

  RefPtr<vrk::ScriptClass> cls_;
  vrk::ScriptTimerEventHook saved_ = nullptr;
};

TEST_F(ScriptHandleTimerTest, CountdownFiresWhenTheTimeFallsBelowZero) {
  struct Case {
    float time;
    float dt;
    bool repeat;
    std::vector<int> firesOn;  // update numbers, 1-based
    int updates;
    bool runningAfter;
  };
  const Case cases[] = {
      {1.0f, 0.4f, false, {3}, 4, false},    // remaining -0.2 on the third update, not earlier
      {1.0f, 0.5f, false, {}, 3, false},     // landing exactly on 0 ends without firing
      {1.0f, 0.4f, true, {3, 6}, 7, true},   // a repeating timer starts over after firing
      {0.25f, 1.0f, false, {1}, 2, false},   // one long step fires once
  };
  OnEe([&] {
    vrk::ScriptObject* target = NewTarget();
    BoundType timer(vrk::NewTimerType(), "timer", 6);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "time " << c.time << " dt " << c.dt << " repeat " << c.repeat);
      g_fired.clear();
      EeBlock value;
      timer.Type()->ConstructValue(value.p, nullptr);
      ScriptTimer* t = value.As<RefPtr<ScriptTimer>>()->Get();
      ASSERT_NE(t, nullptr);
      timer.Call(kSetTarget, value.p, {static_cast<int32_t>(console::ToAddr(target))});
      timer.Call(kStart, value.p, {FloatBits(c.time), c.repeat ? 1 : 0});
      EXPECT_TRUE(timer.CallBool(kIsRunning, value.p));
      EXPECT_EQ(Vm()->GetUpdaterCount(), 1);

      std::vector<int> firedOn;
      for (int update = 1; update <= c.updates; ++update) {
        const size_t before = g_fired.size();
        Step(c.dt);
        if (g_fired.size() > before) firedOn.push_back(update);
      }
      EXPECT_EQ(firedOn, c.firesOn);
      for (const Fired& f : g_fired) {
        EXPECT_EQ(f.target, target);
        EXPECT_EQ(f.timer, t);
        EXPECT_GE(f.refsDuringEvent, 2) << "the event's argument holds a counted reference";
      }
      EXPECT_EQ(timer.CallBool(kIsRunning, value.p), c.runningAfter);
      EXPECT_EQ(Vm()->GetUpdaterCount(), c.runningAfter ? 1 : 0) << "an ended countdown leaves the VM";
      timer.Call(kStop, value.p);
      EXPECT_FALSE(timer.CallBool(kIsRunning, value.p));
      Step(0.1f);
      EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
      timer.Type()->DestroyValue(value.p);
    }
    Unpin(target);
  });
}

TEST_F(ScriptHandleTimerTest, StartOnARunningTimerReplacesItsUpdater) {
  OnEe([&] {
    vrk::ScriptObject* target = NewTarget();
    BoundType timer(vrk::NewTimerType(), "timer", 6);
    EeBlock value;
    timer.Type()->ConstructValue(value.p, nullptr);
    ScriptTimer* t = value.As<RefPtr<ScriptTimer>>()->Get();
    timer.Call(kSetTarget, value.p, {static_cast<int32_t>(console::ToAddr(target))});
    timer.Call(kStart, value.p, {FloatBits(1.0f), 0});
    RefPtr<vrk::ScriptTimerUpdater> first(t->GetUpdater());
    Step(0.5f);
    timer.Call(kStart, value.p, {FloatBits(1.0f), 0});
    EXPECT_NE(t->GetUpdater(), first.Get());
    EXPECT_EQ(first->GetTimer(), nullptr) << "the old updater is detached";
    EXPECT_FALSE(first->IsActive());
    Step(0.6f);  // the old countdown would have ended here
    EXPECT_TRUE(g_fired.empty());
    EXPECT_TRUE(timer.CallBool(kIsRunning, value.p));
    Step(0.6f);
    EXPECT_EQ(g_fired.size(), 1u);
    EXPECT_FALSE(timer.CallBool(kIsRunning, value.p));
    timer.Type()->DestroyValue(value.p);
    Unpin(target);
  });
}

TEST_F(ScriptHandleTimerTest, ATimerWithoutLiveTargetRunsButFiresNothing) {
  OnEe([&] {
    BoundType timer(vrk::NewTimerType(), "timer", 6);
    EeBlock noTarget;
    EeBlock deadTarget;
    timer.Type()->ConstructValue(noTarget.p, nullptr);
    timer.Type()->ConstructValue(deadTarget.p, nullptr);
    vrk::ScriptObject* target = NewTarget();
    timer.Call(kSetTarget, deadTarget.p, {static_cast<int32_t>(console::ToAddr(target))});
    const uint32_t entry = target->GetEntryIndex();
    EXPECT_EQ(vrk::GarbageCollector::GetHolderCount(entry), 1u);
    Unpin(target);
    vrk::GarbageCollector::Get()->FreeObject(target);
    // A bad address names no object at all.
    timer.Call(kSetTarget, noTarget.p, {0x1234});
    for (EeBlock* v : {&noTarget, &deadTarget}) timer.Call(kStart, v->p, {FloatBits(0.5f), 0});
    Step(0.3f);
    Step(0.3f);
    EXPECT_TRUE(g_fired.empty());
    EXPECT_FALSE(timer.CallBool(kIsRunning, deadTarget.p)) << "it ran out all the same";
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
    timer.Type()->DestroyValue(deadTarget.p);
    EXPECT_EQ(vrk::GarbageCollector::GetHolderCount(entry), 0u) << "the timer let go of the entry";
    timer.Type()->DestroyValue(noTarget.p);
  });
}

TEST_F(ScriptHandleTimerTest, StartAndWaitIsSteppedByTheWaitingExecAlone) {
  OnEe([&] {
    vrk::ScriptObject* target = NewTarget();
    BoundType timer(vrk::NewTimerType(), "timer", 6);
    EeBlock value;
    timer.Type()->ConstructValue(value.p, nullptr);
    timer.Call(kSetTarget, value.p, {static_cast<int32_t>(console::ToAddr(target))});
    vrk::ScriptTask* task = timer.Start(kStartAndWait, value.p, {FloatBits(1.0f), 0});
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0) << "not in the VM's set";
    Step(5.0f);
    EXPECT_TRUE(task->IsRunning());
    task->Update(0.4f);
    task->Update(0.4f);
    EXPECT_TRUE(task->IsRunning());
    task->Update(0.4f);
    EXPECT_FALSE(task->IsRunning());
    EXPECT_EQ(g_fired.size(), 1u);
    vrk::ReleaseCollected(task);
    timer.Type()->DestroyValue(value.p);
    Unpin(target);
  });
}

TEST_F(ScriptHandleTimerTest, ValuesShareTheirTimerAndReportItsId) {
  OnEe([&] {
    BoundType timer(vrk::NewTimerType(), "timer", 6);
    EeBlock a;
    EeBlock b;
    timer.Type()->ConstructValue(a.p, nullptr);
    timer.Type()->ConstructValue(b.p, nullptr);
    ScriptTimer* t = a.As<RefPtr<ScriptTimer>>()->Get();
    EXPECT_NE(t, b.As<RefPtr<ScriptTimer>>()->Get()) << "every value starts with a timer of its own";
    const int32_t id = timer.Call(kGetId, a.p);
    EXPECT_NE(id, 0);
    timer.Type()->CopyValue(b.p, a.p);
    EXPECT_EQ(timer.Call(kGetId, b.p), id);
    EXPECT_EQ(t->GetRefCount(), 2);
    timer.Call(kStart, a.p, {FloatBits(1.0f), 1});
    EXPECT_TRUE(timer.CallBool(kIsRunning, b.p));
    // The last value going stops the countdown with the timer.
    timer.Type()->DestroyValue(a.p);
    timer.Type()->DestroyValue(b.p);
    Step(2.0f);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
  });
}

}  // namespace
