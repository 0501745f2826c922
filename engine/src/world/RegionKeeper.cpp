#include "world/RegionKeeper.h"

#include "foundation/Symbol.h"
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

}  // namespace vrk
