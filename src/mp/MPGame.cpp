#include "mp/MPGame.h"

#include <cstring>
#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "game/objects/TeamGame.h"
#include "mp/Network.h"
#include "platform/TuneData.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

bool s_spawnSetUp = false;

}  // namespace

void InitSpawnSetUp() { s_spawnSetUp = true; }
void ShutdownSpawnSetUp() { s_spawnSetUp = false; }
bool IsSpawnSetUp() { return s_spawnSetUp; }

namespace {

constexpr const char* kRecordName = "mpgame";

vrk::RefPtr<vrk::TuneData> s_record;
const MPGameData* s_data = nullptr;
MPMapList* s_mapList = nullptr;
MPColour s_tints[4];

void DeleteMapList() {
  if (s_mapList == nullptr) return;
  s_mapList->~MPMapList();
  vrk::Alloc::s_defAllocator->Free(s_mapList);
  s_mapList = nullptr;
}

}  // namespace

void MPGame::LoadGameData() {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  vrk::TuneData* record = type != nullptr ? vrk::FindTuneData(type, vrk::Symbol(kRecordName)) : nullptr;
  const MPGameData* data = MPGameData::FromRecord(record);
  s_record = data != nullptr ? record : nullptr;
  s_data = data;
  if (data == nullptr) return;
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(MPMapList), MPMapList::kCategory);
  if (p == nullptr) return;
  MPMapList* list = ::new (p) MPMapList(*data, record);
  DeleteMapList();
  s_mapList = list;
  for (int i = 0; i < 4; ++i) s_tints[i] = data->tints[i];
}

void MPGame::UnloadGameData() {
  DeleteMapList();
  s_data = nullptr;
  s_record = nullptr;
}

const MPGameData* MPGame::GetGameData() { return s_data; }

const char* MPGame::GetGameDataText(const MPName& name) {
  if (s_data == nullptr || name.raw() == 0) return nullptr;
  return vrk::CheckedText(name, vrk::RecordExtent(s_record.Get()), kRecordName);
}

const MPMapList* MPGame::GetMapList() { return s_mapList; }

vrk::UTF8String MPGame::GetMapDisplayName(uint32_t mapId) {
  return s_mapList != nullptr ? s_mapList->GetDisplayName(mapId) : vrk::UTF8String();
}

const MPColour& MPGame::GetClanTint(int32_t clan) {
  const int32_t i = clan + 1;
  return s_tints[i >= 0 && i < 4 ? i : 0];
}

const MPColour& MPGame::GetTeamTint(int32_t team) {
  const Network* network = Network::Get();
  const game::TeamGame* match = game::GetTeamGame();
  if (team != -1 && network != nullptr && network->InSession() && match != nullptr && match->teamClan != nullptr)
    team = match->teamClan(team);
  return GetClanTint(team);
}
