// One map of a mission while it is loaded: its regions, its exit and its
// clocks. Init loads it behind the loading screen (its regions one by one,
// restored from a saved state when one is given, then the player's birth),
// Dump takes it all down again, and Update runs its exit: a fade or an end
// cinematic, then the finish the exit asked for.
//
// States: 0 none, 1 loading, 2 running, 3 leaving by fade, 4 leaving by end
// cinematic, 5 unloading. Exit kinds: 1 restart from the last captured game
// state, 2 leave for another map or mission, 3 end of the game flow, 4 quit
// the game flow.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

namespace vrk {
class Region;
class StateReader;
class StateWriter;
}  // namespace vrk

namespace sp {

// How a map is entered: 0 no player, 1 the default player start, 2 the named
// player marker, 3 restore (the player comes back with the map's saved
// state).
struct MapEntry {
  enum Mode : int32_t { kNoPlayer = 0, kDefaultStart = 1, kNamedMarker = 2, kRestore = 3 };
  int32_t mode = kNoPlayer;
  vrk::Symbol marker;
};

class MapState : public vrk::CategoryAllocated<MapState> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;
  enum State : int32_t { kNone = 0, kLoading = 1, kRunning = 2, kLeavingByFade = 3, kLeavingByCinematic = 4, kUnloading = 5 };
  enum Exit : int32_t { kNoExit = 0, kExitRestart = 1, kExitLeave = 2, kExitEndOfFlow = 3, kExitQuitFlow = 4 };
  // What Update reports.
  enum Step : int32_t { kStepRunning = 0, kStepBusy = 1, kStepFinished = 2 };
  // Memory counters, in the order the statistics show them.
  enum Counter : int32_t { kArt = 0, kDesign = 1, kCinematic = 2, kSound = 3, kCounterCount = 4 };
  // World-state flags a map's exit clears.
  static constexpr uint32_t kRestartFlag = 16;
  static constexpr uint32_t kLeaveFlag = 32;

  explicit MapState(const vrk::Symbol& name);
  // Dumps a map that is still loaded.
  ~MapState();
  MapState(const MapState&) = delete;
  MapState& operator=(const MapState&) = delete;

  // Loads the map (state 1, then 2). reader: the map's saved state (an
  // empty reader for a fresh start).
  void Init(vrk::StateReader& reader, const MapEntry& entry);
  // Unloads it (state 5, then 0).
  void Dump();
  // Writes the map's record (after telling every creature a save is
  // coming): its level time, the player's map block, one block per region
  // and the objectives.
  void Save(vrk::StateWriter& writer);

  // Accepted only while running: 1 when accepted, 0 otherwise.
  int32_t RequestExit(int32_t kind);
  // 0 running, 1 busy leaving, 2 finished.
  int32_t Update(float dt);

  const vrk::Symbol& GetName() const { return name_; }
  int32_t GetState() const { return state_; }
  int32_t GetExitRequest() const { return exitRequest_; }
  const vrk::Array<vrk::Region*>& GetRegions() const { return regions_; }
  vrk::Region* GetFirstRegion() const;
  uint32_t GetMemoryUsed(int32_t counter) const { return counter >= 0 && counter < kCounterCount ? memory_[counter] : 0; }
  float GetLevelTime() const { return levelTime_; }
  void SetLevelTime(float seconds) { levelTime_ = seconds; }
  bool IsTimerRunning() const { return timerRunning_; }
  void SetTimerRunning(bool on) { timerRunning_ = on; }
  float GetIdleCountdown() const { return idleCountdown_; }

 private:
  void LoadRegions(vrk::StateReader& reader, bool running);
  void StreamCellsAroundPlayer();
  void CloseLoadingScreen();
  // Starts the first region's named cinematic (0 start, 1 end); true when
  // one was started.
  bool PlayRegionCinematic(int32_t which);
  int32_t FinishExit();

  vrk::Symbol name_;
  vrk::Array<vrk::Region*> regions_{kCategory};
  vrk::Array<vrk::Symbol> regionNames_{kCategory};  // loaded, for the dump
  int32_t state_ = kNone;
  int32_t exitRequest_ = kNoExit;
  uint32_t memory_[kCounterCount] = {};
  float levelTime_ = 0.0f;
  bool timerRunning_ = true;
  float idleCountdown_ = 0.0f;
  // The end cinematic while it plays (compared, never used).
  const void* endCinematic_ = nullptr;
};

// The region loader's progress callback while a map loads: controllers,
// the HUD (its step capped at 0.1 s), a frame with the HUD alone and the
// sound manager.
void CampaignLoadingScreenFrame(float dt);

// The shared gameplay services reset between maps.
void ResetGameplayForMap();

}  // namespace sp
