// The kit's recursive lock: re-entrance, contention between two console
// threads, and the bypass switch that skips every enter and leave.
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "kit/Core/CriticalSection.h"
#include "kit/Core/Semaphore.h"
#include "kit/Core/ThreadVariable.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

struct Contender {
  Kit::CriticalSection* cs;
  volatile bool entered = false;
  volatile bool left = false;
  uint32_t ownerSeen = 0;
  uint32_t depthSeen = 0;
};

void Contend(void* arg) {
  auto* c = static_cast<Contender*>(arg);
  c->cs->Enter();
  c->entered = true;
  c->ownerSeen = c->cs->GetOwner();
  c->depthSeen = c->cs->GetRecursionCount();
  c->cs->Leave();
  c->left = true;
}

TEST(KitLocks, TheOwnerReentersAndOthersWaitForItsLastLeave) {
  RunOnEe([] {
    Kit::CriticalSection cs;
    const uint32_t self = Kit::GetThreadId();
    for (int i = 1; i <= 3; ++i) {
      cs.Enter();
      EXPECT_EQ(cs.GetRecursionCount(), static_cast<uint32_t>(i));
    }
    EXPECT_EQ(cs.GetOwner(), self);
    Contender other;
    other.cs = &cs;
    {
      kittest::ConsoleThread thread(&Contend, &other);
      // Each sleep lets the other thread run: it stays blocked until the
      // third leave.
      for (int i = 0; i < 2; ++i) {
        Kit::Thread::Sleep(1);
        EXPECT_FALSE(other.entered) << "after " << i << " leaves";
        cs.Leave();
        EXPECT_EQ(cs.GetOwner(), self);
      }
      Kit::Thread::Sleep(1);
      EXPECT_FALSE(other.entered);
      cs.Leave();
      Kit::Thread::Sleep(1);
      EXPECT_TRUE(other.entered);
      EXPECT_TRUE(other.left);
    }
    EXPECT_NE(other.ownerSeen, self);
    EXPECT_EQ(other.depthSeen, 1u);
    EXPECT_EQ(cs.GetOwner(), Kit::CriticalSection::kNoOwner);
    EXPECT_EQ(cs.GetRecursionCount(), 0u);
  });
}

TEST(KitLocks, ALeaveByAnotherThreadOrTooManyLeavesChangeNothing) {
  RunOnEe([] {
    Kit::CriticalSection cs;
    cs.Leave();  // never entered
    EXPECT_EQ(cs.GetOwner(), Kit::CriticalSection::kNoOwner);
    cs.Enter();
    struct Stranger {
      Kit::CriticalSection* cs;
      uint32_t depthAfter = 0;
    } s{&cs};
    {
      kittest::ConsoleThread thread(
          [](void* arg) {
            auto* s = static_cast<Stranger*>(arg);
            s->cs->Leave();
            s->depthAfter = s->cs->GetRecursionCount();
          },
          &s);
    }
    EXPECT_EQ(s.depthAfter, 1u);
    EXPECT_TRUE(cs.IsOwnedByCurrentThread());
    cs.Leave();
    EXPECT_EQ(cs.GetOwner(), Kit::CriticalSection::kNoOwner);
  });
}

TEST(KitLocks, TheBypassSwitchSkipsEveryEnterAndLeave) {
  RunOnEe([] {
    Kit::CriticalSection cs;
    Kit::g_lockBypass = 1;
    cs.Enter();
    cs.Enter();
    EXPECT_EQ(cs.GetOwner(), Kit::CriticalSection::kNoOwner);
    EXPECT_EQ(cs.GetRecursionCount(), 0u);
    Contender other;
    other.cs = &cs;
    {
      kittest::ConsoleThread thread(&Contend, &other);
      Kit::Thread::Sleep(1);
      EXPECT_TRUE(other.entered);  // nothing held it off
    }
    cs.Leave();
    cs.Leave();
    Kit::g_lockBypass = 0;
    // Back on, the lock works from a clean state.
    cs.Enter();
    EXPECT_TRUE(cs.IsOwnedByCurrentThread());
    cs.Leave();
    EXPECT_EQ(cs.GetOwner(), Kit::CriticalSection::kNoOwner);
  });
}

TEST(KitLocks, KitSemaphoresCountUpTo64) {
  RunOnEe([] {
    Kit::Semaphore sema(2);
    EXPECT_TRUE(sema.TryWait());
    EXPECT_TRUE(sema.Wait());
    EXPECT_FALSE(sema.TryWait());
    for (int i = 0; i < 70; ++i) sema.Signal();
    int taken = 0;
    while (sema.TryWait()) ++taken;
    EXPECT_EQ(taken, Kit::Semaphore::kMaxCount);
  });
}

}  // namespace
