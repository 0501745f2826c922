#include "kit/Core/CriticalSection.h"

#include "kit/Core/Semaphore.h"
#include "kit/Core/ThreadVariable.h"

namespace Kit {

CriticalSection::~CriticalSection() { delete semaphore_; }

bool CriticalSection::IsOwnedByCurrentThread() const { return owner_ == GetThreadId(); }

Semaphore* CriticalSection::WaitObject() {
  {
    std::lock_guard<std::mutex> hold(state_);
    if (semaphore_) return semaphore_;
  }
  // Made outside the state lock (it is a kernel call); a thread that made one
  // at the same time keeps the first and drops its own.
  auto* made = new Semaphore(0);
  std::lock_guard<std::mutex> hold(state_);
  if (semaphore_) {
    delete made;
  } else {
    semaphore_ = made;
  }
  return semaphore_;
}

void CriticalSection::Enter() {
  if (g_lockBypass) return;
  const uint32_t self = GetThreadId();
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(state_);
      if (owner_ == kNoOwner || owner_ == self) {
        owner_ = self;
        ++recursion_;
        return;
      }
      ++waiters_;
    }
    // A leave between the count above and this wait banks its signal in the
    // semaphore, so the wake-up is never lost; the woken thread tries again.
    WaitObject()->Wait();
  }
}

void CriticalSection::Leave() {
  if (g_lockBypass) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(state_);
    if (owner_ != GetThreadId() || recursion_ == 0) return;
    if (--recursion_ > 0) return;
    owner_ = kNoOwner;
    if (waiters_ > 0) {
      --waiters_;
      wake = true;
    }
  }
  // The waiter may not have made the semaphore yet: whoever comes first
  // makes it, and the signal waits there for the waiter.
  if (wake) WaitObject()->Signal();
}

}  // namespace Kit
