#include "world/cells/TerrainModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "render/device/RenderObject.h"
#include "world/models/Model.h"

namespace vrk {

// The per-instance render object of a named instance: its own copy of the
// instance data, drawn over the model's render model.
class InstanceRenderObject : public RenderObject {
 public:
  explicit InstanceRenderObject(const MemoryBuffer& data) : data_(data) {}
  const MemoryBuffer& GetInstanceData() const { return data_; }

 private:
  MemoryBuffer data_;
};

namespace {

TerrainModelType* g_terrainModelType = nullptr;

// A u32 length or count of `unit`-byte items that the chunk must still hold;
// false with a report when it runs past the chunk.
bool ReadLength(ResourceInput& input, uint32_t unit, uint32_t& n, const char* what) {
  n = static_cast<uint32_t>(input.ReadI32());
  if (n <= input.GetLimitRemaining() / unit) return true;
  ReportError("terrain model: %s of %u runs past its chunk\n", what, n);
  return false;
}

// The integer of text when all of it is decimal digits (an optional sign
// first), else false.
bool ParseInt(const char* text, int32_t& out) {
  if (*text == '\0') return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

// ---- records ----

TerrainModelRecord::~TerrainModelRecord() { DropRenderData(); }

void TerrainModelRecord::GiveTo(Model& model) {
  model.SetRenderModel(renderModel_, textures_.begin(), textures_.GetCount());
  renderModel_ = nullptr;
  textures_.Clear();
}

void TerrainModelRecord::DropRenderData() {
  if (renderModel_ != nullptr) renderModel_->Release();
  renderModel_ = nullptr;
  textures_.Clear();
}

// ---- the type ----

TerrainModelType::TerrainModelType() : ::ResourceType("terrmodl") {}

TerrainModelType::~TerrainModelType() { Clear(); }

TerrainModelEntry* TerrainModelType::FindEntry(const Symbol& key) {
  for (TerrainModelEntry& entry : entries_) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

TerrainModelEntry& TerrainModelType::FindOrAddEntry(const Symbol& key) {
  if (TerrainModelEntry* entry = FindEntry(key)) return *entry;
  return entries_.emplace_back(key);
}

TerrainModelRecord* TerrainModelType::FindIndexed(const Symbol& key, int32_t index) {
  TerrainModelEntry* entry = FindEntry(key);
  if (entry == nullptr || index < 0 || index >= entry->indexed.GetCount()) return nullptr;
  return entry->indexed[index].Get();
}

TerrainModelRecord* TerrainModelType::FindNamed(const Symbol& key, const Symbol& instanceName) {
  TerrainModelEntry* entry = FindEntry(key);
  if (entry == nullptr) return nullptr;
  const auto at = entry->named.find(instanceName);
  return at != entry->named.end() ? at->second.Get() : nullptr;
}

String TerrainModelType::IndexedName(const Symbol& model, const Symbol& key, int32_t index) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(index));
  String name(model);
  name += "*";
  name += key.GetText();
  name += "*";
  name += text;
  return name;
}

String TerrainModelType::NamedName(const Symbol& key, const Symbol& instanceName, int32_t a, int32_t b) {
  char text[32];
  std::snprintf(text, sizeof text, ":%d:%d", static_cast<int>(a), static_cast<int>(b));
  String name(key);
  name += "#";
  name += instanceName.GetText();
  name += text;
  return name;
}

bool TerrainModelType::AttachIndexedModel(Model& model, const Symbol& key, int32_t index) {
  TerrainModelEntry* entry = FindEntry(key);
  TerrainModelRecord* record = FindIndexed(key, index);
  if (record == nullptr || record->GetRenderModel() == nullptr) return false;
  RefPtr<TerrainModelRecord> held(record);
  record->GiveTo(model);
  Taken(*entry, *record, index, Symbol());
  return true;
}

RenderObject* TerrainModelType::AttachNamedModel(Model& model, const Symbol& key, const Symbol& instanceName,
                                                 int32_t, int32_t) {
  TerrainModelEntry* entry = FindEntry(key);
  TerrainModelRecord* record = FindNamed(key, instanceName);
  if (record == nullptr) return nullptr;
  RefPtr<TerrainModelRecord> held(record);
  if (model.GetRenderModel() != nullptr) {
    record->DropRenderData();
  } else if (record->GetRenderModel() != nullptr) {
    record->GiveTo(model);
  }
  RenderObject* object = nullptr;
  if (record->GetInstanceData().GetSize() > 0) object = new (kMemRenderObject) InstanceRenderObject(record->GetInstanceData());
  Taken(*entry, *record, -1, instanceName);
  return object;
}

void TerrainModelType::Taken(TerrainModelEntry& entry, TerrainModelRecord& record, int32_t index,
                             const Symbol& instanceName) {
  if (!record.taken_) {
    record.taken_ = true;
    --entry.count;
  }
  if (immediate_ != 0) return;
  if (index >= 0) {
    entry.indexed[index] = nullptr;
  } else {
    entry.named.erase(instanceName);
  }
  if (entry.count > 0) return;
  for (auto at = entries_.begin(); at != entries_.end(); ++at) {
    if (&*at == &entry) {
      entries_.erase(at);
      return;
    }
  }
}

bool TerrainModelType::BeginImmediateLoad() {
  immediate_ = 1;
  return true;
}

void TerrainModelType::EndImmediateLoad() {
  immediate_ = 0;
  entries_.remove_if([](const TerrainModelEntry& entry) { return entry.count <= 0; });
}

void TerrainModelType::Clear() { entries_.clear(); }

bool TerrainModelType::ReadRecord(ResourceInput& input, TerrainModelRecord& record, bool named) {
  uint32_t length = 0;
  if (!ReadLength(input, 1, length, "image length")) return false;
  MemoryBuffer image;
  if (length > 0) {
    image = MemoryBuffer(length, 16, kMemRModel);
    if (!image.HasBlock()) {
      ReportError("terrain model: no memory for an image of %u bytes\n", length);
      return false;
    }
    input.Read(image.Data(), length);
  }
  uint32_t count = 0;
  if (!ReadLength(input, 2, count, "texture count")) return false;
  record.textures_.Reserve(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) record.textures_.Add(LookUpModelTexture(input.ReadSymbolRaw()));
  if (named) {
    uint32_t dataLength = 0;
    if (!ReadLength(input, 1, dataLength, "instance data length")) return false;
    if (dataLength > 0) {
      record.instanceData_ = MemoryBuffer(dataLength, 16, kMemRModel);
      if (!record.instanceData_.HasBlock()) {
        ReportError("terrain model: no memory for %u bytes of instance data\n", dataLength);
        return false;
      }
      input.Read(record.instanceData_.Data(), dataLength);
    }
  }
  if (image.HasBlock()) {
    record.renderModel_ =
        CreateTexturedRenderModel(image.Data(), length, record.textures_.begin(), record.textures_.GetCount());
  }
  return true;
}

RefObject* TerrainModelType::Read(ResourceInput& input, const Symbol&) {
  const Symbol key = input.ReadSymbolRaw();
  const int32_t index = static_cast<int16_t>(input.ReadU16());
  Symbol instanceName;
  if (index < 0) instanceName = input.ReadSymbolRaw();
  if (TerrainModelRecord* existing = index >= 0 ? FindIndexed(key, index) : FindNamed(key, instanceName)) {
    return existing;
  }
  RefPtr<TerrainModelRecord> record(new (kMemTerrain) TerrainModelRecord());
  if (!record || !ReadRecord(input, *record, index < 0)) return nullptr;
  TerrainModelEntry& entry = FindOrAddEntry(key);
  if (index >= 0) {
    if (index >= entry.indexed.GetCount()) {
      if (index >= entry.indexed.GetCapacity()) entry.indexed.Reserve(entry.indexed.GetCapacity() + TerrainModelEntry::kGrowth);
      entry.indexed.Resize(index + 1);
    }
    entry.indexed[index] = record;
  } else {
    entry.named[instanceName] = record;
  }
  ++entry.count;
  return record.Get();
}

RefObject* TerrainModelType::Find(const Symbol& name) {
  const char* text = name.GetText();
  const char* hash = std::strchr(text, '#');
  if (hash != nullptr && std::strchr(hash + 1, '#') == nullptr) {
    // key#instance:a:b
    const char* colon = std::strchr(hash + 1, ':');
    const char* second = colon != nullptr ? std::strchr(colon + 1, ':') : nullptr;
    if (second == nullptr || std::strchr(second + 1, ':') != nullptr) return nullptr;
    int32_t a = 0, b = 0;
    if (!ParseInt(String(colon + 1, second).CStr(), a) || !ParseInt(second + 1, b)) return nullptr;
    return FindNamed(Symbol(String(text, hash)), Symbol(String(hash + 1, colon)));
  }
  // model*key*index
  const char* star = std::strchr(text, '*');
  const char* star2 = star != nullptr ? std::strchr(star + 1, '*') : nullptr;
  if (star2 == nullptr) return nullptr;
  const char* end = std::strchr(star2 + 1, '*');
  int32_t index = 0;
  if (!ParseInt(end != nullptr ? String(star2 + 1, end).CStr() : star2 + 1, index)) return nullptr;
  return FindIndexed(Symbol(String(star + 1, star2)), index);
}

// ---- the world's type ----

TerrainModelType* GetTerrainModelType() { return g_terrainModelType; }

TerrainModelType* CreateTerrainModelType() {
  if (g_terrainModelType == nullptr) {
    g_terrainModelType = new TerrainModelType();
    if (g_terrainModelType != nullptr) ModelRenderSource::SetWorld(g_terrainModelType);
  }
  return g_terrainModelType;
}

void DestroyTerrainModelType() {
  TerrainModelType* type = g_terrainModelType;
  g_terrainModelType = nullptr;
  if (ModelRenderSource::GetWorld() == type) ModelRenderSource::SetWorld(nullptr);
  delete type;
}

}  // namespace vrk
