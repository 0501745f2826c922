#include "mp/NetObjectManager.h"

#include "kit/Product/KitGlue.h"
#include "mp/DataRates.h"
#include "mp/objects/GameObjectSweeps.h"

namespace {

uint32_t s_frames = 0;
uint32_t s_endedFrames = 0;
float s_duplicaTime = 0.0f;

}  // namespace

void NetObjectManager::Init() { ApplyDataRateSettings(); }

void NetObjectManager::Update() {
  ++s_frames;
  NetKitGlue::Service(0);
  sweeps::RefreshAllDuplicaDataSets();
}

void NetObjectManager::RefreshDuplicas(float dt) {
  s_duplicaTime += dt;
  sweeps::CreateAllDuplicaGameObjects();
  sweeps::UpdateAllGameObjects(dt);
}

void NetObjectManager::EndOfFrame() { ++s_endedFrames; }
void NetObjectManager::ReleaseAfterMap() { sweeps::ReleaseAfterMap(); }

Kit::DOHandle NetObjectManager::GetCreatureHandle(const vrk::Creature* creature) {
  return sweeps::FindHandleOfAvatar(creature);
}

vrk::Creature* NetObjectManager::GetPlayerCreature(Kit::DOHandle handle) {
  return sweeps::FindAvatarByHandle<IGOPlayer>(handle);
}

vrk::Creature* NetObjectManager::GetVehicleCreature(Kit::DOHandle handle) {
  return sweeps::FindAvatarByHandle<IGOVehicle>(handle);
}

uint32_t NetObjectManager::GetFrameCount() { return s_frames; }
float NetObjectManager::GetDuplicaTime() { return s_duplicaTime; }
