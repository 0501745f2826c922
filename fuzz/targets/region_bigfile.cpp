// Region bigfiles through the chunk-file loader: the "region" chunks are
// read a slice at a time by the region type's requests; the regions filed
// are then registered with their creatures born (classes that are not
// loaded have no factory, so none is made) and dumped.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/ChunkLoad.h"
#include "support/EeRunner.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/creatures/CreatureLists.h"
#include "world/regions/RegionRegistry.h"
#include "world/regions/RegionType.h"

VX_FUZZ_TARGET(region_bigfile) {
  console::test::RunOnEe([&] {
    fuzz::ChunkLoadScope scope;
    vrk::CreatureFactoryType::Create();
    vrk::ClearCreatureLists();
    vrk::RegionType::Create();
    vrk::InitRegionStatics();
    scope.Load(data, size);
    vrk::LoadNamedBigFileRegions();
    vrk::DumpAllRegions();
    vrk::ShutdownRegions();
    vrk::RegionType::Destroy();
    vrk::DestroyAllCreatures();
    vrk::ClearCreatureLists();
    vrk::CreatureFactoryType::Destroy();
  });
}
