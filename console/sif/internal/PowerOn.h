// What a machine reset puts back in the SIF: no server bound, no call in
// flight, the EE's RPC layer not initialised, no module loaded (their shared
// objects stay mapped: a module loaded again starts afresh on the same code),
// no DMA observer. Call off console threads, after the IOP's threads are gone.
#pragma once
#include "console/core/internal/Scheduler.h"

namespace console::sif {

void PowerOn();

// Starts the IOP thread of the console's file service (FileService.h), which
// registers its server when it first runs: with the EE main thread, and again
// after each PowerOn. It is part of the console's own IOP, resident from
// power-on. The Locked form (kernel lock held) gives false when the thread
// cannot be made; the other ends the console then.
bool StartFileServiceLocked(KernelLock& lock);
void StartFileService();

// Closes every file the EE's file calls opened and forgets the EE client's
// binding and lock (a machine reset, which deletes them). Call off console
// threads while no console code runs.
void CloseEeFiles();

}  // namespace console::sif
