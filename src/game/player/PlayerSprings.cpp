#include "game/player/PlayerSprings.h"

#include <cmath>

#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerView.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

// The node whose distance from the creature's origin scales the turn.
constexpr int32_t kLookNode = 81;
constexpr float kMinFrameTime = 0.00001f;
// Turn speed to the springs' turn term.
constexpr float kTurnScale = 30.0f;

float Length(const vrk::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

SpringParams ReadSpring(const PlayerTune& t, uint32_t at) {
  return SpringParams{t.F(at), t.F(at + 4), t.F(at + 8), t.F(at + 12)};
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
  IntegrateSpring(sway, TurnTarget(-reach * omega * t.F(T::kSwayTurnScale), change, ReadScale(t, T::kSwayScale), dt),
                ReadSpring(t, T::kSwaySpring), dt);
  d.weaponSway[0] = vrk::Vector4(sway.offset.x, sway.offset.y, sway.offset.z, d.weaponSway[0].w);
  d.weaponSway[1] = vrk::Vector4(sway.velocity.x, sway.velocity.y, sway.velocity.z, d.weaponSway[1].w);

  d.leanSpring.offset.y = d.viewRoll;
  d.leanSpring.offset.z = d.viewTilt;
  IntegrateSpring(d.leanSpring, TurnTarget(-reach * omega * t.F(T::kLeanTurnScale), v, ReadScale(t, T::kLeanScale), dt),
                ReadSpring(t, T::kLeanSpring), dt);
  d.viewRoll = d.leanSpring.offset.y;
  d.viewTilt = d.leanSpring.offset.z;

  d.forwardSpring.offset.x = d.viewForwardOffset;
  const vrk::Vector3 forward(v.x * t.F(T::kForwardScaleX) / dt, v.y / dt, v.z / dt);
  IntegrateSpring(d.forwardSpring, forward, ReadSpring(t, T::kForwardSpring), dt);
  d.viewForwardOffset = d.forwardSpring.offset.x;
  UpdateSwayJoint(player);
}

}  // namespace game
