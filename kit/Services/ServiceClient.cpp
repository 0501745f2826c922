#include "kit/Services/ServiceClient.h"

#include "kit/Core/Protocol.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Services/Credentials.h"
#include "kit/Services/ServiceTransport.h"

namespace Kit {

ServiceClient::ServiceClient(int32_t connectionKind) : kind_(connectionKind) {}

ServiceClient::~ServiceClient() {
  SetCredentials(nullptr);
  endPoint_ = nullptr;
}

void ServiceClient::SetCredentials(Credentials* credentials) {
  if (credentials == credentials_) return;
  if (credentials != nullptr) credentials->AcquireRef();
  if (credentials_ != nullptr) credentials_->ReleaseRef();
  credentials_ = credentials;
}

bool ServiceClient::Bind(Credentials* credentials) {
  if (credentials == nullptr) return false;
  ScopedSchedulerLock hold;
  SetCredentials(credentials);
  transport_ = credentials->GetServiceTransport();
  if (!registered_) {
    registered_ = RegisterProtocols();
  } else if (selected_) {
    // Bound again: the protocols stay registered and take the end point
    // of the new credentials.
    SelectEndPoint(protocol_);
  }
  if (!registered_) return false;
  UpdateProtocolEndPoints();
  return true;
}

bool ServiceClient::Unbind() {
  ScopedSchedulerLock hold;
  SetCredentials(nullptr);
  endPoint_ = nullptr;
  UpdateProtocolEndPoints();
  return true;
}

void ServiceClient::SelectEndPoint(uint8_t protocol) {
  protocol_ = protocol;
  selected_ = true;
  if (credentials_ == nullptr) {
    endPoint_ = nullptr;
    return;
  }
  switch (kind_) {
    case kAuthenticationConnection: endPoint_ = credentials_->GetAuthenticationEndPoint(); break;
    case kSecureConnection: endPoint_ = credentials_->GetSecureEndPoint(); break;
    default:
      endPoint_ = credentials_->GetSecureEndPoint();
      if (credentials_->IsSpecialProtocol(protocol)) endPoint_ = credentials_->GetSpecialEndPoint();
      break;
  }
}

bool ServiceClient::IsConnected() const { return endPoint_ != nullptr && endPoint_->IsConnected(); }

ProtocolRequestBroker* ServiceClient::GetRequestBroker() const {
  return transport_ != nullptr ? transport_->GetRequestBroker() : nullptr;
}

bool ServiceClient::RegisterExtraProtocol(Protocol* protocol, uint8_t id) {
  if (protocol == nullptr || transport_ == nullptr || id < kFirstExtraProtocol || id > kLastProtocol) return false;
  if (!transport_->GetRequestBroker()->RegisterProtocol(protocol, id)) return false;
  protocol->SetEndPoint(endPoint_);
  return true;
}

}  // namespace Kit
