#include "kit/Core/PerfCounter.h"

#include <cstring>
#include <mutex>

namespace Kit {
namespace {

// The list has its own lock: counters come and go on any kit thread.
std::mutex& ListLock() {
  static std::mutex lock;
  return lock;
}
PerfCounter* s_first = nullptr;

}  // namespace

PerfCounter::PerfCounter(const char* name, const Time& created) : name_(name), created_(created) {
  std::lock_guard<std::mutex> hold(ListLock());
  next_ = s_first;
  if (s_first) s_first->prev_ = this;
  s_first = this;
}

PerfCounter::~PerfCounter() {
  std::lock_guard<std::mutex> hold(ListLock());
  if (prev_) prev_->next_ = next_;
  else s_first = next_;
  if (next_) next_->prev_ = prev_;
}

void PerfCounter::AddSample(int64_t value, const Time& time) {
  ++count_;
  last_ = value;
  total_ += value;
  lastTime_ = time;
}

uint32_t PerfCounter::GetCounterCount() {
  std::lock_guard<std::mutex> hold(ListLock());
  uint32_t n = 0;
  for (PerfCounter* c = s_first; c; c = c->next_) ++n;
  return n;
}

PerfCounter* PerfCounter::Find(const char* name) {
  std::lock_guard<std::mutex> hold(ListLock());
  for (PerfCounter* c = s_first; c; c = c->next_) {
    const char* own = c->name_.CStr();
    if (own && name && std::strcmp(own, name) == 0) return c;
  }
  return nullptr;
}

void DataSetPerfCounters::Initialize() {
  if (initialized_) return;
  String name;
  name.Format("%s,%s", typeName_.CStr(), "UpdatesThatTrigeredMessages");
  updates_ = new PerfCounter(name.CStr(), Time::GetTime());
  name.Format("%s,%s", typeName_.CStr(), "MessagesSent");
  sizes_ = new PerfCounter(name.CStr(), Time::GetTime());
  initialized_ = true;
}

void DataSetPerfCounters::Release() {
  delete updates_;
  delete sizes_;
  updates_ = nullptr;
  sizes_ = nullptr;
  initialized_ = false;
}

void DataSetPerfCounters::CountUpdate(uint32_t n) {
  if (!initialized_) return;
  const Time now = Time::GetTime();
  if (n != 0) updates_->AddSample(1, now);
  sizes_->AddSample(n, now);
}

void DataSetPerfCounters::Command(int command) {
  if (command == 0) {
    Initialize();
  } else if (command == 1 && initialized_) {
    Release();
  }
}

DataSetPerfCounters::~DataSetPerfCounters() {
  delete updates_;
  delete sizes_;
}

}  // namespace Kit
