// VU1 on the host: memories, the program registry and the start of programs
// through the jump table.
#include "console/vu1/Vu1.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "console/gs/Gif.h"
#include "console/core/HostAlloc.h"
#include "console/core/internal/Interrupts.h"

namespace console::vu1 {
namespace {

struct Vu1State : HostObject {
  alignas(16) uint32_t data[kDataQwords * 4] = {};
  uint64_t micro[kMicroInstructions] = {};
  ProgramContext ctx;
  ProgramFn last = nullptr;  // the program MSCNT continues
  uint32_t fbrst = 0;
};

void ResetRegisters(ProgramContext& c) {
  c = ProgramContext{};
  c.vf[0][3] = 1.0f;
}

Vu1State& State() {
  static Vu1State* s = [] {
    auto* v = new Vu1State;
    ResetRegisters(v->ctx);
    return v;
  }();
  return *s;
}

struct Registry : HostObject {
  std::mutex lock;
  HostMap<uint32_t, ProgramFn> programs;
};

Registry& TheRegistry() {
  static Registry* r = new Registry;
  return *r;
}

// The program image holding instruction `target`: the nearest identifier
// word at or before it. Gives the image's start or -1.
int FindImage(const uint64_t* micro, uint32_t target) {
  for (int a = static_cast<int>(target); a >= 0; --a)
    if (IsProgramIdentifier(micro[a])) return a;
  return -1;
}

void ApplyDelaySlot(ProgramContext& c, uint32_t lower) {
  uint32_t it = (lower >> 16) & 0xF;
  if (lower == kLowerNop) return;
  if (lower == LowerXtop(it)) {
    if (it) c.vi[it] = static_cast<uint16_t>(c.top);
  } else if (lower == LowerXitop(it)) {
    if (it) c.vi[it] = static_cast<uint16_t>(c.itop);
  } else {
    std::fprintf(stderr, "VU1: unexpected instruction 0x%08x in a jump-table delay slot (ignored)\n", lower);
  }
}

void Run(Vu1State& s, ProgramFn fn) {
  s.last = fn;
  fn(s.ctx);
  s.ctx.vi[0] = 0;
}

}  // namespace

uint32_t* ProgramContext::Words(uint32_t qw) const { return State().data + (qw % kDataQwords) * 4; }

void ProgramContext::Xgkick(uint32_t qw) const {
  gs::GifKick(State().data, kDataQwords, qw % kDataQwords);
}

bool RegisterProgram(uint32_t id, ProgramFn fn) {
  if (!fn || id > kMaxProgramId) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto [it, added] = r.programs.emplace(id, fn);
  return added || it->second == fn;
}

ProgramFn FindProgram(uint32_t id) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.programs.find(id);
  return it == r.programs.end() ? nullptr : it->second;
}

uint32_t* DataMemory() { return State().data; }
uint64_t* MicroMemory() { return State().micro; }
ProgramContext& Context() { return State().ctx; }

void WriteMicro(uint32_t addr, const uint32_t* words, uint32_t count) {
  uint64_t* micro = State().micro;
  for (uint32_t i = 0; i < count; ++i)
    micro[(addr + i) % kMicroInstructions] = Instruction(words[2 * i + 1], words[2 * i]);
}

void Start(uint32_t addr, uint32_t top, uint32_t itop) {
  Vu1State& s = State();
  addr %= kMicroInstructions;
  s.ctx.top = top;
  s.ctx.itop = itop;
  uint32_t lower = static_cast<uint32_t>(s.micro[addr]);
  uint32_t op = lower >> 25;
  uint32_t target = addr;
  if (op == kLowerOpB || op == kLowerOpBal) {
    int32_t offset = static_cast<int32_t>(lower & 0x7FF);
    if (offset & 0x400) offset -= 0x800;
    target = static_cast<uint32_t>(static_cast<int32_t>(addr) + 1 + offset) % kMicroInstructions;
    if (op == kLowerOpBal) {
      uint32_t link = (lower >> 16) & 0xF;
      if (link) s.ctx.vi[link] = static_cast<uint16_t>(addr + 2);
    }
    ApplyDelaySlot(s.ctx, static_cast<uint32_t>(s.micro[(addr + 1) % kMicroInstructions]));
  }
  int image = FindImage(s.micro, target);
  if (image < 0) {
    std::fprintf(stderr, "VU1: start at %u: no program image at or before instruction %u\n", addr, target);
    return;
  }
  uint32_t id = ProgramIdOf(s.micro[image]);
  ProgramFn fn = FindProgram(id);
  if (!fn) {
    std::fprintf(stderr, "VU1: start at %u: program 0x%08x (image at %d) is not registered\n", addr, id, image);
    return;
  }
  s.ctx.entry = target - static_cast<uint32_t>(image);
  s.ctx.continued = false;
  s.ctx.resume = 0;
  Run(s, fn);
}

void Continue(uint32_t top, uint32_t itop) {
  Vu1State& s = State();
  s.ctx.top = top;
  s.ctx.itop = itop;
  if (!s.last) {
    std::fprintf(stderr, "VU1: MSCNT with no program to continue\n");
    return;
  }
  s.ctx.continued = true;
  Run(s, s.last);
}

void Reset() {
  Vu1State& s = State();
  ResetRegisters(s.ctx);
  s.last = nullptr;
}

void PowerOn() {
  Vu1State& s = State();
  Reset();
  std::memset(s.data, 0, sizeof s.data);
  std::memset(s.micro, 0, sizeof s.micro);
  s.fbrst = 0;
}

void WriteVuFbrst(uint32_t value) {
  DeliveryPoint();
  State().fbrst = value & ~(kFbrstReset1 | 0x2u);  // the reset bits do not stay set
  if (value & kFbrstReset1) Reset();
}

uint32_t ReadVuFbrst() {
  DeliveryPoint();
  return State().fbrst;
}

uint32_t ReadVpuStat() {
  DeliveryPoint();
  return 0;  // programs finish within the call that starts them
}

}  // namespace console::vu1
