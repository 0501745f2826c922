// Inside the EE kernel: how its interrupt lines reach their handlers.
#pragma once

namespace console::ee {

// Runs the handlers of one EE interrupt line (the execution core calls it
// with the CPU held, in interrupt context).
void DispatchLine(int line);
// Runs the alarms that have come due.
void RunDueAlarms();

}  // namespace console::ee
