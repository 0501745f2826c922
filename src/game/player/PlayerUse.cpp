#include "game/player/PlayerUse.h"

#include <algorithm>

#include "collision/CollisionRegistration.h"
#include "collision/WorldSweep.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/objects/PhysicalObjects.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerCarry.h"
#include "game/player/PlayerNetwork.h"
#include "game/player/PlayerStates.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

// What the use ray may hit, and the bit that makes a creature usable.
constexpr uint32_t kUseRayMask = 0x100440;
constexpr uint32_t kUseRayFlags = 6;
constexpr uint32_t kUsableBit = 0x100000;
constexpr int32_t kCreatureCollideable = 3;
// Answers of the use-kind query.
constexpr int32_t kUseOwnCharge = 1;
constexpr int32_t kUseIcePick = 2;
constexpr int32_t kUseClimbFromBottom = 3;
constexpr int32_t kUseClimbFromTop = 4;
// Ammunition types of the pick-ups and the ids the press looks at.
constexpr int32_t kDetpackAmmo = 105;
constexpr int32_t kIcePickAmmo = 9;
constexpr int32_t kIcePickId = 9;
constexpr int32_t kMultitoolId = 301;

bool InState(const PlayerBehavior& player, vrk::BehaviorFactory state) { return player.GetStateFactory() == state; }

bool StandingState(const PlayerBehavior& player) {
  return InState(player, &CreateIdleState) || InState(player, &CreateRunState);
}

bool VehicleOrKicker(const PlayerBehavior& player) {
  return InState(player, &CreateVehicleState) || InState(player, &CreateKickerWaitState);
}

// Gives the player its own ammunition, as any other giver would.
bool GiveSelfAmmunition(vrk::Creature& self, int32_t type) {
  GiveAmmunition give;
  give.ammunitionType = type;
  give.amount = 1;
  SendGameMessage(&self, give);
  return give.taken != 0;
}

void ForgetDetpack(PlayerData& d, const vrk::Creature* pack) {
  d.detpacks.erase(std::remove_if(d.detpacks.begin(), d.detpacks.end(),
                                  [pack](const vrk::WeakRef& r) { return HandleCreature(r) == pack; }),
                   d.detpacks.end());
}

// Step 2's classification by broadcast group; false when the target is in
// none of them.
bool ClassifyByGroup(vrk::Creature* target, ActionPress& press) {
  if (BroadcastGroups::IsMember(kUseGroupVehicle, target)) {
    press.vehicle = target;
  } else if (BroadcastGroups::IsMember(kUseGroupConsumed, target)) {
    press.handled = true;
  } else if (BroadcastGroups::IsMember(kUseGroupMultitool, target)) {
    press.multitool = target;
  } else if (BroadcastGroups::IsMember(kUseGroupBombSite, target)) {
    press.bombSite = target;
  } else if (BroadcastGroups::IsMember(kUseGroupLock, target)) {
    press.lock = target;
  } else if (BroadcastGroups::IsMember(kUseGroupUsable, target)) {
    press.usableGroup = target;
  } else {
    return false;
  }
  return true;
}

// Step 2: the use queries to the target.
void UseTarget(PlayerBehavior& player, vrk::Creature* target, ActionPress& press) {
  vrk::Creature& self = *player.GetOwner();
  PlayerData& d = player.Data();
  UseKindQuery kind;
  SendGameMessage(target, kind);
  if (kind.useKind == kUseOwnCharge) {
    GiveSelfAmmunition(self, kDetpackAmmo);
    ForgetDetpack(d, target);
    vrk::QueueCreatureDeletion(target);
    press.handled = true;
    return;
  }
  if (kind.useKind == kUseIcePick) {
    if (GiveSelfAmmunition(self, kIcePickAmmo)) vrk::QueueCreatureDeletion(target);
    press.handled = true;
    return;
  }
  if (ClassifyByGroup(target, press)) return;
  if (kind.useKind == kUseClimbFromBottom || kind.useKind == kUseClimbFromTop) {
    TryAttachToLadder(self, *target, d, kind.useKind == kUseClimbFromBottom);
    press.handled = true;
    return;
  }
  bool usable = target->SendMessage(vrk::CreatureMessage(kUsableQueryId, vrk::CreatureMessage::kModeTargeted, nullptr));
  if (!usable) {
    UseRequest probe;
    probe.query = 1;
    usable = SendGameMessage(target, probe);
  }
  if (!usable) return;
  press.usable = target;
  press.handled = true;
}

void SendWithUser(vrk::Creature* to, vrk::Creature& user, Group16Use& message) {
  message.user = &user;
  SendGameMessage(to, message);
}

}  // namespace

void ClearUseTarget(PlayerData& data) {
  data.useTarget.Reset();
  data.useTargetUser.Reset();
  data.useTargetPart = 0;
}

void FindUseTarget(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  vrk::Creature& self = *player.GetOwner();
  if (d.heldObject.GetRaw() != nullptr || InState(player, &CreateLadderState) ||
      HandleCreature(d.vehicleSeat) != nullptr)
    return;
  const vrk::Matrix& view = d.viewMatrix;
  const float range = player.Tune().F(T::kUseRange);
  const vrk::Vector3 eye(view.m[3][0], view.m[3][1], view.m[3][2]);
  vrk::Vector3 end(eye.x + view.m[0][0] * range, eye.y + view.m[0][1] * range, eye.z + view.m[0][2] * range);
  vrk::CollisionSummary hit;
  // The ray starts inside the player's own body, which it passes through.
  if (!vrk::CollideLineSegmentAndWorld(eye, end, &self, nullptr, &hit, kUseRayMask, kUseRayFlags)) return;
  vrk::Collideable* owner = hit.owner.get();
  if (owner == nullptr || owner->GetKind() != kCreatureCollideable || owner == &self) return;
  auto* creature = static_cast<vrk::Creature*>(owner);
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(creature, category, mask);
  if ((category & kUsableBit) == 0) return;
  d.useTarget = CountedHandle(creature);
  d.useTargetUser = CountedHandle(&self);
  d.useTargetPart = hit.boneId;
}

ActionPress BeginActionPress(PlayerBehavior& player) {
  ActionPress press;
  PlayerData& d = player.Data();
  if (d.buttonPressed[kButtonAction] == 0) return press;
  press.pressed = true;
  // Holding an object, the press is the carrying code's (its put-down).
  if (d.heldObject.GetRaw() != nullptr) {
    press.putDown = true;
    return press;
  }
  vrk::Creature* target = HandleCreature(d.useTarget);
  if (target != nullptr) UseTarget(player, target, press);
  if (press.handled) return press;
  // A reload loop under way is not started again.
  if (PlayerLayerName(player.GetOwner(), 0) == vrk::Symbol("reload_loop::fpweapon")) return press;
  const InventoryWeapon* primary = GetSelectedPrimary(d.inventory);
  if (CanReload(d.inventory, kReloadClipNotFull) && primary != nullptr && primary->id != kIcePickId) {
    StartWeaponReload(player);
    press.handled = true;
  }
  // An object that takes being placed can be picked up.
  MotionSet probe;
  if (!press.handled && target != nullptr && SendGameMessage(target, probe)) press.pickUp = target;
  return press;
}

bool FinishActionPress(PlayerBehavior& player, ActionPress& press) {
  if (!press.pressed) return false;
  vrk::Creature& self = *player.GetOwner();
  PlayerData& d = player.Data();
  bool reached = false;
  if (StandingState(player)) {
    if (press.multitool != nullptr) {
      HackQuery hack;
      SendGameMessage(press.multitool, hack);
      // With the multitool already in hand the press starts the work; a
      // switch to it again would hold the hack off.
      if (hack.hackTime > 0.0f && d.inventory.primary.selected != kMultitoolId) SwitchPrimaryWeapon(player, kMultitoolId);
      reached = true;
    } else if (press.bombSite != nullptr) {
      RequestBombDeploy(press.bombSite);
      reached = true;
    } else if (press.lock != nullptr) {
      KeyItemUse use;
      use.user = &self;
      use.firstKeyItem = &d.nanokeys;
      use.secondKeyItem = &d.keycodes;
      SendGameMessage(press.lock, use);
      reached = true;
    } else if (press.usableGroup != nullptr) {
      Group16Use use;
      SendWithUser(press.usableGroup, self, use);
      reached = true;
    }
  }
  if (press.usable != nullptr) {
    UseRequest use;
    use.user = &self;
    if (SendGameMessage(press.usable, use) && use.playUseSound != 0)
      vrk::PlaySound(player.Tune().Name(T::kUseSound), &self.GetPosition());
    reached = true;
  }
  if (press.putDown || press.pickUp != nullptr) {
    CarryPress(player, press.putDown, press.pickUp);
    reached = true;
  }
  if (press.vehicle != nullptr && !VehicleOrKicker(player)) {
    SeatQuery seat;
    seat.targetPart = d.useTargetPart;
    if (SendGameMessage(press.vehicle, seat)) {
      SeatRequest request;
      request.seat = seat.seat;
      SendGameMessage(press.vehicle, request);
    }
    reached = true;
  }
  return reached;
}

}  // namespace game
