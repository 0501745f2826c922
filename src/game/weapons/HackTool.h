// The hacking multitool (weapon 301): aimed at a hackable object (a member
// of broadcast group 22) it asks the object how long the hack takes, links
// the player to it with a beam, and if the player stays close enough for
// that long tells the object it has been hacked.
#pragma once
#include <cstdint>

#include "game/player/WeaponAction.h"
#include "game/weapons/HackBeamEffect.h"
#include "game/weapons/Weapon.h"

namespace game {

// The broadcast group of hackable objects.
inline constexpr int kHackableGroup = 22;

class HackToolWeapon : public Weapon {
 public:
  static constexpr int32_t kId = 301;
  using Weapon::Weapon;
  // A hack starts on the attack button, or on the action button while the
  // use target is hackable.
  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void OnDeselect(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) override {}
};

// A running hack (action type 12); it allows every other action, whose own
// rules cancel it.
class HackAction : public WeaponAction {
 public:
  HackAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune, float seconds);
  ~HackAction() override;
  void Update() override;
  bool Allows(int32_t type) override;

  float timeLeft = 0.0f;
  HackBeamEffect beam;
};

// Starts a hack of the target when it is hackable and asks for a time above
// 0; nothing otherwise.
void StartHack(vrk::Creature* target, vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune);
// The hacked object still exists, within the tune's reach, and answers the
// hack query.
bool HackInRange(HackAction& action);
// The object, when it still asks for a time, is told it has been hacked;
// then the hack ends.
void CompleteHack(HackAction& action);
void EndHack(HackAction& action, bool brokenOff);

}  // namespace game
