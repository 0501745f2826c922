// What the kit's execution tests share: a kit core for the test's scope (the
// scheduler in instance slot 4, settings and trace flags restored after), a
// recording log device, a console thread of the test's own, and kit time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/ee/Kernel.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Thread.h"
#include "kit/Core/Time.h"

namespace kittest {

inline int64_t NowMs() { return Kit::Time::GetTime().GetValue(); }

// A kit core for the scope. Construct and destroy it on the EE.
struct CoreScope {
  CoreScope() : core(Kit::Core::Acquire()) { Kit::SystemError::ClearLastError(); }
  ~CoreScope() {
    Kit::Core::Release();
    Kit::g_lockBypass = 0;
    Kit::g_useThreads = 1;
    Kit::g_threadSafeOperation = 1;
    Kit::TraceLog::GetInstance()->SetFlags(0);
  }
  Kit::Scheduler* scheduler() { return core->GetScheduler(); }
  Kit::Core* core;
};

struct Lines : Kit::LogDevice {
  explicit Lines(std::vector<std::string>* out) : out(out) {}
  void Output(const Kit::LogEntry& entry) override { out->push_back(entry.GetText()); }
  std::vector<std::string>* out;
};

// Points a log at a recording device for the scope.
struct Captured {
  explicit Captured(Kit::Log* log) : log(log) { log->SetDevice(new Lines(&lines)); }
  ~Captured() { log->SetDevice(new Kit::LogDeviceConsole); }
  Kit::Log* log;
  std::vector<std::string> lines;
};

// A console thread running fn(arg) at priority (greater than the test's
// main thread's 1, so it runs while main waits); deleted when it has ended.
class ConsoleThread {
 public:
  ConsoleThread(void (*fn)(void*), void* arg, int priority = 2) {
    ThreadParam p{};
    p.func = fn;
    p.stack = stack_;
    p.stackSize = sizeof stack_;
    p.initPriority = priority;
    id_ = CreateThread(&p);
    StartThread(id_, arg);
  }
  ~ConsoleThread() {
    while (ReferThreadStatus(id_, nullptr) != kEeThreadDormant) Kit::Thread::Sleep(1);
    DeleteThread(id_);
  }

 private:
  int id_ = -1;
  alignas(16) char stack_[0x1000];
};

}  // namespace kittest
