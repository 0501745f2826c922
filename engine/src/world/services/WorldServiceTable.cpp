#include "world/services/WorldServiceTable.h"

namespace vrk {

void WorldServiceTable::Set(const Symbol& name, void* service) {
  if (service)
    services_[name] = service;
  else
    services_.erase(name);
}

void* WorldServiceTable::Find(const Symbol& name) const {
  const auto it = services_.find(name);
  return it == services_.end() ? nullptr : it->second;
}

}  // namespace vrk
