// The store with the kit's threads on: a job on the scheduler's worker
// thread and the main thread make, reference, publish and delete DOs side
// by side, every lock taken; the store stays consistent and every DO goes
// exactly once.
#include <gtest/gtest.h>

#include "ObjDupFixture.h"
#include "kit/Core/Job.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace objdup_test {
namespace {

constexpr int kRounds = 40;

// One round: a new player, referenced by handle, the previous one deleted
// while a selection walk holds it.
void Round(Kit::DORef& previous) {
  Kit::DuplicatedObject* p = Kit::DuplicatedObject::Create(TestPlayer::s_uiClassID, 0);
  if (p == nullptr || !p->Publish(0)) return;
  Kit::DORef next(p->GetHandle());
  for (Kit::SelectionIterator<TestPlayer> it(true, true); !it.EndReached(); it.Next()) {
    if (it.Current() == previous.GetObject()) previous->Delete();
  }
  previous = next;
  Kit::Thread::Sleep(1);
}

class Churn : public Kit::Job {
 public:
  Churn() : Job("Churn") {}
  void Execute() override {
    Round(last);
    if (++rounds < kRounds) {
      SetDelay(1);
      SetState(kWaiting);
    } else {
      if (last.IsResolved()) last->Delete();
      last.Release();
      done = true;
      SetState(kComplete);
    }
  }
  Kit::DORef last;
  int rounds = 0;
  volatile bool done = false;
};

TEST(ObjDupThreads, TheStoreWithWorkerThreads) {
  RunOnEe([] {
    KitScope kit(true);
    ASSERT_TRUE(kit.IsValid());
    Kit::Scheduler* scheduler = Kit::Scheduler::GetInstance();
    ASSERT_TRUE(scheduler->CanWaitInCurrentThread()) << "a worker thread runs";
    ASSERT_NE(kit.StartSession(), nullptr);
    const int destroyed = TestPlayer::s_destroyed;
    auto* job = new Churn;
    scheduler->Queue(job);
    Kit::DORef mine;
    for (int i = 0; i < kRounds; ++i) Round(mine);
    mine->Delete();
    mine.Release();
    for (int i = 0; i < 2000 && !job->done; ++i) Kit::Thread::Sleep(5);
    ASSERT_TRUE(job->done);
    job->ReleaseRef();
    {
      Kit::ScopedSchedulerLock hold;
      EXPECT_TRUE(StoreConsistent());
      EXPECT_EQ(kit.Store()->GetAllDOs().GetCount(), 2u) << "the station and the session";
    }
    EXPECT_EQ(TestPlayer::s_destroyed - destroyed, 2 * kRounds);
  });
}

}  // namespace
}  // namespace objdup_test
