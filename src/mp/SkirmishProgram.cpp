// skirmish: the multiplayer program. Its application runs the network
// session, the online front end and the multiplayer map state.
#include "app/GameApplication.h"
#include "app/ProgramFlow.h"
#include "foundation/MemCategory.h"
#include "mp/NetMapStateManager.h"
#include "mp/Network.h"
#include "online/OnlineFlow.h"

Application* CreateGameApplication() {
  GameApplication* app = new (GameApplication::kCategory) GameApplication();
  if (app) app->SetMode(GameApplication::kMode);
  return app;
}

namespace program {

const char* Name() { return "skirmish"; }
const char* CodeBigFileName() { return "MPCode"; }

void RegisterMemoryCategories() {
  vrk::SetMemCategoryName(104, "Network");
  vrk::SetMemCategoryName(105, "Lobby");
}

void CreateSessionSystems(bool frontEnd) {
  Network::Create(frontEnd);
  NetMapStateManager::Create();
  OnlineFlow::Create();
}

void DestroyMapState() {
  NetMapStateManager::DestroyPlayerState();
  NetMapStateManager::Destroy();
}

void DestroySessionSystems() {
  OnlineFlow::Destroy();
  Network::Destroy();
}

bool HasFrontEnd() { return Network::Get() && Network::Get()->HasFrontEnd(); }
void StartFrontEnd(bool lan) { OnlineFlow::Start(lan); }
void ReturnToFrontEnd() { OnlineFlow::ReturnFromGame(); }
void UpdateFrontEnd(float dt) { OnlineFlow::Update(dt); }
bool IsMatchReady() { return OnlineFlow::GetState() == OnlineFlow::kStateMatchReady; }

void LoadAndUnloadFrontEndUI() {
  NetUI::Load();
  NetUI::Unload();
}

void CreatePlayerState() { NetMapStateManager::CreatePlayerState(); }
void MapStateOnFrame(float dt) { NetMapStateManager::OnFrame(dt); }
int UpdateMapState(float dt) { return NetMapStateManager::Update(dt); }
void LoadMap(const vrk::Symbol& name) { NetMapStateManager::LoadMap(name); }
void CycleMapList(const vrk::Symbol& name) { NetMapStateManager::CycleMapList(name); }
void UnloadMap() { NetMapStateManager::UnloadMap(); }

}  // namespace program
