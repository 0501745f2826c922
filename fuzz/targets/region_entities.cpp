// A region's placed entities: a symbol list, then an "entities" body read
// into a region; every class is then born as the untemplated loading-error
// placeholder, through the region's births.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "world/BehaviorRegistry.h"
#include "world/CreatureFactoryType.h"
#include "world/CreatureLists.h"
#include "world/Region.h"

VX_FUZZ_TARGET(region_entities) {
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::BehaviorRegistry::Create();
    vrk::CreateEtpDataType();
    vrk::CreateTuneDataType();
    vrk::CreateDefIntroType();
    vrk::CreatureFactoryType::Create();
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

      vrk::RefPtr<vrk::Region> region(new vrk::Region(vrk::Symbol("fuzzed")));
      {
        fuzz::BodyInput body(data, fuzz::CappedSize(size));
        region->ReadEntities(body.Input());
      }
      region->GetScriptName();
      region->BirthEntities();
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
    }
    vrk::ClearCreatureLists();
    vrk::CreatureFactoryType::Destroy();
    vrk::DestroyDefIntroType();
    vrk::DestroyTuneDataType();
    vrk::DestroyEtpDataType();
    vrk::BehaviorRegistry::Destroy();
    DestroyStreamManager();
  });
}
