#include "console/sif/internal/SifCore.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "console/core/internal/Interrupts.h"
#include "console/core/internal/KernelObjects.h"
#include "console/core/Address.h"
#include "console/core/Memory.h"
#include "console/iop/Kernel.h"
#include "console/sif/DmaObserver.h"
#include "console/sif/internal/PowerOn.h"
#include "console/sif/SifCmd.h"

namespace console::sif {
namespace {

// The most transfers one sceSifSetDma call may queue, as on the console.
constexpr int kMaxTransfers = 32;

std::atomic<unsigned int> g_lastDmaId{0};

// The test hook on EE-bound transfers. A transfer call takes a copy, so it
// keeps the observer it took while another thread replaces it.
std::mutex g_observerLock;
DmaObserver g_observer;

DmaObserver CurrentObserver() {
  std::lock_guard<std::mutex> lock(g_observerLock);
  return g_observer;
}

// Copies a transfer so that its first word lands last: a status record's
// state word never shows before the rest of the record (or, across one call,
// before the data that precedes it).
void CopyFirstWordLast(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n < 8 || (reinterpret_cast<uintptr_t>(dst) & 3) != 0) {
    std::memcpy(dst, src, n);
    std::atomic_thread_fence(std::memory_order_release);
    return;
  }
  std::memcpy(dst + 4, src + 4, n - 4);
  uint32_t first;
  std::memcpy(&first, src, 4);
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(dst)).store(first, std::memory_order_release);
}

}  // namespace

unsigned int SetDma(const sceSifDmaData* transfers, int count, Cpu from) {
  const char* side = from == Cpu::Ee ? "EE" : "IOP";
  if (!transfers || count <= 0 || count > kMaxTransfers) {
    std::fprintf(stderr, "sif: %s DMA refused: %d transfers (1 to %d allowed)\n", side, count, kMaxTransfers);
    return 0;
  }
  MapMemory();
  for (int i = 0; i < count; ++i) {
    const sceSifDmaData& t = transfers[i];
    uint32_t ee = from == Cpu::Ee ? t.src : t.dest;
    uint32_t io = from == Cpu::Ee ? t.dest : t.src;
    const char* bad = nullptr;
    if (t.size < 0)
      bad = "a negative size";
    else if (t.size > 0 && !InEeMainRange(ee, static_cast<uint64_t>(t.size)))
      bad = "an EE range outside EE main memory";
    else if (!iop::InIopMemory(io, static_cast<uint64_t>(t.size)))
      bad = "an IOP range outside IOP memory";
    if (bad) {
      std::fprintf(stderr, "sif: %s DMA refused: transfer %d (0x%08x -> 0x%08x, %d bytes) has %s\n", side, i,
                   t.src, t.dest, t.size, bad);
      return 0;
    }
  }
  const DmaObserver observer = from == Cpu::Iop ? CurrentObserver() : DmaObserver{};
  for (int i = 0; i < count; ++i) {
    const sceSifDmaData& t = transfers[i];
    if (t.size > 0)
      CopyFirstWordLast(FromAddr<uint8_t>(t.dest), FromAddr<const uint8_t>(t.src), static_cast<size_t>(t.size));
    if (observer.fn && t.size > 0)
      observer.fn(observer.ctx, t.dest, FromAddr<const uint8_t>(t.dest), static_cast<uint32_t>(t.size));
  }
  unsigned int id = g_lastDmaId.fetch_add(1) + 1;
  if (id == 0) id = g_lastDmaId.fetch_add(1) + 1;  // 0 means refused
  WakeSpinners();  // a record or reply the other side spins on may have landed
  return id;
}

void SetDmaObserver(const DmaObserver& observer) {
  std::lock_guard<std::mutex> lock(g_observerLock);
  g_observer = observer;
}

int DmaStat(unsigned int /*id*/) {
  // Transfers are done within sceSifSetDma: none is ever in progress.
  return -1;
}

void PowerOn() {
  ResetRpc();
  ResetModules();
  ResetCmd();
  SetDmaObserver({});
  g_lastDmaId.store(0);
}

void Fatal(const char* fmt, ...) {
  std::fflush(stdout);
  std::fputs("console: ", stderr);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  StopConsole(1);
}

namespace {

struct IopJob {
  void (*fn)(void*);
  void* arg;
  std::atomic<bool> done{false};
};

void RunIopJob(void* p) {
  auto* job = static_cast<IopJob*>(p);
  job->fn(job->arg);
  job->done.store(true, std::memory_order_release);
  WakeSpinners();
  iop::ExitDeleteThread();
}

}  // namespace

bool RunOnIop(int priority, void (*fn)(void*), void* arg) {
  IopJob job{fn, arg};
  {
    KernelSection k;
    ThreadSpec spec;
    spec.entry = RunIopJob;
    spec.priority = priority;
    spec.stackSize = 64u << 10;
    int id = -1;
    if (CreateThreadLocked(Cpu::Iop, std::move(spec), &id) != KResult::Ok) return false;
    if (StartThreadLocked(k.lock(), Cpu::Iop, id, &job) != KResult::Ok) return false;
  }
  WaitForIop([&] { return job.done.load(std::memory_order_acquire); });
  return true;
}

}  // namespace console::sif

namespace iop {

bool InIopMemory(uintptr_t addr, uint64_t size) {
  auto inside = [&](uintptr_t base, uint64_t len) {
    return addr >= base && addr - base <= len && size <= len - (addr - base);
  };
  return inside(console::kIopBase, console::kIopSize) || inside(console::kIopStackBase, console::kIopStackSize);
}

unsigned int sceSifSetDma(sceSifDmaData* transfers, int count) {
  console::DeliveryPoint();
  return console::sif::SetDma(transfers, count, console::Cpu::Iop);
}

int sceSifDmaStat(unsigned int id) {
  console::DeliveryPoint();
  return console::sif::DmaStat(id);
}

}  // namespace iop
