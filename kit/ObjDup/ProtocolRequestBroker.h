// Service protocols as the object-duplication layer serves them: a server
// protocol answers numbered requests, the protocol request broker routes a
// request to the server protocol of its protocol byte and runs it under a
// protocol-call operation on its operation stack, and routes a reply to the
// client protocol of its byte, which completes the call it names. The DO
// core's broker serves the DO protocol (ID 1), whose requests arrive inside
// DOPROTOCOL messages; other protocols' packets arrive on an end point and
// are processed by a job each. The wire layout is in kit/Core/Protocol.h.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "kit/Core/Job.h"
#include "kit/Core/Operation.h"
#include "kit/Core/PerfCounter.h"
#include "kit/Core/Protocol.h"
#include "kit/Core/Result.h"
#include "kit/Plugins/EndPointEventHandler.h"

namespace Kit {

class Buffer;
class CallContext;
class EndPoint;
class Message;
class PacketIn;
class ProtocolRequestBroker;

// The identity under which a call runs: the principal and connection IDs of
// the calling end point. Each thread has its own stack of them, so that the
// identity pushed for a call is seen only by the thread that runs it; every
// Push is followed by one Pop on the same thread.
struct SecurityContext {
  uint32_t principalID = 0;
  uint32_t connectionID = 0;

  static void Push(uint32_t principalID, uint32_t connectionID);
  static void Pop();
  // The values on top of the calling thread's stack, 0 when it is empty.
  static uint32_t GetCurrentPID();
  static uint32_t GetCurrentCID();
  // Forgets the calling thread's stack (a thread that ends).
  static void ReleaseCurrentThread();
};

// The operation under which one attempt of a received protocol call runs.
class CallProtocolMethodOperation : public Operation {
 public:
  static constexpr uint32_t kType = 13;
  CallProtocolMethodOperation();
  uint32_t GetType() const override { return kType; }
  const char* GetName() const override { return "CallProtocolMethod"; }
  void Trace(int, uint32_t) override {}

  // Before each dispatch: one more attempt, not postponed, result success.
  void BeginCall();
  // The method asks to be run again after ms.
  void Postpone(uint32_t ms);
  bool IsPostponed() const { return postponed_; }
  uint32_t GetPostponeDelay() const { return delay_; }
  uint32_t GetAttemptCount() const { return attempts_; }
  const Result& GetOutcome() const { return outcome_; }
  void SetOutcome(const Result& outcome) { outcome_ = outcome; }

 private:
  uint32_t attempts_ = 0;
  bool postponed_ = false;
  uint32_t delay_ = 0;
  Result outcome_{Result::kSuccess};
};

class ServerProtocol : public Protocol {
 public:
  // A server protocol under id (0: given when registered).
  explicit ServerProtocol(uint32_t id = 0, const char* name = "<unknown>", uint32_t flags = 0);
  ~ServerProtocol() override;

  const char* GetType() const override { return "ServerProtocol"; }
  bool IsAKindOf(const char* type) const override;
  int GetKind() const override { return kServer; }

  // Reads the method ID and arguments from request, runs the method and
  // writes the reply's method ID and results; an unknown method sets the
  // return value to kErrUnknownMethod. Sets replyWritten either way.
  virtual void Dispatch(Message& request, Message& reply, bool& replyWritten) = 0;

  // The result of the call being dispatched (the broker's current
  // operation).
  void SetReturnValue(const Result& result);
  // The caller's end point as the transport's, null for a local call.
  EndPoint* GetCallerTransportEndPoint() const;

  // The calls dispatched to this protocol; the counter takes the
  // protocol's name ("Protocol <ID>" when it has none) on first use.
  PerfCounter* GetCallCounter() const { return counter_; }
  void CountCall();

 private:
  PerfCounter* counter_;
  bool counterNamed_ = false;
};

// Asked before each message the broker processes and, when it answered 1,
// told after it.
class ProtocolMessageHook {
 public:
  virtual ~ProtocolMessageHook() = default;
  virtual int BeforeMessage(EndPoint* endPoint, const Buffer& packet) = 0;
  virtual void AfterMessage(EndPoint* endPoint, const Buffer& packet) = 0;
};

class ProtocolRequestBroker : public EndPointEventHandler, public ProtocolBroker {
 public:
  // With a parent, replies go to the parent's client protocols, and a key
  // unknown here is looked up there and its protocol cloned into this
  // broker. Log lines name the connection a call runs for.
  explicit ProtocolRequestBroker(ProtocolRequestBroker* parent = nullptr);
  // Releases the clones it made.
  ~ProtocolRequestBroker() override;

  // Gives protocol id (when not 0) and flag kRegistered and inserts it;
  // false when its key is taken.
  bool RegisterProtocol(Protocol* protocol, uint32_t id = 0);
  // The protocol takes this broker; false (and the protocol's error hook)
  // when its key is taken.
  bool InsertProtocol(Protocol* protocol) override;
  // An absent key raises the protocol's error hook.
  void UnregisterProtocol(Protocol* protocol) override;
  Protocol* FindProtocol(uint32_t id, int kind) { return FindProtocolByKey(Protocol::MakeKey(id, kind)); }
  // The protocol under key; when absent here, a parent's is cloned in.
  Protocol* FindProtocolByKey(uint8_t key);
  size_t GetProtocolCount() const { return protocols_.size(); }

  // A packet of a protocol arrived on an end point: one job processes it.
  void OnMessageReceived(EndPoint* endPoint, PacketIn* packet) override;
  // Processes one received packet under operation: a request is
  // dispatched and, unless postponed, answered on the end point; a reply
  // goes to its client protocol.
  void ProcessMessage(CallProtocolMethodOperation& operation, EndPoint* endPoint, const Buffer& packet);

  // The dispatch step: server dispatches request (positioned after the call
  // ID) with the end point as its caller and the end point's principal and
  // connection IDs as the security context (without one, the protocol's
  // current caller's), writing into reply.
  void DispatchToProtocol(ServerProtocol* server, Message& request, Message& reply, bool& replyWritten,
                          EndPoint* endPoint);
  // A request (positioned after its protocol byte key) under operation:
  // false when nothing is to be answered; else reply holds the whole
  // answer, from its protocol byte on when withKey.
  bool DispatchRequest(uint8_t key, Message& request, Message& reply, CallProtocolMethodOperation& operation,
                       EndPoint* endPoint, bool withKey = true);
  // A reply (positioned after its protocol byte key) to the client
  // protocol of key; false when it completed no call.
  bool DispatchResponse(uint8_t key, Message& reply, EndPoint* endPoint);
  // A call of a local client protocol, served here by the server protocol
  // of its ID without the wire.
  bool CallLocal(ClientProtocol* protocol, CallContext* context, const Buffer& request) override;
  // Every registered protocol hears of the end point's event, then the
  // calls in progress sent through its connection fail (0x80010004); only
  // for an end point with a principal and a connection ID.
  void OnEndPointEvent(EndPoint* endPoint, uint32_t code) override;
  void OnEndPointEvent(EndPoint* endPoint) override;

  void SetMessageHook(ProtocolMessageHook* hook) { hook_ = hook; }
  ProtocolRequestBroker* GetParent() const { return parent_; }
  OperationStack& GetOperationStack() { return operations_; }
  Operation* GetCurrentOperation() const override { return operations_.GetTop(); }
  CallProtocolMethodOperation* GetCurrentCallOperation() const;
  EndPoint* GetCurrentEndPoint() const { return current_; }

 private:
  void TellProtocols(EndPoint* endPoint, const uint32_t* code);

  std::map<uint8_t, Protocol*> protocols_;
  std::vector<Protocol*> clones_;
  ProtocolRequestBroker* parent_;
  ProtocolMessageHook* hook_ = nullptr;
  EndPoint* current_ = nullptr;
  OperationStack operations_;
};

// One protocol packet received on an end point, processed by the broker;
// a postponed call waits its delay and runs again.
class JobProcessProtocolMessage : public Job {
 public:
  JobProcessProtocolMessage(ProtocolRequestBroker* broker, EndPoint* endPoint, const Buffer& packet);
  ~JobProcessProtocolMessage() override;
  void Execute() override;
  const CallProtocolMethodOperation& GetOperation() const { return operation_; }

 private:
  CallProtocolMethodOperation operation_;
  ProtocolRequestBroker* broker_;
  EndPoint* endPoint_;
  Buffer* packet_;
};

}  // namespace Kit
