// The base of every remote-method-call protocol: a numbered set of methods
// that a server side offers and a client side calls, registered under a
// one-byte key in a request broker (the protocol ID's low 7 bits, with bit
// 0x80 for a server). A protocol with flag kRegistered registers itself with
// its broker when it starts and unregisters when it stops.
//
// Request: protocol byte (ID | 0x80), call ID (u32), method ID (u32),
// arguments. Reply: protocol byte (ID), success (u8 1), call ID, method ID
// | 0x8000, results; or protocol byte, 0, error (u32), call ID. Integers
// are little-endian.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/CallContext.h"
#include "kit/Core/Result.h"
#include "kit/Core/SystemComponent.h"

namespace Kit {

class Buffer;
class ClientProtocol;
class Message;
class Operation;
class Protocol;

// The call context of a protocol call: the places its method's returned
// values go, in order, which the client protocol fills from the reply, and
// the method called, so that a reply of another method is not read into
// them. Returning to Available forgets both.
class ProtocolCallContext : public CallContext {
 public:
  void AddOutParameter(void* out) { outs_.push_back(out); }
  void SetMethodID(uint32_t method) { method_ = method; }
  // The method called; 0 when none was noted.
  uint32_t GetMethodID() const { return method_; }
  // The place of the index-th returned value; null when none was given.
  void* GetOutParameter(uint32_t index) const { return index < outs_.size() ? outs_[index] : nullptr; }
  uint32_t GetOutParameterCount() const { return static_cast<uint32_t>(outs_.size()); }

 protected:
  void OnStateChange(int oldState, int newState) override;

 private:
  std::vector<void*> outs_;
  uint32_t method_ = 0;
};

// What a protocol needs of a transport end point: sending, and the
// identity (principal and connection IDs) of the far side.
class ProtocolEndPoint {
 public:
  static constexpr uint32_t kReliable = 0x1;  // send option bit 0
  virtual ~ProtocolEndPoint() = default;
  virtual Result Send(const Buffer& packet, uint32_t options) = 0;
  virtual uint32_t GetConnectionId() const = 0;
  virtual uint32_t GetPrincipalId() const { return 0; }
};

// What a protocol needs of its request broker.
class ProtocolBroker {
 public:
  virtual ~ProtocolBroker() = default;
  // Serves a call of a local client protocol with the server protocol of
  // the same ID; the answer is the call's success.
  virtual bool CallLocal(ClientProtocol* protocol, CallContext* context, const Buffer& request) = 0;
  // Enters protocol under its key (false when the key is taken) and takes
  // it out again.
  virtual bool InsertProtocol(Protocol* protocol) {
    (void)protocol;
    return false;
  }
  virtual void UnregisterProtocol(Protocol* protocol) { (void)protocol; }
  // The operation of the server call being processed, or null.
  virtual Operation* GetCurrentOperation() const { return nullptr; }
};

class Protocol : public SystemComponent {
 public:
  enum Kind : int { kClient = 0, kServer = 1 };
  // Registered with its broker (it registers when it starts).
  static constexpr uint32_t kRegistered = 0x1;
  // Server calls are dispatched without the scheduler lock.
  static constexpr uint32_t kUnlockedDispatch = 0x2;
  static constexpr uint8_t kRequestBit = 0x80;
  static constexpr uint32_t kReplyMethodBit = 0x8000;
  // An unknown protocol or method.
  static constexpr uint32_t kErrUnknownMethod = 0x80010002u;

  explicit Protocol(const char* name = "<unknown>", uint32_t flags = 0);
  ~Protocol() override;

  const char* GetType() const override { return "Protocol"; }
  bool IsAKindOf(const char* type) const override;

  virtual int GetKind() const = 0;
  // The transport raised an event for endPoint (the broker pushes the end
  // point's security context around each).
  virtual void OnEndPointEvent(ProtocolEndPoint* endPoint) { (void)endPoint; }
  virtual void OnEndPointEventWithCode(ProtocolEndPoint* endPoint, uint32_t code) {
    (void)endPoint;
    (void)code;
  }
  // A copy for a child broker that meets this protocol's key; null when the
  // protocol cannot be copied.
  virtual Protocol* Clone() const { return nullptr; }

  // Starts the component (Ready); the start hook registers it with its
  // broker when flag kRegistered is set. False when that fails.
  bool Start();
  // Stops it (Terminated); the stop hook unregisters it when flag
  // kRegistered is set.
  void Stop();

  // --- keys
  static uint8_t MakeKey(uint32_t id, int kind) { return static_cast<uint8_t>((id & 0x7F) | (kind == kServer ? 0x80 : 0)); }
  static uint32_t GetIDOfKey(uint8_t key) { return key & 0x7Fu; }
  static bool IsRequestKey(uint8_t key) { return (key & kRequestBit) != 0; }
  static uint8_t FlipKey(uint8_t key) { return static_cast<uint8_t>(key ^ kRequestBit); }
  uint8_t GetKey() const { return MakeKey(id_, GetKind()); }

  // --- wire helpers (defined with the message class, in the
  // object-duplication layer)
  static bool AddProtocolID(Message& message, uint32_t id, int kind);
  // Starts context, registers it with the kit's call-context register and
  // writes its call ID; false (nothing written) when it is in progress.
  static bool AddCallContext(Message& message, CallContext* context);
  static bool AddMethodID(Message& message, uint32_t methodId);
  static bool ExtractMethodID(Message& message, uint32_t& methodId);
  static bool AddCallID(Message& message, uint32_t callId);
  static bool ExtractCallID(Message& message, uint32_t& callId);
  // Success byte and, on failure, the error.
  static bool AddResult(Message& message, const Result& result);
  static bool ExtractResult(Message& message, Result& result);
  // Success byte and error, the call ID and, on success, results' payload.
  static bool AddResponse(Message& reply, const Result& result, uint32_t callId, const Message& results);
  // Reads a reply's call ID and answers the pending call it names, or null.
  static CallContext* FindCallContext(Message& reply);

  // --- fields
  uint32_t GetProtocolID() const { return id_; }
  void SetProtocolID(uint32_t id) { id_ = id; }
  bool IsFlagSet(uint32_t flag) const { return (flags_ & flag) == flag; }
  void SetFlag(uint32_t flag) { flags_ |= flag; }
  ProtocolBroker* GetRequestBroker() const { return broker_; }
  void SetRequestBroker(ProtocolBroker* broker) { broker_ = broker; }
  ProtocolEndPoint* GetEndPoint() const { return endPoint_; }
  void SetEndPoint(ProtocolEndPoint* endPoint) { endPoint_ = endPoint; }

  // The caller of the call being processed: an end point (its principal
  // and connection IDs), or none.
  void SetCaller(ProtocolEndPoint* endPoint);
  // The caller as a whole, so that a dispatch can put back the one before.
  struct Caller {
    ProtocolEndPoint* endPoint;
    uint32_t principalId;
    uint32_t connectionId;
  };
  Caller GetCaller() const { return {callerEndPoint_, callerPid_, callerCid_}; }
  void RestoreCaller(const Caller& caller) {
    callerEndPoint_ = caller.endPoint;
    callerPid_ = caller.principalId;
    callerCid_ = caller.connectionId;
  }
  // Makes the protocol local: a client's calls are served by the server
  // protocol of the same ID in its own broker, under this identity.
  void SetLoopbackCaller(uint32_t principalId, uint32_t connectionId);
  bool IsLocal() const { return local_; }
  ProtocolEndPoint* GetCallerEndPoint() const { return callerEndPoint_; }
  uint32_t GetCallerPID() const { return callerPid_; }
  uint32_t GetCallerCID() const { return callerCid_; }

 protected:
  // The start hook.
  bool Initialize() override;
  // The error hook: registry faults are logged.
  void OnError(const char* text) override;

 private:
  uint32_t id_ = 0;
  uint32_t flags_ = 0;
  ProtocolBroker* broker_ = nullptr;
  ProtocolEndPoint* endPoint_ = nullptr;
  ProtocolEndPoint* callerEndPoint_ = nullptr;
  uint32_t callerPid_ = 0;
  uint32_t callerCid_ = 0;
  bool local_ = false;
};

}  // namespace Kit
