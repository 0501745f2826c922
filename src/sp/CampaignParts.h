// campaign's parts: no network session and no online front end; its map
// state holds the one map being played.
#pragma once
#include "app/ProgramParts.h"

namespace campaign {

// The single-player program names the window behaviour ("window"); the
// multiplayer program builds it but leaves the name out.
int RegisterCampaignBehaviors();

// The single-player program has no session: no network, no front end.
class NoSessionSystems : public program::SessionSystems {
 public:
  void CreateNetwork(bool) override {}
  void CreateFrontEnd() override {}
  void Destroy() override {}
  bool HasFrontEnd() const override { return false; }
  void StartFrontEnd(bool) override {}
  void ReturnToFrontEnd() override {}
  void UpdateFrontEnd(float) override {}
  bool IsMatchReady() const override { return false; }
  void LoadAndUnloadFrontEndUI() override {}
  void UpdateNetwork(float) override {}
  bool InSession() const override { return false; }
  void UpdateNetObjects(float) override {}
  void EndNetObjectsFrame() override {}
  void DrawNetworkOverlay() override {}
};

// The single-player program plays no multiplayer rules, keeps no online
// profiles and tags no other players.
class NoMultiplayerRules : public program::GameRules {
 public:
  void Init() override {}
  void Shutdown() override {}
  void CreateProfileStore() override {}
  void DestroyProfileStore() override {}
  CardCallback GetCardRemovedCallback() const override { return nullptr; }
  void CreatePlayerTags() override {}
  void DestroyPlayerTags() override {}
  void UpdatePlayerTags(float) override {}
};

// The map being played, from Create to Destroy; outside that time every
// operation does nothing.
class CampaignMapState : public program::MapState {
 public:
  void Create() override;
  void Destroy() override;
  void CreatePlayerState() override;
  void OnFrame(float) override {}
  // Running (and counting the map's time) while a map is loaded.
  int Update(float dt) override;
  void LoadMap(const vrk::Symbol& name) override;
  void CycleMapList(const vrk::Symbol& name) override;
  void UnloadMap() override;

  bool IsCreated() const { return created_; }
  const vrk::Symbol& GetCurrentMap() const { return map_; }
  bool HasPlayerState() const { return playerState_; }
  float GetMapTime() const { return mapTime_; }

 private:
  bool created_ = false;
  vrk::Symbol map_;
  bool playerState_ = false;
  float mapTime_ = 0.0f;
};

// What cinematics ask of the campaign: a level switch loads the named map
// into the map state; a failed mission is reported, since the campaign
// keeps no mission state to fail yet.
class CampaignCinematicMission : public CinematicMission {
 public:
  explicit CampaignCinematicMission(CampaignMapState& mapState) : mapState_(mapState) {}
  void MissionFailed() override;
  void SwitchLevels(const vrk::Symbol& level) override;

 private:
  CampaignMapState& mapState_;
};

}  // namespace campaign
