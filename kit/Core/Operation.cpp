#include "kit/Core/Operation.h"

#include <algorithm>
#include <vector>

#include "kit/Core/Log.h"

namespace Kit {

Operation::TraceFilter Operation::s_fnTraceFilter = nullptr;

void Operation::TraceEvent(int event) {
  if (!TraceLog::GetInstance()->IsEnabled(TraceLog::kOperations)) return;
  if (s_fnTraceFilter != nullptr && !s_fnTraceFilter(this)) return;
  Trace(event, TraceLog::kOperations);
}

const char* Operation::GetEventName(int event) {
  static const char* const kNames[] = {"begin operation", "end operation", "approved operation", "denied operation",
                                       "custom trace"};
  return event >= kBegin && event <= kCustom ? kNames[event] : "invalid event";
}

void OperationStack::Push(Operation* operation) { operations_.push_back(operation); }

bool OperationStack::Pop(Operation* operation) {
  auto it = std::find(operations_.rbegin(), operations_.rend(), operation);
  if (it == operations_.rend()) return false;
  operations_.erase(std::next(it).base());
  return true;
}

void OperationStack::RegisterCallback(OperationCallback* callback) {
  if (!callback) return;
  auto at = std::find_if(callbacks_.begin(), callbacks_.end(),
                         [&](const OperationCallback* c) { return c->GetPriority() > callback->GetPriority(); });
  callbacks_.insert(at, callback);
}

bool OperationStack::UnregisterCallback(OperationCallback* callback) {
  auto it = std::find(callbacks_.begin(), callbacks_.end(), callback);
  if (it == callbacks_.end()) return false;
  callbacks_.erase(it);
  return true;
}

void OperationStack::RunCallbacks(int lowest, int highest, Operation* operation) {
  // A callback may unregister itself or others while it runs: walk a copy and
  // skip those no longer registered.
  const std::vector<OperationCallback*> run(callbacks_.begin(), callbacks_.end());
  for (OperationCallback* c : run) {
    if (c->GetPriority() > highest) break;
    if (c->GetPriority() < lowest) continue;
    if (std::find(callbacks_.begin(), callbacks_.end(), c) == callbacks_.end()) continue;
    c->CallMethod(operation);
  }
}

}  // namespace Kit
