// The running game flow. Three state objects follow the player through the
// campaign: GlobalState for the game flow, MissionState for the current
// mission and MapState for each loaded map; the one GameFlowManager owns
// them and the player's carried state. The debug menus "Select Mission" and
// "Select Map" let a developer pick where to start, and the global state
// keeps the best time of each map.
//
// Global states: 0 no mission, 1 loading a mission, 2 mission running,
// 3 leaving the mission, 4 unloading it, 5 "Select Mission" menu open.
// Mission states: 0 no map, 1 loading or restoring a map, 2 map running,
// 3 leaving the map, 4 unloading it, 5 a map change waiting for the save
// prompt, 6 "Select Map" menu open.
//
// Saved state (the game-state stream): the global scope, then the mission's
// in a block, then one block per map of the mission (GameFlowManager::Save).
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "sp/flow/GameFlowData.h"
#include "sp/flow/MapState.h"
#include "sp/flow/PlayerStateStore.h"

namespace vrk {
class ScriptObject;
class StateReader;
class StateWriter;
}  // namespace vrk

class UIPopupMenu;

namespace sp {

// Start modes of a game flow (its missions) and of a mission (its maps):
// the first, the one named, every one once in turn, or the debug menu.
enum StartMode : int32_t { kStartFirst = 0, kStartNamed = 1, kStartEach = 2, kStartMenu = 3 };

// What starts a game flow: the part of the start request from the game
// flow's name on.
struct FlowRequest {
  vrk::Symbol flowName;
  int32_t flowMode = kStartFirst;
  vrk::Symbol missionName;
  int32_t missionMode = kStartFirst;
  vrk::Symbol mapName;
};

// The script instance of a game-flow object: made from the state class,
// pinned while held, its saved variables copied in and out through the
// class's saved-variables record.
class FlowScriptInstance {
 public:
  ~FlowScriptInstance() { Stop(); }
  // Reads the frame (the record's value bytes) from reader when it holds
  // data, makes the instance, copies the frame into it and starts it.
  void Start(const FlowScript& script, vrk::StateReader& reader);
  // When an instance exists: pads to 4, then the frame of its variables.
  void Save(const FlowScript& script, vrk::StateWriter& writer) const;
  // Stops the instance, frees its data and unpins it.
  void Stop();
  vrk::ScriptObject* Get() const { return object_; }

 private:
  vrk::ScriptObject* object_ = nullptr;
};

// One map of a mission: empty, live (its MapState) or saved (the bytes of a
// map record, from a loaded saved game).
struct MapSlot {
  enum Kind : int32_t { kEmpty = 0, kLive = 1, kSaved = 2 };
  vrk::Symbol name;
  int32_t kind = kEmpty;
  MapState* live = nullptr;
  vrk::Array<uint8_t> saved{vrk::kMemGameFlow};

  // A live map is dumped and deleted, a snapshot freed.
  void Clear();
  // Writes the slot's contents: a live map's record, a snapshot's bytes.
  void Save(vrk::StateWriter& writer) const;
  // Takes the snapshot out (the slot empties) and loads the live map from
  // it with the entry.
  void Restore(const MapEntry& entry);
};

class GlobalState;

class MissionState : public vrk::CategoryAllocated<MissionState> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;
  enum State : int32_t {
    kNoMap = 0, kLoadingMap = 1, kMapRunning = 2, kLeavingMap = 3, kUnloadingMap = 4, kWaitingForPrompt = 5, kMenu = 6
  };
  // UI events the entry of a map waits for: the save prompt, the save
  // screen entry and the save itself (which the save screen raises).
  static constexpr int32_t kSavePromptEvent = 108;
  static constexpr int32_t kSaveScreenEvent = 507;
  static constexpr int32_t kSaveEvent = 103;

  explicit MissionState(MissionData* data);
  ~MissionState();
  MissionState(const MissionState&) = delete;
  MissionState& operator=(const MissionState&) = delete;

  // Starts the script, restores the player's mission block, then either
  // reads the maps back (a reader with data) or starts by mode.
  void Load(vrk::StateReader& reader, int32_t mode, const vrk::Symbol& mapName);
  // Leaves the current map and stops the script.
  void Unload();
  void Save(vrk::StateWriter& writer) const;

  int32_t FindMap(const vrk::Symbol& name) const;
  // Loads the map of slot index at once (state 1, then 2).
  void LoadMap(int32_t index, vrk::StateReader& reader, const MapEntry& entry);
  // Schedules the map's entry: captures the game state and offers a save;
  // the map loads once the prompt is done (state 5).
  void EnterMap(int32_t index, const MapEntry& entry);
  // States 2 and 3 only: the current slot emptied.
  void LeaveMap();
  // Only while a map runs: the index of the map (negative when not found,
  // the current index for the current map), 1 when the current map refused
  // to leave, 3 when the change is under way. 2 outside the running state.
  int32_t ScheduleMapChange(const vrk::Symbol& name, const vrk::Symbol& entry);
  // Per frame: 3 while leaving or after a map change, 1 or 2 from the
  // running map's Update, else 0.
  int32_t Update(float dt);

  // The "Select Map" menu (state 6).
  void OpenMapMenu();
  void UpdateMenu();
  bool IsMemorialMap(int32_t index) const;

  MapState* GetCurrentMap() const;
  MissionData* GetData() const { return data_.Get(); }
  int32_t GetState() const { return state_; }
  int32_t GetMapIndex() const { return mapIndex_; }
  // The map a capture records: the running one, or the one whose entry
  // waits for the save prompt; -1 for none.
  int32_t GetSavedMapIndex() const;
  const vrk::Array<MapSlot>& GetSlots() const { return slots_; }
  vrk::ScriptObject* GetScript() const { return script_.Get(); }
  UIPopupMenu* GetMenu() const { return menu_; }

 private:
  void StartMaps(int32_t mode, const vrk::Symbol& mapName);
  void ReadMaps(vrk::StateReader& reader);
  void CloseMenu();

  vrk::RefPtr<MissionData> data_;
  FlowScriptInstance script_;
  UIPopupMenu* menu_ = nullptr;  // owned
  vrk::Array<MapSlot> slots_{kCategory};
  int32_t mapIndex_ = -1;
  int32_t state_ = kNoMap;
  int32_t scheduledIndex_ = -1;
  int32_t scheduledMode_ = 0;
  vrk::Symbol scheduledEntry_;
};

class GlobalState : public vrk::CategoryAllocated<GlobalState> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;
  enum State : int32_t { kNoMission = 0, kLoading = 1, kRunning = 2, kLeaving = 3, kUnloading = 4, kMenu = 5 };
  struct LevelTime {
    int32_t mission;
    int32_t map;
    float seconds;
  };

  explicit GlobalState(GameFlow* flow);
  ~GlobalState();
  GlobalState(const GlobalState&) = delete;
  GlobalState& operator=(const GlobalState&) = delete;

  // A reader with data restores the saved game flow; otherwise the request
  // says where to start.
  void Load(vrk::StateReader& reader, const FlowRequest* request);
  void Unload();
  void Save(vrk::StateWriter& writer) const;

  int32_t FindMission(const vrk::Symbol& name) const;
  int32_t GetCurrentMapIndex() const;
  // 1 when the mission was found and started, else 0.
  int32_t LoadMission(int32_t index, vrk::StateReader& reader, int32_t mode, const vrk::Symbol& mapName);
  void StartMission(MissionData* data, vrk::StateReader& reader, int32_t mode, const vrk::Symbol& mapName);
  void EndMission();

  // 2 normally; the menu's result while it is open.
  int32_t Update();
  // 3 when the game flow is over; 2 after a mission change; 1 when the
  // mission reports its map finished; else 0.
  int32_t Step(float dt);

  // Requests of scripts and screens, only while a mission runs.
  int32_t RequestNextMission();
  void RequestEndOfFlow();
  void RequestQuitFlow();

  void OpenMissionMenu();
  // The best time of the current map (the smaller one is kept).
  void RecordLevelTime(float seconds);
  const vrk::Array<LevelTime>& GetLevelTimes() const { return levelTimes_; }

  GameFlow* GetGameFlow() const { return flow_.Get(); }
  MissionState* GetMissionState() const { return mission_; }
  int32_t GetState() const { return state_; }
  int32_t GetMissionIndex() const { return missionIndex_; }
  int32_t GetNextMissionIndex() const { return nextMissionIndex_; }
  vrk::ScriptObject* GetScript() const { return script_.Get(); }
  UIPopupMenu* GetMenu() const { return menu_; }
  // The name of the mission that could not be loaded, if one could not.
  const vrk::Symbol& GetFailedMission() const { return failedMission_; }

 private:
  // A request that only the current map's acceptance lets through.
  bool RequestFlowExit(int32_t kind);
  void CloseMenu();

  vrk::RefPtr<GameFlow> flow_;
  FlowScriptInstance script_;
  UIPopupMenu* menu_ = nullptr;  // owned
  int32_t missionIndex_ = -1;
  MissionState* mission_ = nullptr;  // owned
  int32_t state_ = kNoMission;
  int32_t nextMissionIndex_ = -1;
  vrk::Array<LevelTime> levelTimes_{kCategory};
  vrk::Symbol failedMission_;
};

// The title screen's holder: the game flow's title map and the mission and
// map the player chose there.
class FrontEndState : public vrk::CategoryAllocated<FrontEndState> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;

  ~FrontEndState() { Unload(); }
  // The game flow of the request and its title map; false when the game
  // flow is not found or its front end cannot start.
  bool Load(const FlowRequest& request);
  void Unload();
  // Sets both names, only when neither is set yet.
  void SetChoice(const vrk::Symbol& mission, const vrk::Symbol& map);
  bool HasChoice() const { return !chosenMission_.IsEmpty(); }
  // The game flow's name and the choice; true when all three are set.
  bool GetChoice(vrk::Symbol& flow, vrk::Symbol& mission, vrk::Symbol& map) const;
  vrk::Region* GetFirstRegion() const;
  MapState* GetTitleMap() const { return titleMap_; }

 private:
  vrk::RefPtr<GameFlow> flow_;
  MapState* titleMap_ = nullptr;  // owned
  vrk::Symbol chosenMission_;
  vrk::Symbol chosenMap_;
};

class GameFlowManager : public vrk::CategoryAllocated<GameFlowManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;

  static void Create();
  static void Destroy();
  static GameFlowManager* Get() { return s_instance; }

  GameFlowManager() = default;
  ~GameFlowManager();
  GameFlowManager(const GameFlowManager&) = delete;
  GameFlowManager& operator=(const GameFlowManager&) = delete;

  // 1 when the game flow of the request was found and started, else 0.
  int32_t Start(const FlowRequest& request);
  void End();
  // The global state's frame update (0 without one).
  int32_t Update(float dt);
  // True when there is no global state or it reports the game flow over.
  bool Step(float dt);
  // The running game flow into the game-state stream (nothing without one).
  void Save(vrk::StateWriter& writer);
  // Ends the running flow and starts the saved one from reader.
  void Restore(vrk::StateReader& reader);

  // A level switch or a failed mission asked for by a cinematic runs at the
  // next step, outside the cinematic that asked: a switch to a map of the
  // running mission changes map, any other level ends the mission (the next
  // one follows, or the game flow ends after the last); a failure restarts
  // the map from the game state captured when it was entered.
  void QueueLevelSwitch(const vrk::Symbol& level) { pendingLevel_ = level; }
  void QueueRestart() { pendingRestart_ = true; }

  void CreatePlayerStore();
  PlayerStateStore* GetPlayerStore() const { return playerStore_; }
  GlobalState* GetGlobalState() const { return global_; }
  // The name of the game flow or mission that could not be loaded when the
  // flow last ended for that; empty otherwise.
  const vrk::Symbol& GetLoadFailure() const { return loadFailure_; }

 private:
  static GameFlowManager* s_instance;

  GlobalState* global_ = nullptr;  // owned
  PlayerStateStore* playerStore_ = nullptr;  // owned
  void RunQueuedRequests();

  vrk::Symbol loadFailure_;
  vrk::Symbol pendingLevel_;
  bool pendingRestart_ = false;
};

// The lookups the HUD, screens, player and scripts use while a game flow
// runs (null otherwise).
MissionState* GetCurrentMissionState();
MapState* GetCurrentMap();
PlayerStateStore* GetPlayerStateStore();

}  // namespace sp
