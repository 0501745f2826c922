// Interrupts on the EE: alarms, DI/EI holding handlers off, preemption when a
// handler wakes a more urgent thread, handler chains and DMAC channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/Clock.h"
#include "console/core/internal/Interrupts.h"
#include "ConsoleTest.h"

namespace console::test {
namespace {

using Lines = std::vector<std::string>;

struct AlarmLog {
  std::vector<int> order;     // arg of each alarm, in firing order
  std::vector<uint64_t> at;   // clock when it fired
  int sema = -1;
  int expected = 0;
};

void LogAlarm(int, uint16_t, void* arg) {
  auto* slot = static_cast<std::pair<AlarmLog*, int>*>(arg);
  AlarmLog* log = slot->first;
  log->order.push_back(slot->second);
  log->at.push_back(ClockCycles());
  if (static_cast<int>(log->order.size()) == log->expected) iSignalSema(log->sema);
}

TEST(ConsoleInterrupts, AlarmsFireInTimeOrderAndCanBeReleased) {
  RunOnEe([] {
    AlarmLog log;
    log.sema = NewSema(0, 1);
    log.expected = 3;
    std::pair<AlarmLog*, int> slots[] = {{&log, 300}, {&log, 100}, {&log, 200}, {&log, 150}};
    uint64_t start = ClockCycles();
    int ids[4];
    for (int i = 0; i < 4; ++i) ids[i] = SetAlarm(static_cast<uint16_t>(slots[i].second), LogAlarm, &slots[i]);
    EXPECT_EQ(ReleaseAlarm(ids[3]), ids[3]);
    EXPECT_EQ(ReleaseAlarm(ids[3]), -1);  // already released
    EXPECT_EQ(ReleaseAlarm(987654), -1);
    WaitSema(log.sema);
    EXPECT_EQ(log.order, (std::vector<int>{100, 200, 300}));
    ASSERT_EQ(log.at.size(), 3u);
    EXPECT_EQ(log.at[0], start + HblankTicksToCycles(100));
    EXPECT_EQ(log.at[2], start + HblankTicksToCycles(300));
    EXPECT_EQ(ReleaseAlarm(ids[0]), -1);  // fired
    DeleteSema(log.sema);

    EXPECT_EQ(SetAlarm(10, nullptr, nullptr), -1);
  });
}

TEST(ConsoleInterrupts, AtMostSixtyFourAlarmsWait) {
  RunOnEe([] {
    auto nothing = [](int, uint16_t, void*) {};
    std::vector<int> ids;
    for (int i = 0; i < 64; ++i) ids.push_back(SetAlarm(60000, nothing, nullptr));
    for (int id : ids) EXPECT_GE(id, 0);
    EXPECT_EQ(SetAlarm(60000, nothing, nullptr), -1);
    for (int id : ids) EXPECT_EQ(ReleaseAlarm(id), id);
    int again = SetAlarm(60000, nothing, nullptr);
    EXPECT_GE(again, 0);
    ReleaseAlarm(again);
  });
}

struct Rearm {
  int left = 3;
  int sema = -1;
  std::vector<uint16_t> times;
};

void RearmingAlarm(int, uint16_t time, void* arg) {
  auto* r = static_cast<Rearm*>(arg);
  r->times.push_back(time);
  if (--r->left > 0)
    EXPECT_GE(iSetAlarm(1000, RearmingAlarm, r), 0);
  else
    iSignalSema(r->sema);
}

TEST(ConsoleInterrupts, AlarmHandlersMayRearm) {
  RunOnEe([] {
    Rearm r;
    r.sema = NewSema(0, 1);
    SetAlarm(1000, RearmingAlarm, &r);
    WaitSema(r.sema);
    ASSERT_EQ(r.times.size(), 3u);
    // The handler gets the horizontal-blank count: 1000 apart each time (a
    // wait rounds up to whole cycles, so a count may just tip over).
    for (int i = 1; i < 3; ++i) {
      uint16_t apart = static_cast<uint16_t>(r.times[i] - r.times[i - 1]);
      EXPECT_TRUE(apart == 1000 || apart == 1001) << apart;
    }
    DeleteSema(r.sema);
  });
}

int g_vblanks = 0;
int CountVBlank(int) {
  ++g_vblanks;
  return -1;
}

TEST(ConsoleInterrupts, DiHoldsTheVBlankHandlerOffUntilEi) {
  RunOnEe([] {
    g_vblanks = 0;
    int handler = AddIntcHandler(kIntcVBlankStart, CountVBlank, 0);
    EXPECT_EQ(EnableIntc(kIntcVBlankStart), 1);
    EXPECT_EQ(EnableIntc(kIntcVBlankStart), 0);  // already enabled
    EXPECT_EQ(DI(), 1);
    EXPECT_EQ(DI(), 0);  // already disabled
    uint64_t target = VBlankCount() + 2;
    while (VBlankCount() < target) SpinHook();  // the clock passes two VBlanks
    EXPECT_EQ(g_vblanks, 0);
    EXPECT_EQ(EI(), 0);
    EXPECT_EQ(g_vblanks, 1);  // the held-off interrupt, once, inside EI
    target = VBlankCount() + 1;
    while (VBlankCount() < target) SpinHook();
    EXPECT_EQ(g_vblanks, 2);  // enabled again: delivered as it comes
    EXPECT_EQ(DisableIntc(kIntcVBlankStart), 1);
    target = VBlankCount() + 1;
    while (VBlankCount() < target) SpinHook();
    EXPECT_EQ(g_vblanks, 2);  // disabled: dropped
    EXPECT_EQ(RemoveIntcHandler(kIntcVBlankStart, handler), 0);
    EXPECT_EQ(RemoveIntcHandler(kIntcVBlankStart, handler), -1);
  });
}

Trace* g_trace = nullptr;
int g_wakeSema = -1;
int g_wakeHandler = -1;

int WakeOnVBlank(int) {
  g_trace->Add("handler");
  iSignalSema(g_wakeSema);
  g_trace->Add("handler returns");
  return -1;
}

TEST(ConsoleInterrupts, HandlerWakingAMoreUrgentThreadSwitchesWhenItReturns) {
  Trace trace;
  RunOnEe([&] {
    g_trace = &trace;
    ChangeThreadPriority(0, 5);
    g_wakeSema = NewSema(0, 1);
    bool woke = false;
    SpawnEe(1, [&] {
      WaitSema(g_wakeSema);
      woke = true;
      trace.Add("thread");
    });
    g_wakeHandler = AddIntcHandler(kIntcVBlankStart, WakeOnVBlank, 0);
    EnableIntc(kIntcVBlankStart);
    trace.Add("spin");
    // Busy: only the interrupt gets the thread going (a bound, should it not).
    for (int i = 0; !woke && i < 10000000; ++i) ReadCycleCounter();
    trace.Add("main");
    DisableIntc(kIntcVBlankStart);
    RemoveIntcHandler(kIntcVBlankStart, g_wakeHandler);
    DeleteSema(g_wakeSema);
  });
  EXPECT_EQ(trace.lines, (Lines{"spin", "handler", "handler returns", "thread", "main"}));
}

std::vector<std::string>* g_chain = nullptr;
int First(int source) {
  g_chain->push_back("first " + std::to_string(source));
  return -1;
}
int Second(int source) {
  g_chain->push_back("second " + std::to_string(source));
  return 0;
}
int Third(int source) {
  g_chain->push_back("third " + std::to_string(source));
  return -1;
}

TEST(ConsoleInterrupts, HandlerChainsAndDmacChannels) {
  std::vector<std::string> chain;
  g_chain = &chain;
  RunOnEe([] {
    int h3 = AddIntcHandler(5, Third, -1);
    int h2 = AddIntcHandler(5, Second, 0);
    int h1 = AddIntcHandler(5, First, 0);  // first in the chain
    EXPECT_GT(h1, 0);
    RaiseIntc(5);  // not enabled yet: dropped
    DeliveryPoint();
    EnableIntc(5);
    RaiseIntc(5);
    DeliveryPoint();  // first passes on, second ends the chain
    RemoveIntcHandler(5, h2);
    RaiseIntc(5);
    GetThreadId();  // every kernel call is a delivery point too
    DisableIntc(5);
    RemoveIntcHandler(5, h1);
    RemoveIntcHandler(5, h3);

    int d = AddDmacHandler(1, First, -1);
    EnableDmac(1);
    RaiseDmac(1);
    RaiseDmac(2);  // no handler, not enabled
    DeliveryPoint();
    DisableDmac(1);
    RemoveDmacHandler(1, d);

    EXPECT_EQ(AddIntcHandler(16, First, 0), -1);
    EXPECT_EQ(AddDmacHandler(10, First, 0), -1);
    EXPECT_EQ(AddIntcHandler(5, nullptr, 0), -1);
    EXPECT_EQ(EnableIntc(-1), -1);
    EXPECT_EQ(RemoveDmacHandler(1, 424242), -1);
  });
  EXPECT_EQ(chain, (std::vector<std::string>{"first 5", "second 5", "first 5", "third 5", "first 1"}));
}

int g_insideResults[3];
int TryWaitingInHandler(int) {
  g_insideResults[0] = WaitSema(g_wakeSema);  // a handler cannot wait
  g_insideResults[1] = GetThreadId();
  g_insideResults[2] = SleepThread();
  return -1;
}

TEST(ConsoleInterrupts, HandlersRunOnTheInterruptedThreadAndCannotWait) {
  RunOnEe([] {
    g_wakeSema = NewSema(0, 1);
    int h = AddIntcHandler(7, TryWaitingInHandler, 0);
    EnableIntc(7);
    RaiseIntc(7);
    DeliveryPoint();
    EXPECT_EQ(g_insideResults[0], -1);
    EXPECT_EQ(g_insideResults[1], GetThreadId());
    EXPECT_EQ(g_insideResults[2], -1);
    DisableIntc(7);
    RemoveIntcHandler(7, h);
    DeleteSema(g_wakeSema);
  });
}

}  // namespace
}  // namespace console::test
