#include "world/regions/RegionKeeper.h"

#include <cmath>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "platform/TuneData.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/regions/Region.h"
#include "world/services/WorldLookups.h"

namespace vrk {
namespace {

RefPtr<RefObject>& KeeperFactory() {
  static RefPtr<RefObject> factory;
  return factory;
}

WorldSettings& Settings() {
  static WorldSettings settings;
  return settings;
}

// Word i of the keeper record; the caller has checked the record's size.
float Word(const TuneData& record, uint32_t i) {
  float value = 0.0f;
  std::memcpy(&value, record.GetData() + i * 4, sizeof value);
  return value;
}

bool Holds(const TuneData* record, uint32_t words) {
  return record != nullptr && record->GetData() != nullptr && record->GetSize() >= words * 4;
}

}  // namespace

RefObject* CreateRegionKeeper() {
  KeeperFactory() = FindCreatureFactoryBySymbol(Symbol("regionkeeper"));
  return KeeperFactory().Get();
}

RefObject* GetRegionKeeperFactory() { return KeeperFactory().Get(); }

void ReleaseRegionKeeper() { KeeperFactory() = nullptr; }

const WorldSettings& GetWorldSettings() { return Settings(); }

void ResetWorldSettings() { Settings() = WorldSettings(); }

TuneData* GetRegionKeeperData() {
  // The class itself, never the "loadingerror" stand-in for a missing one;
  // looked up again on every call until it is found.
  static const Symbol name("regionkeeper");
  const CreatureFactory* factory = FindExistingCreatureFactory(name);
  return factory != nullptr ? factory->GetTuneRecord() : nullptr;
}

void ApplyRegionKeeperSettings() {
  const TuneData* record = GetRegionKeeperData();
  if (record == nullptr) return;
  if (!Holds(record, 11)) {
    ReportError("region keeper: the class data holds %u bytes, too few for the world settings\n", record->GetSize());
    return;
  }
  WorldSettings& s = Settings();
  s.settingA = Word(*record, 2);
  s.settingB = Word(*record, 4);
  s.vectorC = Vector3(Word(*record, 5), Word(*record, 6), Word(*record, 7));
  s.vectorCLength = std::sqrt(s.vectorC.x * s.vectorC.x + s.vectorC.y * s.vectorC.y + s.vectorC.z * s.vectorC.z);
  s.settingD = Word(*record, 8);
  s.settingE = Word(*record, 9);
  s.settingF = Word(*record, 10);
}

const float* GetRegionKeeperDrawRange() {
  const TuneData* record = GetRegionKeeperData();
  return Holds(record, 12) ? reinterpret_cast<const float*>(record->GetData() + 11 * 4) : nullptr;
}

float GetWorldSettingScale() { return Settings().settingA; }

const void* GetRegionKeeperParams(Region* region) {
  Creature* keeper = region != nullptr ? region->GetKeeperCreature() : nullptr;
  return keeper != nullptr ? keeper->GetBirthParameters().Get() : nullptr;
}

float GetRegionKeeperFrameRate() {
  const TuneData* record = GetRegionKeeperData();
  if (!Holds(record, 4)) return 0.0f;
  const float rate = Word(*record, 3);
  return std::isfinite(rate) && rate > 0.0f ? rate : 0.0f;
}

}  // namespace vrk
