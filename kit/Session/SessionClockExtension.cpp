#include "kit/Session/SessionClockExtension.h"

#include "kit/Core/DataSetTimeSource.h"
#include "kit/Session/SessionCreatedCallbacks.h"

namespace Kit {
namespace {

SessionClockHooks s_hooks;

}  // namespace

SessionClockExtDDLDeclarations::SessionClockExtDDLDeclarations() : DDLDeclarations(true), class_{"SessionClock", kOffset} {}

SessionClockExtDDLDeclarations& SessionClockExtDDLDeclarations::Get() {
  static SessionClockExtDDLDeclarations set;
  return set;
}

void SessionClockExtDDLDeclarations::RegisterClasses() { AssignClassIDs(&class_, 1, kSpan); }

void SessionClockExtension::SetClock(const SessionClockHooks& hooks) {
  s_hooks = hooks;
  // A time source installed earlier must not outlive the clock it reads.
  if (s_hooks.getTimeValue == nullptr && DataSetTimeSource::Get() == &SessionClockExtension::ClockTime) {
    DataSetTimeSource::Install(nullptr);
  }
}

void SessionClockExtension::Register() {
  SessionClockExtDDLDeclarations::Get().Register();
  if (s_hooks.getTimeValue != nullptr) DataSetTimeSource::Install(&SessionClockExtension::ClockTime);
  SessionCreatedCallbacks::Add(&SessionClockExtension::OnSessionCreated);
}

bool SessionClockExtension::IsReady() { return s_hooks.isReady != nullptr && s_hooks.isReady(); }

Time SessionClockExtension::ClockTime() { return s_hooks.getTimeValue ? s_hooks.getTimeValue() : Time(0); }

void SessionClockExtension::OnSessionCreated(bool master) {
  if (master && s_hooks.startOnMaster != nullptr) s_hooks.startOnMaster();
}

}  // namespace Kit
