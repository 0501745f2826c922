// Running test code on a console thread. The first call boots the console
// (headless) in this process; every call runs fn on the EE main thread and
// returns when fn has returned. Each call starts with the EE main thread at
// priority 1 and interrupts enabled. Call it from the test's own thread (one
// call at a time), or from EE code, where it simply runs fn: helpers that
// must run on the EE (anything that reads the EE's cycle counter, such as a
// time budget) call it whoever calls them. If the console stops meanwhile (a deadlock), the
// process exits with the console's status. Death tests around it need the
// "threadsafe" style: a forked child has no console threads.
#pragma once
#include <functional>

namespace console::test {

void RunOnEe(const std::function<void()>& fn);

}  // namespace console::test
