#include "kit/Core/ThreadVariable.h"

#include <atomic>

namespace Kit {
namespace {

std::atomic<uint32_t> s_nextThreadId{1};
thread_local uint32_t t_threadId = 0;

PseudoGlobalVariableRoot*& Head() {
  static PseudoGlobalVariableRoot* head = nullptr;
  return head;
}

}  // namespace

uint32_t GetThreadId() {
  if (t_threadId == 0) t_threadId = s_nextThreadId.fetch_add(1);
  return t_threadId;
}

PseudoGlobalVariableRoot::PseudoGlobalVariableRoot() {
  next_ = Head();
  if (next_) next_->prev_ = this;
  Head() = this;
}

PseudoGlobalVariableRoot::~PseudoGlobalVariableRoot() {
  if (prev_) {
    prev_->next_ = next_;
  } else {
    Head() = next_;
  }
  if (next_) next_->prev_ = prev_;
}

void PseudoGlobalVariableRoot::ResetAll() {
  for (PseudoGlobalVariableRoot* v = Head(); v; v = v->next_) v->ResetToDefault();
}

}  // namespace Kit
