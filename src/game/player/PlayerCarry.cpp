#include "game/player/PlayerCarry.h"

#include <algorithm>
#include <cmath>

#include "collision/CollisionModel.h"
#include "collision/CollisionRegistration.h"
#include "collision/Overlap.h"
#include "collision/WorldSweep.h"
#include "foundation/Matrix.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/PhysicalObjects.h"
#include "game/objects/TeamTint.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerView.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureModel.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

// Pounds to the mass answer's unit (1 / 2.2).
constexpr float kPoundsToMass = 0.45454544f;
constexpr int32_t kClassTooHeavy = 2;
constexpr int32_t kClassNone = 3;
// While held the object collides with nothing and takes this category.
constexpr uint32_t kHeldCategory = 0x80000;
// What may not lie between the head and the place an object is let go.
constexpr uint32_t kPlacementPathMask = 0x40;
constexpr uint32_t kPlacementEmbedMask = 0x40;
constexpr float kNoModelReach = 100.0f;
constexpr float kDegree = 0.017453292f;
// The turned alternatives of a placement (degrees about the player), both
// ways at each step.
constexpr float kPlacementTurns[] = {15.0f, 30.0f, 60.0f};
const vrk::Vector4 kHeldColour(1.0f, 1.0f, 1.0f, 0.65f);
const vrk::Vector4 kPlainColour(1.0f, 1.0f, 1.0f, 1.0f);

// The carry action: once the object is gone from the hands it brings the
// weapon back ("gunback" on layer 1) and ends when that has played. While
// it runs no shot leaves; it also outlasts the attack press that threw the
// object (that press is the throw's, even when no "gunback" plays).
class CarryAction : public WeaponAction {
 public:
  CarryAction(vrk::Creature* o, PlayerData* d, const PlayerTune* t) : WeaponAction(o, d, t) { type = kActionCarry; }

  void Update() override {
    if (playerData->heldObject.GetRaw() != nullptr || done) return;
    if (!started_) {
      started_ = 1;
      pending_ = PlayPlayerAnimationOn(*owner, *playerData, vrk::Symbol("gunback"), 1) ? 1 : 0;
    }
    if (pending_ || playerData->buttonDown[kButtonAttack] != 0) return;
    done = 1;
    if (PlayerBehavior* player = GetPlayerBehavior(owner->GetMainBehavior())) RestartBodyAnimation(*player, 1);
  }
  void OnAnimationEvent(const vrk::CreatureMessage&) override { pending_ = 0; }

 private:
  uint8_t started_ = 0;
  uint8_t pending_ = 0;
};

vrk::Matrix WorldMatrix(const vrk::Creature& c) {
  const vrk::Vector4& p = c.GetPosition();
  const vrk::Vector4& o = c.GetOrientation();
  vrk::Matrix m;
  vrk::Matrix::Compose(vrk::Vector3(1, 1, 1), vrk::Vector3(o.x, o.y, o.z), vrk::Vector3(p.x, p.y, p.z), m);
  return m;
}

// The orientation of the held object now: the player's frame times the
// offset it was picked up with.
vrk::Vector4 HeldOrientation(const vrk::Creature& self, const PlayerData& d) {
  vrk::Matrix pose;
  vrk::Matrix::Multiply(pose, WorldMatrix(self), d.heldOffset);
  vrk::Vector3 angles;
  vrk::Matrix::GetEulerAngles(angles, pose);
  return vrk::Vector4(angles.x, angles.y, angles.z, 0.0f);
}

vrk::Vector4 PlayerVelocity(const PlayerData& d) {
  return vrk::Vector4(d.velocity.x + d.externalVelocity.x, d.velocity.y + d.externalVelocity.y,
                      d.velocity.z + d.externalVelocity.z, 0.0f);
}

bool Place(vrk::Creature* object, const vrk::Vector3& at, const vrk::Vector4& rotation, const vrk::Vector4& velocity) {
  MotionSet place;
  place.set = 1;
  place.position = vrk::Vector4(at.x, at.y, at.z, 1.0f);
  place.rotation = rotation;
  place.velocity = velocity;
  return SendGameMessage(object, place);
}

void AfterLettingGo(PlayerBehavior& player, vrk::Creature* object) {
  Trigger released;
  SendGameMessage(object, released);
  ReleaseHeldObject(player);
  PlayPlayerAnimation(player, vrk::Symbol("bringback"), 1);
  PlayPlayerAnimation(player, vrk::Symbol("idle"), 0);
}

void CantDrop() {
  if (PlayerHUDLink* hud = GetPlayerHUDLink()) hud->ShowMessage(vrk::Symbol("player_cant_drop"));
}

// The held object placed at the point with its held orientation is clear
// of the world, and nothing lies between the head and the point.
bool PlacementFits(PlayerBehavior& player, vrk::Creature* object, const vrk::Vector3& at) {
  vrk::Creature& self = *player.GetOwner();
  const PlayerData& d = player.Data();
  const vrk::Vector4 o = HeldOrientation(self, d);
  vrk::Matrix pose;
  vrk::Matrix::Compose(vrk::Vector3(1, 1, 1), vrk::Vector3(o.x, o.y, o.z), at, pose);
  const vrk::CollisionModel* model = vrk::GetObjectCollisionModel(object);
  if (model != nullptr && vrk::IsModelEmbeddedInWorld(pose, model, object, nullptr, kPlacementEmbedMask)) return false;
  const vrk::Vector4& p = self.GetPosition();
  const vrk::Vector3 head(p.x, p.y, p.z + d.headHeight);
  vrk::Vector3 end = at;
  const float radius = player.Tune().F(T::kBodyRadius) * 0.5f;
  return !vrk::CollideSphereAndWorld(head, end, radius, object, nullptr, nullptr, kPlacementPathMask, 2);
}

}  // namespace

int32_t CarryClass(const PlayerTune& tune, vrk::Creature* object) {
  if (object == nullptr) return kClassNone;
  PhysicalPropertiesQuery query;
  if (!SendGameMessage(object, query)) return kClassNone;
  if (query.mass <= tune.F(T::kCarryLightLimit) * kPoundsToMass) return 0;
  if (query.mass <= tune.F(T::kCarryHeavyLimit) * kPoundsToMass) return 1;
  return kClassTooHeavy;
}

bool CanPickUp(PlayerBehavior& player, vrk::Creature* object) {
  return CarryClass(player.Tune(), object) < kClassTooHeavy;
}

vrk::Vector3 HoldPoint(PlayerBehavior& player, vrk::Creature* object) {
  vrk::Creature& self = *player.GetOwner();
  const PlayerTune& t = player.Tune();
  float reach = kNoModelReach;
  if (const vrk::CollisionModel* model = object != nullptr ? vrk::GetObjectCollisionModel(object) : nullptr) {
    vrk::Vector3 lo, hi;
    vrk::GetCollisionModelExtents(lo, hi, model);
    reach = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
  }
  vrk::Matrix node;
  self.GetNodeMatrix(node, static_cast<int32_t>(t.U(T::kEyeNode)));
  const vrk::Vector3 local(reach + t.F(T::kHoldOffset), t.F(T::kHoldOffset + 4), t.F(T::kHoldOffset + 8));
  vrk::Vector3 out;
  vrk::Matrix::TransformPoint(out, node, local);
  return out;
}

bool TryPickUp(PlayerBehavior& player, vrk::Creature* object) {
  PlayerData& d = player.Data();
  vrk::Creature& self = *player.GetOwner();
  if (!CanPickUp(player, object) || IsActionBlocked(d, kActionCarry)) return false;
  const int32_t carryClass = CarryClass(player.Tune(), object);
  if (!Place(object, HoldPoint(player, object), self.GetOrientation(), PlayerVelocity(d))) return false;
  d.heldObject = CountedHandle(object);
  vrk::Matrix inverse;
  vrk::Matrix::InverseRigid(WorldMatrix(self), inverse);
  vrk::Matrix::Multiply(d.heldOffset, inverse, WorldMatrix(*object));
  vrk::ModelSetInst* model = vrk::GetModelSetInst(object);
  SetSlotColour(model, -1, kHeldColour);
  if (model != nullptr) model->SetRenderAnimMode(-1, false);
  d.heldClass = carryClass;
  CancelActions(d, kActionCarry);
  AppendAction(d, new CarryAction(&self, &d, &player.Tune()));
  vrk::GetObjectCollisionFlags(object, d.heldCollisionCategory, d.heldCollisionMask);
  vrk::SetObjectCollisionFlags(object, kHeldCategory, 0, -1);
  if (PlayPlayerAnimation(player, vrk::Symbol("putaway"), 1)) PlayPlayerAnimation(player, vrk::Symbol("offscreen"), 0);
  return true;
}

void UpdateHeldObject(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  vrk::Creature* object = HandleCreature(d.heldObject);
  if (object == nullptr) return;
  Place(object, HoldPoint(player, object), HeldOrientation(*player.GetOwner(), d), PlayerVelocity(d));
}

bool FindCarryPlacement(PlayerBehavior& player, vrk::Vector3& position) {
  vrk::Creature* object = HandleCreature(player.Data().heldObject);
  if (object == nullptr) return false;
  const vrk::Vector3 hold = HoldPoint(player, object);
  if (PlacementFits(player, object, hold)) {
    position = hold;
    return true;
  }
  // Turned about the player's upright axis, nearer turns first.
  const vrk::Vector4& p = player.GetOwner()->GetPosition();
  const float dx = hold.x - p.x, dy = hold.y - p.y;
  for (float turn : kPlacementTurns) {
    for (float sign : {1.0f, -1.0f}) {
      const float a = sign * turn * kDegree, c = std::cos(a), s = std::sin(a);
      const vrk::Vector3 at(p.x + dx * c - dy * s, p.y + dx * s + dy * c, hold.z);
      if (!PlacementFits(player, object, at)) continue;
      position = at;
      return true;
    }
  }
  return false;
}

void PutDownHeldObject(PlayerBehavior& player, const vrk::Vector3& position) {
  PlayerData& d = player.Data();
  vrk::Creature* object = HandleCreature(d.heldObject);
  if (object == nullptr) return;
  Place(object, position, HeldOrientation(*player.GetOwner(), d), vrk::Vector4());
  AfterLettingGo(player, object);
}

void ThrowHeldObject(PlayerBehavior& player, const vrk::Vector3& position) {
  PlayerData& d = player.Data();
  const PlayerTune& t = player.Tune();
  vrk::Creature& self = *player.GetOwner();
  vrk::Creature* object = HandleCreature(d.heldObject);
  if (object == nullptr) return;
  const float low = t.F(T::kThrowPitches), middle = t.F(T::kThrowPitches + 4), high = t.F(T::kThrowPitches + 8);
  const uint32_t speeds = d.heldClass == 0 ? T::kThrowSpeedsLight : T::kThrowSpeedsHeavy;
  const float pitch = std::clamp(-(d.viewPitch + d.viewPitchOffset), low, std::max(low, high));
  // Piecewise linear through (low, middle, high).
  const bool upper = pitch > middle;
  const float from = upper ? middle : low, to = upper ? high : middle;
  const float f = to > from ? (pitch - from) / (to - from) : 0.0f;
  const float a = t.F(speeds + (upper ? 4 : 0)), b = t.F(speeds + (upper ? 8 : 4));
  const float speed = a + (b - a) * f;
  vrk::Matrix turn;
  const vrk::Vector4& o = self.GetOrientation();
  vrk::Matrix::FromEuler(turn, vrk::Vector3(o.x, o.y, o.z));
  vrk::Vector3 v;
  vrk::Matrix::RotateVector(v, turn, vrk::Vector3(speed, 0.0f, 0.0f));
  Place(object, position, HeldOrientation(self, d), vrk::Vector4(v.x, v.y, v.z, 0.0f));
  AfterLettingGo(player, object);
}

void DropHeldObject(PlayerBehavior& player) {
  vrk::Vector3 at;
  if (FindCarryPlacement(player, at)) {
    PutDownHeldObject(player, at);
  } else {
    ReleaseHeldObject(player);
  }
}

bool ReleaseHeldObject(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  vrk::Creature* object = HandleCreature(d.heldObject);
  if (object == nullptr) {
    d.heldObject.Reset();
    return false;
  }
  vrk::ModelSetInst* model = vrk::GetModelSetInst(object);
  SetSlotColour(model, -1, kPlainColour);
  if (model != nullptr) model->SetRenderAnimMode(0, false);
  vrk::SetObjectCollisionFlags(object, d.heldCollisionCategory, d.heldCollisionMask, -1);
  d.heldObject.Reset();
  return true;
}

void CarryPress(PlayerBehavior& player, bool putDown, vrk::Creature* pickUp) {
  const vrk::BehaviorFactory state = player.GetStateFactory();
  if (putDown) {
    vrk::Vector3 at;
    if (FindCarryPlacement(player, at)) {
      PutDownHeldObject(player, at);
    } else {
      CantDrop();
    }
    return;
  }
  if (pickUp != nullptr && state != &CreateVehicleState && state != &CreateKickerWaitState) TryPickUp(player, pickUp);
}

void CheckHeldObject(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  vrk::Creature* object = HandleCreature(d.heldObject);
  if (object == nullptr) return;
  vrk::Vector3 at;
  if (!CanPickUp(player, object) || IsPlayerDead(&player)) {
    if (FindCarryPlacement(player, at)) PutDownHeldObject(player, at);
    return;
  }
  if (d.buttonPressed[kButtonAttack] == 0) return;
  if (FindCarryPlacement(player, at)) {
    ThrowHeldObject(player, at);
    // The throw had this frame's press: no grenade goes with it.
    d.grenadeButtonUsed = 1;
  } else {
    CantDrop();
  }
}

}  // namespace game
