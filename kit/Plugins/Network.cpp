#include "kit/Plugins/Network.h"

#include <mutex>

namespace Kit {

namespace {

// Acquire and release test the slot and change it together.
std::mutex& InstanceLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

uint16_t Network::s_kitPort = Network::kDefaultPort;
uint32_t Network::s_connectionTimeout = Network::kDefaultConnectionTimeout;

Network::Network() : m_rootTransport(m_seeds) { InstanceControl::Register(kSlot, this); }

Network::~Network() {
  if (InstanceControl::GetInstance(kSlot) == this) InstanceControl::Unregister(kSlot);
}

Network* Network::AcquireInstance() {
  std::lock_guard<std::mutex> hold(InstanceLock());
  Network* network = GetInstance();
  if (network != nullptr) {
    network->AcquireRef();
  } else {
    network = new Network;
  }
  return network;
}

void Network::ReleaseInstance() {
  std::lock_guard<std::mutex> hold(InstanceLock());
  if (Network* network = GetInstance()) network->ReleaseRef();
}

Network* Network::GetInstance() { return static_cast<Network*>(InstanceControl::GetInstance(kSlot)); }

}  // namespace Kit
