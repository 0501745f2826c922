#include "console/core/RunStatus.h"

#include <atomic>

namespace console {
namespace {

std::atomic<bool> s_runError{false};

}  // namespace

void NoteRunError() { s_runError.store(true, std::memory_order_relaxed); }

bool RunErrorNoted() { return s_runError.load(std::memory_order_relaxed); }

int FinalExitStatus(int code) { return code == kExitOk && RunErrorNoted() ? kExitRunError : code; }

}  // namespace console
