// The session-clock extension: at kit start it registers the declaration set
// of the session clock's DO class, makes the session clock the time that
// stamps datasets, and, on a session's master, has the clock made, started
// and published once the session exists. The clock itself is reached through
// SessionClockHooks, which the clock's class installs; until it does,
// datasets are stamped with time 0 and the clock is never ready.
#pragma once
#include <cstdint>

#include "kit/Core/Time.h"
#include "kit/ObjDup/DDLDeclarations.h"

namespace Kit {

// The session clock's well-known handle.
extern WKHandle g_hSessionClock;

// The session clock's declaration set: the class SessionClock (12 after the
// DO core's set, which comes first), and the clock's well-known handle.
class SessionClockExtDDLDeclarations : public DDLDeclarations {
 public:
  static constexpr uint32_t kOffset = 5;
  static constexpr uint32_t kSpan = 6;

  static SessionClockExtDDLDeclarations& Get();
  // The ID SessionClock was given at the last initialisation (0 before).
  uint32_t GetClassID() const { return class_.classId; }
  void SetRegistration(DDLClass::Registration registration) { class_.registerClass = registration; }

 protected:
  void RegisterClasses() override;

 private:
  SessionClockExtDDLDeclarations();
  DDLClass class_;
};

// What the extension asks of the session clock.
struct SessionClockHooks {
  // The session time in ms (SessionClock::GetTimeValue).
  Time (*getTimeValue)() = nullptr;
  // Whether the clock is usable (SessionClock::IsReady).
  bool (*isReady)() = nullptr;
  // On the session's master: makes the clock for its well-known handle,
  // starts it and publishes it.
  void (*startOnMaster)() = nullptr;
};

class SessionClockExtension {
 public:
  // Installs the clock's hooks (all null: none).
  static void SetClock(const SessionClockHooks& hooks);
  // The product's start-up hook: the declaration set, the dataset time
  // source (the clock's time; 0 while no clock is installed) and the
  // session-created callback.
  static void Register();
  // The clock's ready flag; false without a clock.
  static bool IsReady();

 private:
  static Time ClockTime();
  static void OnSessionCreated(bool master);
};

}  // namespace Kit
