// The environment behaviours' records: the first byte picks the tune record
// "cellhelper" (even), which the level start checks and uses, or (odd) a
// record whose data every environment and engine behaviour takes as its
// instance parameters and class data; then a symbol list and the record's
// body. The behaviours are made, stepped, drawn and asked for their label.
#include <cstring>

#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "render/effects/EffectManager.h"
#include "render/screen/FullScreenEffect.h"
#include "support/EeRunner.h"
#include "support/EngineBlock.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/models/BendyWave.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellHelper.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/EnvironmentBehaviors.h"
#include "world/environment/WorldEnvironment.h"

namespace {

// Behaviours read records of up to this many bytes; the record's data is
// copied into a zeroed block of that size so that a short record reads
// zeros past its end.
constexpr uint32_t kRecordBytes = 256;

void RunBehaviours(vrk::TuneData& record) {
  console::test::EngineBlock block(kRecordBytes);
  std::memset(block.p, 0, kRecordBytes);
  if (record.GetData() != nullptr) {
    std::memcpy(block.p, record.GetData(), record.GetSize() < kRecordBytes ? record.GetSize() : kRecordBytes);
  }
  uint32_t frame = 3;
  vrk::ClearCreatureLists();
  vrk::InstallCreatureFrameCounter(&frame);
  vrk::CreatureSetup cameraSetup;
  cameraSetup.name = vrk::Symbol("camera");
  vrk::SetActiveCameraCreature(new vrk::Creature(cameraSetup));
  for (const char* type : {"windhelper", "lightninghelper", "lightningbeamhelper", "rainhelper", "roomlabelhelper",
                           "soundvolumehelper", "cellhelper", "bendyhelper", "flag", "regionkeeper", "animated"}) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(type);
    setup.mainBehavior = vrk::BehaviorRegistry::FindFactory(vrk::Symbol(type));
    setup.parameters = block.p;
    setup.classData = block.p;
    // The copy's table slots still point into the record's blocks: the
    // behaviours check them against the record's extent.
    setup.parametersExtent = vrk::RecordExtent(&record);
    setup.classDataExtent = vrk::RecordExtent(&record);
    auto* creature = new vrk::Creature(setup);
    vrk::Behavior* behavior = creature->GetMainBehavior();
    if (behavior == nullptr) continue;
    for (float dt : {0.5f, 1.0f / 60.0f, 2.0f}) {
      behavior->HandleMessage(vrk::CreatureMessage(vrk::kMsgProcess, vrk::CreatureMessage::kModeTargeted, &dt));
    }
    behavior->HandleMessage(vrk::CreatureMessage(vrk::kMsgDraw, vrk::CreatureMessage::kModeTargeted));
    vrk::String text;
    behavior->HandleMessage(vrk::CreatureMessage(vrk::kMsgLabelText, vrk::CreatureMessage::kModeTargeted, &text));
  }
  vrk::SetActiveCameraCreature(nullptr);
  vrk::DestroyAllCreatures();
  vrk::DeletePendingCreatures();
  vrk::ClearCreatureLists();
  vrk::InstallCreatureFrameCounter(nullptr);
  vrk::ReleaseEnvironmentLists();
}

}  // namespace

VX_FUZZ_TARGET(environment_tune) {
  if (size == 0) return;
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    CreateStreamManager();
    vrk::CreateTuneDataType();
    vrk::EffectManager::Create();
    vrk::FullScreenEffectManager::Create();
    vrk::CreateWorldEnvironment();
    vrk::CellGroupManager::Create(false);
    vrk::BehaviorRegistry::Create();
    vrk::RegisterEngineBehaviors();
    vrk::BendyWaves::Create();
    {
      const bool cellHelper = (data[0] & 1) == 0;
      fuzz::BodyInput body(data + 1, size - 1);
      vrk::RefPtr<vrk::RefObject> record =
          vrk::GetTuneDataType()->Read(body.Input(), vrk::Symbol(cellHelper ? "cellhelper" : "environment"));
      if (cellHelper) {
        vrk::CellHelper::LevelStart();
        vrk::CellHelper::LevelEnd();
      } else if (record) {
        RunBehaviours(*static_cast<vrk::TuneData*>(record.Get()));
      }
    }
    vrk::BendyWaves::Destroy();
    vrk::BehaviorRegistry::Destroy();
    vrk::CellGroupManager::Destroy();
    vrk::DestroyWorldEnvironment();
    vrk::FullScreenEffectManager::Destroy();
    vrk::EffectManager::KillAll();
    vrk::EffectManager::Destroy();
    vrk::DestroyTuneDataType();
    DestroyStreamManager();
    vrk::SymbolManager::Release();
  });
}
