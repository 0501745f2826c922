#include "kit/Plugins/TransportTable.h"

#include <cstring>

namespace Kit {

TransportTable::~TransportTable() { Shutdown(); }

void TransportTable::Add(Transport* transport) {
  if (transport != nullptr) m_transports.push_back(transport);
}

bool TransportTable::Initialize() {
  bool all = true;
  for (Transport* t : m_transports) all = t->Initialize().IsSuccess() && all;
  return all;
}

Transport* TransportTable::FindTransport(const char* name) const {
  if (name == nullptr) return nullptr;
  for (Transport* t : m_transports) {
    if (std::strcmp(t->GetScheme(), name) == 0) return t;
  }
  return nullptr;
}

void TransportTable::Shutdown() {
  for (Transport* t : m_transports) {
    t->Terminate();
    delete t;
  }
  m_transports.clear();
}

}  // namespace Kit
