// Kit threads and semaphores as POSIX threads and condition variables. The
// kit names both by an int (the console kernel's ids); here the int keys a
// table of host objects, so that the kit's headers stay the same on both.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/Core/Semaphore.h"
#include "kit/Core/Thread.h"
#include "kit/Core/ThreadVariable.h"

namespace Kit {

uint8_t g_useThreads = 1;
uint8_t g_threadSafeOperation = 1;

namespace {

struct HostSemaphore {
  std::mutex lock;
  std::condition_variable ready;
  int count = 0;
  int max = 0;
};

struct HostThread {
  std::thread thread;
  std::mutex lock;
  bool finished = false;
  int priority = Thread::kBasePriority;
  std::thread::id hostId;  // set by the thread itself as it starts
};

// One table per kind: ids are never reused while the process lives.
template <typename T>
class Table {
 public:
  int Add(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> hold(lock_);
    const int id = next_++;
    objects_[id] = std::move(object);
    return id;
  }
  std::shared_ptr<T> Find(int id) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
  }
  std::shared_ptr<T> Take(int id) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = objects_.find(id);
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<T> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  std::mutex lock_;
  std::map<int, std::shared_ptr<T>> objects_;
  int next_ = 1;
};

Table<HostSemaphore>& Semaphores() {
  static auto* table = new Table<HostSemaphore>;  // lives as long as the process
  return *table;
}

Table<HostThread>& Threads() {
  static auto* table = new Table<HostThread>;
  return *table;
}

}  // namespace

Semaphore::Semaphore(int initialCount) {
  auto s = std::make_shared<HostSemaphore>();
  s->max = kMaxCount;
  s->count = initialCount < 0 ? 0 : (initialCount > kMaxCount ? kMaxCount : initialCount);
  id_ = Semaphores().Add(std::move(s));
}

Semaphore::~Semaphore() { Semaphores().Take(id_); }

bool Semaphore::Wait() {
  std::shared_ptr<HostSemaphore> s = Semaphores().Find(id_);
  if (!s) return false;
  std::unique_lock<std::mutex> hold(s->lock);
  s->ready.wait(hold, [&] { return s->count > 0; });
  --s->count;
  return true;
}

bool Semaphore::TryWait() {
  std::shared_ptr<HostSemaphore> s = Semaphores().Find(id_);
  if (!s) return false;
  std::lock_guard<std::mutex> hold(s->lock);
  if (s->count == 0) return false;
  --s->count;
  return true;
}

void Semaphore::Signal() {
  std::shared_ptr<HostSemaphore> s = Semaphores().Find(id_);
  if (!s) return;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->count < s->max) ++s->count;
  }
  s->ready.notify_one();
}

Thread::Thread(const char* name) : name_(name) {}

Thread::~Thread() {
  std::shared_ptr<HostThread> t = id_ >= 0 ? Threads().Take(id_) : nullptr;
  if (t && t->thread.joinable()) {
    // A finished thread is joined; one that is still running (a caller that
    // broke the rule) is left to end by itself rather than hang here.
    bool finished;
    {
      std::lock_guard<std::mutex> hold(t->lock);
      finished = t->finished;
    }
    if (finished && t->thread.get_id() != std::this_thread::get_id()) {
      t->thread.join();
    } else {
      t->thread.detach();
    }
  }
}

bool Thread::Launch(Entry entry, void* arg) {
  if (id_ >= 0) return false;
  entry_ = entry;
  arg_ = arg;
  auto t = std::make_shared<HostThread>();
  id_ = Threads().Add(t);
  try {
    t->thread = std::thread([this, t] {
      {
        std::lock_guard<std::mutex> hold(t->lock);
        t->hostId = std::this_thread::get_id();
      }
      Body(this);
      std::lock_guard<std::mutex> hold(t->lock);
      t->finished = true;
    });
  } catch (const std::system_error&) {
    Threads().Take(id_);
    id_ = -1;
    return false;
  }
  return true;
}

void Thread::Body(void* self) {
  auto* t = static_cast<Thread*>(self);
  t->kitThreadId_ = GetThreadId();
  t->entry_(t->arg_);
}

bool Thread::HasFinished() const {
  std::shared_ptr<HostThread> t = id_ >= 0 ? Threads().Find(id_) : nullptr;
  if (!t) return true;
  std::lock_guard<std::mutex> hold(t->lock);
  return t->finished;
}

// The host schedules its threads itself: the kit's priority is kept for
// GetPriority and otherwise has no effect.
bool Thread::SetPriority(int priority) {
  std::shared_ptr<HostThread> t = id_ >= 0 ? Threads().Find(id_) : nullptr;
  if (!t) return false;
  std::lock_guard<std::mutex> hold(t->lock);
  t->priority = priority;
  return true;
}

int Thread::GetPriority() const {
  std::shared_ptr<HostThread> t = id_ >= 0 ? Threads().Find(id_) : nullptr;
  if (!t) return -1;
  std::lock_guard<std::mutex> hold(t->lock);
  return t->priority;
}

bool Thread::IsCurrent() const {
  std::shared_ptr<HostThread> t = id_ >= 0 ? Threads().Find(id_) : nullptr;
  if (!t) return false;
  std::lock_guard<std::mutex> hold(t->lock);
  return t->hostId == std::this_thread::get_id();
}

void Thread::Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool Thread::WaitFor(Semaphore& semaphore, uint32_t ms) {
  if (ms == kInfinite) return semaphore.Wait();
  std::shared_ptr<HostSemaphore> s = Semaphores().Find(semaphore.GetId());
  if (!s) return false;
  std::unique_lock<std::mutex> hold(s->lock);
  if (!s->ready.wait_for(hold, std::chrono::milliseconds(ms), [&] { return s->count > 0; })) return false;
  --s->count;
  return true;
}

}  // namespace Kit
