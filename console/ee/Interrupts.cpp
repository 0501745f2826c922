// EE kernel: DI/EI and the INTC and DMAC handler chains.
#include <array>

#include "console/ee/internal/Dispatch.h"
#include "console/ee/Kernel.h"
#include "console/core/HostAlloc.h"
#include "console/core/internal/Interrupts.h"

using console::Cpu;
using console::KernelCall;
using console::KernelSection;

namespace {

struct Handler {
  int id;
  int (*fn)(int);
};

struct Chains : console::HostObject {
  std::array<console::HostVector<Handler>, 32> lines;  // by interrupt line
  int nextId = 1;
};

Chains& TheChains() {
  static Chains* chains = new Chains;
  return *chains;
}

bool LineEnabledLocked(int line) { return console::CpuState(Cpu::Ee).enabled & (1u << line); }

void PublishLineLocked(int line, bool enabled) {
  console::SetLineStateLocked(Cpu::Ee, line, enabled, !TheChains().lines[line].empty());
}

int AddHandler(int line, int (*fn)(int), int next) {
  if (!fn) return -1;
  KernelCall k;
  Chains& c = TheChains();
  Handler h{c.nextId++, fn};
  auto& chain = c.lines[line];
  if (next == 0)
    chain.insert(chain.begin(), h);
  else
    chain.push_back(h);
  PublishLineLocked(line, LineEnabledLocked(line));
  return h.id;
}

int RemoveHandler(int line, int handlerId) {
  KernelCall k;
  auto& chain = TheChains().lines[line];
  for (auto it = chain.begin(); it != chain.end(); ++it) {
    if (it->id == handlerId) {
      chain.erase(it);
      PublishLineLocked(line, LineEnabledLocked(line));
      return 0;
    }
  }
  return -1;
}

int SetEnabled(int line, bool enable) {
  KernelCall k;
  bool was = LineEnabledLocked(line);
  PublishLineLocked(line, enable);
  return was != enable ? 1 : 0;
}

bool ValidCause(int cause) { return cause >= 0 && cause < console::kIntcCauses; }
bool ValidChannel(int channel) { return channel >= 0 && channel < console::kDmacChannels; }

// The calling EE thread, when the call comes from one outside a handler.
console::VThread* EeThreadContext() {
  console::VThread* self = console::Self();
  return self && self->cpu == Cpu::Ee && !console::InHandler() ? self : nullptr;
}

}  // namespace

namespace console::ee {

void DispatchLine(int line) {
  if (line == kAlarmLine) {
    RunDueAlarms();
    return;
  }
  int source = line >= DmacLine(0) ? line - DmacLine(0) : line;
  // A snapshot: handlers may add or remove handlers while the chain runs.
  HostVector<Handler> chain;
  {
    KernelSection k;
    chain = TheChains().lines[line];
  }
  for (const Handler& h : chain)
    if (h.fn(source) == 0) break;
}

void ResetLocked() {
  TheChains() = Chains{};
  ResetAlarmsLocked();
  SetLineStateLocked(Cpu::Ee, kAlarmLine, true, true);
}

}  // namespace console::ee

int DI() {
  KernelCall k;
  console::VThread* self = EeThreadContext();
  if (!self) return 0;
  bool wasEnabled = !self->intrDisabled;
  self->intrDisabled = true;
  return wasEnabled ? 1 : 0;
}

int EI() {
  KernelSection k;
  console::VThread* self = EeThreadContext();
  if (!self) return 0;
  bool wasEnabled = !self->intrDisabled;
  self->intrDisabled = false;
  console::DeliveryPointLocked(k.lock());  // what was held off runs now
  return wasEnabled ? 1 : 0;
}

int AddIntcHandler(int cause, int (*handler)(int), int next) {
  return ValidCause(cause) ? AddHandler(console::IntcLine(cause), handler, next) : -1;
}

int RemoveIntcHandler(int cause, int handlerId) {
  return ValidCause(cause) ? RemoveHandler(console::IntcLine(cause), handlerId) : -1;
}

int AddDmacHandler(int channel, int (*handler)(int), int next) {
  return ValidChannel(channel) ? AddHandler(console::DmacLine(channel), handler, next) : -1;
}

int RemoveDmacHandler(int channel, int handlerId) {
  return ValidChannel(channel) ? RemoveHandler(console::DmacLine(channel), handlerId) : -1;
}

int EnableIntc(int cause) { return ValidCause(cause) ? SetEnabled(console::IntcLine(cause), true) : -1; }
int DisableIntc(int cause) { return ValidCause(cause) ? SetEnabled(console::IntcLine(cause), false) : -1; }
int EnableDmac(int channel) { return ValidChannel(channel) ? SetEnabled(console::DmacLine(channel), true) : -1; }
int DisableDmac(int channel) { return ValidChannel(channel) ? SetEnabled(console::DmacLine(channel), false) : -1; }
