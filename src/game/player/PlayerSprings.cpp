#include "game/player/PlayerSprings.h"

#include <cmath>

#include "game/player/PlayerBehavior.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

// The node whose distance from the creature's origin scales the turn.
constexpr int32_t kLookNode = 81;
// Sub-steps per second of the spring integration.
constexpr float kSpringRate = 119.99999f;
constexpr float kMinFrameTime = 0.00001f;
// A longer step is no frame: the spring ignores it.
constexpr float kMaxSpringTime = 60.0f;
// Turn speed to the springs' turn term.
constexpr float kTurnScale = 30.0f;

float Length(const vrk::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Scales v to the limit when it is longer.
void Limit(vrk::Vector3& v, float limit) {
  const float length = Length(v);
  if (length <= limit || length == 0.0f) return;
  const float s = limit / length;
  v = vrk::Vector3(v.x * s, v.y * s, v.z * s);
}

SpringParameters ReadSpring(const PlayerTune& t, uint32_t at) {
  return SpringParameters{t.F(at), t.F(at + 4), t.F(at + 8), t.F(at + 12)};
}

vrk::Vector3 ReadScale(const PlayerTune& t, uint32_t at) { return vrk::Vector3(t.F(at), t.F(at + 4), t.F(at + 8)); }

// v turned into the creature's frame.
vrk::Vector3 ToLocal(const vrk::Matrix& inverse, const vrk::Vector3& v) {
  vrk::Vector3 out;
  vrk::Matrix::TransformPoint(out, inverse, v);
  return out;
}

// turn - scaled / dt, componentwise: the target of the sway and lean
// springs.
vrk::Vector3 TurnTarget(float turn, const vrk::Vector3& v, const vrk::Vector3& scale, float dt) {
  return vrk::Vector3(-(v.x * scale.x) / dt, turn - (v.y * scale.y) / dt, -(v.z * scale.z) / dt);
}

}  // namespace

void AdvanceSpring(SpringState& state, const vrk::Vector3& target, const SpringParameters& spring, float dt) {
  // No time, or no finite time, moves nothing (and bounds the sub-steps).
  if (!(dt > 0.0f) || !std::isfinite(dt) || dt > kMaxSpringTime) return;
  const int32_t steps = static_cast<int32_t>(dt * kSpringRate) + 1;
  const float h = dt / static_cast<float>(steps);
  vrk::Vector3& p = state.position;
  vrk::Vector3& v = state.velocity;
  for (int32_t i = 0; i < steps; ++i) {
    const vrk::Vector3 a(target.x - spring.stiffness * p.x - spring.damping * v.x,
                         target.y - spring.stiffness * p.y - spring.damping * v.y,
                         target.z - spring.stiffness * p.z - spring.damping * v.z);
    v = vrk::Vector3(v.x + a.x * h, v.y + a.y * h, v.z + a.z * h);
    if (spring.speedLimit > 0.0f) Limit(v, spring.speedLimit);
    p = vrk::Vector3(p.x + v.x * h, p.y + v.y * h, p.z + v.z * h);
    if (spring.positionLimit != 0.0f) Limit(p, std::fabs(spring.positionLimit));
  }
}

void UpdateLookSprings(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  const PlayerTune& t = player.Tune();
  const float dt = d.frameTime;
  if (dt < kMinFrameTime) return;
  vrk::Creature& creature = *player.GetOwner();
  const vrk::Vector4& at = creature.GetPosition();
  const vrk::Vector3 node = creature.GetNodePosition(kLookNode, nullptr);
  const float reach = Length(vrk::Vector3(node.x - at.x, node.y - at.y, node.z - at.z));
  const float omega = d.axisTurn * kTurnScale;
  const vrk::Vector4& o = creature.GetOrientation();
  vrk::Matrix rotation, inverse;
  vrk::Matrix::FromEuler(rotation, vrk::Vector3(o.x, o.y, o.z));
  vrk::Matrix::InverseRigid(rotation, inverse);
  const vrk::Vector3 dv(d.velocity.x - d.previousVelocity.x, d.velocity.y - d.previousVelocity.y,
                        d.velocity.z - d.previousVelocity.z);
  const vrk::Vector3 change = ToLocal(inverse, dv);
  const vrk::Vector3 v = ToLocal(inverse, d.velocity);

  SpringState sway{vrk::Vector3(d.weaponSway[0].x, d.weaponSway[0].y, d.weaponSway[0].z),
                   vrk::Vector3(d.weaponSway[1].x, d.weaponSway[1].y, d.weaponSway[1].z)};
  AdvanceSpring(sway, TurnTarget(-reach * omega * t.F(T::kSwayTurnScale), change, ReadScale(t, T::kSwayScale), dt),
                ReadSpring(t, T::kSwaySpring), dt);
  d.weaponSway[0] = vrk::Vector4(sway.position.x, sway.position.y, sway.position.z, d.weaponSway[0].w);
  d.weaponSway[1] = vrk::Vector4(sway.velocity.x, sway.velocity.y, sway.velocity.z, d.weaponSway[1].w);

  d.leanSpring.position.y = d.viewRoll;
  d.leanSpring.position.z = d.viewTilt;
  AdvanceSpring(d.leanSpring, TurnTarget(-reach * omega * t.F(T::kLeanTurnScale), v, ReadScale(t, T::kLeanScale), dt),
                ReadSpring(t, T::kLeanSpring), dt);
  d.viewRoll = d.leanSpring.position.y;
  d.viewTilt = d.leanSpring.position.z;

  d.forwardSpring.position.x = d.viewForwardOffset;
  const vrk::Vector3 forward(v.x * t.F(T::kForwardScaleX) / dt, v.y / dt, v.z / dt);
  AdvanceSpring(d.forwardSpring, forward, ReadSpring(t, T::kForwardSpring), dt);
  d.viewForwardOffset = d.forwardSpring.position.x;
}

}  // namespace game
