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
};

}  // namespace skirmish
