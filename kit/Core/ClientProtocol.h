// The client side of a remote-method-call protocol: it sends a call's request
// through its end point (or, when local, through its broker) and completes
// the call from the reply.
//
// Reply layout after the protocol byte (read by the broker): success byte;
// on success (1) the call ID (u32) and the protocol's results, which the
// protocol reads (ExtractCallResults); on failure (0) the error (u32) and
// the call ID. A reply too short for these fields, or with another success
// byte, is dropped with a report: its call keeps waiting for its time-out.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/Result.h"
#include "kit/Core/SystemComponent.h"

namespace Kit {

class CallContext;
class ClientProtocol;
class MessageReader;

// What the protocol needs of a transport end point.
class ProtocolEndPoint {
 public:
  static constexpr uint32_t kReliable = 0x1;  // send option bit 0
  virtual ~ProtocolEndPoint() = default;
  virtual Result Send(const Buffer& packet, uint32_t options) = 0;
  virtual uint32_t GetConnectionId() const = 0;
};

// What the protocol needs of its request broker: serving a call locally.
class ProtocolBroker {
 public:
  virtual ~ProtocolBroker() = default;
  virtual bool CallLocal(ClientProtocol* protocol, CallContext* context, const Buffer& request) = 0;
};

class ClientProtocol : public SystemComponent {
 public:
  explicit ClientProtocol(const char* name = "<unknown>") : SystemComponent(name) {}

  const char* GetType() const override { return "ClientProtocol"; }
  bool IsAKindOf(const char* type) const override;

  void SetRequestBroker(ProtocolBroker* broker) { broker_ = broker; }
  void SetEndPoint(ProtocolEndPoint* endPoint) { endPoint_ = endPoint; }
  // Calls of a local protocol are served through the broker, not sent.
  void SetLocal(bool local) { local_ = local; }
  // The end point of the reply being processed.
  ProtocolEndPoint* GetCurrentCaller() const { return currentCaller_; }

  // Sends request (the request's packet) for the call in context. Without a
  // context, broker or end point the call ends as CallFailure (0x80010001)
  // and the answer is false; a failed send ends it as CallFailure with the
  // send's result. A sent call records the end point's connection ID.
  static bool SendRMCMessage(ClientProtocol* protocol, CallContext* context, const Buffer& request);
  // Completes the call a reply names: CallSuccess (0x00010001) after the
  // protocol has read its results, or CallFailure with the reply's error.
  // False for an unknown call ID or a malformed reply.
  static bool ProcessResponse(ClientProtocol* protocol, MessageReader& reply, ProtocolEndPoint* endPoint);

 protected:
  // Reads the call's results from the reply; false when they do not read
  // (the call then ends as CallFailure, 0x80010001).
  virtual bool ExtractCallResults(MessageReader& reply, CallContext* context) = 0;

 private:
  ProtocolBroker* broker_ = nullptr;
  ProtocolEndPoint* endPoint_ = nullptr;
  ProtocolEndPoint* currentCaller_ = nullptr;
  bool local_ = false;
};

}  // namespace Kit
