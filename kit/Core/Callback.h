// Callback objects: a member function of an object called with one stored
// argument. Jobs and call contexts keep lists of them and run them when they
// complete.
#pragma once

#include "kit/Core/MemoryManager.h"

namespace Kit {

class CallbackRoot : public RootObject {
 public:
  virtual ~CallbackRoot() = default;
  virtual void Call() = 0;
};

template <typename T, typename A>
class Callback : public CallbackRoot {
 public:
  using Method = void (T::*)(A);
  Callback(T* object, Method method, A argument) : object_(object), method_(method), argument_(argument) {}
  void Call() override { (object_->*method_)(argument_); }

 private:
  T* object_;
  Method method_;
  A argument_;
};

// The same object under its other name.
template <typename T, typename A>
using Callback2 = Callback<T, A>;

// A plain function with one argument.
template <typename A>
class FunctionCallback : public CallbackRoot {
 public:
  using Function = void (*)(A);
  FunctionCallback(Function function, A argument) : function_(function), argument_(argument) {}
  void Call() override { function_(argument_); }

 private:
  Function function_;
  A argument_;
};

}  // namespace Kit
