// "gun_shoot": one trigger pull of a gun. It counts the pull against the
// burst and the clip, plays the shooting animation (kneeling, standing, or
// with the upper body only), and at the animation's fire event fires one
// shot through the world's shot service: a warning shot that opens the
// fight, a shot, a forced miss when the hit ration is spent, or only the
// dry-fire sound on an empty clip. It finishes with the animation or when
// the target is gone.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/WeakRef.h"
#include "sp/ai/CombatBases.h"

namespace vrk {
class SoundInst;
}

namespace sp {

struct SharedRangeData;

struct GunShootParams {
  AICore* core = nullptr;
  const SharedRangeData* settings = nullptr;
  uint8_t waistUp = 0;
};

// One shot of a weapon at a target.
class GunShot {
 public:
  virtual ~GunShot();
  // Asks the weapon for its muzzle node (0x7003B).
  void Init(vrk::Creature* owner, vrk::Creature* target, vrk::Creature* weapon, const uint8_t* weaponData,
            int32_t attribution);
  // From the muzzle along aim's first row (kept out of walls); the
  // creature hit or null.
  vrk::Creature* Fire(const vrk::Matrix& aim, bool forcedMiss, float spread);

  int32_t MuzzleNode() const { return muzzleNode_; }

 protected:
  vrk::WeakRef shotOwner_;
  vrk::WeakRef shotTarget_;
  vrk::WeakRef shotWeapon_;
  const uint8_t* shotData_ = nullptr;
  int32_t muzzleNode_ = -1;
  int32_t attribution_ = 0;
  vrk::SoundInst* sound_ = nullptr;
};

class GunShoot : public GunBehaviorBase, public GunShot {
 public:
  // The warning shot passes this far from the target.
  static constexpr float kWarningOffset = 100.0f;

  vrk::String GetTypeName() const override;  // "gun_shoot"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  bool HasFired() const { return fired_ != 0; }

 private:
  void Process();

 public:
  // The animation's fire event (also offered by a parent that replaces
  // the pull before its event came): fires at most once.
  void OnFireEvent();

 private:
  bool TargetGone() const;

  vrk::Creature* weapon_ = nullptr;
  const SharedRangeData* settings_ = nullptr;
  uint8_t waistUp_ = 0;
  uint8_t fired_ = 0;
  bool started_ = false;
};

vrk::Behavior* GunShootFactory(vrk::Creature* owner);

}  // namespace sp
