#include "game/player/PlayerAim.h"

#include <algorithm>
#include <cmath>

#include "collision/WorldSweep.h"
#include "game/core/GameTuneRecords.h"
#include "game/objects/AimPoints.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerStates.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

CrosshairClassifier g_classifier = nullptr;

constexpr float kAimPointRaise = 40.0f;
// The candidates of the aim assist: broadcast group 1.
constexpr int kAimGroup = 1;
constexpr int kMaxCandidates = 64;
// Creatures not yet born, suspended or culled are never aimed at.
constexpr uint32_t kNotTargetable = vrk::Creature::kUnbirthed | vrk::Creature::kSuspended |
                                    vrk::Creature::kCulledByDistance | vrk::Creature::kCulledByVolume;
constexpr uint32_t kAimLineMask = 0x440;
constexpr uint32_t kCrosshairMask = 0x440;
constexpr uint32_t kSolid = 2;
constexpr int32_t kCreatureCollideable = 3;
constexpr int32_t kHostile = 0;
// The crosshair kind in a vehicle, and of nothing at all.
constexpr int32_t kCrosshairVehicle = 3;
constexpr int32_t kCrosshairNothing = 3;
constexpr float kNoticesPerSecond = 4.0f;
constexpr float kMinMagnification = 0.00001f;

vrk::Vector3 Eye(const PlayerData& d) { return vrk::Vector3(d.viewMatrix.m[3][0], d.viewMatrix.m[3][1], d.viewMatrix.m[3][2]); }

float Dot(const vrk::Vector3& a, const float* row) { return a.x * row[0] + a.y * row[1] + a.z * row[2]; }

// The player's camera while it is the active one; null otherwise.
vrk::Creature* FirstPersonCamera(const PlayerData& d) {
  vrk::Creature* camera = d.playerCamera.Get<vrk::Creature>();
  return camera != nullptr && camera == vrk::GetActiveCameraCreature() ? camera : nullptr;
}

bool Targetable(const vrk::Creature& c) {
  if ((c.GetStateWord() & kNotTargetable) != 0) return false;
  const uint32_t drawn = c.GetLastDrawnFrame();
  return drawn != vrk::Creature::kNeverDrawn && drawn + 1 >= vrk::GetCreatureFrame();
}

bool Hostile(vrk::Creature* c) {
  AllegianceQuery query;
  SendGameMessage(c, query);
  return query.allegiance == kHostile;
}

// Nothing but the target lies between the eye and its aim point.
bool InSight(vrk::Creature& self, vrk::Creature* target, const vrk::Vector3& eye, const vrk::Vector3& point) {
  vrk::Vector3 end = point;
  vrk::CollisionSummary hit;
  if (!vrk::CollideLineSegmentAndWorld(eye, end, &self, nullptr, &hit, kAimLineMask, kSolid)) return true;
  return hit.owner.get() == target;
}

bool Qualifies(const AimAssistCone& cone, const float sweep[4], const vrk::Vector3& o) {
  const bool inCone = std::fabs(o.x) <= cone.halfAngle && -cone.lower <= o.y && o.y <= cone.upper;
  const bool swept = sweep[0] <= o.x && o.x <= sweep[1] && sweep[2] <= o.y && o.y <= sweep[3];
  return inCone || swept;
}

// The zoom table entry of the selected weapon for the zoom level (1-based);
// empty when there is none.
WeaponRecordView ZoomEntry(const PlayerData& d) {
  const InventoryWeapon* primary = GetSelectedPrimary(d.inventory);
  if (primary == nullptr || d.zoomLevel <= 0) return WeaponRecordView();
  const WeaponRecord record = GunAmmoList::FindWeapon(primary->id);
  const WeaponRecordView table = record.ZoomLevels();
  const uint32_t entry = WeaponSubRecordSize::kZoomLevel;
  if (!table || table.Size() < static_cast<uint32_t>(d.zoomLevel) * entry) return WeaponRecordView();
  return WeaponRecordView(table.Bytes() + (d.zoomLevel - 1) * entry, entry, nullptr);
}

bool Steering(PlayerBehavior& player) {
  const PlayerData& d = player.Data();
  const vrk::BehaviorFactory state = player.GetStateFactory();
  return d.axisStrafe != 0.0f || d.axisWalk != 0.0f || d.axisTurn != 0.0f || d.axisPitch != 0.0f ||
         state == &CreateJumpState || state == &CreateFallState;
}

float Share(float offset, float inner, float outer) {
  const float span = outer - inner;
  if (span <= 0.0f) return offset >= outer ? 1.0f : 0.0f;
  return std::clamp((offset - inner) / span, 0.0f, 1.0f);
}

}  // namespace

void SetCrosshairClassifier(CrosshairClassifier classifier) { g_classifier = classifier; }
CrosshairClassifier GetCrosshairClassifier() { return g_classifier; }

AimAssistCone ReadAimAssistCone(const PlayerTune& t) {
  AimAssistCone cone;
  cone.halfAngle = t.F(T::kAimConeHalfAngle);
  cone.upper = t.F(T::kAimConeUpper);
  cone.lower = t.F(T::kAimConeLower);
  cone.inner = t.F(T::kAimConeInner);
  cone.stickinessH = t.F(T::kAimStickinessH);
  cone.stickinessV = t.F(T::kAimStickinessV);
  return cone;
}

vrk::Vector3 AimAssistCorrection(const AimAssistCone& cone, float h, float v, const vrk::Vector3& delta) {
  const float rH = Share(std::fabs(h), cone.inner, cone.halfAngle);
  const float fH = rH * (1.0f - cone.stickinessH) + cone.stickinessH;
  const float rV = v > 0.0f ? Share(v, cone.inner, cone.upper) : Share(-v, cone.inner, cone.lower);
  const float fV = rV * (1.0f - cone.stickinessV) + cone.stickinessV;
  // A stickiness of 0 at the centre would divide by 0: no pull there.
  const float x = fH != 0.0f ? delta.x * (1.0f - 1.0f / fH) : 0.0f;
  const float y = fV != 0.0f ? delta.y * (1.0f - 1.0f / fV) : 0.0f;
  return vrk::Vector3(x, y, 0.0f);
}

vrk::Vector3 AimPointOf(const vrk::Creature& creature) {
  if (creature.GetComponent(vrk::kComponentMotionParams) != nullptr) return GetAimPoint(&creature, 1);
  const vrk::Vector4& p = creature.GetPosition();
  return vrk::Vector3(p.x, p.y, p.z + kAimPointRaise);
}

vrk::Vector3 MeasureAimOffset(const vrk::Matrix& view, const vrk::Vector3& point) {
  const vrk::Vector3 d(point.x - view.m[3][0], point.y - view.m[3][1], point.z - view.m[3][2]);
  const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (distance <= 0.0f) return vrk::Vector3();
  const float h = std::asin(std::clamp(Dot(d, view.m[1]) / distance, -1.0f, 1.0f));
  const float v = std::asin(std::clamp(Dot(d, view.m[2]) / distance, -1.0f, 1.0f));
  return vrk::Vector3(h, v, 0.0f);
}

void UpdateAimTarget(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  vrk::Creature& self = *player.GetOwner();
  d.previousAimTarget = d.aimTarget;
  d.aimTarget.Reset();
  const float yaw = self.GetOrientation().z, pitch = d.viewPitch;
  const float dYaw = AngleDelta(d.aimViewYaw, yaw), dPitch = AngleDelta(d.aimViewPitch, pitch);
  d.aimViewYaw = yaw;
  d.aimViewPitch = pitch;
  // The offsets are angles from the view's own axes: the field of view
  // does not enter them.
  if (FirstPersonCamera(d) == nullptr) return;
  d.viewSweep[0] = std::min(dYaw, 0.0f);
  d.viewSweep[1] = std::max(dYaw, 0.0f);
  d.viewSweep[2] = std::min(dPitch, 0.0f);
  d.viewSweep[3] = std::max(dPitch, 0.0f);
  const PlayerTune& t = player.Tune();
  const AimAssistCone cone = ReadAimAssistCone(t);
  const float maxDistance = t.F(T::kAimMaxDistance);
  const vrk::Vector3 eye = Eye(d);
  vrk::Creature* candidates[kMaxCandidates];
  const int count = BroadcastGroups::CollectInRange(kAimGroup, eye, maxDistance, candidates, kMaxCandidates);
  vrk::Creature* best = nullptr;
  float bestScore = 0.0f;
  for (int i = 0; i < count; ++i) {
    vrk::Creature* c = candidates[i];
    if (c == &self || !Targetable(*c) || !Hostile(c)) continue;
    const vrk::Vector3 point = AimPointOf(*c);
    const vrk::Vector3 o = MeasureAimOffset(d.viewMatrix, point);
    if (!Qualifies(cone, d.viewSweep, o)) continue;
    const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float score =
        std::fabs(o.x) * t.F(T::kAimWeightH) + std::fabs(o.y) * t.F(T::kAimWeightV) + distance * t.F(T::kAimWeightDistance);
    if (best != nullptr && score >= bestScore) continue;
    const bool near = std::fabs(dx) <= 2.0f * maxDistance && std::fabs(dy) <= 2.0f * maxDistance &&
                      std::fabs(dz) <= 2.0f * maxDistance;
    if (!near || !InSight(self, c, eye, point)) continue;
    best = c;
    bestScore = score;
  }
  if (best != nullptr) d.aimTarget = CountedHandle(best);
}

void ApplyAimAssist(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  vrk::Creature& self = *player.GetOwner();
  const bool had = d.aimOffsetValid != 0;
  const vrk::Vector3 old = d.aimOffset;
  d.aimOffsetValid = 0;
  vrk::Creature* target = HandleCreature(d.aimTarget);
  if (target == nullptr || (target->GetStateWord() & kNotTargetable) != 0 || FirstPersonCamera(d) == nullptr) {
    d.aimCorrection = vrk::Vector3();
    return;
  }
  d.aimOffset = MeasureAimOffset(d.viewMatrix, AimPointOf(*target));
  d.aimOffsetValid = 1;
  if (!had || !Steering(player)) return;
  AimAssistCone cone = ReadAimAssistCone(player.Tune());
  if (const WeaponRecordView zoom = ZoomEntry(d)) {
    const float fov = zoom.F(0);
    const float magnification = fov > 0.0f ? player.Tune().F(T::kAimDefaultFov) / fov : 0.0f;
    if (magnification > kMinMagnification) {
      cone.stickinessH /= magnification;
      cone.stickinessV /= magnification;
    }
  }
  vrk::Vector3 correction;
  if (HandleCreature(d.previousAimTarget) == target) {
    const vrk::Vector3 delta(old.x - d.aimOffset.x, old.y - d.aimOffset.y, 0.0f);
    correction = AimAssistCorrection(cone, d.aimOffset.x, d.aimOffset.y, delta);
  } else if (d.previousAimTarget.GetRaw() != nullptr) {
    correction = d.aimCorrection;
  }
  vrk::Vector4 o = self.GetOrientation();
  o.z += correction.x;
  self.SetOrientation(o);
  d.viewPitch += correction.y;
  d.aimCorrection = correction;
  // Turning the view by the correction moves the target the other way in
  // the view: the offsets kept for the next step are those after the turn
  // (adding it would make the next step undo this one).
  d.aimOffset = vrk::Vector3(d.aimOffset.x - correction.x, d.aimOffset.y - correction.y, 0.0f);
}

void UpdateCrosshairTarget(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  vrk::Creature& self = *player.GetOwner();
  if (HandleCreature(d.vehicleSeat) != nullptr) {
    d.crosshairKind = kCrosshairVehicle;
    d.crosshairCreature.Reset();
    d.crosshairTime = 0.0f;
    return;
  }
  const vrk::Vector4& o = self.GetOrientation();
  const float pitch = o.y + d.viewPitch + d.viewPitchOffset, yaw = o.z;
  // Without a zoom range the query reaches as far as the aim assist looks.
  const WeaponRecordView zoom = ZoomEntry(d);
  float range = zoom ? zoom.F(12) : 0.0f;
  if (range <= 0.0f) range = player.Tune().F(T::kAimMaxDistance);
  const vrk::Vector3 eye = Eye(d);
  const float cp = std::cos(pitch);
  vrk::Vector3 end(eye.x + cp * std::cos(yaw) * range, eye.y + cp * std::sin(yaw) * range, eye.z - std::sin(pitch) * range);
  vrk::CollisionSummary hit;
  vrk::Creature* creature = nullptr;
  if (vrk::CollideLineSegmentAndWorld(eye, end, &self, nullptr, &hit, kCrosshairMask, kSolid)) {
    vrk::Collideable* owner = hit.owner.get();
    if (owner != nullptr && owner != &self && owner->GetKind() == kCreatureCollideable)
      creature = static_cast<vrk::Creature*>(owner);
  }
  d.crosshairQueried = 1;
  int32_t kind = kCrosshairNothing;
  if (creature != nullptr && (g_classifier == nullptr || !g_classifier(player, creature, kind))) {
    AllegianceQuery query;
    SendGameMessage(creature, query);
    kind = query.allegiance;
  }
  d.crosshairKind = kind;
  if (creature == nullptr) {
    d.crosshairCreature.Reset();
    d.crosshairTime = 0.0f;
    return;
  }
  if (HandleCreature(d.crosshairCreature) != creature) {
    d.crosshairCreature = CountedHandle(creature);
    d.crosshairTime = 0.0f;
  }
  const float before = std::floor(d.crosshairTime * kNoticesPerSecond);
  d.crosshairTime += d.realFrameTime;
  if (std::floor(d.crosshairTime * kNoticesPerSecond) == before) return;
  CrosshairNotice notice;
  notice.player = &self;
  notice.seconds = d.crosshairTime;
  SendGameMessage(creature, notice);
}

}  // namespace game
