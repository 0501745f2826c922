// Operations (the changes the kit makes, each with the station it came from)
// and the kit's stack of current operations with its registry of operation
// callbacks. A callback has an integer priority; the registry keeps them in
// priority order, later registrations after earlier ones of equal priority.
//
// An operation tells its type number and name and writes its own trace
// lines; TraceEvent writes one when operation tracing (trace flag 0x10) is
// on and the installed trace filter, if any, lets the operation through.
#pragma once
#include <cstdint>
#include <list>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class Operation : public RootObject {
 public:
  // Trace events.
  enum Event : int { kBegin = 0, kEnd = 1, kApproved = 2, kDenied = 3, kCustom = 4 };
  // Whether an operation's trace lines are written (null: every one is).
  using TraceFilter = bool (*)(Operation* operation);

  explicit Operation(uint32_t originStation) : origin_(originStation) {}
  virtual ~Operation() = default;

  virtual uint32_t GetType() const = 0;
  virtual const char* GetName() const = 0;
  virtual void OnReservedHook() {}
  virtual void Trace(int event, uint32_t flags) = 0;

  uint32_t GetOrigin() const { return origin_; }
  bool IsCancelled() const { return cancelled_; }
  // One way: a cancelled operation stays cancelled.
  bool Cancel() {
    cancelled_ = true;
    return true;
  }
  uint32_t GetUserData() const { return userData_; }
  void SetUserData(uint32_t value) { userData_ = value; }

  // Trace (event, 0x10) when operation tracing is on and the filter agrees.
  void TraceEvent(int event);
  // Trace (kCustom, flags), unconditionally.
  void CustomTrace(uint32_t flags) { Trace(kCustom, flags); }
  // "begin operation" ... "custom trace"; "invalid event" for any other.
  static const char* GetEventName(int event);

  static TraceFilter s_fnTraceFilter;

 private:
  bool cancelled_ = false;
  uint32_t userData_ = 0;
  uint32_t origin_;
};

class OperationCallback : public RootObject {
 public:
  explicit OperationCallback(int priority) : priority_(priority) {}
  virtual ~OperationCallback() = default;
  int GetPriority() const { return priority_; }
  virtual void CallMethod(Operation* operation) = 0;

 private:
  int priority_;
};

// Holds pointers only: operations and callbacks belong to their owners.
class OperationStack : public RootObject {
 public:
  OperationStack() = default;
  OperationStack(const OperationStack&) = delete;
  OperationStack& operator=(const OperationStack&) = delete;

  void Push(Operation* operation);
  // Takes operation off the stack wherever it stands; false when absent.
  bool Pop(Operation* operation);
  // The operation pushed last, or null.
  Operation* GetTop() const { return operations_.empty() ? nullptr : operations_.back(); }

  // Inserted after every callback of lower or equal priority.
  void RegisterCallback(OperationCallback* callback);
  // False when callback is not registered.
  bool UnregisterCallback(OperationCallback* callback);
  // Calls, in list order, every callback whose priority lies in [lowest,
  // highest]; stops at the first above highest.
  void RunCallbacks(int lowest, int highest, Operation* operation);

 private:
  std::list<Operation*> operations_;
  std::list<OperationCallback*> callbacks_;
};

}  // namespace Kit
