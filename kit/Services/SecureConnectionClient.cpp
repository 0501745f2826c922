#include "kit/Services/SecureConnectionClient.h"

#include "kit/Core/Callback.h"
#include "kit/Core/MessageReader.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/Transport.h"
#include "kit/Services/Credentials.h"
#include "kit/Services/ServiceCall.h"
#include "kit/Services/ServiceTransport.h"

namespace Kit {

using ServiceWire::OutParameter;
using ServiceWire::Reply;
using ServiceWire::SendCall;

// --- the protocol client

SecureConnectionProtocolClient::SecureConnectionProtocolClient() : ClientProtocol("SecureConnectionProtocolClient") {
  SetProtocolID(SecureConnection::kProtocolId);
}

bool SecureConnectionProtocolClient::CallRegisterURLs(ProtocolCallContext* context, const std::vector<String>& urls,
                                                      Result* result, uint32_t* connectionId, String* publicUrl) {
  if (context == nullptr) return false;
  context->AddOutParameter(result);
  context->AddOutParameter(connectionId);
  context->AddOutParameter(publicUrl);
  return SendCall(this, context, SecureConnection::kRegisterURLs,
                  [&](Message& m) { return SecureConnection::AddUrlList(m, urls); });
}

bool SecureConnectionProtocolClient::CallRequestConnectionData(ProtocolCallContext* context, uint32_t connectionId,
                                                               uint32_t principalId,
                                                               std::vector<ConnectionData>* list) {
  if (context == nullptr) return false;
  context->AddOutParameter(nullptr);  // the bool answer is not kept
  context->AddOutParameter(list);
  return SendCall(this, context, SecureConnection::kRequestConnectionData,
                  [&](Message& m) { return m.AddUInt32(connectionId) && m.AddUInt32(principalId); });
}

bool SecureConnectionProtocolClient::CallRequestURLs(ProtocolCallContext* context, uint32_t connectionId,
                                                     uint32_t principalId, std::vector<String>* urls) {
  if (context == nullptr) return false;
  context->AddOutParameter(nullptr);
  context->AddOutParameter(urls);
  return SendCall(this, context, SecureConnection::kRequestURLs,
                  [&](Message& m) { return m.AddUInt32(connectionId) && m.AddUInt32(principalId); });
}

bool SecureConnectionProtocolClient::ExtractCallResults(MessageReader& reply, CallContext* context) {
  Message m;
  return ServiceWire::TakeRest(reply, m) && ReadAnswer(m, dynamic_cast<ProtocolCallContext*>(context));
}

bool SecureConnectionProtocolClient::ReadAnswer(Message& m, ProtocolCallContext* context) {
  uint32_t method = 0;
  if (!Protocol::ExtractMethodID(m, method)) return false;
  if (context != nullptr && context->GetMethodID() != 0 && method != Reply(context->GetMethodID())) {
    SetResultsError(Result(Protocol::kErrUnknownMethod));
    return false;
  }
  // Each answer reads whole into temporaries first, so that a short one
  // leaves the caller's places as they were.
  switch (method) {
    case Reply(SecureConnection::kRegisterURLs): {
      uint32_t code = 0, connection = 0;
      String url;
      if (!m.ExtractUInt32(code) || !m.ExtractUInt32(connection) || !SecureConnection::ExtractUrl(m, &url))
        return false;
      if (auto* p = OutParameter<Result>(context, 0)) *p = Result(code);
      if (auto* p = OutParameter<uint32_t>(context, 1)) *p = connection;
      if (auto* p = OutParameter<String>(context, 2)) *p = url;
      return true;
    }
    case Reply(SecureConnection::kRequestConnectionData): {
      uint8_t found = 0;
      std::vector<ConnectionData> list;
      if (!m.ExtractUInt8(found) || !SecureConnection::ExtractConnectionDataList(m, &list)) return false;
      if (auto* p = OutParameter<std::vector<ConnectionData>>(context, 1)) p->insert(p->end(), list.begin(), list.end());
      return true;
    }
    case Reply(SecureConnection::kRequestURLs): {
      uint8_t found = 0;
      std::vector<String> urls;
      if (!m.ExtractUInt8(found) || !SecureConnection::ExtractUrlList(m, &urls)) return false;
      if (auto* p = OutParameter<std::vector<String>>(context, 1)) p->insert(p->end(), urls.begin(), urls.end());
      return true;
    }
    default: SetResultsError(Result(Protocol::kErrUnknownMethod)); return false;
  }
}

// --- the service client

SecureConnectionClient::SecureConnectionClient()
    : ServiceClient(kSecureConnection), protocol_(new SecureConnectionProtocolClient()) {}

SecureConnectionClient::~SecureConnectionClient() {
  if (AreProtocolsRegistered() && GetRequestBroker() != nullptr) GetRequestBroker()->UnregisterProtocol(protocol_);
  protocol_->ReleaseRef();
}

bool SecureConnectionClient::RegisterProtocols() {
  ProtocolRequestBroker* broker = GetRequestBroker();
  if (broker == nullptr) return false;
  SelectEndPoint(SecureConnection::kProtocolId);
  return broker->RegisterProtocol(protocol_, SecureConnection::kProtocolId);
}

void SecureConnectionClient::UpdateProtocolEndPoints() {
  protocol_->SetEndPoint(GetEndPoint());
  protocol_->SetRequestBroker(GetRequestBroker());
}

bool SecureConnectionClient::RegisterURLs(ProtocolCallContext* context, Result* result, String* publicUrl) {
  ServiceTransport* transport = GetServiceTransport();
  Credentials* credentials = GetCredentials();
  if (context == nullptr || transport == nullptr || credentials == nullptr) return false;
  std::vector<String> urls;
  if (Transport* rudp = transport->GetConnectionManager()->FindTransport("rudp")) {
    const uint32_t count = rudp->GetLocalURLCount();
    for (uint32_t i = 0; i < count && urls.size() < SecureConnection::kMaxUrls; ++i) {
      StationURL* url = rudp->GetLocalURL(i);
      if (url == nullptr) continue;
      urls.emplace_back(url->GetURL());
      rudp->ReleaseLocalURL(url);
    }
  }
  // The answer lands here and reaches the credentials still bound when
  // the call succeeds; added after the send (which may reset the context)
  // and so before any completion the caller adds.
  connectionId_ = 0;
  if (!protocol_->CallRegisterURLs(context, urls, result, &connectionId_, publicUrl)) return false;
  context->AddCompletionCallback(new Callback<SecureConnectionClient, ProtocolCallContext*>(
      this, &SecureConnectionClient::TakeConnectionID, context));
  return true;
}

void SecureConnectionClient::TakeConnectionID(ProtocolCallContext* context) {
  if (context->GetState() == CallContext::kCallSuccess && GetCredentials() != nullptr)
    GetCredentials()->SetConnectionID(connectionId_);
}

bool SecureConnectionClient::RequestConnectionData(ProtocolCallContext* context, uint32_t connectionId,
                                                   uint32_t principalId, std::vector<ConnectionData>* list) {
  return protocol_->CallRequestConnectionData(context, connectionId, principalId, list);
}

bool SecureConnectionClient::RequestURLs(ProtocolCallContext* context, uint32_t principalId,
                                         std::vector<String>* urls) {
  return protocol_->CallRequestURLs(context, 0, principalId, urls);
}

}  // namespace Kit
