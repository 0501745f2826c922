// What the two programs do differently around the frame loop. The shared
// application declares and calls these; each program's own library defines
// them: skirmish's (src/mp) runs the network session, the online front end
// and the multiplayer map state, campaign's (src/sp) has no networking.
#pragma once
#include "foundation/Symbol.h"

namespace program {

// The program's name ("skirmish", "campaign").
const char* Name();
// Names the game memory categories that only this program uses.
void RegisterMemoryCategories();
// The named bigfile of game code that start-up loads ("MPCode", "Code").
const char* CodeBigFileName();

// Start-up: the network singleton (with the front-end flag), the map-state
// manager and the online flow.
void CreateSessionSystems(bool frontEnd);
// Shutdown: the map state's player block (the map unloaded first) and the
// map-state manager; then the online flow and the network singleton.
void DestroyMapState();
void DestroySessionSystems();

// Whether the network singleton was created with its front-end flag.
bool HasFrontEnd();
// The online front end: start it (first step), return to its menus after a
// match, step it, and whether it has a joined match ready.
void StartFrontEnd(bool lan);
void ReturnToFrontEnd();
void UpdateFrontEnd(float dt);
bool IsMatchReady();
// Loads the front end's user interface and unloads it again.
void LoadAndUnloadFrontEndUI();

// The map state.
void CreatePlayerState();
void MapStateOnFrame(float dt);
// Steps the map state; 2 when the current map has finished.
int UpdateMapState(float dt);
void LoadMap(const vrk::Symbol& name);
void CycleMapList(const vrk::Symbol& name);
void UnloadMap();

}  // namespace program
