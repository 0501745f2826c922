// "lob": one throw of a grenade weapon (attack kind 3). After the weapon's
// aim delay it looks for a ballistic arc to the ground at the target (less
// the correction the last grenades' landings taught it), or failing that to
// the point it last lobbed at; with an arc it plays the shooting animation
// and at its fire event throws a grenade of the weapon's projectile class
// from the weapon's launch node (an empty clip: only the dry-fire sound).
// No throw while an ally of the thrower stands within 1.2 blast radii of
// the target with a clear line to it. The result tells the ready state
// what happened.
//
// The arc: launch speed sqrt(588 x throw range); the elevations between the
// lowest and the highest that reach the aim point are tried in steps of
// about 100 units of apex height, and an elevation counts when a sphere of
// radius 10 swept along its arc (through the thirds of the way and the
// apex) meets no world geometry and no creature but the target. The chosen
// speed, elevation and heading are spoiled by the class's accuracy record.
//
// Where the records keep what the throw reads (the offsets are ours):
//   weapon AI record: aim delay (float seconds) at 0x44, throw range
//     (float) at 0x48; the launch node is the gun record's muzzle node,
//     the grenade class its projectile class;
//   AI tune: the accuracy records {speed error fraction, elevation error,
//     heading error (radians)} at 0x9A0 (target visible) and 0x9AC (not).
// A creature blocks an arc whatever the thrower's size.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/Vector.h"
#include "sp/ai/CombatBases.h"

namespace sp {

namespace AILobOffset {
inline constexpr uint32_t kAimDelay = 0x44;
inline constexpr uint32_t kThrowRange = 0x48;
inline constexpr uint32_t kAccuracyVisible = 0x9A0;
inline constexpr uint32_t kAccuracyBlind = 0x9AC;
}  // namespace AILobOffset

// ---- the ballistic rules ----

inline constexpr float kLobGravity = 588.0f;
inline constexpr float kLobArcRadius = 10.0f;

struct LobAccuracy {
  float speed = 0.0f;      // fraction
  float elevation = 0.0f;  // radians
  float heading = 0.0f;    // radians
};

struct LobSolution {
  bool found = false;      // an elevation with a clear arc
  bool candidate = false;  // some elevation reaches the point at all
  float speed = 0.0f;      // exact, before the spoiling
  float elevation = 0.0f;
  int32_t candidates = 0;
  vrk::Vector3 velocity;   // spoiled, turned to the heading
};

// Whether the arc at this exact speed and elevation is clear.
using LobArcTest = std::function<bool(float speed, float elevation)>;

// The launch speed of a throw range (0 for a range not above 0).
float LobLaunchSpeed(float throwRange);
// The fractions of the horizontal way at which an arc whose apex lies at
// fraction a is sampled, in order.
std::vector<float> LobSampleFractions(float a);
// The height above the launch point at fraction f of an arc of horizontal
// distance x.
float LobArcHeight(float x, float f, float speed, float elevation);
// Solves the throw from launch to aim at the launch speed; random holds
// three values in [-1, 1] for the accuracy record. With no clear arc the
// last candidate's values are still written.
LobSolution SolveLob(const vrk::Vector3& launch, const vrk::Vector3& aim, float launchSpeed, float heading,
                     const LobAccuracy& accuracy, const float random[3], const LobArcTest& clear);

// Where a throw at the ground point target aims, less the correction it has
// learnt: put on the ground (Lob::kGroundHeight + 1 above it) when the
// ground probe from 10 above to 20 below finds it there. The probe sweeps
// from its first point to its second and gives where it hit.
using LobGroundProbe = std::function<bool(const vrk::Vector3& from, const vrk::Vector3& to, vrk::Vector3& hit)>;
vrk::Vector3 LobAimPoint(const vrk::Vector3& target, const vrk::Vector3& correction, const LobGroundProbe& probe);
// The correction after a grenade went off offset from the point it was
// aimed at: only the miss along the ground is learnt, as the aim point's
// height is found on the ground anew at every throw.
vrk::Vector3 LearnLobMiss(const vrk::Vector3& correction, const vrk::Vector3& offset);

// ---- the behaviour ----

struct LobParams {
  AICore* core = nullptr;
  const SharedRangeData* settings = nullptr;
  uint8_t waistUp = 0;
  vrk::Behavior* parent = nullptr;
};

class Lob : public GunBehaviorBase {
 public:
  enum Step : int32_t { kAiming = 0, kGivingUp = 1, kThrowing = 2 };
  enum Result : int32_t {
    kRunning = 1, kAtTarget = 2, kAtRemembered = 3, kNoArc = 4, kAllyNear = 5, kNotSpawned = 6, kNotALob = 7
  };
  static constexpr float kGroundHeight = 10.0f;

  vrk::String GetTypeName() const override;  // "lob"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // LobParams
  void Shutdown() override;

  int32_t GetResult() const { return result_; }
  int32_t GetStep() const { return step_; }
  const vrk::Vector3& GetVelocity() const { return velocity_; }
  const vrk::Vector3& GetAimPoint() const { return aimPoint_; }

 private:
  void Process(float dt);
  bool Aim();
  bool ChooseTargetPoints();
  bool Solve(const vrk::Vector3& to, const LobAccuracy& accuracy);
  bool ArcClear(const vrk::Vector3& to, float speed, float elevation) const;
  bool AllyNearTarget(float radius) const;
  void PlayShoot();
  void Release();
  void Launch();
  void SetThrowComplete(bool done);
  int32_t Layer() const;

  int32_t step_ = kAiming;
  float timer_ = 0.0f;
  const SharedRangeData* settings_ = nullptr;
  vrk::Creature* weapon_ = nullptr;
  uint8_t waistUp_ = 0;
  uint8_t released_ = 0;
  uint8_t spare_ = 0;
  bool started_ = false;
  int32_t result_ = kRunning;
  vrk::Vector3 velocity_;
  vrk::Vector3 aimPoint_;
  vrk::Vector3 targetPoint_;
  vrk::Vector3 launch_;
  vrk::Behavior* parent_ = nullptr;
};

// The result of a "lob"; kNotALob for any other behaviour.
int32_t LobResultOf(const vrk::Behavior* behaviour);

vrk::Behavior* LobFactory(vrk::Creature* owner);

}  // namespace sp
