// Semaphores of both kernels: counts and maxima, polls, the order in which
// waiters wake, deletion under waiters, and ids that name nothing.
#include <gtest/gtest.h>

#include <string>

#include "console/core/internal/Scheduler.h"
#include "ConsoleTest.h"

namespace console::test {
namespace {

using Lines = std::vector<std::string>;

TEST(ConsoleSemaphore, CountStaysWithinItsMaximum) {
  RunOnEe([] {
    int s = NewSema(2, 3);
    ASSERT_GT(s, 0);
    SemaParam info{};
    EXPECT_EQ(ReferSemaStatus(s, &info), s);
    EXPECT_EQ(info.count, 2);
    EXPECT_EQ(info.maxCount, 3);
    EXPECT_EQ(info.initCount, 2);
    EXPECT_EQ(SignalSema(s), s);
    EXPECT_EQ(SignalSema(s), -1);  // at the maximum: refused, count unchanged
    EXPECT_EQ(iSignalSema(s), -1);
    ReferSemaStatus(s, &info);
    EXPECT_EQ(info.count, 3);
    EXPECT_EQ(PollSema(s), s);
    EXPECT_EQ(iPollSema(s), s);
    EXPECT_EQ(WaitSema(s), s);  // a count left: no wait
    EXPECT_EQ(PollSema(s), -1);  // zero
    EXPECT_EQ(iPollSema(s), -1);
    ReferSemaStatus(s, &info);
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(DeleteSema(s), s);

    int is = NewIopSema(1, 2);
    ASSERT_GT(is, 0);
    EXPECT_EQ(iop::SignalSema(is), iop::kOk);
    EXPECT_EQ(iop::SignalSema(is), iop::kErrSemaOverflow);
    EXPECT_EQ(iop::PollSema(is), iop::kOk);
    EXPECT_EQ(iop::PollSema(is), iop::kOk);
    EXPECT_EQ(iop::PollSema(is), iop::kErrSemaZero);
    EXPECT_EQ(iop::DeleteSema(is), iop::kOk);
  });
}

TEST(ConsoleSemaphore, BadParametersAndIdsAreRefused) {
  RunOnEe([] {
    struct Params {
      int init, max;
    };
    for (Params p : {Params{0, 0}, Params{-1, 4}, Params{5, 4}}) {
      EXPECT_EQ(NewSema(p.init, p.max), -1) << p.init << "/" << p.max;
      EXPECT_EQ(NewIopSema(p.init, p.max), iop::kErrError) << p.init << "/" << p.max;
    }
    EXPECT_EQ(CreateSema(nullptr), -1);
    EXPECT_EQ(iop::CreateSema(nullptr), iop::kErrError);

    int gone = NewSema(1, 1);
    DeleteSema(gone);
    int iopGone = NewIopSema(1, 1);
    iop::DeleteSema(iopGone);
    for (int id : {gone, -5, 0, 4096, 1 << 30}) {
      EXPECT_EQ(WaitSema(id), -1) << id;
      EXPECT_EQ(SignalSema(id), -1) << id;
      EXPECT_EQ(iSignalSema(id), -1) << id;
      EXPECT_EQ(PollSema(id), -1) << id;
      EXPECT_EQ(iPollSema(id), -1) << id;
      EXPECT_EQ(DeleteSema(id), -1) << id;
      EXPECT_EQ(ReferSemaStatus(id, nullptr), -1) << id;
    }
    for (int id : {iopGone, -5, 0, 1 << 29}) {
      EXPECT_EQ(iop::WaitSema(id), iop::kErrUnknownSemaId) << id;
      EXPECT_EQ(iop::SignalSema(id), iop::kErrUnknownSemaId) << id;
      EXPECT_EQ(iop::iSignalSema(id), iop::kErrUnknownSemaId) << id;
      EXPECT_EQ(iop::PollSema(id), iop::kErrUnknownSemaId) << id;
      EXPECT_EQ(iop::DeleteSema(id), iop::kErrUnknownSemaId) << id;
    }
    // Waiting belongs to the semaphore's own CPU.
    int foreign = NewIopSema(0, 1);
    EXPECT_EQ(iop::WaitSema(foreign), iop::kErrIllegalContext);
    iop::DeleteSema(foreign);
  });
}

TEST(ConsoleSemaphore, DeletingWakesEveryWaiterWithAnError) {
  Trace trace;
  RunOnEe([&] {
    ChangeThreadPriority(0, 5);
    int s = NewSema(0, 1);
    for (const char* name : {"A", "B"})
      SpawnEe(1, [&trace, s, name] { trace.Add(std::string(name) + " " + std::to_string(WaitSema(s))); });
    SemaParam info{};
    ReferSemaStatus(s, &info);
    EXPECT_EQ(info.numWaitThreads, 2);
    trace.Add("delete");
    DeleteSema(s);  // both waiters are more urgent: they run inside the call
    trace.Add("after");

    int is = NewIopSema(0, 1);
    int results[2] = {1, 1};
    for (int i = 0; i < 2; ++i) SpawnIop(20, [&results, is, i] { results[i] = iop::WaitSema(is); });
    RunIopUntilIdle();
    iop::DeleteSema(is);
    RunIopUntilIdle();
    EXPECT_EQ(results[0], iop::kErrWaitDeleted);
    EXPECT_EQ(results[1], iop::kErrWaitDeleted);
  });
  EXPECT_EQ(trace.lines, (Lines{"delete", "A -1", "B -1", "after"}));
}

TEST(ConsoleSemaphore, WaitersWakeInTheirQueuesOrder) {
  Trace trace;
  RunOnEe([&] {
    // EE: first come, first served, whatever the priorities.
    int s = NewSema(0, 3);
    SpawnEe(3, [&trace, s] { WaitSema(s); trace.Add("ee low"); });
    LetOthersRun();  // it waits first
    SpawnEe(2, [&trace, s] { WaitSema(s); trace.Add("ee high"); });
    LetOthersRun();
    SignalSema(s);
    LetOthersRun();
    SignalSema(s);
    LetOthersRun();
    SemaParam info{};
    ReferSemaStatus(s, &info);
    EXPECT_EQ(info.count, 0);  // each signal went straight to a waiter
    DeleteSema(s);

    // IOP with the priority attribute: the more urgent waiter first.
    for (uint32_t attr : {0u, iop::kSemaAttrPriority}) {
      int is = NewIopSema(0, 3, attr);
      std::string tag = attr ? "pri " : "fifo ";
      SpawnIop(30, [&trace, is, tag] { iop::WaitSema(is); trace.Add(tag + "30"); });
      RunIopUntilIdle();
      SpawnIop(20, [&trace, is, tag] { iop::WaitSema(is); trace.Add(tag + "20"); });
      RunIopUntilIdle();
      iop::SignalSema(is);
      RunIopUntilIdle();
      iop::SignalSema(is);
      RunIopUntilIdle();
      iop::DeleteSema(is);
    }
  });
  EXPECT_EQ(trace.lines, (Lines{"ee low", "ee high", "fifo 30", "fifo 20", "pri 20", "pri 30"}));
}

}  // namespace
}  // namespace console::test
