#include "kit/Services/Credentials.h"

#include <algorithm>

namespace Kit {

Credentials::Credentials(uint32_t principal, ServiceTransport* transport) : principal_(principal), transport_(transport) {}

Credentials::~Credentials() {
  transport_ = nullptr;
  principal_ = connection_ = 0;
  authentication_ = secure_ = special_ = nullptr;
  specialProtocols_.clear();
}

ServiceTransport* Credentials::TakeServiceTransport() {
  ServiceTransport* transport = transport_;
  transport_ = nullptr;
  return transport;
}

bool Credentials::IsSpecialProtocol(uint8_t id) const {
  return std::find(specialProtocols_.begin(), specialProtocols_.end(), id) != specialProtocols_.end();
}

}  // namespace Kit
