// skirmish's parts: the network session with the online front end, and the
// multiplayer map state.
#pragma once
#include "app/ProgramParts.h"

namespace skirmish {

// The network singleton and the online flow.
class NetSessionSystems : public program::SessionSystems {
 public:
  void CreateNetwork(bool frontEnd) override;
  void CreateFrontEnd() override;
  void Destroy() override;
  bool HasFrontEnd() const override;
  void StartFrontEnd(bool lan) override;
  void ReturnToFrontEnd() override;
  void UpdateFrontEnd(float dt) override;
  bool IsMatchReady() const override;
  void LoadAndUnloadFrontEndUI() override;
  void UpdateNetwork(float dt) override;
  bool InSession() const override;
  void UpdateNetObjects(float dt) override;
  void EndNetObjectsFrame() override;
  void DrawNetworkOverlay() override;
};

// The multiplayer game's rules, spawn points, player tags and profiles; the
// rules answer the model items' team queries while they run.
class MultiplayerRules : public program::GameRules {
 public:
  void Init() override;
  void Shutdown() override;
  void CreateProfileStore() override;
  void DestroyProfileStore() override;
  CardCallback GetCardRemovedCallback() const override;
  void CreatePlayerTags() override;
  void DestroyPlayerTags() override;
  void UpdatePlayerTags(float dt) override;
};

// The multiplayer map-state manager.
class NetMapState : public program::MapState {
 public:
  void Create() override;
  void Destroy() override;
  void CreatePlayerState() override;
  void OnFrame(float dt) override;
  int Update(float dt) override;
  void LoadMap(const vrk::Symbol& name) override;
  void CycleMapList(const vrk::Symbol& name) override;
  void UnloadMap() override;
  // The running map fades out; then in a match the local player's round
  // goes back to choosing, and outside one the map respawns the player.
  void RequestRespawn() override;
};

// The running map's restart in a match (the map record's restart hook):
// the local player's round goes back to choosing and true; false outside a
// match.
bool RestartMatchPlayer();

// A match has no mission: cinematics that fail it or switch levels do
// nothing here.
class NoCinematicMission : public CinematicMission {
 public:
  void MissionFailed() override {}
  void SwitchLevels(const vrk::Symbol&) override {}
};

}  // namespace skirmish
