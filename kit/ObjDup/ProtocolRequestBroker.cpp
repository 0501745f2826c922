#include "kit/ObjDup/ProtocolRequestBroker.h"

#include <map>
#include <mutex>
#include <vector>

#include "kit/Core/CallContext.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/ThreadVariable.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/Stream.h"
#include "kit/Plugins/Transport.h"

namespace Kit {
namespace {

// The security-context stacks, one per kit thread.
struct SecurityStacks {
  std::mutex lock;
  std::map<uint32_t, std::vector<SecurityContext>> stacks;
};

SecurityStacks& Stacks() {
  static SecurityStacks stacks;
  return stacks;
}

SecurityContext Top() {
  SecurityStacks& s = Stacks();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.stacks.find(GetThreadId());
  return it == s.stacks.end() || it->second.empty() ? SecurityContext{} : it->second.back();
}

}  // namespace

void SecurityContext::Push(uint32_t principalID, uint32_t connectionID) {
  SecurityStacks& s = Stacks();
  std::lock_guard<std::mutex> hold(s.lock);
  s.stacks[GetThreadId()].push_back(SecurityContext{principalID, connectionID});
}

void SecurityContext::Pop() {
  SecurityStacks& s = Stacks();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.stacks.find(GetThreadId());
  if (it != s.stacks.end() && !it->second.empty()) it->second.pop_back();
}

uint32_t SecurityContext::GetCurrentPID() { return Top().principalID; }
uint32_t SecurityContext::GetCurrentCID() { return Top().connectionID; }

void SecurityContext::ReleaseCurrentThread() {
  SecurityStacks& s = Stacks();
  std::lock_guard<std::mutex> hold(s.lock);
  s.stacks.erase(GetThreadId());
}

CallProtocolMethodOperation::CallProtocolMethodOperation() : Operation(0) {}

void CallProtocolMethodOperation::BeginCall() {
  ++attempts_;
  postponed_ = false;
  outcome_ = Result(Result::kSuccess);
}

void CallProtocolMethodOperation::Postpone(uint32_t ms) {
  postponed_ = true;
  delay_ = ms;
}

bool Protocol::AddCallContext(Message& message, CallContext* context) {
  if (context == nullptr || !context->Start()) return false;
  context->RegisterCall();
  return message.AddUInt32(context->GetCallId());
}

bool Protocol::AddMethodID(Message& message, uint32_t methodId) { return message.AddUInt32(methodId); }

bool Protocol::AddResponse(Message& reply, const Result& result, uint32_t callId, const Message& results) {
  if (!result.IsSuccess()) {
    return reply.AddUInt8(0) && reply.AddUInt32(result.GetCode()) && reply.AddUInt32(callId);
  }
  return reply.AddUInt8(1) && reply.AddUInt32(callId) && reply.AddMessage(results);
}

void ServerProtocol::SetReturnValue(const Result& result) {
  if (broker_ == nullptr) return;
  if (CallProtocolMethodOperation* op = broker_->GetCurrentOperation()) op->SetOutcome(result);
}

ProtocolRequestBroker::ProtocolRequestBroker() { LogLineFormatter::SetConnectionIdSource(&SecurityContext::GetCurrentCID); }

bool ProtocolRequestBroker::RegisterProtocol(ServerProtocol* protocol) {
  if (protocol == nullptr) return false;
  const uint8_t key = Protocol::MakeKey(protocol->GetProtocolID(), true);
  if (protocols_.count(key) != 0) return false;
  protocol->SetRequestBroker(this);
  protocols_[key] = protocol;
  return true;
}

void ProtocolRequestBroker::UnregisterProtocol(ServerProtocol* protocol) {
  if (protocol == nullptr) return;
  auto it = protocols_.find(Protocol::MakeKey(protocol->GetProtocolID(), true));
  if (it != protocols_.end() && it->second == protocol) protocols_.erase(it);
}

ServerProtocol* ProtocolRequestBroker::FindProtocolByKey(uint8_t key) const {
  auto it = protocols_.find(key);
  return it != protocols_.end() ? it->second : nullptr;
}

CallProtocolMethodOperation* ProtocolRequestBroker::GetCurrentOperation() const {
  return static_cast<CallProtocolMethodOperation*>(operations_.GetTop());
}

void ProtocolRequestBroker::DispatchToProtocol(ServerProtocol* server, Message& request, Message& reply,
                                               bool& replyWritten, EndPoint* endPoint) {
  if (server == nullptr) return;
  ScopedSchedulerLock hold;
  EndPoint* previous = server->GetCallerEndPoint();
  server->SetCaller(endPoint);
  SecurityContext::Push(endPoint != nullptr ? endPoint->GetPrincipalID() : 0,
                        endPoint != nullptr ? endPoint->GetConnectionID() : 0);
  server->Dispatch(request, reply, replyWritten);
  SecurityContext::Pop();
  server->SetCaller(previous);
}

bool ProtocolRequestBroker::DispatchRequest(uint8_t key, Message& request, Message& reply,
                                            CallProtocolMethodOperation& operation, EndPoint* endPoint) {
  ServerProtocol* server = FindProtocolByKey(key);
  // DO protocol requests travel in DOPROTOCOL messages only: no answer.
  if (server == nullptr && (key & 0x7F) == 1) return false;
  uint32_t callId = 0;
  if (!request.ExtractUInt32(callId)) return false;
  Message results;
  bool written = false;
  if (server != nullptr) {
    DispatchToProtocol(server, request, results, written, endPoint);
  } else {
    EventLog::Log(EventLog::kNotice, "Received a message sent to an unknown protocol (ID %d, Type %s)", key & 0x7F,
                  "server");
    operation.SetOutcome(Result(Protocol::kErrUnknownMethod));
    written = true;
  }
  if (!written) return false;
  reply.AddUInt8(static_cast<uint8_t>(key ^ Protocol::kRequestBit));
  Protocol::AddResponse(reply, operation.GetOutcome(), callId, results);
  return true;
}

void ProtocolRequestBroker::OnEndPointEvent(EndPoint* endPoint, uint32_t code) {
  if (endPoint == nullptr || endPoint->GetPrincipalID() == 0 || endPoint->GetConnectionID() == 0) return;
  {
    ScopedSchedulerLock hold;
    const std::map<uint8_t, ServerProtocol*> protocols = protocols_;
    for (auto& [key, protocol] : protocols) {
      SecurityContext::Push(endPoint->GetPrincipalID(), endPoint->GetConnectionID());
      protocol->OnEndPointEvent(endPoint, code);
      SecurityContext::Pop();
    }
  }
  if (CallContextRegister* calls = CallContextRegister::GetInstance())
    calls->FailCallsOfConnection(endPoint->GetConnectionID());
}

void ProtocolRequestBroker::OnMessageReceived(EndPoint* endPoint, PacketIn* packet) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr || packet == nullptr) return;
  auto* job = new ("ProtocolRequestBroker", 90) JobProcessProtocolMessage(this, endPoint, packet->GetPayload());
  scheduler->Queue(job);
  job->ReleaseRef();
}

void ProtocolRequestBroker::ProcessMessage(CallProtocolMethodOperation& operation, EndPoint* endPoint,
                                           const Buffer& packet) {
  current_ = endPoint;
  Message request;
  // The packet is the request's bytes: the message's own header goes first.
  if (!request.AddUInt8Array(packet.GetData(), packet.GetSize())) {
    current_ = nullptr;
    return;
  }
  uint8_t key = 0;
  if (!request.ExtractUInt8(key) || (key & Protocol::kRequestBit) == 0) {
    // Replies of client protocols come back through the protocols' own end
    // points; one here has no call to complete.
    EventLog::Log(EventLog::kNotice, "Received a message sent to an unknown client protocol (ID %d)", key & 0x7F);
    current_ = nullptr;
    return;
  }
  operation.BeginCall();
  operations_.Push(&operation);
  Message reply;
  if (DispatchRequest(key, request, reply, operation, endPoint) && !operation.IsPostponed() && endPoint != nullptr) {
    // The packet carries the reply's bytes without the message's header.
    Buffer packetOut(reply.GetPayloadSize() ? reply.GetPayloadSize() : 1);
    packetOut.Write(reply.GetBuffer()->GetData() + Message::kHeaderSize, reply.GetPayloadSize(), 0);
    endPoint->Send(packetOut, EndPoint::kSendReliable);
  }
  operations_.Pop(&operation);
  current_ = nullptr;
}

JobProcessProtocolMessage::JobProcessProtocolMessage(ProtocolRequestBroker* broker, EndPoint* endPoint,
                                                     const Buffer& packet)
    : Job("ProcessProtocoMessage"), broker_(broker), endPoint_(endPoint), packet_(new Buffer(packet)) {
  if (endPoint_ != nullptr && endPoint_->AcquireReference() == nullptr) endPoint_ = nullptr;
}

JobProcessProtocolMessage::~JobProcessProtocolMessage() {
  if (endPoint_ != nullptr) endPoint_->GetTransport()->ReleaseEndPoint(endPoint_);
  delete packet_;
}

void JobProcessProtocolMessage::Execute() {
  broker_->ProcessMessage(operation_, endPoint_, *packet_);
  if (!operation_.IsPostponed()) return;
  SetDelay(operation_.GetPostponeDelay());
  SetState(kWaiting);
}

}  // namespace Kit
