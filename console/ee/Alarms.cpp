// EE kernel: alarms. Each is a timed event; when it comes due it waits on the
// alarm line, which DI holds off like any interrupt, and its handler runs in
// interrupt context.

#include "console/ee/internal/Dispatch.h"
#include "console/ee/Kernel.h"
#include "console/core/Clock.h"
#include "console/core/HostAlloc.h"
#include "console/core/internal/Events.h"
#include "console/core/internal/Interrupts.h"

using console::Cpu;

namespace {

constexpr size_t kMaxAlarms = 64;

struct Alarm {
  int id;
  uint64_t event;
  AlarmHandler fn;
  void* arg;
};

struct Alarms : console::HostObject {
  console::HostMap<int, Alarm> waiting;  // scheduled, not yet due
  console::HostVector<Alarm> due;        // due, handler not yet run
  int nextId = 1;
};

Alarms& TheAlarms() {
  static Alarms* alarms = new Alarms;
  return *alarms;
}

void OnAlarmDue(void*, uintptr_t id) {
  Alarms& a = TheAlarms();
  auto it = a.waiting.find(static_cast<int>(id));
  if (it == a.waiting.end()) return;
  a.due.push_back(it->second);
  a.waiting.erase(it);
  console::RaiseLineLocked(Cpu::Ee, console::kAlarmLine);
}

int SetAlarmLocked(uint16_t ticks, AlarmHandler handler, void* arg) {
  Alarms& a = TheAlarms();
  if (!handler || a.waiting.size() + a.due.size() >= kMaxAlarms) return -1;
  int id = a.nextId;
  a.nextId = a.nextId == INT32_MAX ? 1 : a.nextId + 1;
  uint64_t at = console::ClockCycles() + console::HblankTicksToCycles(ticks);
  uint64_t event = console::ScheduleEventLocked(at, OnAlarmDue, nullptr, static_cast<uintptr_t>(id),
                                                console::EventWakes::Maybe);
  a.waiting[id] = Alarm{id, event, handler, arg};
  return id;
}

}  // namespace

namespace console::ee {

void RunDueAlarms() {
  console::HostVector<Alarm> due;
  {
    KernelSection k;
    due.swap(TheAlarms().due);
  }
  for (const Alarm& alarm : due) {
    auto now = static_cast<uint16_t>(HblankCount(ClockCycles()));
    alarm.fn(alarm.id, now, alarm.arg);
  }
}

void ResetAlarmsLocked() { TheAlarms() = Alarms{}; }

}  // namespace console::ee

int SetAlarm(uint16_t ticks, AlarmHandler handler, void* arg) {
  console::KernelCall k;
  return SetAlarmLocked(ticks, handler, arg);
}

int iSetAlarm(uint16_t ticks, AlarmHandler handler, void* arg) {
  console::KernelSection k;
  return SetAlarmLocked(ticks, handler, arg);
}

int ReleaseAlarm(int alarmId) {
  console::KernelCall k;
  Alarms& a = TheAlarms();
  auto it = a.waiting.find(alarmId);
  if (it != a.waiting.end()) {
    console::CancelEventLocked(it->second.event);
    a.waiting.erase(it);
    return alarmId;
  }
  // Due but held off (DI): it has not run yet, so it can still be released.
  for (auto d = a.due.begin(); d != a.due.end(); ++d) {
    if (d->id == alarmId) {
      a.due.erase(d);
      return alarmId;
    }
  }
  return -1;
}
