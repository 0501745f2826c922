// The station's client of the secure-connection protocol (ID 11): it
// registers the station's URLs with the back end (and so learns its
// connection ID and public URL) and asks how to reach other principals.
// The records are kit/Plugins/SecureConnectionProtocol.h's, the same code
// the back end answers with.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/ClientProtocol.h"
#include "kit/Core/Protocol.h"
#include "kit/Core/Result.h"
#include "kit/Core/String.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "kit/Services/ServiceClient.h"

namespace Kit {

class Message;

class SecureConnectionProtocolClient : public ClientProtocol {
 public:
  SecureConnectionProtocolClient();
  // The answer values go to the given places (any may be null); false
  // when the call cannot be sent (the call then ends as CallFailure).
  bool CallRegisterURLs(ProtocolCallContext* context, const std::vector<String>& urls, Result* result,
                        uint32_t* connectionId, String* publicUrl);
  // Lists are appended to, element by element.
  bool CallRequestConnectionData(ProtocolCallContext* context, uint32_t connectionId, uint32_t principalId,
                                 std::vector<ConnectionData>* list);
  bool CallRequestURLs(ProtocolCallContext* context, uint32_t connectionId, uint32_t principalId,
                       std::vector<String>* urls);

  // The reader over the values after the reply's call ID; public so that
  // the fuzz target reads exactly as the station does. An answer of
  // another method than the call's, or of an unknown one, fails with
  // 0x80010002; a short answer leaves the caller's places as they were.
  bool ReadAnswer(Message& m, ProtocolCallContext* context);

 protected:
  bool ExtractCallResults(MessageReader& reply, CallContext* context) override;
};

class SecureConnectionClient : public ServiceClient {
 public:
  SecureConnectionClient();
  ~SecureConnectionClient() override;

  bool RegisterProtocols() override;
  void UpdateProtocolEndPoints() override;

  // Registers the station's own URLs (those of the service transport's
  // "rudp" transport); the connection ID goes into the credentials, the
  // result and the public URL to the given places. False when the call
  // cannot be sent.
  bool RegisterURLs(ProtocolCallContext* context, Result* result, String* publicUrl);
  bool RequestConnectionData(ProtocolCallContext* context, uint32_t connectionId, uint32_t principalId,
                             std::vector<ConnectionData>* list);
  // Another principal's URLs (asked for with connection ID 0).
  bool RequestURLs(ProtocolCallContext* context, uint32_t principalId, std::vector<String>* urls);

  SecureConnectionProtocolClient* GetProtocolClient() const { return protocol_; }

 private:
  void TakeConnectionID(ProtocolCallContext* context);

  SecureConnectionProtocolClient* protocol_;
  uint32_t connectionId_ = 0;
};

}  // namespace Kit
