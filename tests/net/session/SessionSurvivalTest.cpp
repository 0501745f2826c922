// What keeps a session going: the referee's election table, the session
// clock's filter, and clearing the DO store at teardown. The kit's time is a
// manual clock here, so every delay and figure is exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../objdup/ObjDupFixture.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/Session/JobClearTheStore.h"
#include "kit/Session/PromotionReferee.h"
#include "kit/Session/Session.h"
#include "kit/Session/SessionClock.h"
#include "kit/Session/SessionClockExtension.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;
using objdup_test::KitScope;

namespace {

class ManualClock : public Kit::ClockSource {
 public:
  Kit::Time GetTime() override { return Kit::Time(ms); }
  int64_t ms = 100000;
};

struct ClockScope {
  ClockScope() { Kit::InstallClock(&clock); }
  ~ClockScope() { Kit::InstallClock(nullptr); }
  ManualClock clock;
};

Kit::DOHandle H(uint32_t v) { return Kit::DOHandle(v); }

// --- the election table

struct VoteCase {
  const char* what;
  int64_t at;          // ms after the first vote
  uint32_t candidate;
  uint8_t priority;
  uint32_t delay;
  bool known;          // the answer
  uint32_t elected;    // when known
  uint32_t retry;      // when not known
};

// The votes of one election, in order, on one table.
void RunVotes(const std::vector<VoteCase>& votes) {
  Kit::ElectionTable table;
  const Kit::DOHandle object = H(0x08C00010), faulty = H(0x00C00002);
  for (const VoteCase& v : votes) {
    const Kit::ElectionTable::Answer a =
        table.Vote(object, faulty, H(v.candidate), 7, v.priority, v.delay, Kit::Time(100000 + v.at));
    EXPECT_EQ(a.known, v.known) << v.what;
    if (v.known) {
      EXPECT_EQ(a.elected, H(v.elected)) << v.what;
      EXPECT_EQ(a.generation, 7) << v.what << ": the first vote's generation";
    } else {
      EXPECT_EQ(a.retryMs, v.retry) << v.what;
    }
    if (std::string(v.what).find("confirm") != std::string::npos) table.Confirm(object, faulty);
  }
}

TEST(ElectionTable, PrioritiesDelaysAndConfirmation) {
  // A low vote, then the referee master's: it leads at once and wins at
  // the next look; the first voter waits 100 ms at a time until the
  // winner confirmed, then hears the same winner.
  RunVotes({{"station 3 votes low", 0, 0x00C00003, 0, 15000, false, 0, 15000},
            {"the referee master votes", 10, 0x00C00001, 100, 0, false, 0, 0},
            {"station 3 again", 20, 0x00C00003, 0, 15000, false, 0, 100},
            {"the winner asks again, decided, then confirms", 21, 0x00C00001, 100, 0, true, 0x00C00001, 0},
            {"station 3 after the confirmation", 40, 0x00C00003, 0, 15000, true, 0x00C00001, 0}});
  // Equal priorities: the first voter keeps the lead and wins at its
  // deadline.
  RunVotes({{"first", 0, 0x00C00003, 0, 15000, false, 0, 15000},
            {"second of the same priority", 100, 0x00C00004, 0, 15000, false, 0, 14900},
            {"the first after its deadline", 15001, 0x00C00003, 0, 15000, true, 0x00C00003, 0},
            {"the second, not confirmed", 15002, 0x00C00004, 0, 15000, false, 0, 100}});
  // 255 decides at once, whatever its delay.
  RunVotes({{"255", 0, 0x00C00005, 255, 15000, true, 0x00C00005, 0}});
  // A lone low vote is never purged before its deadline: the election ends.
  RunVotes({{"alone", 0, 0x00C00003, 0, 15000, false, 0, 15000},
            {"still undecided after the lifetime", 6000, 0x00C00003, 0, 15000, false, 0, 9000},
            {"decided at the deadline", 15001, 0x00C00003, 0, 15000, true, 0x00C00003, 0}});
  // A decided entry lives 5 s; a vote after that starts anew.
  RunVotes({{"255 decides", 0, 0x00C00005, 255, 0, true, 0x00C00005, 0},
            {"a later voter starts a new entry", 5001, 0x00C00006, 0, 15000, false, 0, 15000}});
}

TEST(ElectionTable, ForgetStationAndPostponement) {
  Kit::ElectionTable table;
  table.Vote(H(10), H(2), H(3), 1, 0, 15000, Kit::Time(0));
  table.Vote(H(11), H(2), H(4), 1, 0, 15000, Kit::Time(0));
  table.ForgetStation(H(3));
  EXPECT_EQ(table.Find(H(10), H(2)), nullptr);
  EXPECT_NE(table.Find(H(11), H(2)), nullptr);
  EXPECT_FALSE(table.Confirm(H(10), H(2)));
  EXPECT_EQ(Kit::ElectionTable::PostponeMs(0), 10u);
  EXPECT_EQ(Kit::ElectionTable::PostponeMs(100), 110u);
  EXPECT_EQ(Kit::ElectionTable::PostponeMs(249), 259u);
  EXPECT_EQ(Kit::ElectionTable::PostponeMs(15000), 250u);
}

// The referee's own master faulted: every station computes the winner
// itself, the lowest station that is neither faulty nor faulted.
TEST(ElectionTable, TheRefereesOwnMasterIsComputed) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    ASSERT_NE(kit.AddStation(3), nullptr);
    auto* referee = Kit::PromotionReferee::CreateOnMaster();
    ASSERT_NE(referee, nullptr);
    EXPECT_EQ(Kit::PromotionReferee::ComputeNewMaster(objdup_test::Station(1), objdup_test::Station(3)),
              objdup_test::Station(2));
    EXPECT_EQ(Kit::PromotionReferee::ComputeNewMaster(objdup_test::Station(2), objdup_test::Station(3)),
              objdup_test::Station(1));
    Kit::DOHandle elected;
    uint8_t generation = 0;
    EXPECT_TRUE(referee->RequestElection(nullptr, &elected, &generation, referee->GetHandle(),
                                         objdup_test::Station(1), referee->GetMigrationSequence()));
    EXPECT_EQ(elected, objdup_test::Station(2));
    EXPECT_EQ(generation, static_cast<uint8_t>(referee->GetMigrationSequence() + 1));
    uint8_t priority = 0;
    uint32_t delay = 0;
    Kit::PromotionReferee::GetPromotionPriority(priority, delay);
    EXPECT_EQ(priority, 100);
    EXPECT_EQ(delay, 0u);
    // Votes from a station that is not in the session, or for another.
    Kit::ElectionTable::Answer a;
    EXPECT_FALSE(referee->ElectNewMaster(objdup_test::Station(9), H(0x08C00010), objdup_test::Station(2), 1,
                                         objdup_test::Station(9), 255, 0, a));
    EXPECT_FALSE(referee->ElectNewMaster(objdup_test::Station(3), H(0x08C00010), objdup_test::Station(2), 1,
                                         objdup_test::Station(1), 255, 0, a));
    EXPECT_TRUE(referee->ElectNewMaster(objdup_test::Station(3), H(0x08C00010), objdup_test::Station(2), 1,
                                        objdup_test::Station(3), 255, 0, a));
    EXPECT_TRUE(a.known);
    EXPECT_FALSE(referee->ConfirmElection(objdup_test::Station(1), H(0x08C00010), objdup_test::Station(2),
                                          objdup_test::Station(3)))
        << "only the winner confirms";
    EXPECT_EQ(referee->GetTable().GetCount(), 1u);
  });
}

// --- the session clock

struct ClockKit {
  ClockKit() : kit() { session = kit.StartSession(); }
  KitScope kit;
  Kit::DuplicatedObject* session;
};

// A duplica of the clock held here, mastered by station 2.
Kit::SessionClock* ClockDuplica(KitScope& kit) {
  if (kit.AddStation(2) == nullptr) return nullptr;
  auto* clock = static_cast<Kit::SessionClock*>(
      Kit::DOCore::CreateDuplicaInstance(Kit::g_hSessionClock.GetHandle(), objdup_test::Station(2), 2));
  if (clock != nullptr && !clock->StartAddDuplica(nullptr, objdup_test::Station(2))) return nullptr;
  return clock;
}

TEST(SessionClock, ResponsesSetThenSmoothTheOffset) {
  RunOnEe([] {
    ClockScope time;
    ClockKit k;
    ASSERT_NE(k.session, nullptr);
    EXPECT_EQ(Kit::SessionClock::GetTimeValue().GetValue(), 0) << "no clock";
    Kit::SessionClock* clock = ClockDuplica(k.kit);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(Kit::SessionClock::GetInstance(), clock);
    EXPECT_TRUE(clock->IsPulsing()) << "a duplica asks its master";
    EXPECT_EQ(Kit::SessionClock::GetTimeValue().GetValue(), 1) << "not synchronized yet";
    EXPECT_EQ(Kit::SessionClockExtension::IsReady(), false);
    // Sent at 99980, answered with 5000 after 4 ms at the master, received
    // at 100000 and read 2 ms later: (22 - 4 - 2) / 2 + 2 = 10 ms on.
    time.clock.ms = 100002;
    clock->OnSyncResponse(99980, 5000, 4, Kit::Time(100000));
    EXPECT_EQ(Kit::SessionClock::GetTimeValue().GetValue(), 5010) << "the first response hard-sets";
    EXPECT_FLOAT_EQ(clock->GetWeightTotal(), 1.0f);
    time.clock.ms += 500;
    EXPECT_EQ(Kit::SessionClock::GetTimeValue().GetValue(), 5510);
    // A sample 100 ms above the filter moves it by 10.
    const int32_t before = clock->GetOffset();
    const uint64_t t = static_cast<uint64_t>(time.clock.ms);
    clock->OnSyncResponse(t, t + before + 100, 0, Kit::Time(static_cast<int64_t>(t)));
    EXPECT_EQ(clock->GetOffset(), before + 10);
    EXPECT_FLOAT_EQ(clock->GetWeightTotal(), 1.1f);
    // Ready after the tenth response; the pulses slow down then.
    for (uint32_t n = clock->GetResponses(); n < 9; ++n) clock->OnSyncResponse(t, t + before, 0, Kit::Time(int64_t(t)));
    EXPECT_FALSE(clock->GetReady());
    EXPECT_EQ(clock->GetPulseDelay(), 20u);
    clock->OnSyncResponse(t, t + before, 0, Kit::Time(int64_t(t)));
    EXPECT_EQ(clock->GetResponses(), 10u);
    EXPECT_TRUE(clock->GetReady());
    EXPECT_TRUE(Kit::SessionClockExtension::IsReady());
    EXPECT_EQ(clock->GetPulseDelay(), 2000u);
    clock->OnSyncResponse(t, t + before, 0, Kit::Time(int64_t(t)));
    EXPECT_TRUE(clock->GetReady()) << "the eleventh changes nothing";
    // A request reaches only a master; a response only a duplica.
    clock->OnSyncRequest(objdup_test::Station(3), t, Kit::Time(int64_t(t)));
    // Removing the duplica stops the pulses.
    clock->ForceDelete();
    EXPECT_EQ(Kit::SessionClock::GetInstance(), nullptr);
  });
}

TEST(SessionClock, MasterSpeedAndZero) {
  RunOnEe([] {
    ClockScope time;
    ClockKit k;
    ASSERT_NE(k.session, nullptr);
    auto* clock = Kit::SessionClock::CreateWellKnownDO(Kit::g_hSessionClock);
    ASSERT_NE(clock, nullptr);
    clock->Start();
    EXPECT_TRUE(clock->Publish(0));
    EXPECT_FALSE(clock->IsPulsing()) << "the master never pulses";
    EXPECT_TRUE(Kit::SessionClock::IsReady());
    EXPECT_EQ(Kit::SessionClock::GetTimeValue().GetValue(), 1) << "session time 0 reads 1";
    time.clock.ms += 300;
    EXPECT_EQ(Kit::SessionClock::GetTimeValue().GetValue(), 300);
    EXPECT_TRUE(clock->SetSpeed(2.0f));
    EXPECT_EQ(Kit::SessionClock::GetTimeValue().GetValue(), 300) << "no jump";
    time.clock.ms += 100;
    EXPECT_EQ(Kit::SessionClock::GetTimeValue().GetValue(), 500);
    EXPECT_FALSE(clock->SetSpeed(-1.0f));
    EXPECT_EQ(clock->GetSpeed(), 2.0f);
    clock->AdjustTime(-100);
    EXPECT_EQ(Kit::SessionClock::GetTimeValue().GetValue(), 400);
    clock->ForceDelete();
  });
}

TEST(SessionClock, Settings) {
  EXPECT_FALSE(Kit::SessionClock::SetReadyCount(0));
  EXPECT_FALSE(Kit::SessionClock::SetFilterLength(0));
  EXPECT_FALSE(Kit::SessionClock::SetPulsePeriod(0));
  EXPECT_FALSE(Kit::SessionClock::SetPulsePeriod(-2));
  EXPECT_TRUE(Kit::SessionClock::SetPulsePeriod(-1));
  EXPECT_TRUE(Kit::SessionClock::SetPulsePeriod(2000));
  EXPECT_EQ(Kit::SessionClock::GetReadyCount(), 10u);
  EXPECT_EQ(Kit::SessionClock::GetFilterLength(), 10u);
}

// --- clearing the store

// The class names of the DOs that leave the store, in order.
class Departures : public Kit::OperationCallback {
 public:
  Departures() : OperationCallback(600) {}
  void CallMethod(Kit::Operation* operation) override {
    if (operation->GetType() != Kit::RemoveFromStoreOperation::kType) return;
    auto* op = static_cast<Kit::DOOperation*>(operation);
    if (Kit::DuplicatedObject* o = op->GetAssociatedDO()) names.push_back(o->GetClassName());
  }
  std::vector<std::string> names;
};

// Runs the clearing job to its end, the manual clock moving 50 ms a pass.
uint32_t Clear(ManualClock& clock) {
  Kit::CallContext done;
  done.Start();
  if (!Kit::JobClearTheStore::Start(&done)) return 0;
  uint32_t passes = 0;
  while (done.GetState() == Kit::CallContext::kCallInProgress && passes < 2000) {
    Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 0);
    clock.ms += 50;
    ++passes;
  }
  return passes;
}

TEST(ClearTheStore, InItsOrderAndAlwaysToTheEnd) {
  RunOnEe([] {
    ClockScope time;
    KitScope kit(false, &objdup_test::RegisterTestDeclarations, &Kit::_DO_Session::RegisterClass);
    Kit::DuplicatedObject* session = kit.StartSession();
    ASSERT_NE(session, nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    ASSERT_NE(Kit::PromotionReferee::CreateOnMaster(), nullptr);
    ASSERT_NE(objdup_test::NewPlayer(), nullptr);
    ASSERT_NE(objdup_test::NewDuplica(40, 2), nullptr);
    ASSERT_NE(objdup_test::NewAudited(), nullptr);
    Kit::Session::SetSessionState(static_cast<Kit::Session*>(session), 3);  // terminating: no barrier call
    Departures departures;
    Kit::DOCore::GetInstance()->GetOperationStack().RegisterCallback(&departures);
    objdup_test::CapturedLog log(Kit::EventLog::GetInstance());
    EXPECT_LT(Clear(time.clock), 10u) << "nothing holds it up";
    Kit::DOCore::GetInstance()->GetOperationStack().UnregisterCallback(&departures);
    EXPECT_EQ(kit.Store()->GetAllDOs().GetCount(), 0u);
    EXPECT_TRUE(kit.Store()->IsClearing());
    // User DOs, then the kit's (ID generators, the referee), the local
    // station's master, the session, the other stations last.
    ASSERT_GE(departures.names.size(), 6u);
    std::vector<std::string> classes;
    for (const std::string& n : departures.names)
      if (classes.empty() || classes.back() != n) classes.push_back(n);
    const std::vector<std::string> users(classes.begin(), classes.begin() + 2);
    EXPECT_TRUE((users == std::vector<std::string>{"TestPlayer", "TestAudited"}) ||
                (users == std::vector<std::string>{"TestAudited", "TestPlayer"}))
        << ::testing::PrintToString(departures.names);
    EXPECT_EQ(std::vector<std::string>(classes.end() - 4, classes.end()),
              (std::vector<std::string>{"PromotionReferee", "Station", "Session", "Station"}))
        << ::testing::PrintToString(departures.names);
    EXPECT_FALSE(log.Has("timed out")) << ::testing::PrintToString(log.lines);
  });
}

// Whether a DO is still in the store that was not deleted.
bool AnyUndeleted(Kit::DuplicatedObjectStore* store) {
  for (uint32_t h : objdup_test::Handles(store->GetAllDOs()))
    if (store->Find(h)->HoldsSelfReference()) return true;
  return false;
}

// The termination barrier on the session master: the others pass at once,
// the master's own station only once they have all gone.
TEST(ClearTheStore, TheTerminationBarrier) {
  RunOnEe([] {
    KitScope kit(false, &objdup_test::RegisterTestDeclarations, &Kit::_DO_Session::RegisterClass);
    auto* session = static_cast<Kit::Session*>(kit.StartSession());
    ASSERT_NE(session, nullptr);
    Kit::DuplicatedObject* two = kit.AddStation(2);
    Kit::DuplicatedObject* three = kit.AddStation(3);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_TRUE(session->SynchronizeTermination(objdup_test::Station(2)));
    EXPECT_TRUE(session->SynchronizeTermination(objdup_test::Station(3)));
    EXPECT_FALSE(session->SynchronizeTermination(objdup_test::Station(1)));
    two->ForceDelete();
    EXPECT_FALSE(session->SynchronizeTermination(objdup_test::Station(1)));
    three->ForceDelete();
    EXPECT_TRUE(session->SynchronizeTermination(objdup_test::Station(1)));
    EXPECT_FALSE(session->SynchronizeTermination(objdup_test::Station(1))) << "its station is still here";
  });
}

TEST(ClearTheStore, AStuckStepIsForcedOrSkipped) {
  RunOnEe([] {
    for (const bool barrier : {true, false}) {
      ClockScope time;
      KitScope kit(false, &objdup_test::RegisterTestDeclarations, &Kit::_DO_Session::RegisterClass);
      Kit::DuplicatedObject* session = kit.StartSession();
      ASSERT_NE(session, nullptr);
      // Either the session's barrier holds the master while another
      // station that passed it stays, and is given up after 20 s; or a
      // user DO whose call never answers is forced out after 10 s.
      if (barrier) {
        ASSERT_NE(kit.AddStation(2), nullptr);
        ASSERT_TRUE(static_cast<Kit::Session*>(session)->SynchronizeTermination(objdup_test::Station(2)));
      } else {
        Kit::Session::SetSessionState(static_cast<Kit::Session*>(session), 3);
      }
      objdup_test::TestPlayer* player = objdup_test::NewPlayer();
      ASSERT_NE(player, nullptr);
      Kit::RMCContext hit(objdup_test::Station(1));
      int32_t health = 0;
      auto* d =
          static_cast<objdup_test::_DOC_TestPlayer*>(Kit::DOClass::FindDOClass(player->GetHandle().GetClassID()));
      ASSERT_TRUE(hit.PrepareCall(player->GetHandle(), d->hitId));
      hit.GetCallMessage()->AddInt32(-100000);
      hit.AddOutParameter(&health);
      ASSERT_TRUE(hit.Launch());
      objdup_test::CapturedLog log(Kit::EventLog::GetInstance());
      const uint32_t passes = Clear(time.clock);
      EXPECT_GT(passes, barrier ? 400u : 200u) << barrier;
      EXPECT_LT(passes, barrier ? 420u : 220u) << barrier;
      EXPECT_FALSE(AnyUndeleted(kit.Store())) << barrier;
      EXPECT_EQ(log.Has("JobClearTheStore timed out in step 2 "), barrier) << ::testing::PrintToString(log.lines);
      EXPECT_EQ(log.Has("A UserDO is remaining in the store.  This UserDO will be ignored."), !barrier)
          << ::testing::PrintToString(log.lines);
      EXPECT_EQ(log.Has("Object TestPlayer"), !barrier) << ::testing::PrintToString(log.lines);
      EXPECT_NE(hit.GetState(), Kit::CallContext::kCallInProgress) << "its call was cancelled";
    }
  });
}

// After a clear the process starts a kit and a session again; the first
// clear runs in a session that still runs, which its barrier lets through.
TEST(ClearTheStore, ANewSessionAfterwards) {
  RunOnEe([] {
    for (int round = 0; round < 2; ++round) {
      ClockScope time;
      KitScope kit(false, &objdup_test::RegisterTestDeclarations, &Kit::_DO_Session::RegisterClass);
      ASSERT_TRUE(kit.IsValid()) << round;
      Kit::DuplicatedObject* session = kit.StartSession();
      ASSERT_NE(session, nullptr) << round;
      ASSERT_NE(objdup_test::NewPlayer(), nullptr) << round;
      if (round == 1) Kit::Session::SetSessionState(static_cast<Kit::Session*>(session), 3);
      EXPECT_LT(Clear(time.clock), 20u) << round;
      EXPECT_EQ(kit.Store()->GetAllDOs().GetCount(), 0u) << round;
    }
  });
}

}  // namespace
