#include "mp/SkirmishParts.h"

#include "mp/NetMapStateManager.h"
#include "mp/Network.h"
#include "online/OnlineFlow.h"

namespace skirmish {

void NetSessionSystems::CreateNetwork(bool frontEnd) { Network::Create(frontEnd); }
void NetSessionSystems::CreateFrontEnd() { OnlineFlow::Create(); }

void NetSessionSystems::Destroy() {
  OnlineFlow::Destroy();
  Network::Destroy();
}

bool NetSessionSystems::HasFrontEnd() const { return Network::Get() && Network::Get()->HasFrontEnd(); }
void NetSessionSystems::StartFrontEnd(bool lan) { OnlineFlow::Start(lan); }
void NetSessionSystems::ReturnToFrontEnd() { OnlineFlow::ReturnFromGame(); }
void NetSessionSystems::UpdateFrontEnd(float dt) { OnlineFlow::Update(dt); }
bool NetSessionSystems::IsMatchReady() const { return OnlineFlow::GetState() == OnlineFlow::kStateMatchReady; }

void NetSessionSystems::LoadAndUnloadFrontEndUI() {
  NetUI::Load();
  NetUI::Unload();
}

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

}  // namespace skirmish
