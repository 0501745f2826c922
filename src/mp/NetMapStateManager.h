// The multiplayer map state: which map is loaded, the player-state block,
// and the per-frame step that reports when the current map has finished.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"

class MPMapList;
struct DDSessionDesc;

class NetMapStateManager {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  // What Update reports.
  enum State : int32_t { kNoMap = 0, kRunning = 1, kFinished = 2 };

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
  // goes back to the front end. Nothing while no map runs.
  static int32_t Update(float dt);
  // Asks to leave the running map (the player quits the match); false
  // when no map runs.
  static bool RequestLeave();
  // The per-frame hook of the tick: reads and changes nothing.
  static void OnFrame(float dt);

  const vrk::Symbol& GetCurrentMap() const { return map_; }
  bool HasPlayerState() const { return hasPlayerState_; }
  float GetMapTime() const { return mapTime_; }

 private:
  static NetMapStateManager* s_instance;
  vrk::Symbol map_;
  bool hasPlayerState_ = false;
  float mapTime_ = 0.0f;
  bool leaving_ = false;
};
