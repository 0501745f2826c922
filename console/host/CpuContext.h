// Which virtual CPU the calling host thread belongs to. The console layer
// marks each console thread when it starts; every other host thread (the
// process's main thread, host helpers, library callbacks) belongs to none.
#pragma once
#include <cstdint>

namespace console {

enum class Cpu : uint8_t { None, Ee, Iop };

Cpu CurrentCpu();
void SetCurrentCpu(Cpu cpu);

// Global new uses the installed EE heap only on EE console threads (EeHeap.h).
inline bool OnEeThread() { return CurrentCpu() == Cpu::Ee; }

}  // namespace console
