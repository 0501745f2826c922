// What a dataset's sending protocol keeps per recipient station: an update
// context per (DO handle, dataset index), holding that station's copy of an
// extrapolated dataset's history and filters. A station's table is made
// empty on first use and deletes its contexts when it goes with the station.
#pragma once
#include <cstdint>
#include <map>
#include <utility>

#include "kit/Core/Buffer.h"
#include "kit/Core/MemoryManager.h"

namespace Kit {

class UpdateContext : public RootObject {
 public:
  UpdateContext() = default;
  UpdateContext(const UpdateContext&) = delete;
  UpdateContext& operator=(const UpdateContext&) = delete;
  virtual ~UpdateContext() = default;

  // The history copy as the protocol encodes it; a protocol that keeps
  // filter state for the station derives from this class.
  Buffer& GetHistory() { return m_history; }

 private:
  Buffer m_history;
};

class UpdateContextTable : public RootObject {
 public:
  UpdateContextTable() = default;
  UpdateContextTable(const UpdateContextTable&) = delete;
  UpdateContextTable& operator=(const UpdateContextTable&) = delete;
  // Deletes every context.
  ~UpdateContextTable();

  // A station's table, made empty when it has none yet.
  static UpdateContextTable& Use(UpdateContextTable*& table);
  // Deletes a station's table and its contexts (nothing when there is none).
  static void Delete(UpdateContextTable*& table);

  // The context of (handle, dataset index), or null.
  UpdateContext* Find(uint32_t handle, uint8_t dataset) const;
  // Takes context (owned from here on) for the key; one already there is
  // deleted.
  void Set(uint32_t handle, uint8_t dataset, UpdateContext* context);
  // Deletes the key's context.
  void Remove(uint32_t handle, uint8_t dataset);
  size_t GetCount() const { return m_contexts.size(); }

 private:
  std::map<std::pair<uint32_t, uint8_t>, UpdateContext*> m_contexts;
};

}  // namespace Kit
