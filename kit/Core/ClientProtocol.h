// The client side of a remote-method-call protocol: it sends a call's request
// through its end point (or, when local, through its broker) and completes
// the call from the reply, which its broker routes back to it by protocol
// byte.
//
// Reply layout after the protocol byte: success byte; on success (1) the
// call ID (u32) and the protocol's results, which the protocol reads
// (ExtractCallResults); on failure (0) the error (u32) and the call ID. A
// reply too short for these fields, or with another success byte, is
// dropped with a report: its call keeps waiting.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/Protocol.h"
#include "kit/Core/Result.h"

namespace Kit {

class CallContext;
class MessageReader;

class ClientProtocol : public Protocol {
 public:
  explicit ClientProtocol(const char* name = "<unknown>", uint32_t flags = 0) : Protocol(name, flags) {}

  const char* GetType() const override { return "ClientProtocol"; }
  bool IsAKindOf(const char* type) const override;
  int GetKind() const override { return kClient; }

  // The end point of the reply being processed.
  ProtocolEndPoint* GetCurrentCaller() const { return GetCallerEndPoint(); }

  // Sends request (the request's packet) for the call in context. Without a
  // context, or a broker, or (for a call that is not local) an end point,
  // the call ends as CallFailure (0x80010001) and the answer is false; a
  // failed send ends it as CallFailure with the send's result. A sent call
  // records the end point's connection ID. A local protocol's call is
  // served by its broker without the wire.
  static bool SendRMCMessage(ClientProtocol* protocol, CallContext* context, const Buffer& request);
  // Completes the call a reply names: CallSuccess (0x00010001) after the
  // protocol has read its results, or CallFailure with the reply's error.
  // False for an unknown call ID, a call sent through another connection
  // than the reply's end point's (none for a local call), or a malformed
  // reply.
  static bool ProcessResponse(ClientProtocol* protocol, MessageReader& reply, ProtocolEndPoint* endPoint);

 protected:
  // Reads the call's results from the reply; false when they do not read
  // (the call then ends as CallFailure, 0x80010001, or with the error the
  // reader gave SetResultsError).
  virtual bool ExtractCallResults(MessageReader& reply, CallContext* context) = 0;
  // The outcome of a call whose results the reader refuses (an unknown
  // method, say); good for the reply being read only.
  void SetResultsError(const Result& error) { resultsError_ = error; }

 private:
  Result resultsError_{Result::kFailure};
};

}  // namespace Kit
