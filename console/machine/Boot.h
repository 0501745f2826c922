// Starting the console: the execution core, the EE kernel's interrupt
// dispatch, and the EE main thread. Used by the program entry and by the
// test runner; a process boots at most once.
#pragma once
#include <functional>

namespace console {

inline constexpr int kEeMainPriority = 1;
inline constexpr size_t kEeMainStack = 4u << 20;

// Boots once (later calls do nothing; the first call's mode holds).
void BootConsole(bool realtime);

// Creates and starts the EE main thread (priority 1) running `body`, and with
// it the console's resident IOP services (the file service); false when it
// cannot. Its id is what GetThreadId gives on it.
bool StartEeMainThread(std::function<void()> body);

}  // namespace console
