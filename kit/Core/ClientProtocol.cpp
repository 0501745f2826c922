#include "kit/Core/ClientProtocol.h"

#include <cstring>

#include "kit/Core/CallContext.h"
#include "kit/Core/Log.h"
#include "kit/Core/MessageReader.h"
#include "kit/Core/Scheduler.h"

namespace Kit {

bool ClientProtocol::IsAKindOf(const char* type) const {
  return Protocol::IsAKindOf(type) || (type != nullptr && std::strcmp(type, "ClientProtocol") == 0);
}

bool ClientProtocol::SendRMCMessage(ClientProtocol* protocol, CallContext* context, const Buffer& request) {
  if (!context) return false;
  ProtocolBroker* broker = protocol != nullptr ? protocol->GetRequestBroker() : nullptr;
  ProtocolEndPoint* endPoint = protocol != nullptr ? protocol->GetEndPoint() : nullptr;
  // A local call has no use for an end point.
  if (broker == nullptr || (endPoint == nullptr && !protocol->IsLocal())) {
    context->SetState(CallContext::kCallFailure, Result(Result::kFailure));
    return false;
  }
  if (protocol->IsLocal()) return broker->CallLocal(protocol, context, request);
  const Result sent = endPoint->Send(request, ProtocolEndPoint::kReliable);
  if (!sent.IsSuccess()) {
    context->SetState(CallContext::kCallFailure, sent);
    return false;
  }
  context->SetConnectionId(endPoint->GetConnectionId());
  return true;
}

bool ClientProtocol::ProcessResponse(ClientProtocol* protocol, MessageReader& reply, ProtocolEndPoint* endPoint) {
  if (!protocol) return false;
  // A local protocol keeps its loopback identity.
  if (!protocol->IsLocal()) protocol->SetCaller(endPoint);
  const char* name = protocol->GetName().CStr();
  uint8_t success = 0;
  uint32_t error = 0;
  uint32_t callId = 0;
  if (!reply.ReadUInt8(success) || (success == 0 && !reply.ReadUInt32(error)) || !reply.ReadUInt32(callId)) {
    EventLog::Log(EventLog::kWarning, "Dropped a truncated reply of protocol %s", name);
    return false;
  }
  if (success > 1) {
    EventLog::Log(EventLog::kWarning, "Dropped a reply of protocol %s with success byte %u", name, success);
    return false;
  }
  ScopedSchedulerLock hold;
  CallContextRegister* reg = CallContextRegister::GetInstance();
  CallContext* context = reg ? reg->Find(callId) : nullptr;
  if (!context) return false;
  // Only the connection a call went out on may answer it.
  const uint32_t from = endPoint != nullptr ? endPoint->GetConnectionId() : 0;
  if (context->GetConnectionId() != from) {
    EventLog::Log(EventLog::kWarning, "Dropped a reply of protocol %s to call %u from another connection", name, callId);
    return false;
  }
  if (success == 0) return context->SetState(CallContext::kCallFailure, Result(error));
  protocol->resultsError_ = Result(Result::kFailure);
  if (!protocol->ExtractCallResults(reply, context)) {
    EventLog::Log(EventLog::kWarning, "The results of call %u of protocol %s do not read", callId, name);
    return context->SetState(CallContext::kCallFailure, protocol->resultsError_);
  }
  return context->SetState(CallContext::kCallSuccess, Result(Result::kSuccess));
}

}  // namespace Kit
