#include "sp/CampaignParts.h"

#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "game/objects/ObjectBehaviors.h"
#include "world/creatures/BehaviorRegistry.h"

namespace campaign {

int RegisterCampaignBehaviors() {
  return vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("window"),
                                      game::FindObjectBehaviorFactory("window"));
}

void CampaignMapState::Create() { created_ = true; }

void CampaignMapState::Destroy() {
  created_ = false;
  map_ = vrk::Symbol();
  playerState_ = false;
  mapTime_ = 0.0f;
}

void CampaignMapState::CreatePlayerState() {
  if (created_) playerState_ = true;
}

int CampaignMapState::Update(float dt) {
  if (!created_ || map_.IsEmpty()) return kNoMap;
  mapTime_ += dt;
  return kRunning;
}

void CampaignMapState::LoadMap(const vrk::Symbol& name) {
  if (!created_) return;
  map_ = name;
  mapTime_ = 0.0f;
}

void CampaignMapState::CycleMapList(const vrk::Symbol& name) {
  LoadMap(name);
  UnloadMap();
}

void CampaignMapState::UnloadMap() {
  if (created_) map_ = vrk::Symbol();
}

void CampaignCinematicMission::MissionFailed() {
  vrk::ReportError("cinematic: mission failed on map \"%s\"; the campaign has no mission state to record it",
                   mapState_.GetCurrentMap().GetText());
}

void CampaignCinematicMission::SwitchLevels(const vrk::Symbol& level) { mapState_.LoadMap(level); }

}  // namespace campaign
