#include "kit/Plugins/UpdateContext.h"

namespace Kit {

UpdateContextTable::~UpdateContextTable() {
  for (auto& entry : m_contexts) delete entry.second;
}

UpdateContextTable& UpdateContextTable::Use(UpdateContextTable*& table) {
  if (table == nullptr) table = new UpdateContextTable;
  return *table;
}

void UpdateContextTable::Delete(UpdateContextTable*& table) {
  delete table;
  table = nullptr;
}

UpdateContext* UpdateContextTable::Find(uint32_t handle, uint8_t dataset) const {
  const auto it = m_contexts.find({handle, dataset});
  return it != m_contexts.end() ? it->second : nullptr;
}

void UpdateContextTable::Set(uint32_t handle, uint8_t dataset, UpdateContext* context) {
  UpdateContext*& slot = m_contexts[{handle, dataset}];
  if (slot != context) delete slot;
  slot = context;
}

void UpdateContextTable::Remove(uint32_t handle, uint8_t dataset) {
  const auto it = m_contexts.find({handle, dataset});
  if (it == m_contexts.end()) return;
  delete it->second;
  m_contexts.erase(it);
}

}  // namespace Kit
