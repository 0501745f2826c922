// The stepped region load: one RegionLoaderContext carries a region from
// its bigfile to an online region with live creatures in fifteen phases.
// Each Step does a bounded slice of the current phase (the bigfile is pumped
// for at most 33 ms a step, creatures are made, initialised and hooked one a
// step), so the frame goes on between steps. Budgets read the console's
// cycle counter, so a headless load takes the same steps every run.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Timer.h"
#include "foundation/WeakRef.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/Region.h"

class ChunkFileLoader;

namespace vrk {

class Creature;
class StateReader;

enum RegionLoadPhase : int32_t {
  PRE_LOAD_BIGFILE_MANIPULATION = 0,
  STREAM_IN_BIGFILE = 1,
  INITIAL_REGION_CREATION = 2,
  MARKER_FIXUP = 3,
  LOAD_EXTRA_RESOURCES = 4,
  CREATURE_FACTORY_LOADING = 5,
  RESTORE_DATABASE_INFO = 6,
  CREATE_CREATURES = 7,
  CREATURE_INITIALIZATION = 8,
  BRING_REGION_ONLINE = 9,
  ACQUIRE_REFS_TO_SCRIPTS = 10,
  POST_LOAD_BIGFILE_MANIPULATION = 11,
  REGISTER_CREATURES_FOR_PROCESS_MSG = 12,
  FINALIZE_LOADED_REGION = 13,
  REGION_LOADING_DONE = 14,
};
inline constexpr int kRegionLoadPhaseCount = 15;

// What the loader works on in the current step (a class, entity or
// creature name); Step empties it first.
String& CurrentLoadItem();

class RegionLoaderContext {
 public:
  // A name already registered makes a load that does nothing: the phase is
  // REGION_LOADING_DONE and the region is the registered one.
  RegionLoaderContext(const Symbol& name, int32_t kind, const Symbol& auxiliary, StateReader& reader,
                      Region* baseRegion);
  RegionLoaderContext(const RegionLoaderContext&) = delete;
  RegionLoaderContext& operator=(const RegionLoaderContext&) = delete;
  // Releases what the load still holds; a region not yet brought online
  // (the load was abandoned) is deleted with its creatures.
  ~RegionLoaderContext();

  // The region's chunks are filed already (they came with another file):
  // a load not yet begun skips its bigfile phases.
  void UseFiledRegion() {
    if (phase_ == PRE_LOAD_BIGFILE_MANIPULATION) phase_ = INITIAL_REGION_CREATION;
  }

  // One slice of the current phase. False while phases remain; true once
  // the phase was REGION_LOADING_DONE at the start of the call.
  bool Step();

  // The phase name padded with blanks to 35 characters; empty above 14.
  static String GetPhaseName(int32_t phase);

  int32_t GetPhase() const { return phase_; }
  // The loaded region once Step has returned true; null when the bigfile
  // held no region of that name or could not be opened.
  Region* GetRegion() const { return region_.Get(); }
  const Symbol& GetName() const { return name_; }
  int32_t GetKind() const { return kind_; }
  // The base region a companion load was given (null for a base load).
  Region* GetBaseRegion() const { return baseRegion_; }
  const Array<Symbol>& GetFailedClasses() const { return failedClasses_; }

  // The figures of each phase: seconds spent, the longest single step in
  // microseconds and what that step worked on.
  float GetTotalTime(int32_t phase) const;
  uint32_t GetMaxTime(int32_t phase) const;
  const String& GetSlowestItem(int32_t phase) const;

  // The longest a streaming step pumps, in microseconds.
  static constexpr uint32_t kStreamBudgetMicroseconds = 33000;

 private:
  // Creatures are held weakly: one deleted between steps is passed over.
  struct CreatedCreature {
    WeakRef creature;
    bool fromSavedState;
    float priority;
  };

  void OpenBigFile();
  void StreamInBigFile();
  void CreateInitialRegion();
  void FixupMarkers();
  void LoadExtraResources();
  void LoadCreatureFactories();
  void RestoreDatabaseInfo();
  void CreateCreatures();
  void InitialiseCreatures();
  void BringRegionOnline();
  void AcquireScriptRefs();
  void ReleaseBigFile();
  void RegisterCreatures();
  void Finalize();

  void ResetGroupIterator();
  // Moves to the next group and fills its name array.
  void NextGroup();
  void FillNames();
  void HoldQueuedSuspends();
  // An abandoned load: the creatures made for the region go.
  void DeleteRegionCreatures();
  void SetDeferFlags(bool on);
  void RunPhase();

  Symbol name_;
  Symbol auxiliary_;
  StateReader* reader_;
  int32_t phase_ = PRE_LOAD_BIGFILE_MANIPULATION;
  RefPtr<RefObject> root_;
  ChunkFileLoader* loader_ = nullptr;
  RefPtr<Region> region_;
  Array<Symbol> classNames_{kMemStlList};
  int nextClass_ = 0;
  Array<Symbol> failedClasses_{kMemStlList};
  int32_t kind_;
  Region* baseRegion_;
  Array<Region::CreatureGroup> groups_{kMemStlList};
  int group_ = 0;
  Array<Symbol> names_{kMemRegion};
  int nameIndex_ = 0;
  List<CreatedCreature> created_{kMemStlList};
  List<WeakRef> toRegister_{kMemStlList};
  List<WeakRef> heldSuspends_{kMemStlList};
  float totalTime_[kRegionLoadPhaseCount] = {};
  uint32_t maxTime_[kRegionLoadPhaseCount] = {};
  String slowestItem_[kRegionLoadPhaseCount];
  Timer loadTimer_;
  Timer phaseTimer_;
  uint64_t phaseCycles_ = 0;
  // Set once phase 9 has handed the region to the registry.
  bool online_ = false;
};

// Loads a region to the end in one go: a context is stepped until it is
// done. The region (already registered ones come back without loading), or
// null when its bigfile held none of that name or could not be opened.
Region* LoadRegion(const Symbol& name, int32_t kind, const Symbol& auxiliary, StateReader& reader, Region* baseRegion);

}  // namespace vrk
