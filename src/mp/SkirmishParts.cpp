#include "mp/SkirmishParts.h"

#include "app/GameInput.h"
#include "app/ObjectListRecord.h"
#include "game/menus/FrontEndEvents.h"
#include "game/menus/OptionsScreen.h"
#include "game/objects/TeamGame.h"
#include "game/player/NetSession.h"
#include "mp/Announcer.h"
#include "mp/LanMatchFlow.h"
#include "mp/LocalPlayer.h"
#include "mp/MPGame.h"
#include "mp/NetMapStateManager.h"
#include "mp/NetObjectManager.h"
#include "mp/PlayerTags.h"
#include "mp/ProfileOptions.h"
#include "mp/SpectatorCamera.h"
#include "mp/ui/MPScreens.h"
#include "mp/Network.h"
#include "online/MPProfileStore.h"
#include "online/MPProfiles.h"
#include "online/NetLobby.h"
#include "online/OnlineFlow.h"
#include "ui/HUDPlayerTags.h"
#include "ui/UIModelItem.h"

namespace skirmish {

void NetSessionSystems::CreateNetwork(bool frontEnd) { Network::Create(frontEnd); }
void NetSessionSystems::CreateFrontEnd() { OnlineFlow::Create(); }

void NetSessionSystems::Destroy() {
  LanMatchFlow::Shutdown();
  OnlineFlow::Destroy();
  NetLobby::Destroy();
  Network::Destroy();
}

bool NetSessionSystems::HasFrontEnd() const { return Network::Get() && Network::Get()->HasFrontEnd(); }
void NetSessionSystems::StartFrontEnd(bool lan) {
  if (Network* network = Network::Get()) network->SetMode(lan ? Network::kModeLAN : Network::kModeOnline);
  // The online front end works through the back end's lobby, which logs
  // in at once.
  if (!lan) NetLobby::Create();
  if (NetLobby* lobby = GetNetLobby(); lobby != nullptr && !lan) lobby->Login();
  OnlineFlow::Start(lan);
  LanMatchFlow::Start();
}
void NetSessionSystems::ReturnToFrontEnd() { OnlineFlow::ReturnFromGame(); }
void NetSessionSystems::UpdateFrontEnd(float dt) {
  OnlineFlow::Update(dt);
  LanMatchFlow::Update(dt);
}
// A LAN match the options hosted or joined plays its maps as the session
// gives them.
bool NetSessionSystems::IsMatchReady() const {
  return OnlineFlow::GetState() == OnlineFlow::kStateMatchReady || LanMatchFlow::IsMatchReady();
}

void NetSessionSystems::LoadAndUnloadFrontEndUI() {
  NetUI::Load();
  NetUI::Unload();
}

// The network's step, then the session master's score and round upkeep,
// the rounds announced as every station sees them, and the spectator view
// of a participant who is not playing.
void NetSessionSystems::UpdateNetwork(float dt) {
  if (Network* network = Network::Get()) network->Update(dt);
  if (InSession()) NetObjectManager::UpdateRounds(false);
  if (InSession()) RoundAnnouncements::Update();
  else RoundAnnouncements::Reset();
  SpectatorCamera::UpdateLocal(dt);
}

bool NetSessionSystems::InSession() const { return Network::Get() && Network::Get()->InSession(); }

void NetSessionSystems::UpdateNetObjects(float dt) {
  // The session may end in the first step.
  if (InSession()) NetObjectManager::Update();
  if (InSession()) NetObjectManager::RefreshDuplicas(dt);
  UpdateMultiplayerScreens();
}

void NetSessionSystems::EndNetObjectsFrame() {
  if (InSession()) NetObjectManager::EndOfFrame();
}

void NetSessionSystems::DrawNetworkOverlay() {
  if (Network* network = Network::Get()) network->DrawOverlay();
}

namespace {

// Leaving the match: the map state lets the map go and the player's input
// drops its on-foot and vehicle maps.
void LeaveRunningMatch() {
  NetMapStateManager::RequestLeave();
  if (GameInput* input = GameInput::Get()) input->SetMode(GameInput::kModeNone);
}

// The model items' team colours follow the running match: a team's colour
// is its clan's, and the local team's shows only in a match with a game type.
bool MatchWithGameType() {
  const game::NetSession* session = game::GetNetSession();
  return game::IsNetworkGame() && session != nullptr && session->GameType() != 0;
}

int32_t ClanOfTeam(int32_t team) {
  const game::TeamGame* match = game::GetTeamGame();
  return match != nullptr && match->teamClan != nullptr ? match->teamClan(team) : team;
}

}  // namespace

bool RestartMatchPlayer() {
  if (Network::Get() == nullptr || !Network::Get()->InSession()) return false;
  // The world of a match is shared: it is never reset for one player.
  if (IGOLocalPlayer* local = IGOLocalPlayer::Get()) local->OnMapRestart();
  return true;
}

void MultiplayerRules::Init() {
  InitSpawnSetUp();
  MPGame::Init();
  MPGame::LoadGameData();
  LeaveMatchHandler::SetLeaveHook(&LeaveRunningMatch);
  ObjectListRecord::SetRestartHook(&RestartMatchPlayer);
  UITeamQueries& ui = UITeamQueries::Get();
  ui.networkGame = &MatchWithGameType;
  ui.localTeam = &game::LocalTeam;
  ui.clanOfTeam = &ClanOfTeam;
}

void MultiplayerRules::Shutdown() {
  UITeamQueries::Get() = UITeamQueries{};
  LeaveMatchHandler::SetLeaveHook(nullptr);
  ObjectListRecord::SetRestartHook(nullptr);
  MPGame::UnloadGameData();
  MPGame::Shutdown();
  ShutdownSpawnSetUp();
}

void MultiplayerRules::CreateProfileStore() {
  MPProfileStore::Create();
  MPProfiles::Create();
  OptionsScreen::SetProfileUpdate(&StoreOptionsInCurrentProfile);
}

void MultiplayerRules::DestroyProfileStore() {
  OptionsScreen::SetProfileUpdate(nullptr);
  MPProfiles::Destroy();
  MPProfileStore::Destroy();
}
program::GameRules::CardCallback MultiplayerRules::GetCardRemovedCallback() const { return &OnMemoryCardRemoved; }

void MultiplayerRules::CreatePlayerTags() {
  SpawnPointChooser::Create();
  PlayerTags::Create();
  RegisterPlayerTagsGroupType();  // the tag display is this program's alone
}

// Their destruction runs in the reverse order.
void MultiplayerRules::DestroyPlayerTags() {
  SpectatorCamera::ShutdownLocal();
  PlayerTags::Destroy();
  SpawnPointChooser::Destroy();
}

void MultiplayerRules::UpdatePlayerTags(float dt) { PlayerTags::Update(dt); }

void NetMapState::Create() { NetMapStateManager::Create(); }

void NetMapState::Destroy() {
  NetMapStateManager::DestroyPlayerState();
  NetMapStateManager::Destroy();
}

void NetMapState::CreatePlayerState() { NetMapStateManager::CreatePlayerState(); }
void NetMapState::OnFrame(float dt) { NetMapStateManager::OnFrame(dt); }
int NetMapState::Update(float dt) { return NetMapStateManager::Update(dt); }
void NetMapState::LoadMap(const vrk::Symbol& name) { NetMapStateManager::LoadMap(name); }
void NetMapState::CycleMapList(const vrk::Symbol& name) { NetMapStateManager::CycleMapList(name); }
void NetMapState::UnloadMap() { NetMapStateManager::UnloadMap(); }
// The screen fades out first; then, in a match, the player's round brings
// it back (RestartMatchPlayer), and outside one the scene starts again.
void NetMapState::RequestRespawn() {
  if (ObjectListRecord* map = GetCurrentMapRecord()) {
    map->RequestTransition(ObjectListRecord::kRespawn);
    return;
  }
  RestartMatchPlayer();
}

}  // namespace skirmish
