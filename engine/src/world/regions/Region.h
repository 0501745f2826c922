// Regions: a loaded part of the world with its cells, its delayed-birth
// creatures (born when a script asks), the names scripts triggered before
// their creature existed and its named items, and the entity database its
// chunk fills (the creatures placed in it). Every region made is listed for
// item lookups; those brought online are registered by name
// (world/RegionRegistry.h).
#pragma once
#include <cstdint>
#include <set>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolTable.h"
#include "foundation/WeakRef.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

class ChunkFileContents;
class ResourceType;

namespace vrk {

class CreatureFactory;
class EffectInstance;
class ResourceInput;
class ScriptPackage;
class Scene;
class StateReader;

// A named item of a region that scripts look up.
class RegionItem : public RefObject {
 public:
  explicit RegionItem(const char* name) : name_(name) {}
  const String& GetName() const { return name_; }

 private:
  String name_;
};

// The globals record that follows a region script package: a value, a
// short value, four counts and as many words as they add up to.
class RegionGlobals : public RefObject {
 public:
  int32_t value = 0;
  uint16_t shortValue = 0;
  uint16_t counts[4] = {};
  Array<uint32_t> words{kMemRegion};
};

class Region : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemRegion;

  // A region registers itself as loaded; its destructor withdraws it.
  explicit Region(const Symbol& name);
  ~Region() override;

  const Symbol& GetName() const { return name_; }
  // The scene current when the region was made.
  Scene* GetScene() const { return scene_; }
  void SetScene(Scene* scene) { scene_ = scene; }
  // Set by the last phase of the region's load.
  bool IsOnline() const { return online_; }
  void SetOnline(bool online) { online_ = online; }
  // ---- plan data ----
  // The path planner's data for the region (held), found when the region
  // is created; null when the region has none.
  void SetPlanData(RefObject* data) { planData_ = RefPtr<RefObject>(data); }
  RefObject* GetPlanData() const { return planData_.Get(); }
  // ---- end of plan data ----

  // Cells (held by counted references).
  void AddCell(Cell* cell);
  const Array<RefPtr<Cell>>& GetCells() const { return cells_; }

  // Cell groups: entries in chunk order, each a name and a counted
  // reference to the group (null until the group is resolved).
  struct CellGroupEntry {
    Symbol name;
    RefPtr<CellGroup> group;
  };
  void AddCellGroup(const Symbol& name, CellGroup* group);
  const Array<CellGroupEntry>& GetCellGroups() const { return cellGroups_; }
  // Appends every terrain instance of every resolved cell group to list, in
  // entry order and each group's array order.
  void CollectCellGroupObjects(TerrainInstanceList& list) const;

  // Delayed births: a creature described by setup (its region set to this
  // one) that is born only when asked for by name.
  void AddDelayedBirth(const Symbol& name, const CreatureSetup& setup, bool allowed = true);
  // Creates the delayed-birth creature of that name when its record allows
  // it and no creature of that name lives in the region; the record allows
  // no second birth. Without such a record: BirthConditionalEntity. The new
  // creature, or null.
  Creature* BirthCreature(const Symbol& name);

  // Sets the trigger mark of the named creature of the region, or records
  // the name when there is none.
  void TriggerCreature(const Symbol& name);
  bool WasTriggered(const Symbol& name) const;

  // Items.
  void AddItem(RegionItem* item);
  // The item whose name equals the text, or null.
  RegionItem* FindItem(const String& name) const;

  // The object list: the creatures linked to the region (held weakly, each
  // once; a creature that has died is dropped when the next one is added).
  void AddObject(Creature* creature);
  bool HasObject(const Creature* creature) const;
  int GetObjectCount() const;

  // The loaded regions.
  static int GetLoadedCount();
  static Region* GetLoaded(int i);

  // ---- Placed entities and their creatures ----
  // Reads a "region" chunk body: a wrapper chunk holding the region's symbol
  // chunk, then its header chunk (u8 string-table flag, two file symbols,
  // u8 flag) whose sub-chunks follow: "packages" (script packages named
  // like the region's script name, each with its globals), "entities" and
  // "cellgrup" and "cinematc" are read; other tags go to the region type's
  // handler of the tag, or are skipped.
  // One sub-chunk a step; true while more remains. A chunk that is cut
  // short or bad is reported once and ends the read (HasReadFailed).
  bool ReadChunkStep(ResourceInput& input);
  bool HasReadFailed() const { return readState_ == kReadFailed; }
  // ReadChunkStep to the end; false when the read failed.
  bool ReadChunk(ResourceInput& input);
  const SymbolTable& GetSymbolTable() const { return symbols_; }
  const Symbol& GetHeaderSymbol(int i) const { return headerSymbols_[i]; }
  bool GetHeaderFlag() const { return headerFlag_ != 0; }
  // The string table named like the region, when the header asks for one
  // and it is loaded.
  RefObject* GetStringTable() const { return stringTable_.Get(); }
  // Owned creatures: deleted by DeleteOwnedObjects (at the region's dump),
  // in the order adopted; one deleted earlier is passed over.
  void AdoptCreature(Creature* creature);
  // Owned effects, held weakly: an effect that ended by itself before the
  // dump is passed over.
  void AdoptEffect(EffectInstance* effect);
  void DeleteOwnedObjects();
  int GetOwnedCreatureCount() const { return owned_.GetCount(); }
  int GetOwnedEffectCount() const { return ownedEffects_.GetCount(); }
  // The identifier form of the name, which names the region's script
  // package: leading non-letters dropped, trailing blanks and line ends
  // dropped, every other character that is not a letter or digit made "_".
  Symbol GetScriptName() const;
  // Reads an "entities" sub-chunk body: u16 (not used), u16 count (0 or
  // below: none), then that many entity chunks. False, with a report, at
  // the first entity that is cut short or bad; those read before stay.
  // report false: the caller reports the failure.
  bool ReadEntities(ResourceInput& input, bool report = true);
  // Files a record (the region owns it from now on) under its class and
  // name, both lower-cased. A class of 0 files nothing, and an entry of the
  // same class and name stays: the record is deleted and false returned.
  bool RegisterEntity(EntityPlacement* record, const Symbol& className, const Symbol& name);
  // The class of the first class (in class-symbol order) that has an entity
  // of that name; the empty symbol when none has.
  Symbol FindEntityClass(const Symbol& name) const;
  // The record, or null when either symbol is empty or there is none.
  const EntityPlacement* FindEntity(const Symbol& name, const Symbol& className) const;
  int GetEntityCount() const;
  // The creature of a placed entity: a loading-error factory births a
  // placeholder at the entity's place; a class whose template has flag 6 is
  // never created from region data. Null when refused.
  Creature* CreateCreatureFromEntity(const Symbol& name, const Symbol& className, const EntityPlacement* record,
                                     CreatureFactory* factory, StateReader& reader);
  // Creates the creatures of every entity as region loading does on a fresh
  // load: the classes' factories are asked for (the region keeps them), the
  // classes are taken in groups (highest group priority first, ties by class
  // name) and their entities by name; creatures are made with their
  // initialisation and process hooks deferred, then initialised and hooked
  // in creation order. Conditional entities wait. The number created.
  int BirthEntities();
  int GetFactoryCount() const { return factories_.GetCount(); }
  // Keeps a counted reference to a factory the region's entities use (a
  // region load asks for them one a step).
  void KeepFactory(RefObject* factory) {
    if (factory != nullptr) factories_.Add(RefPtr<RefObject>(factory));
  }

  // The region's script packages, in chunk order, each with its globals
  // (null for a package that was already live when the region was read).
  struct ScriptEntry {
    RefPtr<ScriptPackage> package;
    RefPtr<RegionGlobals> globals;
  };
  const Array<ScriptEntry>& GetScriptEntries() const { return scripts_; }

  // ---- Entity database queries (symbols as filed: lower case) ----
  bool HasEntity(const Symbol& name) const { return !FindEntityClass(name).IsEmpty(); }
  const EntityPlacement* FindEntityByName(const Symbol& name) const { return FindEntity(name, FindEntityClass(name)); }
  // The record's position or rotation; zero when there is no record.
  Vector3 GetEntityPosition(const Symbol& name, const Symbol& className) const;
  Vector3 GetEntityRotation(const Symbol& name, const Symbol& className) const;
  bool IsMarkerPlaced(const Symbol& name) const;
  // The marker map: the markers of the resolved cell groups by name, a
  // later marker replacing an earlier one of the same name; the unnamed
  // marker and markers named like a class of the "creatures" script package
  // are left out. The map points into the cell groups.
  void FixupMarkers();
  // The marker of that name in the map, or null.
  MarkerInstance* FindMarker(const Symbol& name) const;
  int GetMarkerCount() const { return static_cast<int>(markers_.size()); }
  // The record's value when it exists and its tag is tag, else 0.
  uint16_t GetEntityTaggedValue(const Symbol& name, uint16_t tag) const;
  using EntityNameSet = std::set<Symbol, SymbolIndexLess, StlAllocator<Symbol>>;
  // Adds every entity name to out.
  void GetEntityNameSet(EntityNameSet& out) const;
  // Adds the names of the entities that are not conditional.
  void GetSpawnableEntityNames(EntityNameSet& out) const;
  // The live creatures (active first, then suspended) of this region that
  // stand for one of its entities.
  CreaturePtrList GetLiveEntityCreatures() const;

  // ---- Creatures of entities ----
  // Creates the creature of the named entity again (its class's factory is
  // loaded or the loading-error one used, and kept by the region).
  Creature* BirthEntity(const Symbol& name);
  // Creates the creature of a conditional entity once it is asked for: only
  // when the named record exists and is conditional, its class's factory is
  // loaded and no creature of that name of this region lives. Null otherwise.
  Creature* BirthConditionalEntity(const Symbol& name);
  // With a live creature of that name in this region: marks it so that the
  // entity is born again when it is unbirthed. Otherwise
  // BirthConditionalEntity.
  void RequestConditionalEntity(const Symbol& name);

  // Creates, for each creature group in order and each of its names in text
  // order, the creature of every entity named in names (initialisation
  // deferred: the caller initialises them) and appends it to out.
  void RespawnEntities(const EntityNameSet& names, CreaturePtrList& out);

  // Named groups of creatures that game code keeps with the region.
  void ClearNamedGroups() { namedGroups_.clear(); }
  // The group's creatures (held weakly); an empty group is made when new.
  Array<WeakRef>& GetNamedGroup(const Symbol& name);
  // Adds creature to the group unless it is there already.
  void AddToNamedGroup(const Symbol& name, Creature* creature);

  // One class of entities as the load creates them.
  struct CreatureGroup {
    float priority = 0.0f;
    Symbol className;
    CreatureFactory* factory = nullptr;  // the class's loaded factory, or null
    const Map<Symbol, EntityPlacement*, SymbolIndexLess>* names = nullptr;
  };
  // Every class of the database as a group, highest priority first, equal
  // priorities by class name (byte order); stable.
  void BuildCreatureGroups(Array<CreatureGroup>& out) const;
  // The class symbols of the database, in class-symbol order.
  void CollectClassNames(Array<Symbol>& out) const;

  // ---- Cell groups and chunk handlers ----
  // Looks every unresolved cell group up in type (not loading it). True when
  // all were found; otherwise the whole list is emptied.
  bool ResolveCellGroups(::ResourceType* type);
  // Tells every chunk handler of the region type that the region goes.
  void NotifyRegionRemoved();

  // ---- environment behaviours: the region keeper and kept effect types ----
  // The keeper flag (set by a keeper whose parameters ask for it) and the
  // region's keeper creature, held weakly (null once it is gone).
  uint8_t GetKeeperFlag() const { return keeperFlag_; }
  void SetKeeperFlag(uint8_t flag) { keeperFlag_ = flag; }
  Creature* GetKeeperCreature() const { return keeper_.Get<Creature>(); }
  void SetKeeperCreature(const WeakRef& keeper) { keeper_ = keeper; }
  // Keeps an effect resource (a counted reference) loaded while the region is.
  void AddEffectResource(RefObject* resource) {
    if (resource != nullptr) effectResources_.Add(RefPtr<RefObject>(resource));
  }
  int GetEffectResourceCount() const { return effectResources_.GetCount(); }
  // ---- end of environment behaviours ----
  // ---- level cinematics ----
  // The cinematics the region's bigfile brought, kept (counted) by name
  // while the region is loaded; a second of one name replaces the first.
  // Which resources are cinematics, and their names, the cinematics' owner
  // tells through the filter it installs (none installed: none are kept).
  using CinematicFilter = bool (*)(RefObject* resource, Symbol& name);
  static void SetCinematicFilter(CinematicFilter filter);
  static CinematicFilter GetCinematicFilter();
  // Keeps the cinematics among the resources of a file the region read.
  void KeepCinematics(const ChunkFileContents& contents);
  void AddCinematic(const Symbol& name, RefObject* data);
  // The cinematic of that name, or null.
  RefObject* FindCinematic(const Symbol& name) const;
  int GetCinematicCount() const { return static_cast<int>(cinematics_.size()); }
  // ---- end of level cinematics ----
  // ---- region cinematics: the "cinematc" sub-chunk ----
  // What the region asks of the cinematics' owner, which installs it (null:
  // none installed; a "cinematc" sub-chunk is then reported and skipped).
  struct CinematicHooks {
    // One cinematic's stored form read into a new object named name (the
    // region holds it counted); null when the data is bad (reported).
    RefObject* (*read)(ResourceInput& input, const Symbol& name);
    // Releases what the cinematic pinned and pins what its commands need.
    void (*prepare)(RefObject* cinematic);
    // Stops the cinematic wherever it plays.
    void (*stop)(RefObject* cinematic);
    // Appends the creature class each of its tracks names (none: nothing).
    void (*collectClasses)(RefObject* cinematic, Array<Symbol>& out);
  };
  static void SetCinematicHooks(const CinematicHooks* hooks);
  static const CinematicHooks* GetCinematicHooks();
  // Reads a "cinematc" body: u16 count (0 or below: none), then per
  // cinematic its name and its stored form, each filed under its name (a
  // second of one name replaces the first). False when one is bad: it and
  // the rest are skipped, those before it stay.
  bool ReadCinematics(ResourceInput& input);
  // Every cinematic, in name order: the creature classes its tracks name
  // are appended to out.
  void CollectCinematicClassNames(Array<Symbol>& out) const;
  // Every cinematic pins anew what its commands need.
  void PrepareCinematics();
  // Every cinematic is stopped (the region is going).
  void StopCinematics();
  // ---- end of region cinematics ----

 private:
  enum ReadState : int32_t { kReadStart, kReadSubChunks, kReadClose = 3, kReadDone, kReadFailed };
  bool ReadHeaderFields(ResourceInput& input);
  bool ReadSubChunk(ResourceInput& input);
  bool ReadPackages(ResourceInput& input);
  bool ReadPackage(ResourceInput& input);
  void FailRead(ResourceInput& input);
  bool ReadCellGroupNames(ResourceInput& input);

  SymbolTable symbols_;
  Symbol headerSymbols_[2];
  uint8_t headerFlag_ = 0;
  int32_t readState_ = kReadStart;
  int32_t openChunks_ = 0;  // chunks the reader has begun and not ended
  RefPtr<RefObject> stringTable_;
  using EntityNames = Map<Symbol, EntityPlacement*, SymbolIndexLess>;
  Map<Symbol, EntityNames, SymbolIndexLess> entities_{kMemStlMap};
  Array<RefPtr<RefObject>> factories_{kCategory};
  Array<WeakRef> owned_{kCategory};
  Array<WeakRef> ownedEffects_{kCategory};
  Array<ScriptEntry> scripts_{kCategory};
  Map<Symbol, Array<WeakRef>, SymbolIndexLess> namedGroups_{kMemStlMap};
  // ---- end of placed entities ----

 private:
  struct DelayedBirth {
    Symbol name;
    CreatureSetup setup;
    bool allowed = true;
  };

  Symbol name_;
  console::Ptr32<Region> nextLoaded_;
  Scene* scene_ = nullptr;
  bool online_ = false;
  Array<RefPtr<Cell>> cells_{kCategory};
  Array<CellGroupEntry> cellGroups_{kCategory};
  Map<Symbol, MarkerInstance*, SymbolIndexLess> markers_{kMemStlMap};
  Array<DelayedBirth> births_{kCategory};
  Array<Symbol> triggered_{kCategory};
  Array<RefPtr<RegionItem>> items_{kCategory};
  Array<WeakRef> objects_{kCategory};
  // ---- environment behaviours ----
  uint8_t keeperFlag_ = 0;
  WeakRef keeper_;
  Array<RefPtr<RefObject>> effectResources_{kCategory};
  // ---- end of environment behaviours ----
  // ---- level cinematics ----
  Map<Symbol, RefPtr<RefObject>, SymbolIndexLess> cinematics_{kMemStlMap};
  // ---- end of level cinematics ----
  RefPtr<RefObject> planData_;
};

// The game's lookup of a region's plan data, asked when a region is
// created; null (the default) finds none.
using RegionPlanLookup = RefObject* (*)(const Region& region);
void SetRegionPlanLookup(RegionPlanLookup lookup);
RegionPlanLookup GetRegionPlanLookup();

// The item of that name in any loaded region, or null.
RegionItem* FindItemInAllRegions(const Symbol& name);

}  // namespace vrk
