// "missile_shoot": one shot of a missile weapon. It counts the shot against
// the burst and the clip, plays the shooting animation, and at the
// animation's fire event launches a missile of the weapon's projectile
// class (the gun's own record names it and the gun has checked the name)
// from the weapon's muzzle along the aim, at the target (or only the
// dry-fire sound on an empty clip). It finishes with the animation or when
// the target is gone.
#pragma once
#include <cstdint>

#include "sp/ai/CombatBases.h"
#include "sp/ai/GunShoot.h"

namespace sp {

class MissileShoot : public GunBehaviorBase {
 public:
  vrk::String GetTypeName() const override;  // "missile_shoot"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // GunShootParams
  void Shutdown() override;

  bool HasReleased() const { return released_ != 0; }

 private:
  void Process();
  void Release();

  vrk::Creature* weapon_ = nullptr;
  const SharedRangeData* settings_ = nullptr;
  uint8_t waistUp_ = 0;
  uint8_t released_ = 0;
  bool started_ = false;
};

vrk::Behavior* MissileShootFactory(vrk::Creature* owner);

}  // namespace sp
