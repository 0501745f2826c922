// Where the local player enters a multiplayer map: the spawn markers the
// map places ("playermarkernet") and the player state that births the
// player's creature at the marker the spawn-point chooser picks.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"

class ObjectListRecord;
namespace vrk {
class Creature;
class CreatureFactory;
}  // namespace vrk

// What a spawn asks for: kind 0 nothing (the round's own spawn comes
// later), 1 at a chosen spawn point; team -1 for none.
struct SpawnRequest {
  int32_t kind = 0;
  int32_t team = -1;
};

class PlayerState {
 public:
  static constexpr const char* kPlayerClass = "marlow_net";
  enum SpawnState : int32_t { kNotSpawned = 0, kSpawned = 1, kNoSpawnPoint = 2 };

  // Unless the option "noplayer" is set: the creature class of the player,
  // from its named bigfile.
  void Init();
  void Release();
  // Kind 0: nothing. Kind 1: the creature "player" born at the spawn point
  // chosen for the team, in the marker's map (without a class nothing is
  // born, but the spawn counts). Null without a spawn point.
  vrk::Creature* Spawn(const SpawnRequest& request);
  void Despawn();
  vrk::Creature* GetCreature() const;
  int32_t GetSpawnState() const { return spawnState_; }
  bool HasClass() const { return playerClass_.Get() != nullptr; }
  // The class of the avatar that shows another station's player of the
  // clan (0 or 1) and loadout type (0-5), taken with the player's class
  // (null: none, or no such class).
  static vrk::CreatureFactory* GetAvatarClass(int32_t clan, int32_t type);
  // The local player's puppet body class of clan 0 or 1 (the match data's),
  // kept from the same bigfile; null when it names none or it is missing.
  static vrk::CreatureFactory* GetPuppetClass(int32_t clan);

 private:
  vrk::RefPtr<vrk::RefObject> playerClass_;
  // The match's spawn loadouts, taken from the player's bigfile before it
  // goes, so that every spawn finds them.
  vrk::RefPtr<vrk::RefObject> loadouts_[6];
  vrk::WeakRef creature_;
  int32_t spawnState_ = kNotSpawned;
};

// In a match the player state alone brings the local player into a map: a
// player creature the map's designers placed for play outside a match is
// taken out as the map comes up. How many went.
int32_t RemovePlacedPlayers(ObjectListRecord& map);

// "playermarkernet": its creature joins the spawn-point list named by the
// first word of its placement record (0 and 1 the teams', 2 the free list;
// the free list without a record) while it runs.
class PlayerMarkerNet : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

 private:
  int32_t list_ = 2;
  bool added_ = false;
};

// The behaviours only skirmish has; how many were registered.
int RegisterSkirmishBehaviors();
