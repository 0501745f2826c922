// The object of one loaded map: its name and the regions that make it up
// (the level's own region first, then the companions "_art", "_cin" and
// "_snd" whose bigfiles are on the disc). Load brings them in behind the
// loading screen and plays the level's intro cinematic on a fresh start;
// Unload stops what the level started and dumps every region it loaded, so
// that nothing of the map outlives it.
//
// A region names its intro cinematic in its first header symbol and its
// outro cinematic in its second; its header flag asks for a fade-in when
// the intro ends.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

namespace vrk {
class Region;
class StateReader;
}  // namespace vrk

class ObjectListRecord : public vrk::CategoryAllocated<ObjectListRecord> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;
  enum State : int32_t { kUnloaded = 0, kLoading = 1, kLoaded = 2, kTransition = 3, kUnloading = 5 };
  // What a transition does once the screen has faded out.
  enum Transition : int32_t { kNoTransition = 0, kRespawn = 1, kLeave = 3 };
  // Memory counters, by region kind of the load order.
  enum Counter : int32_t { kArt = 0, kMain = 1, kSound = 2, kCinematic = 3, kCounterCount = 4 };

  explicit ObjectListRecord(const vrk::Symbol& name);
  // Unloads first when still loaded.
  ~ObjectListRecord();
  ObjectListRecord(const ObjectListRecord&) = delete;
  ObjectListRecord& operator=(const ObjectListRecord&) = delete;

  // The main region, or null when the list is empty or its load failed.
  vrk::Region* Front() const;
  const vrk::Array<vrk::Region*>& GetRegions() const { return regions_; }
  const vrk::Symbol& GetName() const { return name_; }
  int32_t GetState() const { return state_; }
  float GetSavedTime() const { return savedTime_; }
  uint32_t GetMemoryUsed(Counter counter) const { return memory_[counter]; }

  // The load sequence. reader is the saved state; one without a source is a
  // fresh start, which plays the intro cinematic. The number of regions
  // online.
  int Load(vrk::StateReader& reader);
  // Stops the level's cinematics and dumps every region of the list.
  void Unload();

  // The first region of the list naming an intro (or outro) cinematic
  // starts it. True when one was started.
  bool PlayIntroCinematic();
  bool PlayOutroCinematic();
  // A transition of a running map: the screen fades out to black over a
  // second, then Update carries it out. False unless the map runs (one
  // transition at a time), but a leave takes over a pending respawn.
  bool RequestTransition(int32_t kind);
  // The transition step: 1 while the fade-out runs, 2 on the frame the
  // transition was carried out (the map runs again), else 0.
  int Update(float dt);
  int32_t GetPendingTransition() const { return pendingTransition_; }
  // The map starts again around a new life of the player: the scene is
  // reset (its creatures, the player among them, are born again where the
  // level places them) and the screen fades in. In a networked match the
  // restart hook brings the player back instead, and the scene stays.
  void Respawn();
  // The program's restart of a networked match's player: true when it took
  // the respawn (null: none).
  using RestartHook = bool (*)();
  static void SetRestartHook(RestartHook hook);

  bool IsIntroPlaying() const { return introPlaying_; }
  bool IsOutroPlaying() const { return outroPlaying_; }
  // When the intro or outro ends (or is skipped): its flag clears; after
  // the intro the main region's header flag fades the screen in, after the
  // outro the screen always fades in. The cinematic host calls it through
  // the end callback that starting either cinematic registers.
  void OnCinematicDone();

 private:
  // Builds the list from the map's name and loads each region in order.
  int LoadRegions(vrk::StateReader& reader);
  bool PlayNamedCinematic(int which, vrk::Symbol& playing);
  // Registers the end callback once, with the installed game host.
  static void WatchForCinematicEnd();
  // The end callback: unregisters itself and tells the current map.
  static void OnIntroCinematicDone();
  void FadeInAfterIntro();
  // Gives the map manager the plan of the level's region and logs it.
  void LoadMapPlan();

  vrk::Symbol name_;
  vrk::Array<vrk::Region*> regions_{vrk::kMemGameFlow};
  vrk::Array<vrk::Symbol> regionNames_{vrk::kMemGameFlow};  // the names loaded, for the dump
  int32_t state_ = kUnloaded;
  int32_t pendingTransition_ = kNoTransition;
  uint32_t memory_[kCounterCount] = {};
  float savedTime_ = 0.0f;
  bool introPlaying_ = false;
  bool outroPlaying_ = false;
  vrk::Symbol introName_;
  vrk::Symbol outroName_;
};

// Bytes in use of the default heap and of the system heap beside it: what a
// map's load takes is the growth of this figure.
uint32_t HeapBytesInUse();
// Whether a region of that name is online or has a bigfile on the disc:
// only such names are loaded (a map's companion regions are optional).
bool CanLoadRegion(const vrk::Symbol& name);
// Logs each creature born in the region and their count.
void LogRegionCreatures(const vrk::Region* region);

// The map being played, or null: the HUD and the in-game objects ask it for
// the main region.
ObjectListRecord* GetCurrentMapRecord();
void SetCurrentMapRecord(ObjectListRecord* record);
