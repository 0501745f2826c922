// campaign: the single-player program. It has no network session and no
// online front end; its map state holds the one map being played.
#include "app/GameApplication.h"
#include "app/ProgramFlow.h"

namespace {

struct MapState {
  vrk::Symbol map;
  bool playerState = false;
  float mapTime = 0.0f;
};

MapState* s_mapState = nullptr;

}  // namespace

Application* CreateGameApplication() {
  GameApplication* app = new (GameApplication::kCategory) GameApplication();
  if (app) app->SetMode(GameApplication::kMode);
  return app;
}

namespace program {

const char* Name() { return "campaign"; }
const char* CodeBigFileName() { return "Code"; }

// campaign names the shared categories 73..103 only.
void RegisterMemoryCategories() {}

void CreateSessionSystems(bool) {
  if (!s_mapState) s_mapState = new MapState();
}

void DestroyMapState() {
  delete s_mapState;
  s_mapState = nullptr;
}

void DestroySessionSystems() {}

bool HasFrontEnd() { return false; }
void StartFrontEnd(bool) {}
void ReturnToFrontEnd() {}
void UpdateFrontEnd(float) {}
bool IsMatchReady() { return false; }
void LoadAndUnloadFrontEndUI() {}

void CreatePlayerState() {
  if (s_mapState) s_mapState->playerState = true;
}

void MapStateOnFrame(float) {}

int UpdateMapState(float dt) {
  if (!s_mapState || s_mapState->map.IsEmpty()) return 0;
  s_mapState->mapTime += dt;
  return 1;
}

void LoadMap(const vrk::Symbol& name) {
  if (!s_mapState) return;
  s_mapState->map = name;
  s_mapState->mapTime = 0.0f;
}

void CycleMapList(const vrk::Symbol& name) {
  LoadMap(name);
  UnloadMap();
}

void UnloadMap() {
  if (s_mapState) s_mapState->map = vrk::Symbol();
}

}  // namespace program
