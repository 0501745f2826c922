#include "kit/ObjDup/ProtocolRequestBroker.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "kit/Core/CallContext.h"
#include "kit/Core/ClientProtocol.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/ThreadVariable.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/RefusalTrace.h"
#include "kit/Plugins/Stream.h"
#include "kit/Plugins/Transport.h"

namespace Kit {
namespace {

// A sender of calls (or replies) to protocols nobody serves here gets a
// line a second for each, so that a peer cannot flood the log.
bool AllowUnknownProtocolLine(EndPoint* endPoint, bool reply, uint32_t* held) {
  static std::mutex lock;
  static RefusalTrace calls, replies;
  uint32_t address = 0;
  uint16_t port = 0;
  // Only a peer on the network is limited: a local caller has no address.
  if (endPoint == nullptr || !endPoint->GetURL().GetInetAddress(address, port) || address == 0) {
    *held = 0;
    return true;
  }
  std::lock_guard<std::mutex> hold(lock);
  return (reply ? replies : calls).Allow(address, port, Time::GetTime(), held);
}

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

// --- the protocols' wire helpers

bool Protocol::AddProtocolID(Message& message, uint32_t id, int kind) { return message.AddUInt8(MakeKey(id, kind)); }

bool Protocol::AddCallContext(Message& message, CallContext* context) {
  if (context == nullptr || !context->Start()) return false;
  context->RegisterCall();
  return message.AddUInt32(context->GetCallId());
}

bool Protocol::AddMethodID(Message& message, uint32_t methodId) { return message.AddUInt32(methodId); }
bool Protocol::ExtractMethodID(Message& message, uint32_t& methodId) { return message.ExtractUInt32(methodId); }
bool Protocol::AddCallID(Message& message, uint32_t callId) { return message.AddUInt32(callId); }
bool Protocol::ExtractCallID(Message& message, uint32_t& callId) { return message.ExtractUInt32(callId); }

bool Protocol::AddResult(Message& message, const Result& result) {
  if (result.IsSuccess()) return message.AddUInt8(1);
  return message.AddUInt8(0) && message.AddUInt32(result.GetCode());
}

bool Protocol::ExtractResult(Message& message, Result& result) {
  uint8_t success = 0;
  if (!message.ExtractUInt8(success)) return false;
  if (success == 1) {
    result = Result(Result::kSuccess);
    return true;
  }
  uint32_t code = 0;
  if (success != 0 || !message.ExtractUInt32(code)) return false;
  result = Result(code);
  return true;
}

bool Protocol::AddResponse(Message& reply, const Result& result, uint32_t callId, const Message& results) {
  if (!AddResult(reply, result) || !AddCallID(reply, callId)) return false;
  return !result.IsSuccess() || reply.AddMessage(results);
}

CallContext* Protocol::FindCallContext(Message& reply) {
  uint32_t callId = 0;
  if (!ExtractCallID(reply, callId)) return nullptr;
  CallContextRegister* reg = CallContextRegister::GetInstance();
  return reg != nullptr ? reg->Find(callId) : nullptr;
}

// --- server protocols

ServerProtocol::ServerProtocol(uint32_t id, const char* name, uint32_t flags)
    : Protocol(name, flags), counter_(new ("ServerProtocol", 0) PerfCounter("<unknown>", Time::GetTime())) {
  SetProtocolID(id);
}

ServerProtocol::~ServerProtocol() { delete counter_; }

bool ServerProtocol::IsAKindOf(const char* type) const {
  return Protocol::IsAKindOf(type) || (type != nullptr && std::strcmp(type, "ServerProtocol") == 0);
}

void ServerProtocol::CountCall() {
  if (!counterNamed_) {
    counterNamed_ = true;
    if (std::strcmp(GetName().CStr(), "<unknown>") == 0) {
      String name;
      name.Format("Protocol %u", GetProtocolID());
      counter_->SetName(name.CStr());
    } else {
      counter_->SetName(GetName().CStr());
    }
  }
  counter_->Increment();
}

void ServerProtocol::SetReturnValue(const Result& result) {
  ProtocolBroker* broker = GetRequestBroker();
  Operation* op = broker != nullptr ? broker->GetCurrentOperation() : nullptr;
  if (op != nullptr && op->GetType() == CallProtocolMethodOperation::kType)
    static_cast<CallProtocolMethodOperation*>(op)->SetOutcome(result);
}

EndPoint* ServerProtocol::GetCallerTransportEndPoint() const {
  // The broker makes a transport end point the caller, or none.
  return static_cast<EndPoint*>(GetCallerEndPoint());
}

// --- the broker

ProtocolRequestBroker::ProtocolRequestBroker(ProtocolRequestBroker* parent) : parent_(parent) {
  LogLineFormatter::SetConnectionIdSource(&SecurityContext::GetCurrentCID);
}

ProtocolRequestBroker::~ProtocolRequestBroker() {
  for (Protocol* clone : clones_) {
    auto it = protocols_.find(clone->GetKey());
    if (it != protocols_.end() && it->second == clone) protocols_.erase(it);
    clone->SetRequestBroker(nullptr);
    clone->ReleaseRef();
  }
}

bool ProtocolRequestBroker::RegisterProtocol(Protocol* protocol, uint32_t id) {
  if (protocol == nullptr) return false;
  if (id != 0) protocol->SetProtocolID(id);
  protocol->SetFlag(Protocol::kRegistered);
  return InsertProtocol(protocol);
}

bool ProtocolRequestBroker::InsertProtocol(Protocol* protocol) {
  if (protocol == nullptr) return false;
  if (protocol->GetRequestBroker() != this) protocol->SetRequestBroker(this);
  const uint8_t key = protocol->GetKey();
  auto it = protocols_.find(key);
  if (it != protocols_.end()) {
    if (it->second == protocol) return true;  // a started protocol that was registered already
    protocol->ReportError("another protocol holds its ID");
    return false;
  }
  protocols_[key] = protocol;
  return true;
}

void ProtocolRequestBroker::UnregisterProtocol(Protocol* protocol) {
  if (protocol == nullptr) return;
  auto it = protocols_.find(protocol->GetKey());
  if (it == protocols_.end() || it->second != protocol) {
    protocol->ReportError("not registered");
    return;
  }
  protocols_.erase(it);
}

Protocol* ProtocolRequestBroker::FindProtocolByKey(uint8_t key) {
  auto it = protocols_.find(key);
  if (it != protocols_.end()) return it->second;
  if (parent_ == nullptr) return nullptr;
  ScopedSchedulerLock hold;
  Protocol* original = parent_->FindProtocolByKey(key);
  if (original == nullptr) return nullptr;
  Protocol* clone = original->Clone();
  if (clone == nullptr) {
    original->ReportError("cannot be cloned");
    return nullptr;
  }
  if (clone->GetProtocolID() == 0) clone->SetProtocolID(original->GetProtocolID());
  if (!InsertProtocol(clone)) {
    clone->ReleaseRef();
    return nullptr;
  }
  clones_.push_back(clone);
  return clone;
}

CallProtocolMethodOperation* ProtocolRequestBroker::GetCurrentCallOperation() const {
  Operation* op = operations_.GetTop();
  return op != nullptr && op->GetType() == CallProtocolMethodOperation::kType
             ? static_cast<CallProtocolMethodOperation*>(op)
             : nullptr;
}

void ProtocolRequestBroker::DispatchToProtocol(ServerProtocol* server, Message& request, Message& reply,
                                               bool& replyWritten, EndPoint* endPoint) {
  if (server == nullptr) return;
  server->CountCall();
  const Protocol::Caller previous = server->GetCaller();
  if (endPoint != nullptr) {
    SecurityContext::Push(endPoint->GetPrincipalID(), endPoint->GetConnectionID());
    server->SetCaller(endPoint);
  } else {
    SecurityContext::Push(server->GetCallerPID(), server->GetCallerCID());
  }
  if (server->IsFlagSet(Protocol::kUnlockedDispatch)) {
    server->Dispatch(request, reply, replyWritten);
  } else {
    ScopedSchedulerLock hold;
    server->Dispatch(request, reply, replyWritten);
  }
  // A remote caller is forgotten; a loopback caller stays.
  server->RestoreCaller(previous);
  SecurityContext::Pop();
}

bool ProtocolRequestBroker::DispatchRequest(uint8_t key, Message& request, Message& reply,
                                            CallProtocolMethodOperation& operation, EndPoint* endPoint,
                                            bool withKey) {
  Protocol* found = FindProtocolByKey(key);
  auto* server = found != nullptr && found->GetKind() == Protocol::kServer ? static_cast<ServerProtocol*>(found)
                                                                          : nullptr;
  // DO protocol requests travel in DOPROTOCOL messages only: no answer.
  if (server == nullptr && Protocol::GetIDOfKey(key) == 1) return false;
  uint32_t callId = 0;
  if (!Protocol::ExtractCallID(request, callId)) return false;
  Message results;
  bool written = false;
  if (server != nullptr) {
    DispatchToProtocol(server, request, results, written, endPoint);
  } else {
    if (uint32_t held = 0; AllowUnknownProtocolLine(endPoint, false, &held)) {
      EventLog::Log(EventLog::kNotice,
                    "Received a message sent to an unknown protocol (ID %d, Type %s) (%u more not shown)",
                    static_cast<int>(Protocol::GetIDOfKey(key)), "server", held);
    }
    operation.SetOutcome(Result(Protocol::kErrUnknownMethod));
    written = true;
  }
  if (!written) return false;
  if (withKey) reply.AddUInt8(Protocol::FlipKey(key));
  Protocol::AddResponse(reply, operation.GetOutcome(), callId, results);
  return true;
}

bool ProtocolRequestBroker::DispatchResponse(uint8_t key, Message& reply, EndPoint* endPoint) {
  Protocol* found = FindProtocolByKey(key);
  if (found == nullptr || found->GetKind() != Protocol::kClient) {
    if (uint32_t held = 0; AllowUnknownProtocolLine(endPoint, true, &held)) {
      EventLog::Log(EventLog::kNotice, "Received a message sent to an unknown client protocol (ID %d) (%u more not shown)",
                    static_cast<int>(Protocol::GetIDOfKey(key)), held);
    }
    return false;
  }
  return ClientProtocol::ProcessResponse(static_cast<ClientProtocol*>(found), reply, endPoint);
}

bool ProtocolRequestBroker::CallLocal(ClientProtocol* protocol, CallContext* context, const Buffer& request) {
  if (protocol == nullptr || context == nullptr) return false;
  ScopedSchedulerLock hold;
  Message message;
  uint8_t key = 0;
  // The packet's bytes become the message's payload; the protocol byte is
  // skipped (the server's key is the client's flipped).
  if (!message.AddUInt8Array(request.GetData(), request.GetSize()) || !message.ExtractUInt8(key)) {
    context->SetState(CallContext::kCallFailure, Result(Result::kFailure));
    return false;
  }
  const uint8_t serverKey = Protocol::FlipKey(protocol->GetKey());
  Protocol* server = FindProtocolByKey(serverKey);
  if (server != nullptr && server->GetRequestBroker() == nullptr) server->SetRequestBroker(this);
  if (server != nullptr && protocol->IsLocal())
    server->SetLoopbackCaller(protocol->GetCallerPID(), protocol->GetCallerCID());
  CallProtocolMethodOperation operation;
  operation.BeginCall();
  operations_.Push(&operation);
  Message reply;
  const bool written = DispatchRequest(serverKey, message, reply, operation, nullptr, false);
  const Result result = operation.GetOutcome();
  operations_.Pop(&operation);
  if (written) {
    reply.Rewind();
    ClientProtocol::ProcessResponse(protocol, reply, nullptr);
  }
  return result.IsSuccess();
}

void ProtocolRequestBroker::TellProtocols(EndPoint* endPoint, const uint32_t* code) {
  if (endPoint == nullptr || endPoint->GetConnectionID() == 0) return;
  // The protocols hear of authenticated connections only; but the calls of
  // a connection without a principal (the login's own) fail with it too,
  // or a login to a server that went silent would wait for ever.
  if (endPoint->GetPrincipalID() != 0) {
    ScopedSchedulerLock hold;
    const std::map<uint8_t, Protocol*> protocols = protocols_;
    for (auto& [key, protocol] : protocols) {
      SecurityContext::Push(endPoint->GetPrincipalID(), endPoint->GetConnectionID());
      if (code != nullptr) {
        protocol->OnEndPointEventWithCode(endPoint, *code);
      } else {
        protocol->OnEndPointEvent(endPoint);
      }
      SecurityContext::Pop();
    }
  }
  if (CallContextRegister* calls = CallContextRegister::GetInstance())
    calls->FailCallsOfConnection(endPoint->GetConnectionID());
}

void ProtocolRequestBroker::OnEndPointEvent(EndPoint* endPoint, uint32_t code) { TellProtocols(endPoint, &code); }

void ProtocolRequestBroker::OnEndPointEvent(EndPoint* endPoint) { TellProtocols(endPoint, nullptr); }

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
  ProtocolMessageHook* hook = hook_;
  const bool tellHook = hook != nullptr && hook->BeforeMessage(endPoint, packet) == 1;
  Message message;
  uint8_t key = 0;
  // The packet is the message's bytes: the message's own header goes first.
  if (!message.AddUInt8Array(packet.GetData(), packet.GetSize()) || !message.ExtractUInt8(key)) {
    EventLog::Log(EventLog::kNotice, "Dropped an empty protocol message");
  } else if (Protocol::IsRequestKey(key)) {
    operation.BeginCall();
    operations_.Push(&operation);
    Message reply;
    if (DispatchRequest(key, message, reply, operation, endPoint) && !operation.IsPostponed() && endPoint != nullptr) {
      // The packet carries the reply's bytes without the message's header.
      Buffer packetOut(reply.GetPayloadSize() ? reply.GetPayloadSize() : 1);
      packetOut.Write(reply.GetBuffer()->GetData() + Message::kHeaderSize, reply.GetPayloadSize(), 0);
      endPoint->Send(packetOut, EndPoint::kSendReliable);
    }
    operations_.Pop(&operation);
  } else {
    ScopedSchedulerLock hold;
    ProtocolRequestBroker* broker = parent_ != nullptr ? parent_ : this;
    broker->DispatchResponse(key, message, endPoint);
  }
  if (tellHook) hook->AfterMessage(endPoint, packet);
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
