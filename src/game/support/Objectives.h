// A map's objectives: the region chunk "objectvs" names them, the objective
// manager builds them at map start with their on-screen texts and saved
// flags, and scripts ask for, reveal and complete them by name. Revealing
// and completing tell the player HUD (through the notice the game installs)
// and play the sounds of the tune record "objectivemanager".
//
// Chunk body (little-endian): a present byte (0: no list); then, at the
// next multiple of 4, a signed count; then per entry a 16-bit index into
// the file's symbol list, a flags byte and a padding byte.
//
// Tune record "objectivemanager": at 0 the pointer model's name, at 4, 8
// and 12 its colour, at 20 the reveal sound's name, at 24 the completion
// sound's name. The objective pointer and markers are kept for scripts but
// nothing in this program turns the pointer on or adds a marker.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"
#include "world/regions/RegionType.h"

namespace vrk {
class Region;
class ResourceInput;
class StateReader;
class StateWriter;
class TuneData;
}  // namespace vrk

namespace game {

class ObjectiveNameTable : public vrk::RefObject {
 public:
  struct Entry {
    vrk::Symbol name;
    uint8_t flags = 0;  // kept, not read
  };
  vrk::Array<Entry> entries{vrk::kMemQuillMark};
};

class ObjectivesChunkHandler : public vrk::RegionChunkHandler, public vrk::Singleton<ObjectivesChunkHandler> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr const char* kTag = "objectvs";

  ObjectivesChunkHandler() : RegionChunkHandler(kTag) {}
  // Constructs the handler and registers it with the region type.
  static ObjectivesChunkHandler* Create();
  // Unregisters and deletes it.
  static void Destroy();

  // A listed chunk replaces the table and remembers the region; a chunk
  // without a list changes nothing; a bad one is reported and changes
  // nothing.
  void ReadChunk(vrk::ResourceInput& input, vrk::Region& region) override;
  // Drops the table when the region it came from goes.
  void OnRegionRemoved(vrk::Region& region) override;

  // Reads a chunk body: true with out null for a chunk without a list,
  // true with the table, or false (reported, out null) for a count that
  // is negative or runs past the chunk, or a symbol index outside the
  // file's list.
  static bool ReadTable(vrk::ResourceInput& input, vrk::RefPtr<ObjectiveNameTable>& out);

  vrk::Region* GetRegion() const { return region_; }
  ObjectiveNameTable* GetTable() const { return table_.Get(); }

 private:
  vrk::Region* region_ = nullptr;
  vrk::RefPtr<ObjectiveNameTable> table_;
};

struct Objective {
  const ObjectiveNameTable::Entry* entry = nullptr;
  vrk::UTF8String text;
  uint8_t revealed = 0;
  uint8_t completed = 0;
  const vrk::Symbol& GetName() const { return entry->name; }
};

class ObjectiveManager : public vrk::Singleton<ObjectiveManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr const char* kTuneName = "objectivemanager";
  // Tune record offsets.
  static constexpr uint32_t kPointerModel = 0, kPointerColour = 4, kRevealSound = 20, kCompleteSound = 24;
  static constexpr uint32_t kTuneBytes = 28;

  // What the player HUD is told: an objective was revealed (completed
  // false), or a revealed one was completed.
  using Notice = void (*)(bool completed);
  static void SetNotice(Notice notice);
  static Notice GetNotice();

  // Finds the tune record (none: no sounds, no pointer).
  ObjectiveManager();
  ~ObjectiveManager();

  // Map start: builds the objectives from the handler's table, their texts
  // from the region's string table ("objective_" + name; "UNKNOWN" when
  // absent or empty) and their flags from one saved byte each (bit 0
  // revealed, bit 1 completed) inside one block of the reader.
  void ResetObjectives(vrk::StateReader& reader);
  // The saved form ResetObjectives reads: one block of a byte per
  // objective, in table order.
  void SaveObjectives(vrk::StateWriter& writer) const;
  // Map end: no objectives, no table, pointer off.
  void Clear();

  uint8_t IsRevealed(const vrk::Symbol& name) const;
  uint8_t IsCompleted(const vrk::Symbol& name) const;
  // 0 for a name that is no objective; 1 otherwise. Only the first change
  // notifies; completing an unrevealed objective is silent.
  int32_t Reveal(const vrk::Symbol& name);
  int32_t Complete(const vrk::Symbol& name);
  // Markers by name: none are ever added, so 0 and nothing.
  uint8_t GetMarkerState(const vrk::Symbol& name) const;
  void SetMarkerState(const vrk::Symbol& name, uint8_t value);
  // Draws nothing while the pointer is off (always, in this program).
  void Render() const {}

  int GetObjectiveCount() const { return objectives_.GetCount(); }
  const Objective& GetObjective(int i) const { return objectives_[i]; }
  const char* GetRevealSound() const { return revealSound_; }
  const char* GetCompleteSound() const { return completeSound_; }
  bool IsPointerEnabled() const { return pointerEnabled_ != 0; }

 private:
  Objective* Find(const vrk::Symbol& name);
  const Objective* Find(const vrk::Symbol& name) const;
  // Plays a named sound at no position (nothing without a name).
  static void Play(const char* sound);

  vrk::RefPtr<ObjectiveNameTable> nameTable_;
  vrk::Array<Objective> objectives_{vrk::kMemGame};
  uint8_t pointerEnabled_ = 0;
  uint8_t pointerHidden_ = 0;
  vrk::RefPtr<vrk::TuneData> tuning_;
  const char* pointerModel_ = nullptr;
  const char* revealSound_ = nullptr;
  const char* completeSound_ = nullptr;
};

}  // namespace game
