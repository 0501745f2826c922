// SIF commands: a queue of packets per receiving side, drained by that
// side's interrupt handler.
#include "console/sif/SifCmd.h"

#include <cstdio>
#include <cstring>

#include "console/core/HostAlloc.h"
#include "console/core/Memory.h"
#include "console/core/Wire.h"
#include "console/core/internal/Interrupts.h"
#include "console/core/internal/Scheduler.h"
#include "console/ee/Kernel.h"
#include "console/sif/internal/SifCore.h"

namespace console::sif {
namespace {

// The EE takes SIF commands at the end of the SIF0 DMA channel.
constexpr int kEeSifChannel = 5;

struct Packet {
  int index = 0;
  uint8_t bytes[kSifCmdMaxPacket] = {};
  int size = 0;
};

struct Handler {
  sceSifCmdHandler fn = nullptr;
  void* data = nullptr;
};

// Guarded by the kernel lock.
struct CmdState : HostObject {
  HostDeque<Packet> toEe, toIop;
  Handler ee[kSifCmdEeSlots];
  bool eeInstalled = false;
  iop::SifCmdHandlerData* iopTable = nullptr;
  int iopCount = 0;
};

CmdState& S() {
  static CmdState* s = new CmdState;
  return *s;
}

// A pointer as a 32-bit SIF address; false for one above 4 GiB, which no
// SIF range holds.
bool Addr32(const void* p, uint32_t* out) {
  const auto v = reinterpret_cast<uintptr_t>(p);
  *out = static_cast<uint32_t>(v);
  return v <= UINT32_MAX;
}

// Checks sizes, copies the data, fills the header and queues the packet.
unsigned int Post(Cpu from, int index, void* packet, int psize, void* src, void* dest, int size) {
  const char* side = from == Cpu::Ee ? "EE" : "IOP";
  if (!packet || psize < kSifCmdHeaderBytes || psize > kSifCmdMaxPacket || (psize & 3) != 0 || size < 0 ||
      size > 0xFFFFFF || index < 0) {
    std::fprintf(stderr, "sif: %s command refused: index %d, packet of %d bytes, data of %d bytes\n", side, index,
                 psize, size);
    return 0;
  }
  unsigned int id = 1;
  uint32_t srcAddr = 0, destAddr = 0;
  if (!Addr32(src, &srcAddr) || !Addr32(dest, &destAddr)) {
    std::fprintf(stderr, "sif: %s command refused: its data lies outside the console's memory\n", side);
    return 0;
  }
  if (size > 0) {
    sceSifDmaData t{srcAddr, destAddr, size, 0};
    id = SetDma(&t, 1, from);
    if (id == 0) return 0;
  }
  Packet p;
  p.index = index;
  p.size = psize;
  std::memcpy(p.bytes, packet, static_cast<size_t>(psize));
  wire::PutU32(p.bytes, static_cast<uint32_t>(psize) | static_cast<uint32_t>(size) << 8);
  wire::PutU32(p.bytes + 4, destAddr);
  wire::PutU32(p.bytes + 8, static_cast<uint32_t>(index));
  KernelSection k;
  if (from == Cpu::Ee) {
    S().toIop.push_back(p);
    RaiseLineLocked(Cpu::Iop, kIopSifCmdLine);
  } else {
    S().toEe.push_back(p);
    RaiseLineLocked(Cpu::Ee, DmacLine(kEeSifChannel));
  }
  return id;
}

// Takes the next packet for a side with its handler; false when none.
bool Next(Cpu to, Packet* p, Handler* h) {
  KernelSection k;
  HostDeque<Packet>& q = to == Cpu::Ee ? S().toEe : S().toIop;
  if (q.empty()) return false;
  *p = q.front();
  q.pop_front();
  *h = {};
  if (to == Cpu::Ee) {
    if (p->index < kSifCmdEeSlots) *h = S().ee[p->index];
  } else if (S().iopTable && p->index < S().iopCount) {
    *h = {S().iopTable[p->index].handler, S().iopTable[p->index].data};
  }
  return true;
}

void Drain(Cpu to) {
  Packet p;
  Handler h;
  while (Next(to, &p, &h)) {
    if (!h.fn) {
      std::fprintf(stderr, "sif: %s command at index %d dropped: no handler there\n",
                   to == Cpu::Ee ? "EE" : "IOP", p.index);
      continue;
    }
    h.fn(p.bytes, h.data);
  }
}

int OnEeSifDma(int) {
  Drain(Cpu::Ee);
  return -1;
}

}  // namespace

void DispatchIopLine(int line) {
  if (line == kIopSifCmdLine) Drain(Cpu::Iop);
}

void ResetCmd() {
  KernelSection k;
  CmdState& s = S();
  s.toEe.clear();
  s.toIop.clear();
  for (Handler& h : s.ee) h = {};
  s.eeInstalled = false;
  s.iopTable = nullptr;
  s.iopCount = 0;
}

}  // namespace console::sif

using console::Cpu;
using console::KernelSection;

int sceSifInitCmd() {
  bool install;
  {
    KernelSection k;
    install = !console::sif::S().eeInstalled;
    console::sif::S().eeInstalled = true;
  }
  if (install) {
    AddDmacHandler(console::sif::kEeSifChannel, console::sif::OnEeSifDma, 0);
    EnableDmac(console::sif::kEeSifChannel);
  }
  return 0;
}

int sceSifAddCmdHandler(int index, sceSifCmdHandler handler, void* data) {
  if (index < 0 || index >= kSifCmdEeSlots) return -1;
  KernelSection k;
  console::sif::S().ee[index] = {handler, data};
  return 0;
}

int sceSifRemoveCmdHandler(int index) { return sceSifAddCmdHandler(index, nullptr, nullptr); }

unsigned int sceSifSendCmd(int index, void* packet, int psize, void* src, void* dest, int size) {
  console::DeliveryPoint();
  unsigned int id = console::sif::Post(Cpu::Ee, index, packet, psize, src, dest, size);
  if (id != 0) console::RunIopUntilIdle();
  return id;
}

namespace iop {

void sceSifInitCmd() {
  KernelSection k;
  console::SetLineStateLocked(Cpu::Iop, console::sif::kIopSifCmdLine, true, true);
}

SifCmdHandlerData* sceSifSetCmdBuffer(SifCmdHandlerData* table, int count) {
  KernelSection k;
  auto& s = console::sif::S();
  SifCmdHandlerData* previous = s.iopTable;
  s.iopTable = count > 0 ? table : nullptr;
  s.iopCount = count > 0 && table ? count : 0;
  return previous;
}

void sceSifAddCmdHandler(int index, sceSifCmdHandler handler, void* data) {
  KernelSection k;
  auto& s = console::sif::S();
  if (s.iopTable && index >= 0 && index < s.iopCount) s.iopTable[index] = {handler, data};
}

unsigned int sceSifSendCmd(int index, void* packet, int psize, void* src, void* dest, int size) {
  console::DeliveryPoint();
  return console::sif::Post(Cpu::Iop, index, packet, psize, src, dest, size);
}

unsigned int isceSifSendCmd(int index, void* packet, int psize, void* src, void* dest, int size) {
  return console::sif::Post(Cpu::Iop, index, packet, psize, src, dest, size);
}

}  // namespace iop
