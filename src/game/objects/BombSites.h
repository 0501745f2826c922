// The places of the bomb in a networked "dem" or "hot" match. A bomb spawn
// ("bombspawn") is where the bomb waits at home; a demolition base
// ("demolitionbase") is a team's target: the other team's carrier plants
// the bomb there with the action button, and the base's own team defuses
// it with the multitool. Both register with the session by the map's id
// of the placed creature; a refused registration kills the creature, and
// outside a network game nothing registers.
#pragma once
#include <cstdint>

#include "game/objects/UsePrompt.h"
#include "world/creatures/Behavior.h"

namespace game {

struct TeamBaseRecord;

class BombSpawn : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  uint16_t GetId() const { return id_; }

 private:
  uint16_t id_ = 0;
};

// The class record has a team base's layout: the radius (how near the
// carrier must be when the session checks a plant) and the owning team.
class DemolitionBase : public vrk::Behavior {
 public:
  // Collision category of every part: usable (the use ray finds it) and
  // solid.
  static constexpr uint32_t kCategory = 0x180060;
  // Map icons: where the local player may plant the bomb, and otherwise.
  static constexpr int32_t kMapIconPlant = 100;
  static constexpr int32_t kMapIcon = 62;

  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  uint16_t GetId() const { return id_; }
  int32_t GetTeam() const { return team_; }
  float GetRadius() const;
  // Whether the local team may defuse the bomb planted here (then the base
  // is in the multitool's use group).
  bool IsDisarmable() const { return disarmable_; }
  // The bomb went off here: the base stops colliding until the bomb has
  // left it (neither planted here nor gone off here).
  void Explode();
  bool HasExploded() const { return exploded_; }
  const UsePrompt& GetPrompt() const { return prompt_; }

 private:
  void Update();

  const TeamBaseRecord* record_ = nullptr;
  UsePrompt prompt_;
  uint16_t id_ = 0;
  int32_t team_ = 0;
  bool disarmable_ = false;
  bool exploded_ = false;
};

vrk::Behavior* BombSpawnFactory(vrk::Creature* owner);
vrk::Behavior* DemolitionBaseFactory(vrk::Creature* owner);

}  // namespace game
