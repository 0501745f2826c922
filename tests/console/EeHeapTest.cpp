// Global new and delete and the EE heap hook: EE threads allocate from the
// installed heap, every other thread from the C library, and the console's
// own records never from the heap, whatever thread makes them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include "console/gs/Gs.h"
#include "console/core/EeHeap.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/Memory.h"
#include "console/core/Settings.h"
#include "console/iop/DevicePath.h"
#include "ConsoleTest.h"

namespace console::test {
namespace {

// A heap on the console's EE arena that counts what reaches it.
struct Counts {
  std::atomic<int> allocs{0};
  std::atomic<int> aligned{0};
  std::atomic<int> frees{0};
  std::atomic<size_t> lastAlignment{0};
};
Counts g_counts;

void* CountedAlloc(size_t size) {
  ++g_counts.allocs;
  return EeArenaAlloc(size);
}
void* CountedAlignedAlloc(size_t size, size_t alignment) {
  ++g_counts.aligned;
  g_counts.lastAlignment = alignment;
  return EeArenaAlloc(size, alignment);
}
bool CountedFree(void* p) {
  ++g_counts.frees;
  EeArenaFree(p);
  return true;
}
constexpr EeHeap kCounted{CountedAlloc, CountedAlignedAlloc, CountedFree};

bool InEe(const void* p) {
  auto a = reinterpret_cast<uintptr_t>(p);
  return a <= 0xFFFFFFFFu && InEeMain(static_cast<uint32_t>(a));
}

int Total() { return g_counts.allocs + g_counts.aligned + g_counts.frees; }

class EeHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {});  // the console is up before the heap is watched
    previous_ = GetEeHeap();
    g_counts.allocs = g_counts.aligned = g_counts.frees = 0;
    SetEeHeap(&kCounted);
  }
  void TearDown() override { SetEeHeap(previous_); }

 private:
  const EeHeap* previous_ = nullptr;
};

struct alignas(128) Wide {
  char bytes[200];
};

TEST_F(EeHeapTest, NewOnAnEeThreadUsesTheHeapAndDeleteFindsItFromAnyThread) {
  int* ee = nullptr;
  Wide* wide = nullptr;
  RunOnEe([&] {
    ee = new int(5);
    wide = new Wide;
  });
  EXPECT_TRUE(InEe(ee));
  EXPECT_EQ(g_counts.allocs, 1);
  EXPECT_EQ(g_counts.aligned, 1);
  EXPECT_EQ(g_counts.lastAlignment, 128u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 128, 0u);
  // Freed from the host's thread: back to the heap, by the address.
  delete ee;
  delete wide;
  EXPECT_EQ(g_counts.frees, 2);

  // A C-library block freed on an EE thread goes back to the C library.
  char* host = new char[64];
  EXPECT_FALSE(InEe(host));
  RunOnEe([&] { delete[] host; });
  EXPECT_EQ(g_counts.frees, 2);
  EXPECT_EQ(g_counts.allocs, 1);
}

TEST_F(EeHeapTest, OtherThreadsNeverReachTheHeap) {
  // The host's own thread, a helper thread, and an IOP thread.
  auto* onHost = new char[100];
  EXPECT_FALSE(InEe(onHost));
  delete[] onHost;
  std::thread([] {
    auto* p = new int[10];
    EXPECT_FALSE(InEe(p));
    delete[] p;
  }).join();
  static std::atomic<bool> iopDone;
  iopDone = false;
  RunOnEe([] {
    iop::iop_thread t{0x2000000, 0, [](void*) {
                        auto* p = new int[10];
                        EXPECT_FALSE(InEe(p));
                        delete[] p;
                        iopDone = true;
                        iop::ExitDeleteThread();
                      },
                      0x800, 40};
    int id = iop::CreateThread(&t);
    ASSERT_GT(id, 0);
    iop::StartThread(id, nullptr);
    RunIopUntilIdle();
  });
  EXPECT_TRUE(iopDone);
  EXPECT_EQ(Total(), 0);

  // Nor does an EE thread while no heap is installed.
  SetEeHeap(nullptr);
  RunOnEe([] {
    auto* p = new int(1);
    EXPECT_FALSE(InEe(p));
    delete p;
  });
  EXPECT_EQ(Total(), 0);
}

int g_sema = -1;
int g_handled = 0;

void IdleThread(void*) { ExitDeleteThread(); }
int CountVBlank(int) {
  ++g_handled;
  return -1;
}

TEST_F(EeHeapTest, TheConsolesOwnRecordsNeverComeFromTheHeap) {
  RunOnEe([] {
    // Threads, semaphores, alarms and handlers: the kernels' records.
    ThreadParam tp{};
    tp.func = IdleThread;
    tp.initPriority = 10;
    tp.stackSize = 0x4000;
    int threads[3];
    for (int& id : threads) {
      id = CreateThread(&tp);
      ASSERT_GE(id, 0);
    }
    StartThread(threads[0], nullptr);
    LetOthersRun();
    DeleteThread(threads[1]);
    int semas[4];
    for (int& id : semas) id = NewSema(0, 1);
    g_sema = semas[0];
    const int handler = AddIntcHandler(kIntcVBlankStart, CountVBlank, 0);
    EnableIntc(kIntcVBlankStart);
    const int kept = SetAlarm(60000, [](int, uint16_t, void*) {}, nullptr);
    SetAlarm(100, [](int, uint16_t, void*) { iSignalSema(g_sema); }, nullptr);
    WaitSema(g_sema);  // the alarm fires, a VBlank or two come on the way
    ReleaseAlarm(kept);
    DisableIntc(kIntcVBlankStart);
    RemoveIntcHandler(kIntcVBlankStart, handler);
    for (int id : semas) DeleteSema(id);
    DeleteThread(threads[2]);

    // Devices: the settings, a path on the disc, the display's picture.
    Settings s = GetSettings();
    const Settings saved = s;
    s.discDir = "/a/disc/folder/whose/name/is/longer/than/any/short/string";
    SetSettings(s);
    ResolvedPath where = ResolveConsolePath("cdrom0:\\SOME\\LONG\\PATH\\NAME\\ON\\THE\\DISC.BIN;1");
    EXPECT_NE(where.error, 0);
    SetSettings(saved);
    gs::Image shot = gs::CaptureDisplay();
    EXPECT_GT(shot.pixels.size(), 0u);
  });
  EXPECT_EQ(Total(), 0) << g_counts.allocs << " allocations, " << g_counts.aligned << " aligned, "
                        << g_counts.frees << " frees reached the EE heap";
}

}  // namespace
}  // namespace console::test
