#include "kit/Session/SessionClockExtension.h"

#include "kit/Core/DataSetTimeSource.h"
#include "kit/Session/SessionCreatedCallbacks.h"

namespace Kit {
namespace {

SessionClockHooks s_hooks;

}  // namespace

WKHandle g_hSessionClock;

SessionClockExtDDLDeclarations::SessionClockExtDDLDeclarations() : DDLDeclarations(true), class_{"SessionClock", kOffset} {}

SessionClockExtDDLDeclarations& SessionClockExtDDLDeclarations::Get() {
  static SessionClockExtDDLDeclarations set;
  return set;
}

void SessionClockExtDDLDeclarations::RegisterClasses() {
  AssignClassIDs(&class_, 1, kSpan);
  g_hSessionClock.Register(class_.classId);
}

void SessionClockExtension::SetClock(const SessionClockHooks& hooks) { s_hooks = hooks; }

void SessionClockExtension::Register() {
  SessionClockExtDDLDeclarations::Get().Register();
  // Reads the clock when one is installed, else gives time 0.
  DataSetTimeSource::Install(&SessionClockExtension::ClockTime);
  SessionCreatedCallbacks::Add(&SessionClockExtension::OnSessionCreated);
}

bool SessionClockExtension::IsReady() { return s_hooks.isReady != nullptr && s_hooks.isReady(); }

Time SessionClockExtension::ClockTime() { return s_hooks.getTimeValue ? s_hooks.getTimeValue() : Time(0); }

void SessionClockExtension::OnSessionCreated(bool master) {
  if (master && s_hooks.startOnMaster != nullptr) s_hooks.startOnMaster();
}

}  // namespace Kit
