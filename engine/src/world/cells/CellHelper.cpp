#include "world/cells/CellHelper.h"

#include "foundation/DebugOutput.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "platform/TuneData.h"
#include "render/screen/FullScreenEffect.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroupManager.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {

namespace {

// What the level start keeps until the level ends: the tune record.
class CellHelperLevel : public Singleton<CellHelperLevel> {
 public:
  static constexpr MemCategory kCategory = kMemGame;
  RefPtr<TuneData> record;
};

// The record's default effect, or null (none named, or a bad record).
const CellHelperDefault* DefaultOf(TuneData& record) {
  if (record.GetData() == nullptr || record.GetSize() < kCellHelperDefaultOffset + 4) {
    ReportError("cellhelper: the tune record holds %u bytes, too few for its default effect\n", record.GetSize());
    return nullptr;
  }
  console::Ptr32<const CellHelperDefault> at;
  uint32_t raw = 0;
  for (uint32_t i = 0; i < 4; ++i) raw |= uint32_t{record.GetData()[kCellHelperDefaultOffset + i]} << (8 * i);
  at.set_raw(raw);
  return CheckedRecords(at, 1, RecordExtent(&record), "cellhelper", "default effect records");
}

// The cell's list from the pairs; effects that cannot be had are left out.
void SetCellEffects(Cell& cell, const console::Ptr32<const CellEffectPair>& at, int32_t count,
                    const RecordExtent& extent) {
  cell.ClearFullScreenEffects();
  const CellEffectPair* pairs = CheckedRecords(at, count, extent, "cellhelper", "effect pairs");
  for (int32_t i = 0; pairs != nullptr && i < count; ++i) {
    const char* path = CheckedText(pairs[i].path, extent, "cellhelper");
    FullScreenEffect* effect = path != nullptr ? FullScreenEffectManager::GetEffect(Symbol(path)) : nullptr;
    if (effect != nullptr) cell.AddFullScreenEffect(effect, pairs[i].weight);
  }
}

}  // namespace

void CellHelper::Initialise(const void* parameters) {
  const auto* params = static_cast<const CellHelperParams*>(parameters);
  CellGroupManager* manager = CellGroupManager::Get();
  if (params == nullptr || manager == nullptr) return;
  const CellEffectRecord* records = CheckedRecords(params->cells, params->cellCount, GetParametersExtent(), "cellhelper", "cell records");
  for (const auto& [name, cell] : manager->GetCellMap()) {
    if (cell == nullptr) continue;
    const CellEffectRecord* own = nullptr;
    for (int32_t i = 0; records != nullptr && i < params->cellCount && own == nullptr; ++i) {
      const char* cellName = CheckedText(records[i].cell, GetParametersExtent(), "cellhelper");
      if (cellName != nullptr && Symbol(cellName) == cell->GetName()) own = &records[i];
    }
    if (own != nullptr) {
      SetCellEffects(*cell, own->pairs, own->count, GetParametersExtent());
    } else {
      SetCellEffects(*cell, params->defaults, params->defaultCount, GetParametersExtent());
    }
  }
}

void CellHelper::LevelStart() {
  CellHelperLevel* level = CellHelperLevel::Create();
  TuneDataType* type = GetTuneDataType();
  TuneData* record = type != nullptr ? FindTuneData(type, Symbol("cellhelper")) : nullptr;
  if (level == nullptr || record == nullptr) return;
  level->record = record;
  const CellHelperDefault* fallback = DefaultOf(*record);
  const char* path = fallback != nullptr ? CheckedText(fallback->path, RecordExtent(record), "cellhelper") : nullptr;
  if (path == nullptr) return;
  if (FullScreenEffect* effect = FullScreenEffectManager::GetEffect(Symbol(path))) {
    SetDefaultFullScreenEffect(effect, fallback->weight);
  }
}

void CellHelper::LevelEnd() {
  SetDefaultFullScreenEffect(nullptr, 0.0f);
  CellHelperLevel::Destroy();
}

TuneData* CellHelper::GetRecord() {
  CellHelperLevel* level = CellHelperLevel::Get();
  return level != nullptr ? level->record.Get() : nullptr;
}

}  // namespace vrk
