// "draw_weapon" and "sheath_weapon": bring a weapon of a kind into the
// hands (switching from the other kind in one animation, and turning
// towards a creature meanwhile) and put the drawn one away. Each plays one
// body animation; the weapon set learns the outcome from the weapon notice
// (0x70091) the behaviour sends its own creature at the end, or at Shutdown
// when a parent replaces it early, unless the animation's events already
// told it.
#pragma once
#include <cstdint>

#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

// Weapon kinds of the drawn-kind value: the same numbers as the weapon
// set's slots.
enum WeaponKind : int32_t { kNoWeaponKind = 0, kMeleeKind = 1, kRangedKind = 2 };
// The modes of a weapon notice.
inline constexpr int32_t kNoticeDrawn = 1;
inline constexpr int32_t kNoticeSheathed = 2;

// Sends the owner of core the weapon notice: kind is drawn or sheathed.
void SendWeaponNotice(AICore& core, int32_t kind, int32_t mode);

struct DrawWeaponParams {
  AICore* core = nullptr;
  int32_t kind = kRangedKind;
  vrk::Creature* face = nullptr;  // turned towards while drawing, or null
};

class DrawWeapon : public AIBehavior {
 public:
  static constexpr float kFacingTolerance = 0.01f;

  vrk::String GetTypeName() const override;  // "draw_weapon"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t PendingDraw() const { return pendingDraw_; }
  int32_t PendingSheath() const { return pendingSheath_; }

 private:
  void Process(float dt);
  void Flush();
  bool Play(const char* name, vrk::Creature* supplier);

  vrk::WeakRef face_;
  int32_t pendingDraw_ = 0;
  int32_t pendingSheath_ = 0;
  uint8_t animationEnded_ = 0;
  uint8_t facingDone_ = 0;
};

class SheathWeapon : public AIBehavior {
 public:
  vrk::String GetTypeName() const override;  // "sheath_weapon"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // AIParams
  void Shutdown() override;

  bool NoticePending() const { return noticePending_ != 0; }

 private:
  void Flush();

  uint8_t noticePending_ = 0;
};

vrk::Behavior* DrawWeaponFactory(vrk::Creature* owner);
vrk::Behavior* SheathWeaponFactory(vrk::Creature* owner);

}  // namespace sp
