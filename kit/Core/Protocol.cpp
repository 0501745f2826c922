#include "kit/Core/Protocol.h"

#include <cstring>

#include "kit/Core/Log.h"

namespace Kit {

void ProtocolCallContext::OnStateChange(int oldState, int newState) {
  (void)oldState;
  if (newState != kAvailable) return;
  outs_.clear();
  method_ = 0;
}

Protocol::Protocol(const char* name, uint32_t flags) : SystemComponent(name), flags_(flags) {}

Protocol::~Protocol() = default;

bool Protocol::IsAKindOf(const char* type) const {
  return SystemComponent::IsAKindOf(type) || (type != nullptr && std::strcmp(type, "Protocol") == 0);
}

bool Protocol::Start() { return MakeReady(); }

void Protocol::Stop() {
  if (GetState() != kReady) return;
  SetState(kTerminating);
  if (IsFlagSet(kRegistered) && broker_ != nullptr) broker_->UnregisterProtocol(this);
  SetState(kTerminated);
}

bool Protocol::Initialize() {
  if (!IsFlagSet(kRegistered) || broker_ == nullptr) return true;
  return broker_->InsertProtocol(this);
}

void Protocol::OnError(const char* text) {
  EventLog::Log(EventLog::kNotice, "Protocol %s (ID %u): %s", GetName().CStr(), id_, text != nullptr ? text : "");
}

void Protocol::SetCaller(ProtocolEndPoint* endPoint) {
  callerEndPoint_ = endPoint;
  callerPid_ = endPoint != nullptr ? endPoint->GetPrincipalId() : 0;
  callerCid_ = endPoint != nullptr ? endPoint->GetConnectionId() : 0;
}

void Protocol::SetLoopbackCaller(uint32_t principalId, uint32_t connectionId) {
  callerEndPoint_ = nullptr;
  callerPid_ = principalId;
  callerCid_ = connectionId;
  local_ = true;
}

}  // namespace Kit
