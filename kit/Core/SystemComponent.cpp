#include "kit/Core/SystemComponent.h"

#include <algorithm>
#include <cstring>

#include "kit/Core/Log.h"
#include "kit/Core/SystemError.h"

namespace Kit {

SystemComponent::SystemComponent(const char* name) : name_(name) {}

bool SystemComponent::IsAKindOf(const char* type) const {
  return type && (std::strcmp(type, GetType()) == 0 || std::strcmp(type, "SystemComponent") == 0);
}

bool SystemComponent::IsAllowed(int from, int to) {
  if (from == kFreeState128 || from == kFreeState256 || to == kFreeState128 || to == kFreeState256) return true;
  switch (from) {
    case kUninitialized: return to == kInitializing;
    case kInitializing: return to == kReady || to == kUninitialized;
    case kReady: return to == kReadyInUse || to == kTerminating;
    case kReadyInUse: return to == kReady || to == kTerminatingInUse;
    case kTerminating: return to == kTerminated;
    case kTerminatingInUse: return to == kTerminating;
    case kTerminated: return to == kInitializing;
    default: return false;
  }
}

bool SystemComponent::SetState(int state) {
  if (!IsAllowed(state_, state)) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  state_ = state;
  return true;
}

bool SystemComponent::MakeReady() {
  if (state_ == kReady || state_ == kReadyInUse) return true;
  if (state_ != kUninitialized && state_ != kTerminated) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  state_ = kInitializing;
  if (!Initialize()) {
    state_ = kUninitialized;
    ReportError("initialisation failed");
    return false;
  }
  state_ = kReady;
  return true;
}

bool SystemComponent::Use() {
  if (state_ != kReady && state_ != kReadyInUse) return false;
  state_ = kReadyInUse;
  ++useCount_;
  return true;
}

void SystemComponent::ReleaseUse() {
  if (useCount_ == 0) return;
  if (--useCount_ > 0) return;
  if (state_ == kReadyInUse) state_ = kReady;
  if (state_ == kTerminatingInUse) state_ = kTerminating;
}

void SystemComponent::ReportError(const char* text) { OnError(text); }

void SystemComponent::Trace(uint32_t flags) {
  TraceLog* log = TraceLog::GetInstance();
  if (flags == 0 || !log->IsEnabled(flags)) return;
  TraceLog::Trace(flags, "%*s%s (%s) state %d", log->GetIndent() * 2, "", name_.CStr(), GetType(), state_);
}

SystemComponentUse::SystemComponentUse(SystemComponent* component)
    : component_(component), usable_(component && component->Use()) {}

SystemComponentUse::~SystemComponentUse() { Drop(); }

void SystemComponentUse::Drop() {
  if (usable_) component_->ReleaseUse();
  usable_ = false;
  component_ = nullptr;
}

SystemComponentGroup::~SystemComponentGroup() {
  for (SystemComponent* c : components_) c->ReleaseRef();
}

bool SystemComponentGroup::IsAKindOf(const char* type) const {
  return SystemComponent::IsAKindOf(type) || (type && std::strcmp(type, "SystemComponentGroup") == 0);
}

void SystemComponentGroup::Add(SystemComponent* component) {
  if (!component) return;
  component->AcquireRef();
  components_.push_back(component);
}

bool SystemComponentGroup::Remove(SystemComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return false;
  components_.erase(it);
  component->ReleaseRef();
  return true;
}

SystemComponent* SystemComponentGroup::Find(const char* name) const {
  for (SystemComponent* c : components_)
    if (c->GetName() == name) return c;
  return nullptr;
}

void SystemComponentGroup::Trace(uint32_t flags) {
  SystemComponent::Trace(flags);
  TraceLog* log = TraceLog::GetInstance();
  log->Indent();
  for (SystemComponent* c : components_) c->Trace(flags);
  log->Unindent();
}

}  // namespace Kit
