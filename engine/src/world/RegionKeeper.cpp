#include "world/RegionKeeper.h"

#include <cmath>
#include <cstring>

#include "foundation/Symbol.h"
#include "platform/TuneData.h"
#include "world/CreatureFactory.h"
#include "world/WorldLookups.h"

namespace vrk {
namespace {

RefPtr<RefObject>& KeeperFactory() {
  static RefPtr<RefObject> factory;
  return factory;
}

}  // namespace

RefObject* CreateRegionKeeper() {
  KeeperFactory() = FindCreatureFactoryBySymbol(Symbol("regionkeeper"));
  return KeeperFactory().Get();
}

RefObject* GetRegionKeeperFactory() { return KeeperFactory().Get(); }

void ReleaseRegionKeeper() { KeeperFactory() = nullptr; }

float GetRegionKeeperFrameRate() {
  constexpr uint32_t kFrameRateOffset = 3 * 4;
  // The class itself, never the "loadingerror" stand-in for a missing one.
  static const Symbol name("regionkeeper");
  const CreatureFactory* factory = FindExistingCreatureFactory(name);
  const TuneData* record = factory ? factory->GetTuneRecord() : nullptr;
  if (record == nullptr || record->GetData() == nullptr || record->GetSize() < kFrameRateOffset + 4) return 0.0f;
  float rate = 0.0f;
  std::memcpy(&rate, record->GetData() + kFrameRateOffset, sizeof rate);
  return std::isfinite(rate) && rate > 0.0f ? rate : 0.0f;
}

}  // namespace vrk
