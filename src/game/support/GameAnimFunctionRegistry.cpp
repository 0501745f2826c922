#include "game/support/GameAnimFunctionRegistry.h"

#include "anim/AnimActions.h"
#include "game/support/GameAnimCallbacks.h"
#include "world/creatures/CreatureAnimFunctions.h"

using vrk::AnimFunctionTable;
using vrk::IndexAfterEngine;
using vrk::LookUpAfterEngine;

namespace {

// The game's tables: its own functions at their numbers, the engine's
// creature functions at the others.
const vrk::AnimActionFunction kActions[GameAnimFunctionRegistry::kGameActions] = {
    &NoGameAction,           &vrk::PlayStateOnLayer,      &game::StartRandomBlend, &game::StopRandomBlend,
    &vrk::RemoveAttachment,  &vrk::RemoveAttachment2,     &vrk::AttachStreamByName, &vrk::DetachStream};
const vrk::AnimEventFunction kEvents[GameAnimFunctionRegistry::kGameEvents] = {
    &vrk::PlaySoundNearby,     &vrk::PlaySoundEvent,      &game::PlayTrackedSound,  &vrk::StartAttachedSound,
    &vrk::StopAttachedSound,   &game::PlayCreatureSound,  &vrk::SpawnAtCreature,    &vrk::SpawnAtCreatureNode,
    &vrk::AttachSpawned,       &vrk::AttachSpawnedAtNode, &vrk::RemoveAttached,     &game::AddPathTrackKey,
    &vrk::SendNamedMessage,    &game::NoGameEvent,        &game::NoGameEvent,       &game::NoGameEvent,
    &game::SendAnimSignal,     &game::SendGunState,       &game::PlayRumbleEvent,   &game::StopRumbleEvent,
    &game::SendContact,        &game::SendContactWord,    &game::SendFireEvent,     &game::SendReloadEvent,
    &game::SendAnimToggle,     &game::SendViewDisplayFlag};
const vrk::AnimCondition kConditions[GameAnimFunctionRegistry::kGameConditions] = {&game::AnimStateQueryHolds,
                                                                                   &game::MayInteractHolds};
const vrk::AnimDataMaker kMakers[GameAnimFunctionRegistry::kGameData] = {&game::MakeGameAnimValueObject,
                                                                         &game::MakeGameAnimPairObject};
const vrk::AnimDataReader kReaders[GameAnimFunctionRegistry::kGameData] = {&game::ReadGameAnimValueObject,
                                                                           &game::ReadGameAnimPairObject};

constexpr AnimFunctionTable<vrk::AnimActionFunction> kActionTable{kActions, GameAnimFunctionRegistry::kGameActions};
constexpr AnimFunctionTable<vrk::AnimRecordFunction> kRecordTable{nullptr, GameAnimFunctionRegistry::kGameRecords};
constexpr AnimFunctionTable<vrk::AnimEventFunction> kEventTable{kEvents, GameAnimFunctionRegistry::kGameEvents};
constexpr AnimFunctionTable<vrk::AnimCondition> kConditionTable{kConditions,
                                                                GameAnimFunctionRegistry::kGameConditions};
constexpr AnimFunctionTable<vrk::AnimDataMaker> kMakerTable{kMakers, GameAnimFunctionRegistry::kGameData};
constexpr AnimFunctionTable<vrk::AnimDataReader> kReaderTable{kReaders, GameAnimFunctionRegistry::kGameData};

using Engine = vrk::AnimFunctionRegistry;

}  // namespace

void NoGameAction(const void*, vrk::AnimLayerPlayer*, void*) {}

vrk::AnimActionFunction GameAnimFunctionRegistry::GetActionFunction(int32_t n) const {
  return LookUpAfterEngine(kActionTable, kEngineActions, n, Engine::GetActionFunction(n));
}
vrk::AnimRecordFunction GameAnimFunctionRegistry::GetRecordFunction(int32_t n) const {
  return LookUpAfterEngine(kRecordTable, kEngineRecords, n, Engine::GetRecordFunction(n));
}
vrk::AnimEventFunction GameAnimFunctionRegistry::GetEventFunction(int32_t n) const {
  return LookUpAfterEngine(kEventTable, kEngineEvents, n, Engine::GetEventFunction(n));
}
vrk::AnimCondition GameAnimFunctionRegistry::GetCondition(int32_t n) const {
  return LookUpAfterEngine(kConditionTable, kEngineConditions, n, Engine::GetCondition(n));
}
vrk::AnimDataMaker GameAnimFunctionRegistry::GetDataMaker(int32_t n) const {
  return LookUpAfterEngine(kMakerTable, kEngineData, n, Engine::GetDataMaker(n));
}
vrk::AnimDataReader GameAnimFunctionRegistry::GetDataReader(int32_t n) const {
  return LookUpAfterEngine(kReaderTable, kEngineData, n, Engine::GetDataReader(n));
}

int32_t GameAnimFunctionRegistry::IndexOfActionFunction(vrk::AnimActionFunction f) const {
  return IndexAfterEngine(kActionTable, kEngineActions, f, Engine::IndexOfActionFunction(f));
}
int32_t GameAnimFunctionRegistry::IndexOfRecordFunction(vrk::AnimRecordFunction f) const {
  return IndexAfterEngine(kRecordTable, kEngineRecords, f, Engine::IndexOfRecordFunction(f));
}
int32_t GameAnimFunctionRegistry::IndexOfEventFunction(vrk::AnimEventFunction f) const {
  return IndexAfterEngine(kEventTable, kEngineEvents, f, Engine::IndexOfEventFunction(f));
}
int32_t GameAnimFunctionRegistry::IndexOfCondition(vrk::AnimCondition f) const {
  return IndexAfterEngine(kConditionTable, kEngineConditions, f, Engine::IndexOfCondition(f));
}
int32_t GameAnimFunctionRegistry::IndexOfDataMaker(vrk::AnimDataMaker f) const {
  return IndexAfterEngine(kMakerTable, kEngineData, f, Engine::IndexOfDataMaker(f));
}
int32_t GameAnimFunctionRegistry::IndexOfDataReader(vrk::AnimDataReader f) const {
  return IndexAfterEngine(kReaderTable, kEngineData, f, Engine::IndexOfDataReader(f));
}
