// Terrain models: the render data of models placed in cell groups, which
// arrive apart from the models in "terrmodl" chunks of the cell and region
// bigfiles. The terrain model type reads those chunks into records, one
// entry of records per cell group (its key), and hands a record's render
// model and textures to the model or instance that asks for it; a record
// taken is dropped, and an entry left without records leaves the list.
//
// "terrmodl" body (each value aligned to its size): u16 key symbol; i16
// index (>= 0: the record of model `index`; < 0: a named record); u16
// instance name symbol (named only); u32 image length L and L bytes of
// render model image; u32 texture count N and N u16 texture name symbols;
// u32 instance data length M and M bytes (named only). Bodies come from
// files: a length or count past the chunk is reported and reads nothing.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"
#include "render/textures/PixmapManager.h"
#include "render/models/RenderModel.h"
#include "world/models/ModelRenderSource.h"

namespace vrk {

// What one chunk gave: a render model (null when the image was empty or did
// not build), its textures and, for a named record, the instance data.
class TerrainModelRecord : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemTerrain;
  TerrainModelRecord() = default;
  ~TerrainModelRecord() override;

  RenderModel* GetRenderModel() const { return renderModel_; }
  const Array<RefPtr<Pixmap>>& GetTextures() const { return textures_; }
  const MemoryBuffer& GetInstanceData() const { return instanceData_; }
  // Gives the render model and textures to model and keeps neither.
  void GiveTo(Model& model);
  // Drops the render model and the textures.
  void DropRenderData();

 private:
  friend class TerrainModelType;
  RenderModel* renderModel_ = nullptr;
  Array<RefPtr<Pixmap>> textures_{kCategory};
  MemoryBuffer instanceData_;
  bool taken_ = false;  // counted off its entry already
};

// The records of one cell group.
struct TerrainModelEntry {
  static constexpr int32_t kGrowth = 512;
  explicit TerrainModelEntry(const Symbol& k) : key(k) { indexed.Reserve(kGrowth); }

  Symbol key;
  Array<RefPtr<TerrainModelRecord>> indexed{kMemTerrain};  // slot i: model i, or null
  Map<Symbol, RefPtr<TerrainModelRecord>, SymbolIndexLess> named{kMemTerrain};
  int32_t count = 0;  // records not yet taken
};

// The per-instance render object of a named instance: its instance data
// over the model's render model.
class InstanceRenderObject;

class TerrainModelType : public ModelRenderSource,
                         public ::ResourceType,
                         public CategoryAllocated<TerrainModelType> {
 public:
  static constexpr MemCategory kCategory = kMemVrkSys;
  using CategoryAllocated<TerrainModelType>::operator new;
  using CategoryAllocated<TerrainModelType>::operator delete;

  TerrainModelType();
  ~TerrainModelType() override;

  bool AttachIndexedModel(Model& model, const Symbol& key, int32_t index) override;
  RenderObject* AttachNamedModel(Model& model, const Symbol& key, const Symbol& instanceName, int32_t a,
                                 int32_t b) override;
  bool BeginImmediateLoad() override;
  void EndImmediateLoad() override;
  void Clear() override;

  // Reads one chunk body (the base request runs it once the whole body is
  // buffered) and gives its record, null when the body is refused. A slot
  // or name already filled gives its record and reads no more.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  // The record of "model*key*007" (indexed) or "key#instance:a:b" (named),
  // or null.
  RefObject* Find(const Symbol& name) override;

  bool IsImmediateLoad() const { return immediate_ != 0; }
  // The entry of key, or null.
  TerrainModelEntry* FindEntry(const Symbol& key);
  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
  const List<TerrainModelEntry>& GetEntries() const { return entries_; }

  // The names under which records are known.
  static String IndexedName(const Symbol& model, const Symbol& key, int32_t index);
  static String NamedName(const Symbol& key, const Symbol& instanceName, int32_t a, int32_t b);

 private:
  TerrainModelRecord* FindIndexed(const Symbol& key, int32_t index);
  TerrainModelRecord* FindNamed(const Symbol& key, const Symbol& instanceName);
  TerrainModelEntry& FindOrAddEntry(const Symbol& key);
  // Counts the record off its entry after it was taken; without immediate
  // load the record leaves its place, and an entry without records leaves
  // the list.
  void Taken(TerrainModelEntry& entry, TerrainModelRecord& record, int32_t index, const Symbol& instanceName);
  // Reads the rest of a body into record; false (with a report) when a
  // length or count runs past the chunk.
  static bool ReadRecord(ResourceInput& input, TerrainModelRecord& record, bool named);

  List<TerrainModelEntry> entries_{kMemStlList};
  uint8_t immediate_ = 0;
};

// The world's terrain model type: created with the cell system (it becomes
// the world's model render source) and destroyed with it.
TerrainModelType* GetTerrainModelType();
TerrainModelType* CreateTerrainModelType();
void DestroyTerrainModelType();

}  // namespace vrk
