// Service protocols as the object-duplication layer serves them: a server
// protocol answers numbered requests, the protocol request broker routes a
// request to the server protocol of its protocol byte and runs it under a
// protocol-call operation on its operation stack. The DO core's broker
// serves the DO protocol (ID 1), whose requests arrive inside DOPROTOCOL
// messages; requests of other protocols arrive as packets on an end point
// and are processed by a job each.
//
// Request: protocol byte (ID | 0x80), call ID (u32), method ID (u32),
// arguments. Reply: protocol byte (ID), success (u8 1), call ID, method ID
// | 0x8000, results; or protocol byte, 0, error (u32), call ID. Integers
// are little-endian.
#pragma once
#include <cstdint>
#include <map>

#include "kit/Core/Job.h"
#include "kit/Core/Operation.h"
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

// The wire helpers of protocol requests and replies.
class Protocol {
 public:
  static constexpr uint8_t kRequestBit = 0x80;
  static constexpr uint32_t kReplyMethodBit = 0x8000;
  // An unknown protocol or method.
  static constexpr uint32_t kErrUnknownMethod = 0x80010002u;

  static uint8_t MakeKey(uint32_t id, bool server) { return static_cast<uint8_t>((id & 0x7F) | (server ? 0x80 : 0)); }
  // Starts context, registers it with the kit's call-context register and
  // writes its call ID; false (nothing written) when it is in progress.
  static bool AddCallContext(Message& message, CallContext* context);
  static bool AddMethodID(Message& message, uint32_t methodId);
  // Success byte and error, the call ID and, on success, results' payload.
  static bool AddResponse(Message& reply, const Result& result, uint32_t callId, const Message& results);
};

class ServerProtocol : public RootObject {
 public:
  explicit ServerProtocol(uint32_t id) : id_(id) {}
  virtual ~ServerProtocol() = default;

  uint32_t GetProtocolID() const { return id_; }
  // Reads the method ID and arguments from request, runs the method and
  // writes the reply's method ID and results; an unknown method sets the
  // return value to kErrUnknownMethod. Sets replyWritten either way.
  virtual void Dispatch(Message& request, Message& reply, bool& replyWritten) = 0;
  // An end point with a principal and a connection ID changed state
  // (faulty, disconnected); the broker tells every registered protocol.
  virtual void OnEndPointEvent(EndPoint* endPoint, uint32_t code) {
    (void)endPoint;
    (void)code;
  }

  // The result of the call being dispatched (the broker's current
  // operation).
  void SetReturnValue(const Result& result);
  // The end point of the request being dispatched, null for a local one.
  EndPoint* GetCallerEndPoint() const { return caller_; }
  void SetCaller(EndPoint* endPoint) { caller_ = endPoint; }
  void SetRequestBroker(ProtocolRequestBroker* broker) { broker_ = broker; }
  ProtocolRequestBroker* GetRequestBroker() const { return broker_; }

 private:
  uint32_t id_;
  EndPoint* caller_ = nullptr;
  ProtocolRequestBroker* broker_ = nullptr;
};

class ProtocolRequestBroker : public EndPointEventHandler {
 public:
  // Log lines name the connection a call runs for (the security
  // context's connection ID).
  ProtocolRequestBroker();
  ~ProtocolRequestBroker() override = default;

  // Registers protocol under its ID as a server; false when the key is
  // taken.
  bool RegisterProtocol(ServerProtocol* protocol);
  void UnregisterProtocol(ServerProtocol* protocol);
  ServerProtocol* FindProtocolByKey(uint8_t key) const;

  // A packet of a protocol arrived on an end point: one job processes it.
  void OnMessageReceived(EndPoint* endPoint, PacketIn* packet) override;
  // Processes one received packet under operation: a request is
  // dispatched and, unless postponed, answered on the end point.
  void ProcessMessage(CallProtocolMethodOperation& operation, EndPoint* endPoint, const Buffer& packet);

  // The dispatch step: server dispatches request (positioned after the call
  // ID) with the end point as its caller and the end point's principal and
  // connection IDs as the security context, writing into reply.
  void DispatchToProtocol(ServerProtocol* server, Message& request, Message& reply, bool& replyWritten,
                          EndPoint* endPoint);
  // A request (positioned after its protocol byte key) under operation:
  // false when nothing is to be answered; else reply holds the whole
  // answer from its protocol byte on.
  bool DispatchRequest(uint8_t key, Message& request, Message& reply, CallProtocolMethodOperation& operation,
                       EndPoint* endPoint);
  // Every registered protocol hears of the end point's event, then the
  // calls in progress sent through its connection fail (0x80010004); only
  // for an end point with a principal and a connection ID.
  void OnEndPointEvent(EndPoint* endPoint, uint32_t code) override;

  OperationStack& GetOperationStack() { return operations_; }
  CallProtocolMethodOperation* GetCurrentOperation() const;
  EndPoint* GetCurrentEndPoint() const { return current_; }

 private:
  std::map<uint8_t, ServerProtocol*> protocols_;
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
