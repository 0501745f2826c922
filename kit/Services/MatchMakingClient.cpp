#include "kit/Services/MatchMakingClient.h"

#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Services/Gathering.h"

namespace Kit {

MatchMakingClient::MatchMakingClient(ProtocolRequestBroker* broker) : broker_(broker) {
  AnyGatheringAdapter::GetInstance().Acquire();
}

MatchMakingClient::~MatchMakingClient() {
  for (ClientProtocol* protocol : extras_) {
    broker_->UnregisterProtocol(protocol);
    protocol->SetRequestBroker(nullptr);
    protocol->SetEndPoint(nullptr);
    protocol->ReleaseRef();
  }
  AnyGatheringAdapter::GetInstance().Release();
}

bool MatchMakingClient::RegisterExtraProtocol(ClientProtocol* protocol, uint8_t id) {
  if (broker_ == nullptr || protocol == nullptr || id < kFirstExtraProtocolID) return false;
  for (ClientProtocol* registered : extras_)
    if (registered == protocol) return false;
  if (broker_->FindProtocol(id, Protocol::kClient) != nullptr) return false;
  if (!broker_->RegisterProtocol(protocol, id)) return false;
  protocol->SetEndPoint(endPoint_);
  protocol->AcquireRef();
  extras_.push_back(protocol);
  return true;
}

void MatchMakingClient::SetEndPoint(ProtocolEndPoint* endPoint) {
  endPoint_ = endPoint;
  for (ClientProtocol* protocol : extras_) protocol->SetEndPoint(endPoint);
}

}  // namespace Kit
