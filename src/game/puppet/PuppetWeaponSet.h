// The weapons a puppet shows: one weapon creature per weapon its descriptor
// lists, held by the body and parked while not current. Only the current
// one is in the world.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/WeakRef.h"
#include "game/puppet/PuppetTune.h"

namespace vrk {
class Creature;
}

namespace game {

class PuppetWeaponSet {
 public:
  // Makes, for each listed weapon with an id and a model, a creature of
  // that model named "<model> from <body>" at the body, held by the body,
  // playing the listed animation, and parks it.
  PuppetWeaponSet(vrk::Creature* body, const PuppetTune& tune);
  // Deletes every weapon creature.
  ~PuppetWeaponSet();
  PuppetWeaponSet(const PuppetWeaponSet&) = delete;
  PuppetWeaponSet& operator=(const PuppetWeaponSet&) = delete;

  // Parks the current creature and brings the new one in (none for an id
  // the descriptor does not list); nothing when unchanged.
  void SetWeapon(int32_t id);
  int32_t GetWeaponId() const { return current_; }
  // The current weapon creature, or the one of the id; null for none.
  vrk::Creature* GetWeaponCreature() const;
  vrk::Creature* GetWeaponCreature(int32_t id) const;
  void SetHidden(bool hidden);
  bool IsHidden() const { return hidden_; }
  // The cloak render flag of the current weapon creature (and of each one
  // that becomes current).
  void SetCloaked(bool cloaked);
  bool IsCloaked() const { return cloaked_; }
  // Tells every weapon creature the player's team.
  void BroadcastTeam(int32_t team);
  // Steps the current creature's animation and places it.
  void Update();
  int32_t GetCount() const { return static_cast<int32_t>(weapons_.size()); }

 private:
  struct Entry {
    int32_t id = 0;
    vrk::WeakRef creature;
  };
  void Show(vrk::Creature* creature, bool shown) const;

  std::vector<Entry> weapons_;
  int32_t current_ = 0;
  bool hidden_ = false;
  bool cloaked_ = false;
};

// The cloak render flag of a creature's model (the cloaked look's parts
// flag); nothing for a creature without a model.
void SetCloakRenderFlag(vrk::Creature* creature, bool cloaked);

}  // namespace game
