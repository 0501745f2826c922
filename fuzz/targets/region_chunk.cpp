// Region chunks: a symbol list, then a "region" chunk body read by the
// "region" type (its cinematics through the cinematic reader); the region
// is then brought online, every class of its entities born as the
// untemplated loading-error placeholder, and dumped.
#include "cinematics/CineDataType.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/creatures/CreatureLists.h"
#include "world/regions/RegionRegistry.h"
#include "world/regions/RegionType.h"

VX_FUZZ_TARGET(region_chunk) {
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::BehaviorRegistry::Create();
    vrk::CreateEtpDataType();
    vrk::CreateTuneDataType();
    vrk::CreateDefIntroType();
    vrk::CreatureFactoryType::Create();
    vrk::CreateCineDataType();
    vrk::ClearCreatureLists();
    {
      // The placeholder's "cretrfac" record: the index of its name.
      vrk::SymbolTable names;
      names.Add(vrk::Symbol(vrk::CreatureFactoryType::kLoadingError));
      const uint8_t record[2] = {0, 0};
      vrk::MemoryInputStream input(record, sizeof record);
      input.SetSymbolTable(&names);
      vrk::RefPtr<vrk::RefObject> placeholder(
          vrk::CreatureFactoryType::Get()->Read(input, vrk::Symbol(vrk::CreatureFactoryType::kLoadingError)));
      input.SetSymbolTable(nullptr);

      vrk::RegionType::Create();
      {
        fuzz::BodyInput body(data, fuzz::CappedSize(size));
        vrk::RegionType::Get()->Read(body.Input(), vrk::Symbol("fuzzed"));
      }
      vrk::LoadNamedBigFileRegions();
      vrk::DumpAllRegions();
      vrk::RegionType::Destroy();
      vrk::DestroyAllCreatures();
    }
    vrk::ClearCreatureLists();
    vrk::DestroyCineDataType();
    vrk::CreatureFactoryType::Destroy();
    vrk::DestroyDefIntroType();
    vrk::DestroyTuneDataType();
    vrk::DestroyEtpDataType();
    vrk::BehaviorRegistry::Destroy();
    DestroyStreamManager();
  });
}
