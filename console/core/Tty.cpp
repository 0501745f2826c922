#include "console/core/Tty.h"

#include <cstdio>
#include <mutex>

namespace console {
namespace {

// Held while the watcher runs, so that a new one never overlaps the old.
std::mutex& WatcherLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

TtyWatcher s_watcher = nullptr;

}  // namespace

void TtyWrite(const char* text) {
  if (text == nullptr) return;
  std::fputs(text, stdout);
  std::fflush(stdout);
  std::lock_guard<std::mutex> hold(WatcherLock());
  if (s_watcher != nullptr) s_watcher(text);
}

void SetTtyWatcher(TtyWatcher watcher) {
  std::lock_guard<std::mutex> hold(WatcherLock());
  s_watcher = watcher;
}

}  // namespace console
