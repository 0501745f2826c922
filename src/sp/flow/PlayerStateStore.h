// The player's state carried between maps and missions: three small blocks,
// one per scope of the game flow (global 500 bytes, mission 32, map 29).
// Every map change captures the player into them first, and the player
// born in the next map reads them back. The store also holds the player's
// creature class, loaded once at start-up from the bigfile "marlow".
//
// A player state that does not fit its block is refused: the block keeps
// what it held before, and nothing is written past its budget.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
class Region;
class StateReader;
class StateWriter;
}  // namespace vrk

class HUDTextPanel;

namespace sp {

struct MapEntry;

class PlayerStateStore : public vrk::CategoryAllocated<PlayerStateStore> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;
  enum Scope : int32_t { kGlobal = 0, kMission = 1, kMap = 2, kScopeCount = 3 };
  static constexpr uint32_t kBudget[kScopeCount] = {500, 32, 29};
  // birthState: no player; the player was born in the current map; the
  // player comes back with the map's saved state.
  enum Birth : int32_t { kNoPlayer = 0, kBorn = 1, kRestored = 2 };

  PlayerStateStore();
  // Releases the player and the class.
  ~PlayerStateStore();
  PlayerStateStore(const PlayerStateStore&) = delete;
  PlayerStateStore& operator=(const PlayerStateStore&) = delete;

  // Unless option "noplayer" is set: the creature class "marlow" of the
  // bigfile of that name, with what its tune names (the loadout a fresh
  // player starts with and the class of its view anchor), held while the
  // store lives: the bigfile is released again, and the maps do not carry
  // them. A missing bigfile or class leaves none; maps then load without a
  // player.
  void LoadPlayerClass();
  bool HasPlayerClass() const { return playerClass_.Get() != nullptr; }

  // Copies the live player's state into the three blocks (nothing without
  // a player). Each block is written through a writer limited to its
  // budget; a block whose state does not fit keeps what it held. The player
  // writes its map block after its position and second vector.
  void Capture();
  // The capture itself: save writes the three scopes, each writer limited
  // to its budget; a block whose state did not fit keeps what it held.
  // False when a block was refused.
  using ScopeSave = void (*)(void* context, vrk::StateWriter& global, vrk::StateWriter& mission,
                             vrk::StateWriter& map);
  bool CaptureWith(ScopeSave save, void* context);
  // Reads one block from reader into its buffer (a block of the reader;
  // larger than the budget refuses it and keeps the old one).
  void RestoreGlobal(vrk::StateReader& reader) { Restore(kGlobal, reader); }
  void RestoreMission(vrk::StateReader& reader) { Restore(kMission, reader); }
  void RestoreMap(vrk::StateReader& reader) { Restore(kMap, reader); }
  // Writes one buffer as one block.
  void SaveGlobal(vrk::StateWriter& writer) const { Save(kGlobal, writer); }
  void SaveMission(vrk::StateWriter& writer) const { Save(kMission, writer); }
  void SaveMap(vrk::StateWriter& writer) const { Save(kMap, writer); }

  // Births the player in the map entered: placed from the map block when it
  // holds one, else by the entry (1 the first player marker, 2 the named
  // one, 3 no birth: the player returns with the map's saved state, 0 no
  // birth). Returns the new player (null when none was born).
  vrk::Creature* BirthPlayer(const MapEntry& entry, vrk::Region* firstRegion);
  // birthState 0 and the player gone.
  void ReleasePlayer();

  vrk::Creature* GetPlayer() const;
  int32_t GetBirthState() const { return birthState_; }
  const uint8_t* GetBlock(int32_t scope) const { return blocks_[scope]; }
  uint32_t GetBlockSize(int32_t scope) const { return used_[scope]; }
  // Replaces a block's contents (at most its budget; false, unchanged,
  // otherwise).
  bool SetBlock(int32_t scope, const uint8_t* data, uint32_t size);

  // The birth in progress: the player's start-up reads its three readers.
  struct BirthContext;
  static const BirthContext* GetBirthInProgress() { return s_birth; }

 private:
  void Restore(int32_t scope, vrk::StateReader& reader);
  void Save(int32_t scope, vrk::StateWriter& writer) const;

  vrk::RefPtr<vrk::RefObject> playerClass_;
  vrk::RefPtr<vrk::RefObject> playerLoadout_;
  vrk::RefPtr<vrk::RefObject> viewAnchorClass_;
  int32_t birthState_ = kNoPlayer;
  vrk::WeakRef player_;
  uint8_t blocks_[kScopeCount][500] = {};
  uint32_t used_[kScopeCount] = {};

  static const BirthContext* s_birth;
};

// The three readers the player born in a map reads its blocks through.
struct PlayerStateStore::BirthContext {
  vrk::StateReader* global;
  vrk::StateReader* mission;
  vrk::StateReader* map;
  vrk::Region* firstRegion;
  uint32_t unused = 0;
};

// The names of the fallen soldiers, kept with the game flow's global state.
class FallenNameList {
 public:
  static constexpr int32_t kInitialCapacity = 500;
  static constexpr int32_t kMaxSaved = 4096;

  // The list, made on first use; Release frees it (shutdown).
  static vrk::Array<int32_t>& Names();
  static void Release();
  // The death of a named soldier.
  static void Add(int32_t nameId) { Names().Add(nameId); }
  // int32 count, then count ids.
  static void Save(vrk::StateWriter& writer);
  // Empties the list, then appends each id read; a count that is negative
  // or larger than the state holds (or than kMaxSaved) reads nothing.
  static void Load(vrk::StateReader& reader);
  static void Sort();
  // The memorial wall's two columns: 30 blank lines in each, then the
  // sorted names (an id equal to the one before shown once), the 1st, 3rd,
  // ... to the left and the 2nd, 4th, ... to the right.
  static void Fill(HUDTextPanel& left, HUDTextPanel& right);
};

}  // namespace sp
