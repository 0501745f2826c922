// campaign's parts: no network session and no online front end; its play
// states run the game flow of missions and maps, its map state is the game
// flow's, and its profile store is the save manager.
#pragma once
#include "app/ProgramParts.h"
#include "sp/app/CampaignPlayStates.h"

namespace campaign {

// The behaviour names only the single-player program has ("window",
// "playermarker", the AI brain "toplevelai"), and its enemies' script type.
int RegisterCampaignBehaviors();

// The single-player program's UI events: the save and load machines, the
// save prompts and the end of the game flow after the idle time-out.
void RegisterCampaignUIEvents();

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

// The single-player program plays no multiplayer rules and tags no other
// players; its profile store is the save manager, told of card changes.
class CampaignRules : public program::GameRules {
 public:
  void Init() override {}
  void Shutdown() override {}
  // The save manager, with the profile, slot and stamp the loader handed
  // over (a malformed hand-over ends the program with status 2).
  void CreateProfileStore() override;
  void DestroyProfileStore() override;
  CardCallback GetCardRemovedCallback() const override;
  void CreatePlayerTags() override {}
  void DestroyPlayerTags() override {}
  void UpdatePlayerTags(float) override {}
};

// The game flow's side of start-up and shutdown: the start request, the
// resource types, the game-flow manager with the player's carried state,
// the front-end holder and the single-player registries. The multiplayer
// map operations are not used: the play states run the maps.
class CampaignMapState : public program::MapState {
 public:
  explicit CampaignMapState(sp::CampaignPlayStates& states) : states_(states) {}
  void Create() override;
  void Destroy() override;
  // The player's state store, which loads the player's creature class.
  void CreatePlayerState() override;
  void OnFrame(float) override {}
  int Update(float) override;
  void LoadMap(const vrk::Symbol&) override {}
  void CycleMapList(const vrk::Symbol&) override {}
  void UnloadMap() override {}
  // A death restarts the map from the game state captured when it was
  // entered.
  void RequestRespawn() override;

  bool IsCreated() const { return created_; }

 private:
  sp::CampaignPlayStates& states_;
  bool created_ = false;
};

// What cinematics ask of the campaign: a level switch goes to that map of
// the running mission, or, for a level the mission does not hold, on to
// the next mission (the game flow ends after the last); a failed mission
// restarts from the game state captured when its map was entered.
class CampaignCinematicMission : public CinematicMission {
 public:
  void MissionFailed() override;
  void SwitchLevels(const vrk::Symbol& level) override;
};

}  // namespace campaign
