// Per-context and per-thread kit values.
//
// PseudoGlobalVariable: one value per kit context (this system has one),
// starting from a default; every one is on a global list so that a kit
// restart can return them all to their defaults.
//
// ThreadVariable: one value per kit thread ID; every thread, whoever created
// it, has its own ID.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>

#include "kit/Core/InstanceControl.h"

namespace Kit {

// The calling thread's kit thread ID (from 1, unique in the process).
uint32_t GetThreadId();

class PseudoGlobalVariableRoot {
 public:
  PseudoGlobalVariableRoot();
  virtual ~PseudoGlobalVariableRoot();
  virtual void ResetToDefault() = 0;
  static void ResetAll();

 private:
  PseudoGlobalVariableRoot* next_ = nullptr;
  PseudoGlobalVariableRoot* prev_ = nullptr;
};

template <typename T>
class PseudoGlobalVariable : public PseudoGlobalVariableRoot {
 public:
  explicit PseudoGlobalVariable(const T& initial = T()) : default_(initial), value_(initial) {}
  T& Get() { return value_; }
  const T& Get() const { return value_; }
  void Set(const T& value) { value_ = value; }
  void ResetToDefault() override { value_ = default_; }

 private:
  T default_;
  T value_;  // of context 0, the only one
};

class ThreadVariableRoot {
 public:
  virtual ~ThreadVariableRoot() = default;
  // Forgets the calling thread's value (a thread that ends).
  virtual void ClearCurrentThread() = 0;
};

template <typename T>
class ThreadVariable : public ThreadVariableRoot {
 public:
  explicit ThreadVariable(const T& initial = T()) : initial_(initial) {}
  // The calling thread's value, made from the initial value on first use.
  T Get() {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = values_.find(GetThreadId());
    return it == values_.end() ? initial_ : it->second;
  }
  void Set(const T& value) {
    std::lock_guard<std::mutex> hold(lock_);
    values_[GetThreadId()] = value;
  }
  void ClearCurrentThread() override {
    std::lock_guard<std::mutex> hold(lock_);
    values_.erase(GetThreadId());
  }

 private:
  T initial_;
  std::mutex lock_;
  std::map<uint32_t, T> values_;
};

}  // namespace Kit
