// Inside the EE kernel: how its interrupt lines reach their handlers.
#pragma once

namespace console::ee {

// Runs the handlers of one EE interrupt line (the execution core calls it
// with the CPU held, in interrupt context).
void DispatchLine(int line);
// Runs the alarms that have come due.
void RunDueAlarms();

// Power-on state of the EE kernel's own records, with the kernel lock held
// and the interrupt lines already cleared: no handlers, no alarms, the alarm
// line enabled as at boot.
void ResetLocked();
void ResetAlarmsLocked();

}  // namespace console::ee
