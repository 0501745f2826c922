// Sending one call of a service protocol client: the protocol byte, the
// call context's ID, the method and its arguments, sent under the
// scheduler lock. Shared by the service clients.
#pragma once
#include <cstdint>

#include "kit/Core/CallContext.h"
#include "kit/Core/ClientProtocol.h"
#include "kit/Core/Protocol.h"
#include "kit/Core/Scheduler.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/AnyObjectAdapter.h"

namespace Kit {
namespace ServiceWire {

// writeArgs(Message&) writes the arguments; false when the call cannot be
// sent (the context then ends as CallFailure when it had started).
template <class WriteArgs>
bool SendCall(ClientProtocol* client, ProtocolCallContext* context, uint32_t method, WriteArgs&& writeArgs) {
  ScopedSchedulerLock hold;
  Message m;
  if (!Protocol::AddProtocolID(m, client->GetProtocolID(), Protocol::kServer) || !Protocol::AddCallContext(m, context))
    return false;
  if (!Protocol::AddMethodID(m, method) || !writeArgs(m)) {
    context->SetState(CallContext::kCallFailure, Result(Result::kFailure));
    return false;
  }
  context->SetMethodID(method);
  return ClientProtocol::SendRMCMessage(client, context, PayloadOf(m));
}

constexpr uint32_t Reply(uint32_t method) { return method | Protocol::kReplyMethodBit; }

// The place of a call's index-th answer value, or null.
template <class T>
T* OutParameter(ProtocolCallContext* context, uint32_t index) {
  return context != nullptr ? static_cast<T*>(context->GetOutParameter(index)) : nullptr;
}

}  // namespace ServiceWire
}  // namespace Kit
