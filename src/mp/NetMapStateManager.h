// The multiplayer map state: which map is loaded, the player-state block,
// and the per-frame step that reports when the current map has finished.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"

class MPMapList;
class PlayerState;
class ObjectListRecord;
struct DDSessionDesc;
namespace vrk {
class Creature;
}

class NetMapStateManager {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  // What Update reports.
  enum State : int32_t { kNoMap = 0, kRunning = 1, kFinished = 2 };
  // Where the map stands.
  enum LoadState : int32_t { kNone = 0, kLoading = 1, kLoaded = 2, kUnloadRequested = 3, kUnloading = 4 };

  static void Create();
  static void Destroy();
  static NetMapStateManager* Get() { return s_instance; }

  // The player-state block; destroying it unloads the map first.
  static void CreatePlayerState();
  static void DestroyPlayerState();
  static void LoadMap(const vrk::Symbol& name);
  // Loads and unloads every map of the named map list in turn.
  static void CycleMapList(const vrk::Symbol& name);
  // A map the session names by id (its cycle comes from the session
  // master): only a map of the list loads, as the game type's level; an
  // id the list lacks, an index outside the cycle or no list is refused
  // (reported) and the running map stays.
  static bool LoadListedMap(const MPMapList* list, uint32_t mapId, uint32_t gameType);
  static bool LoadCycleMap(const MPMapList* list, const DDSessionDesc& desc, int32_t index);
  static void UnloadMap();
  // Reports kFinished for the running map: the application unloads it and
  // goes back to the front end. Nothing while no map runs. In a session
  // the station follows the session's map: whenever its map counter moves
  // past the one loaded, the running map goes and the map of the cycle
  // entry (counter mod cycle length) comes; once the session is gone, its
  // map finishes.
  static int32_t Update(float dt);
  // The session's map counter of the loaded map; -1 when none.
  int32_t GetLoadedCounter() const { return loadedCounter_; }
  // Asks to leave the running map (the player quits the match): the
  // screen fades out over the map's leave transition, then Update reports
  // kFinished with the map unloaded. False unless a map is loaded and its
  // record takes the transition (none runs already).
  static bool RequestLeave();
  int32_t GetLoadState() const { return state_; }
  // The per-frame hook of the tick: reads and changes nothing.
  static void OnFrame(float dt);

  const vrk::Symbol& GetCurrentMap() const { return map_; }
  // The id every station gives a creature the map's designers placed (by
  // its name, so the same on every station that loads the map); 0 for a
  // creature born at run time.
  static uint16_t GetCreatureRUID(const vrk::Creature* creature);
  bool HasPlayerState() const { return hasPlayerState_; }
  // The local player's spawn state (null without one).
  PlayerState* GetPlayerState() const { return playerState_; }
  float GetMapTime() const { return mapTime_; }

 private:
  static NetMapStateManager* s_instance;
  // Loads the level as the running map (in a session, its map record too).
  static void LoadLevel(const vrk::Symbol& level);
  // The session's map, when its counter has moved on.
  static void FollowSession();
  vrk::Symbol map_;
  bool hasPlayerState_ = false;
  PlayerState* playerState_ = nullptr;
  float mapTime_ = 0.0f;
  int32_t state_ = kNone;
  ObjectListRecord* record_ = nullptr;  // the session map's record, owned
  int32_t loadedCounter_ = -1;
  int32_t refusedCounter_ = -1;  // the last counter whose map was refused
};
