#include "game/player/PlayerMovement.h"

#include <algorithm>
#include <cmath>

#include "collision/Overlap.h"
#include "collision/WorldSweep.h"
#include "foundation/Math.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/RiotWall.h"
#include "game/player/NetSession.h"
#include "platform/RumbleManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;
constexpr float kPi = vrk::kPi;
constexpr uint32_t kSolid = 2;  // collision query class: solid geometry
// The rumble of a landing that hurt, on the player's controller.
constexpr const char* kLandingRumble = "CM_hit_normal";
constexpr int32_t kLandingRumbleController = 0;

float HorizontalLength(const vrk::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Clamps the horizontal length of v - reference to cap.
void ClampToCap(vrk::Vector3& v, const vrk::Vector3* reference, float cap) {
  if (reference != nullptr) {
    v.x -= reference->x;
    v.y -= reference->y;
  }
  const float length = HorizontalLength(v);
  if (length > cap && length > 0.0f) {
    v.x *= cap / length;
    v.y *= cap / length;
  }
  if (reference != nullptr) {
    v.x += reference->x;
    v.y += reference->y;
  }
}

void ClampHalf(vrk::Vector3& v, const PlayerTune& tune, float cap, const vrk::Vector3* reference) {
  ClampToCap(v, reference, cap);
  v.z = std::clamp(v.z, -tune.F(T::kMaxFallSpeed), tune.F(T::kMaxUpwardSpeed));
}

vrk::Vector3 Position(const vrk::Creature& c) {
  const vrk::Vector4& p = c.GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

void SetPosition(vrk::Creature& c, const vrk::Vector3& p) { c.SetPosition(vrk::Vector4(p.x, p.y, p.z, 1.0f)); }

// A segment cast against the world for the ground; true on a hit, with the
// hit point in end.
bool CastGround(vrk::Creature& creature, const vrk::Vector3& start, vrk::Vector3& end, uint32_t mask,
                vrk::CollisionSummary* summary) {
  return vrk::CollideLineSegmentAndWorld(start, end, &creature, nullptr, summary, mask, kSolid);
}

// Another player's avatar reaching above this player's feet stands inside
// its body: it is no ground to climb onto (two players overlapping at a
// spawn would otherwise lift each other, each station standing its player
// on the other's avatar, until they dropped from the height). The probe
// looks past the whole avatar, a few spheres deep.
constexpr int kAvatarPasses = 8;
constexpr float kPastAvatar = 0.2f;

bool IsAvatarAboveFeet(const vrk::CollisionSummary& hit, const vrk::Vector3& at, float feet) {
  const vrk::Collideable* owner = hit.owner.get();
  if (owner == nullptr || owner->GetKind() != 3 || at.z <= feet) return false;
  return BroadcastGroups::IsMember(NetSession::kNoTeamGroup, static_cast<const vrk::Creature*>(owner));
}

bool CastStandingGround(vrk::Creature& creature, const vrk::Vector3& start, vrk::Vector3& end, uint32_t mask,
                        vrk::CollisionSummary* summary, float feet) {
  const vrk::Vector3 bottom = end;
  vrk::Vector3 from = start;
  const vrk::Collideable* passed = nullptr;
  for (int pass = 0; pass < kAvatarPasses; ++pass) {
    vrk::CollisionSummary hit;
    vrk::Vector3 at = bottom;
    if (!CastGround(creature, from, at, mask, &hit)) break;
    // Once passed, the avatar is passed whole: its lower spheres too.
    if (hit.owner.get() != passed && !IsAvatarAboveFeet(hit, at, feet)) {
      end = at;
      if (summary != nullptr) *summary = hit;
      return true;
    }
    const vrk::Vector3 down(bottom.x - from.x, bottom.y - from.y, bottom.z - from.z);
    const float length = std::sqrt(down.x * down.x + down.y * down.y + down.z * down.z);
    if (!(length > 0.0f)) break;
    const vrk::Vector3 past(at.x + down.x / length * kPastAvatar, at.y + down.y / length * kPastAvatar,
                            at.z + down.z / length * kPastAvatar);
    const float left = (bottom.x - past.x) * down.x + (bottom.y - past.y) * down.y + (bottom.z - past.z) * down.z;
    if (left <= 0.0f) break;
    passed = hit.owner.get();
    from = past;
  }
  end = bottom;
  return false;
}

}  // namespace

uint32_t GetGroundProbeMask(const PlayerData& data) {
  return data.deathCollision ? kDeathGroundProbeMask : kGroundProbeMask;
}

float AngleDelta(float from, float to) {
  float d = std::fmod(to - from, 2.0f * kPi);
  if (d <= -kPi) d += 2.0f * kPi;
  if (d > kPi) d -= 2.0f * kPi;
  return d;
}

float WrapYaw(float yaw) {
  const float turns = yaw / (2.0f * kPi);
  return (turns - std::floor(turns)) * 2.0f * kPi;
}

void ApplyGravity(PlayerData& d, const PlayerTune& tune, vrk::Vector3& velocity) {
  if (d.onGround) return;
  const bool noWalk = !d.IsDown(kButtonForward) && !d.IsDown(kButtonBackward) && d.axisWalk == 0.0f;
  if (noWalk && HorizontalLength(d.velocity) < 20.0f && velocity.x * velocity.x + velocity.y * velocity.y < 1.0f) {
    d.velocity.x = 0.0f;
    d.velocity.y = 0.0f;
  }
  velocity.z -= tune.F(T::kGravity);
}

float GetTurnRate(const PlayerData& d, const PlayerTune& tune) {
  uint32_t pair = 0;
  switch (d.turnMode) {
    case 0: pair = T::kBodyTurnRatesMode0; break;
    case 1: pair = T::kBodyTurnRatesMode1; break;
    case 2: pair = T::kBodyTurnRatesMode2; break;
    default: return 0.0f;
  }
  const float fastSpeed = tune.F(T::kBodyTurnFastSpeed), slowSpeed = tune.F(T::kBodyTurnSlowSpeed);
  if (fastSpeed == slowSpeed) return 0.0f;
  const float s = std::clamp(HorizontalLength(d.velocity), std::min(slowSpeed, fastSpeed), std::max(slowSpeed, fastSpeed));
  const float t = (s - slowSpeed) / (fastSpeed - slowSpeed);
  const float fast = tune.F(pair), slow = tune.F(pair + 4);
  return slow + t * (fast - slow);
}

void ComputeTurnStep(const vrk::Vector3& direction, float out[2], const PlayerData& d, const PlayerTune& tune,
                     float currentYaw) {
  out[0] = vrk::Atan2(direction.y, direction.x);
  const float delta = AngleDelta(currentYaw, out[0]);
  const float step = GetTurnRate(d, tune) * kPi / 180.0f * d.frameTime;
  out[1] = std::clamp(std::copysign(step, delta), -std::fabs(delta), std::fabs(delta));
}

bool ApplyMoveInput(vrk::Creature& creature, PlayerData& d, const PlayerTune& tune, vrk::Vector3& velocity) {
  if (d.turnMode < 1 || d.turnMode > 3) return d.turnMode < 4;
  const vrk::Vector3& dir = d.moveDirection;
  if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f) return true;
  float turn[2];
  vrk::Vector4 orientation = creature.GetOrientation();
  ComputeTurnStep(dir, turn, d, tune, orientation.z);
  orientation.z += turn[1];
  creature.SetOrientation(orientation);
  const float speed = d.onGround ? d.frameSpeedLimits[1] : tune.F(T::kAirMoveSpeed);
  if (HorizontalLength(dir) > 0.1f) {
    vrk::Vector3 v(speed, 0.0f, 0.0f);
    vrk::Vector3::RotateZ(v, turn[0]);
    // Along the ground: the drive loses its part along the ground normal
    // and keeps its length (flat ground leaves it horizontal).
    const vrk::Vector3& n = d.groundNormal;
    const float nn = n.x * n.x + n.y * n.y + n.z * n.z;
    if (nn > 0.0f) {
      const float along = (v.x * n.x + v.y * n.y + v.z * n.z) / nn;
      vrk::Vector3 g(v.x - along * n.x, v.y - along * n.y, v.z - along * n.z);
      const float length = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
      if (length > 0.0f) v = vrk::Vector3(g.x / length * speed, g.y / length * speed, g.z / length * speed);
    }
    velocity.x += v.x;
    velocity.y += v.y;
    velocity.z += v.z;
    d.moveVelocity = v;
  }
  return true;
}

vrk::Vector3 IntegrateVelocity(PlayerData& d, const PlayerTune& tune, float dt, const vrk::Vector3& a,
                               const vrk::Vector3* reference, vrk::Vector3& half) {
  const float cap = std::min(tune.F(T::kMaxHorizontalSpeed), d.frameSpeedLimits[0]);
  const float h = dt * 0.5f;
  half = vrk::Vector3(d.velocity.x + a.x * h, d.velocity.y + a.y * h, d.velocity.z + a.z * h);
  ClampHalf(half, tune, cap, reference);
  d.velocity = vrk::Vector3(half.x + a.x * h, half.y + a.y * h, half.z + a.z * h);
  ClampHalf(d.velocity, tune, cap, reference);
  return vrk::Vector3((half.x + d.externalVelocity.x) * dt, (half.y + d.externalVelocity.y) * dt,
                      (half.z + d.externalVelocity.z) * dt);
}

void MoveCreature(vrk::Creature& creature, PlayerData& d, const PlayerTune& tune, float dt,
                  const vrk::Vector3& acceleration, const vrk::Vector3* reference) {
  vrk::Vector3 half;
  const vrk::Vector3 move = IntegrateVelocity(d, tune, dt, acceleration, reference, half);
  const vrk::Vector3 p = Position(creature);
  SetPosition(creature, vrk::Vector3(p.x + move.x, p.y + move.y, p.z + move.z));
}

void VelocityFromDisplacement(vrk::Creature& creature, PlayerData& d, float dt) {
  if (dt == 0.0f) return;
  const vrk::Vector3 p = Position(creature);
  d.velocity = vrk::Vector3((p.x - d.frameStartPosition.x) / dt, (p.y - d.frameStartPosition.y) / dt,
                            (p.z - d.frameStartPosition.z) / dt);
}

void RedirectJumpVelocity(PlayerData& d) {
  const vrk::Vector3& m = d.moveVelocity;
  if (!d.onGround || HorizontalLength(d.velocity) <= 1.0f || m.x * m.x + m.y * m.y + m.z * m.z <= 1.0f) return;
  const vrk::Vector3& n = d.groundNormal;
  const float along = m.x * n.x + m.y * n.y + m.z * n.z;
  vrk::Vector3 dir(m.x - along * n.x, m.y - along * n.y, m.z - along * n.z);
  const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (length <= 0.0f) return;
  const vrk::Vector3& v = d.velocity;
  const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  d.velocity = vrk::Vector3(dir.x / length * speed, dir.y / length * speed, dir.z / length * speed);
}

namespace {
constexpr int32_t kAnchorNode = 2;
}  // namespace

void StartAnchor(vrk::Creature& creature, PlayerData& d) {
  d.anchorPosition = creature.GetNodePosition(kAnchorNode, nullptr);
  d.anchorActive = 1;
}

void StopAnchor(PlayerData& d) { d.anchorActive = 0; }

void SetAnchor(PlayerData& d, const vrk::Vector3& p) {
  d.anchorPosition = vrk::Vector3(p.x + d.anchorOffset.x, p.y + d.anchorOffset.y, p.z + d.anchorOffset.z);
}

void MoveWithAnchor(vrk::Creature& creature, PlayerData& d, const PlayerTune& tune, float dt,
                    const vrk::Vector3& acceleration) {
  vrk::Vector3 half;
  const vrk::Vector3 move = IntegrateVelocity(d, tune, dt, acceleration, nullptr, half);
  d.anchorPosition = vrk::Vector3(d.anchorPosition.x + move.x, d.anchorPosition.y + move.y, d.anchorPosition.z + move.z);
  float step = dt;
  creature.AdvanceAnimation(&step);
  const vrk::Vector3 node = creature.GetNodePosition(kAnchorNode, nullptr);
  const vrk::Vector3 p = Position(creature);
  d.anchorOffset = vrk::Vector3(node.x - p.x, node.y - p.y, node.z - p.z);
  SetPosition(creature, vrk::Vector3(p.x + move.x, p.y + move.y, d.anchorPosition.z - d.anchorOffset.z));
}

void ResetGroundState(PlayerData& d) {
  d.onGround = 0;
  d.groundTooSteep = 0;
  d.movement = vrk::Vector3();
  d.groundNormal = vrk::Vector3();
  d.slideAccel = vrk::Vector3();
}

bool IsHeadBlocked(const vrk::Vector3& target, vrk::Creature& creature, const PlayerData& d, const PlayerTune& tune,
                   vrk::Vector3* out) {
  const vrk::Vector3 p = Position(creature);
  if (target.z < p.z) return false;
  const vrk::Vector3 from(target.x, target.y, target.z + d.headHeight);
  vrk::Vector3 to(p.x, p.y, p.z + d.headHeight);
  vrk::CollisionSummary hit;
  if (!vrk::CollideSphereAndWorld(from, to, tune.F(T::kBodyRadius) * 0.5f, &creature, nullptr, &hit, kGroundProbeMask,
                                  kSolid)) {
    return false;
  }
  const vrk::Collideable* owner = hit.owner.get();
  if (owner != nullptr && owner->GetKind() == 3) return false;  // a creature, not the static world
  if (hit.normal.z >= -0.75f) return false;
  if (out != nullptr) *out = target;
  return true;
}

void SnapToGround(vrk::Creature& creature, PlayerData& d, const PlayerTune& tune, const vrk::Vector3& target) {
  if (IsHeadBlocked(target, creature, d, tune, nullptr)) {
    d.headBlocked = 1;
    SetPosition(creature, vrk::Vector3(target.x, target.y, target.z - d.eyeHeight));
  } else {
    SetPosition(creature, target);
  }
}

bool CanStand(vrk::Creature& creature, const PlayerData& d, const PlayerTune& tune, bool full) {
  const vrk::Vector3 p = Position(creature);
  const float radius = tune.F(T::kBodyRadius);
  const vrk::Vector3 body(p.x, p.y, p.z + tune.F(T::kBodyCentreHeight));
  if (vrk::IsSphereEmbeddedInWorld(body, radius, &creature, nullptr, kGroundProbeMask)) return false;
  if (!full) return true;
  const vrk::Vector3 head(body.x, body.y, body.z + tune.F(T::kHeadCentreHeight));
  if (vrk::IsSphereEmbeddedInWorld(head, tune.F(T::kHeadRadius), &creature, nullptr, kGroundProbeMask)) return false;
  vrk::Vector3 top(p.x, p.y, p.z + d.headHeight);
  return !vrk::CollideSphereAndWorld(body, top, radius, &creature, nullptr, nullptr, kGroundProbeMask, kSolid);
}

void ProbeGround(vrk::Creature& creature, PlayerData& d, const PlayerTune& tune, float slideSlope, float steepSlope,
                 bool snapOnlyWhenBlocked) {
  d.headBlocked = 0;
  if (d.airTime > 0.0f && d.velocity.z + d.externalVelocity.z > 0.0f) {
    ResetGroundState(d);
    d.fallTime = d.airborne ? d.fallTime + d.frameTime : 0.0f;
    return;
  }
  const float reach = std::fabs(d.velocity.z) * d.frameTime;
  vrk::Vector3 n = d.groundNormal;
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) n = vrk::Vector3(0.0f, 0.0f, 1.0f);
  const vrk::Vector3 root = Position(creature);
  const vrk::Vector3 start(root.x + n.x * (reach + 25.0f), root.y + n.y * (reach + 25.0f), root.z + n.z * (reach + 25.0f));
  const vrk::Vector3 end = d.airborne ? root
                                      : vrk::Vector3(root.x - n.x * (reach + 15.0f), root.y - n.y * (reach + 15.0f),
                                                     root.z - n.z * (reach + 15.0f));
  ResetGroundState(d);
  // Where the feet stood: before this step's move, or after it.
  const float feet = std::max(root.z, d.frameStartPosition.z);
  // Slope of the ground below.
  vrk::Vector3 hit = end;
  vrk::CollisionSummary slope;
  if (CastStandingGround(creature, start, hit, GetGroundProbeMask(d), &slope, feet)) {
    const vrk::Vector3 m = slope.normal;
    d.groundNormal = m;
    const float g = tune.F(T::kSlideGravity);
    const float mg = m.z * g;
    d.slideAccel = vrk::Vector3(mg * m.x, mg * m.y, mg * m.z - g);
    const float degrees = vrk::CAcos(std::min(m.z, 1.0f)) * 180.0f / kPi;
    if (degrees >= slideSlope) d.slideAccel.z = 0.0f; else d.slideAccel = vrk::Vector3();
    if (degrees >= steepSlope) d.groundTooSteep = 1;
  }
  // Ground contact.
  vrk::Vector3 ground = end;
  vrk::CollisionSummary contact;
  d.onGround = CastStandingGround(creature, start, ground, GetGroundProbeMask(d), &contact, feet);
  vrk::Creature* stoodOn = nullptr;
  if (d.onGround && contact.owner.get() != nullptr && contact.owner.get()->GetKind() == 3)
    stoodOn = static_cast<vrk::Creature*>(contact.owner.get());
  if (stoodOn != nullptr && (stoodOn == HandleCreature(d.heldObject) || stoodOn == HandleCreature(d.groundIgnoreCreature)))
    d.onGround = 0;
  if (stoodOn != nullptr && d.onGround && IsRiotWall(stoodOn)) {
    // A riot wall is no ground: stood on, it goes.
    DamageInfo hit;
    hit.type = kDamageElectroMagnetic;
    hit.amount = 3.4028235e38f;
    SendGameMessage(stoodOn, hit);
    d.onGround = 0;
    stoodOn = nullptr;
  }
  d.groundCreature = d.onGround ? CountedHandle(stoodOn) : vrk::WeakRef();
  // The surface kind underfoot: what the feet and a landing sound of.
  d.groundSurface = d.onGround ? GameSurfaceDatabase::FindSurface(contact) : 0;
  if (d.onGround) d.groundContactPoint = ground;
  if (d.onGround) {
    const vrk::Vector3& gn = d.groundNormal;
    if (gn.x == 0.0f && gn.y == 0.0f && gn.z == 0.0f) {
      SnapToGround(creature, d, tune, vrk::Vector3(root.x, root.y, ground.z));
      vrk::Vector4 o = creature.GetOrientation();
      o.x = o.y = 0.0f;
      creature.SetOrientation(o);
    } else {
      const vrk::Vector3 target(ground.x + n.x, ground.y + n.y, ground.z + n.z);
      if (!(d.looseGround && snapOnlyWhenBlocked) || IsHeadBlocked(target, creature, d, tune, nullptr)) {
        SnapToGround(creature, d, tune, target);
      }
      const float along = d.velocity.x * gn.x + d.velocity.y * gn.y + d.velocity.z * gn.z;
      d.velocity = vrk::Vector3(d.velocity.x - along * gn.x, d.velocity.y - along * gn.y, d.velocity.z - along * gn.z);
    }
    if (d.groundTooSteep) d.groundNormal = vrk::Vector3();
  }
  // Airborne: no ground below, and (walking) none just ahead either.
  if (d.airborne) {
    d.airborne = !d.onGround;
  } else {
    vrk::Vector3 ahead(d.velocity.x, d.velocity.y, 0.0f);
    float length = HorizontalLength(ahead);
    if (length == 0.0f) {
      const float yaw = creature.GetOrientation().z;
      ahead = vrk::Vector3(vrk::Cos(yaw), vrk::Sin(yaw), 0.0f);
      length = 1.0f;
    }
    const vrk::Vector3 p = Position(creature);
    const vrk::Vector3 from(p.x + ahead.x / length * 10.0f, p.y + ahead.y / length * 10.0f, p.z + 24.0f);
    vrk::Vector3 to(from.x, from.y, p.z - 26.0f);
    const bool aheadHit = CastGround(creature, from, to, GetGroundProbeMask(d), nullptr);
    d.airborne = !d.onGround && !aheadHit;
  }
  d.fallTime = d.airborne ? d.fallTime + d.frameTime : 0.0f;
}

FallDamage ComputeFallDamage(const PlayerTune& tune, float h) {
  FallDamage out;
  if (h >= tune.F(T::kFatalFallHeight)) {
    out.fatal = true;
    return out;
  }
  const float start = tune.F(T::kFallDamageStartHeight), max = tune.F(T::kFallDamageMaxHeight);
  if (h < start) return out;
  const float range = max - start;
  const float low = tune.F(T::kFallDamageAtStart), high = tune.F(T::kFallDamageAtMax);
  // A range of zero or less deals the maximum from the start height on.
  out.damage = range > 0.0f ? low + std::min(h - start, range) / range * (high - low) : high;
  return out;
}

// Plays the sound named by the tune word at the creature (nothing when the
// word names none).
static void PlayTuneSound(const vrk::Creature& creature, const PlayerTune& tune, uint32_t offset) {
  vrk::PlaySound(tune.Name(offset), &creature.GetPosition());
}

bool LandPlayer(vrk::Creature& creature, PlayerData& d, const PlayerTune& tune) {
  const float h = d.jumpStartHeight - creature.GetPosition().z;
  const FallDamage fall = ComputeFallDamage(tune, h);
  bool killed = fall.fatal;
  if (fall.fatal) {
    d.health = 0.0f;
  } else if (fall.damage > 0.0f) {
    d.health -= fall.damage;
    if (d.health <= 0.0f) {
      d.health = 0.0f;
      killed = true;
    }
  }
  if (fall.fatal || fall.damage > 0.0f) {
    PlayTuneSound(creature, tune, killed ? T::kFatalLandingSound : T::kHurtLandingSound);
    GameEvent event(&creature, 0, GameEvent::kKindDamagingLanding);
    BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &event), &creature);
    if (RumbleManager* rumble = GetRumbleManager()) rumble->Play(kLandingRumble, kLandingRumbleController);
  }
  if (!killed) {
    const float cap = tune.F(T::kLandingSpeedCap);
    const float hardSpeed = tune.F(T::kHardLandingSpeed);
    if (hardSpeed > 0.0f && HorizontalLength(d.velocity) > cap) {
      const float length = std::sqrt(d.velocity.x * d.velocity.x + d.velocity.y * d.velocity.y +
                                     d.velocity.z * d.velocity.z);
      if (length > 0.0f) {
        d.velocity.x *= cap / length;
        d.velocity.y *= cap / length;
        d.velocity.z *= cap / length;
      }
    }
    const float speedSquared = d.velocity.x * d.velocity.x + d.velocity.y * d.velocity.y;
    PlayTuneSound(creature, tune, speedSquared >= hardSpeed * hardSpeed ? T::kHardLandingSound : T::kSoftLandingSound);
    // The ground answers the landing with its contact effects.
    const ContactSelection* landing = SurfaceEffects::StartContactEffects(d.groundSurface, kLandingContactKey);
    const vrk::Vector4& at = creature.GetPosition();
    SurfaceEffects::PlayContactAt(landing, vrk::Vector3(at.x, at.y, at.z), vrk::Vector3(0.0f, 0.0f, 1.0f), &creature, true);
  }
  return killed;
}

}  // namespace game
