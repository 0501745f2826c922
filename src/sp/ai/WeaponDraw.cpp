#include "sp/ai/WeaponDraw.h"

#include <cmath>

#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

// Whether the class plays its weapon's animation variants.
bool WeaponAnimations(const AICore& core) {
  const uint8_t* range = core.Section(2);
  return range != nullptr && console::wire::GetI32(range + AIRangeOffset::kAnimationMode) == 1;
}

bool Usable(const vrk::Creature* c) {
  return c != nullptr && (c->GetStateWord() & (vrk::Creature::kOutOfWorld | vrk::Creature::kQueuedForDeletion |
                                               vrk::Creature::kUnbirthed)) == 0;
}

void Log(const vrk::Creature* owner, const char* what) {
  vrk::GetDebugStream().Printf("AI %s: %s\n", owner->GetName().GetText(), what);
}

}  // namespace

void SendWeaponNotice(AICore& core, int32_t kind, int32_t mode) {
  vrk::Creature* owner = core.GetOwner();
  if (owner == nullptr) return;
  // The brain reads the mode first and the slot (the kind's number) second.
  WeaponRequest notice;
  notice.kind = mode;
  notice.slot = kind;
  owner->SendMessage(vrk::CreatureMessage(WeaponRequest::kId, WeaponRequest::kMode, &notice));
}

// ---------------------------------------------------------------------------
// draw_weapon

vrk::String DrawWeapon::GetTypeName() const { return vrk::String("draw_weapon"); }

bool DrawWeapon::Play(const char* name, vrk::Creature* supplier) {
  AICore& core = *GetCore();
  if (supplier != nullptr && core.PlayFromOwner(vrk::String(name), supplier, 0)) return true;
  return core.PlayNamed(vrk::String(name), 0);
}

void DrawWeapon::Initialise(const void* parameters) {
  const auto* p = static_cast<const DrawWeaponParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (p == nullptr || core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  if (p->face != nullptr) face_ = p->face->GetWeakRef();
  pendingDraw_ = p->kind;
  pendingSheath_ = 0;
  animationEnded_ = 0;
  facingDone_ = p->face == nullptr ? 1 : 0;
  AIWeaponSet* weapons = core->weaponSet.get();
  if (p->kind == kNoWeaponKind || weapons == nullptr || !weapons->HasWeapon(p->kind)) {
    // Nothing of that kind to draw: no notice is owed.
    pendingDraw_ = 0;
    SetInactive();
    return;
  }
  const int32_t drawn = weapons->DrawnSlot();
  const char* animation = nullptr;
  vrk::Creature* supplier = nullptr;
  if (p->kind == kMeleeKind) {
    if (drawn == kNoWeaponKind) animation = "draw_weapon";
    if (drawn == kRangedKind) {
      pendingSheath_ = kRangedKind;
      animation = "sheath_ranged_draw_melee";
    }
    if (drawn == kMeleeKind) {
      pendingDraw_ = 0;
      SetInactive();
      return;
    }
  } else if (p->kind == kRangedKind) {
    if (drawn == kNoWeaponKind) {
      animation = "draw_weapon";
      if (WeaponAnimations(*core)) supplier = weapons->FindWeapon(kRangedKind);
    }
    if (drawn == kMeleeKind) {
      pendingSheath_ = kMeleeKind;
      animation = "sheath_melee_draw_ranged";
    }
    if (drawn == kRangedKind) {
      pendingDraw_ = 0;
      SetInactive();
      return;
    }
  }
  // Any other pair starts nothing: the parent replaces the state.
  if (animation == nullptr) return;
  Log(GetOwner(), "draws its weapon");
  // Without the animation there is nothing to wait for.
  if (!Play(animation, supplier)) animationEnded_ = 1;
}

void DrawWeapon::Process(float dt) {
  AICore& core = *GetCore();
  vrk::Creature* face = face_.Get<vrk::Creature>();
  if (Usable(face) && (face->GetStateWord() & 0x1Cu) == 0) {
    const float rate = core.GetTurnRate();
    const float turned = TurnTowardsPoint(GetOwner(), PositionOf(face), dt, rate);
    // A turn short of the full step reached the heading.
    facingDone_ = turned < rate * dt - kFacingTolerance || turned < kFacingTolerance ? 1 : 0;
  }
  if (animationEnded_ == 0) {
    if (core.MoveStep(dt, nullptr)) animationEnded_ = 1;
    if (animationEnded_ == 0) return;
  }
  if (facingDone_ == 0 && !vrk::CheckLineOfSightNow(GetOwner(), face, core.probe.get(), false)) return;
  Flush();
  SetInactive();
}

void DrawWeapon::Flush() {
  AICore* core = GetCore();
  if (core == nullptr) return;
  // Copies: the notices clear the fields as they arrive.
  const int32_t sheath = pendingSheath_, draw = pendingDraw_;
  if (sheath != 0) SendWeaponNotice(*core, sheath, kNoticeSheathed);
  if (draw != 0) SendWeaponNotice(*core, draw, kNoticeDrawn);
  pendingSheath_ = pendingDraw_ = 0;
}

void DrawWeapon::Shutdown() { Flush(); }

bool DrawWeapon::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && !IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kWeaponRequest:
      if (const auto* notice = message.Payload<WeaponRequest>()) {
        if (notice->kind == kNoticeDrawn) pendingDraw_ = 0;
        if (notice->kind == kNoticeSheathed) pendingSheath_ = 0;
      }
      return false;  // the brain updates the weapon set
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// sheath_weapon

vrk::String SheathWeapon::GetTypeName() const { return vrk::String("sheath_weapon"); }

void SheathWeapon::Initialise(const void* parameters) {
  const auto* p = static_cast<const AIParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  noticePending_ = 0;
  AIWeaponSet* weapons = core != nullptr ? core->weaponSet.get() : nullptr;
  const int32_t drawn = weapons != nullptr ? weapons->DrawnSlot() : kNoWeaponKind;
  if (drawn == kNoWeaponKind || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  vrk::Creature* weapon = weapons->FindWeapon(drawn);
  Log(GetOwner(), "sheathes its weapon");
  bool played = false;
  if (WeaponAnimations(*core)) {
    played = weapon != nullptr ? core->PlayFromOwner(vrk::String("sheath_weapon"), weapon, 0)
                               : core->PlayNamed(vrk::String("idle"), 0);
  }
  if (!played) played = core->PlayNamed(vrk::String("sheath_weapon"), 0);
  noticePending_ = 1;
  if (weapon != nullptr) {
    game::SetGunState holster;
    game::SendGameMessage(weapon, holster);
  } else {
    SetInactive();
  }
  // Without the animation the weapon goes away at once.
  if (!played && !IsInactive()) {
    Flush();
    SetInactive();
  }
}

void SheathWeapon::Flush() {
  AICore* core = GetCore();
  if (core == nullptr || noticePending_ == 0) return;
  noticePending_ = 0;
  AIWeaponSet* weapons = core->weaponSet.get();
  const int32_t drawn = weapons != nullptr ? weapons->DrawnSlot() : kNoWeaponKind;
  if (drawn == kNoWeaponKind) return;
  SendWeaponNotice(*core, drawn, kNoticeSheathed);
  if (weapons != nullptr) weapons->Sheathe(drawn);
}

void SheathWeapon::Shutdown() { Flush(); }

bool SheathWeapon::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (GetCore() != nullptr && !IsInactive() && GetCore()->MoveStep(message.GetStep(), nullptr)) {
        Flush();
        SetInactive();
      }
      return true;
    case aimsg::kWeaponRequest:
      noticePending_ = 0;
      return false;  // the brain updates the weapon set
    default:
      return false;
  }
}

vrk::Behavior* DrawWeaponFactory(vrk::Creature*) { return new DrawWeapon; }
vrk::Behavior* SheathWeaponFactory(vrk::Creature*) { return new SheathWeapon; }

}  // namespace sp
