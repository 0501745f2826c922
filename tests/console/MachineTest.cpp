// The machine reset: whatever a test leaves behind (threads waiting, objects,
// events, servers, IOP memory, device registers) is gone afterwards, and ids
// count from the start again, without booting a second time.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <cstring>

#include "console/dma/Dmac.h"
#include "console/gs/Gs.h"
#include "console/core/Clock.h"
#include "console/core/internal/Interrupts.h"
#include "console/sif/SifIop.h"
#include "console/machine/Machine.h"
#include "console/iop/Ioman.h"
#include "console/sif/FileIo.h"
#include "console/sif/Sif.h"
#include "console/vu1/Vu1.h"
#include "ConsoleTest.h"
#include "SifTestSupport.h"

namespace console::test {
namespace {

int g_alarmRuns = 0;

void CountAlarm(int, uint16_t, void*) { ++g_alarmRuns; }

void* AnswerNothing(int, void*, int) { return nullptr; }

// A SIF server on an IOP thread that waits for calls for good.
void ServeForever(void*) {
  static iop::sceSifQueueData queue;
  static iop::sceSifServeData server;
  void* buffer = iop::AllocSysMemory(iop::kAllocFirst, 256, nullptr);
  iop::sceSifSetRpcQueue(&queue, iop::GetThreadId());
  iop::sceSifRegisterRpc(&server, 0x4D41, AnswerNothing, buffer, nullptr, nullptr, &queue, 256);
  iop::sceSifRpcLoop(&queue);
}

struct Snapshot {
  int eeThread = 0, eeSema = 0, iopThread = 0, iopSema = 0, alarm = 0, bind = 0;
  uintptr_t iopBlock = 0;
};

Snapshot TakeSnapshot() {
  Snapshot s;
  RunOnEe([&] {
    s.eeThread = GetThreadId();
    s.eeSema = NewSema(0, 1);
    s.iopSema = NewIopSema(0, 1);
    s.iopThread = SpawnIop(40, [] {});
    void* block = iop::AllocSysMemory(iop::kAllocFirst, 256, nullptr);
    s.iopBlock = reinterpret_cast<uintptr_t>(block);
    iop::FreeSysMemory(block);
    s.alarm = SetAlarm(1, CountAlarm, nullptr);
    ReleaseAlarm(s.alarm);
    sceSifInitRpc(0);
    sceSifClientData client{};
    s.bind = sceSifBindRpc(&client, 0x4D41, 0);
    LetOthersRun();
    DeleteSema(s.eeSema);
    iop::DeleteSema(s.iopSema);
  });
  return s;
}

TEST(ConsoleMachine, ResetLeavesNothingBehindAndNumbersFromTheStart) {
  Machine::Get().Reset();
  const Snapshot fresh = TakeSnapshot();
  EXPECT_EQ(fresh.eeThread, 1);
  EXPECT_EQ(fresh.bind, kSifErrNoServer);
  Machine::Get().Reset();

  g_alarmRuns = 0;
  RunOnEe([] {
    // Threads of both CPUs left waiting, objects left behind, an alarm due
    // later, a server bound, IOP memory taken, handlers installed.
    int sema = NewSema(0, 1);
    SpawnEe(10, [sema] { WaitSema(sema); });
    SpawnIop(30, [] { iop::SleepThread(); });
    NewIopSema(0, 1);
    iop::iop_thread serverThread{0, 0, ServeForever, 0x1000, 20};
    iop::StartThread(iop::CreateThread(&serverThread), nullptr);
    LetOthersRun();
    iop::AllocSysMemory(iop::kAllocFirst, 4096, nullptr);
    SetAlarm(50, CountAlarm, nullptr);
    AddIntcHandler(kIntcVBlankStart, [](int) { return 0; }, 0);
    EnableIntc(kIntcVBlankStart);
    DI();
  });
  dma::WriteChannel(dma::kChannelGif, dma::ChannelReg::MADR, 0x1000);
  gs::WriteReg(gs::FRAME_1, 0x12345);
  gs::LocalMemory()[100] = 0x5A;
  vu1::DataMemory()[7] = 9;

  Machine::Get().Reset();
  const Snapshot after = TakeSnapshot();
  EXPECT_EQ(after.eeThread, fresh.eeThread);
  EXPECT_EQ(after.eeSema, fresh.eeSema);
  EXPECT_EQ(after.iopSema, fresh.iopSema);
  EXPECT_EQ(after.iopThread, fresh.iopThread);
  EXPECT_EQ(after.alarm, fresh.alarm);
  EXPECT_EQ(after.iopBlock, fresh.iopBlock);
  EXPECT_EQ(after.bind, kSifErrNoServer);
  RunOnEe([] {
    ThreadParam info{};
    EXPECT_LT(ReferThreadStatus(2, &info), 0) << "only the main thread is left";
    // Long past the dropped alarm: it never runs.
    const uint64_t until = ClockCycles() + HblankTicksToCycles(200);
    while (ClockCycles() < until) SpinHook();
  });
  EXPECT_EQ(g_alarmRuns, 0);
  EXPECT_EQ(dma::ReadChannel(dma::kChannelGif, dma::ChannelReg::MADR), 0u);
  EXPECT_EQ(gs::ReadReg(gs::FRAME_1), 0u);
  EXPECT_EQ(gs::LocalMemory()[100], 0);
  EXPECT_EQ(vu1::DataMemory()[7], 0u);
}

// The console's file service is part of the machine: a reset closes what the
// EE had open and leaves the service serving, on descriptors counted afresh.
class ConsoleMachineFiles : public ConsoleFolders {};

TEST_F(ConsoleMachineFiles, TheFileServiceServesAgainAfterAReset) {
  auto openOnEe = [] {
    int fd = -1;
    RunOnEe([&] {
      sceSifInitRpc(0);
      fd = sceOpen("host0:machine-reset.txt", SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
      EXPECT_EQ(sceWrite(fd, "ok", 2), 2);
    });
    return fd;
  };
  Machine::Get().Reset();
  const int before = openOnEe();
  ASSERT_GT(before, 0);
  Machine::Get().Reset();
  EXPECT_EQ(iop::close(before), -EBADF) << "the reset closed it";
  EXPECT_EQ(openOnEe(), before);
  RunOnEe([] {
    iop::iop_thread_info info{};
    ASSERT_EQ(iop::ReferThreadStatus(1, &info), iop::kOk) << "the service is IOP thread 1";
    EXPECT_EQ(info.waitType, iop::kWaitSleep) << "waiting for the next call";
  });
  std::ifstream written(host_ / "machine-reset.txt");
  std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "ok");
}

}  // namespace
}  // namespace console::test
