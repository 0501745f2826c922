#include "console/core/internal/CpuContext.h"

#include "console/core/Console.h"

namespace console {
namespace {
thread_local Cpu t_cpu = Cpu::None;
}

Cpu CurrentCpu() { return t_cpu; }
void SetCurrentCpu(Cpu cpu) { t_cpu = cpu; }
bool OnEeThread() { return t_cpu == Cpu::Ee; }

}  // namespace console
