// Operations (the changes the kit makes, each with the station it came from)
// and the kit's stack of current operations with its registry of operation
// callbacks. A callback has an integer priority; the registry keeps them in
// priority order, later registrations after earlier ones of equal priority.
#pragma once
#include <cstdint>
#include <list>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class Operation : public RootObject {
 public:
  explicit Operation(uint32_t originStation) : origin_(originStation) {}
  virtual ~Operation() = default;

  uint32_t GetOrigin() const { return origin_; }
  bool IsCancelled() const { return cancelled_; }
  void Cancel() { cancelled_ = true; }
  uint32_t GetUserValue() const { return userValue_; }
  void SetUserValue(uint32_t value) { userValue_ = value; }

 private:
  bool cancelled_ = false;
  uint32_t userValue_ = 0;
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
