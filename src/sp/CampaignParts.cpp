#include "sp/CampaignParts.h"

#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "game/menus/OptionsScreen.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/player/PlayerBehavior.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/Watchables.h"
#include "sp/app/DialogScript.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/save/SaveManager.h"
#include "sp/save/SaveTasks.h"
#include "sp/scripting/MonsterScriptObject.h"
#include "sp/ui/CampaignHUD.h"
#include "sp/variants/AITurnQueue.h"
#include "sp/variants/PlayerCampaignState.h"
#include "sp/variants/PlayerMarkers.h"
#include "world/creatures/BehaviorRegistry.h"

namespace campaign {

int RegisterCampaignBehaviors() {
  vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
  int registered = vrk::RegisterBehaviorFactory(registry, vrk::Symbol("window"), game::FindObjectBehaviorFactory("window"));
  registered += vrk::RegisterBehaviorFactory(registry, vrk::Symbol("playermarker"), &sp::PlayerMarkerFactory);
  registered += sp::RegisterAIBehaviors();
  // The enemies' script objects are campaign's own.
  sp::RegisterMonsterScriptType();
  return registered;
}

void RegisterCampaignUIEvents() {
  sp::RegisterSaveEvents();
  sp::RegisterInGameScreenEvents();
  sp::SetHandBackHook(&sp::CampaignPlayStates::HandBackToLoader);
}

void CampaignRules::CreateProfileStore() {
  sp::SaveManager::Create();
  sp::CampaignPlayStates::HandOverLoaderOptions();
  OptionsScreen::SetProfileUpdate(&sp::StoreOptionsInCurrentProfile);
  OptionsScreen::SetAllItemsEnabled(true);
}

void CampaignRules::DestroyProfileStore() {
  OptionsScreen::SetProfileUpdate(nullptr);
  OptionsScreen::SetAllItemsEnabled(false);
  sp::SaveManager::Destroy();
}

program::GameRules::CardCallback CampaignRules::GetCardRemovedCallback() const { return &sp::OnMemoryCardChanged; }

void CampaignMapState::Create() {
  states_.ReadStartRequest();
  // Before any mission loads: its bigfile may carry dialog scripts and its
  // state script may hold them.
  sp::DialogScriptType::Create();
  sp::InstallDialogScriptValues();
  sp::GameFlowType::Create();
  sp::GameFlowManager::Create();
  sp::MissionDataType::Create();
  states_.CreateFrontEnd();
  sp::PlayerMarkerRegistry::Create();
  sp::AITurnQueue::Create();
  sp::Watchables::Create();
  // The player born by the game flow reads the state it carries.
  game::SetPlayerStartHook(&sp::StartCampaignPlayer);
  created_ = true;
}

void CampaignMapState::Destroy() {
  if (!created_) return;
  states_.DestroyFrontEnd();
  sp::CampaignHUD::Shutdown();
  if (sp::GameFlowManager* manager = sp::GameFlowManager::Get()) manager->End();
  sp::MissionDataType::Destroy();
  sp::GameFlowManager::Destroy();
  sp::GameFlowType::Destroy();
  sp::DialogScriptType::Destroy();
  game::SetPlayerStartHook(nullptr);
  sp::AITurnQueue::Destroy();
  sp::Watchables::Destroy();
  sp::PlayerMarkerRegistry::Destroy();
  created_ = false;
}

void CampaignMapState::CreatePlayerState() {
  if (sp::GameFlowManager* manager = sp::GameFlowManager::Get()) manager->CreatePlayerStore();
}

int CampaignMapState::Update(float) { return sp::GetCurrentMap() != nullptr ? kRunning : kNoMap; }

void CampaignMapState::RequestRespawn() {
  if (sp::GameFlowManager* manager = sp::GameFlowManager::Get()) manager->QueueRestart();
}

void CampaignCinematicMission::MissionFailed() {
  if (sp::GameFlowManager* manager = sp::GameFlowManager::Get()) manager->QueueRestart();
}

void CampaignCinematicMission::SwitchLevels(const vrk::Symbol& level) {
  if (sp::GameFlowManager* manager = sp::GameFlowManager::Get()) manager->QueueLevelSwitch(level);
}

}  // namespace campaign
