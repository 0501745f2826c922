// What a missile carries besides its motor: a payload steers it, decides
// whether a contact stops or bounces it, and acts when it ignites, sticks
// and detonates. The missile builds at most one, the first whose record
// pointer its class record sets, in the order homing, barb, mine, sticky,
// guide line.
//
// HomingPayload steers toward a target it (re)acquires in a cone ahead of
// the missile and ricochets off glancing surfaces a limited number of
// times. Record (36 bytes): acquisition half-angle (radians), steering
// strength, target-check flag, no-re-targeting flag, ricochet angle
// (degrees), maximum bounces, bounce sound name, bounce effect name,
// appearance delay (seconds).
//
// GuideLinePayload, once the motor ignites, turns the missile back onto the
// line it was launched along (a wire-guided shot). Its record is not read.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
}

namespace game {

class Mover;
struct MoverContact;
struct MissileParameters;
struct MissileNetwork;
struct ProjectileSpawnRecord;

class ProjectilePayload {
 public:
  ProjectilePayload() = default;
  ProjectilePayload(const ProjectilePayload&) = delete;
  ProjectilePayload& operator=(const ProjectilePayload&) = delete;
  virtual ~ProjectilePayload() = default;

  virtual void Update(float) {}
  virtual vrk::Vector3 GetSteeringForce() { return vrk::Vector3(); }
  virtual vrk::Vector3 GetSteeringTorque() { return vrk::Vector3(); }
  // True: the contact stops the missile (it sticks and detonates).
  virtual bool OnContact(const MoverContact&, Mover&) { return true; }
  // The missile flies on after a contact that did not stop it.
  virtual void OnBounce(const MoverContact&, Mover&) {}
  virtual void OnDetonate() {}
  // The missile stopped at the contact; struck is null for the world.
  virtual void OnStick(vrk::Creature*, const MoverContact&) {}
  virtual void OnIgnite() {}
};

struct HomingParameters {
  float halfAngle;
  float strength;
  int32_t targetCheck;
  int32_t noRetarget;
  float ricochetAngle;
  int32_t maxBounces;
  console::Ptr32<const char> bounceSound;
  console::Ptr32<const char> bounceEffect;
  float appearanceDelay;
};
static_assert(sizeof(HomingParameters) == 36);

const HomingParameters* CheckHomingParameters(const void* record, const vrk::RecordExtent& extent,
                                              const char* reader);

// The payload a class record chooses: the first record pointer set, its
// record checked (null record when it does not fit; reported).
struct PayloadChoice {
  enum Kind : int32_t { kNone = -1, kHoming = 0, kBarb = 1, kMine = 2, kSticky = 3, kGuideLine = 4 };
  Kind kind = kNone;
  const void* record = nullptr;
};
PayloadChoice ChooseProjectilePayload(const MissileParameters& params, const vrk::RecordExtent& extent);

// The payload the class record asks for, or null for none. Every payload
// record is checked; one that does not fit is reported and the missile
// flies without a payload. network is the network game's offer to the barb
// and sticky payloads (null outside a network game and for local shots).
ProjectilePayload* BuildProjectilePayload(vrk::Creature* missile, Mover* mover, const MissileParameters& params,
                                          const vrk::RecordExtent& extent, const ProjectileSpawnRecord* spawn,
                                          const MissileNetwork* network);

class HomingPayload : public ProjectilePayload {
 public:
  // A re-targeting pulse runs every this many seconds.
  static constexpr float kPulse = 0.1f;
  static constexpr int kScanGroup = 0;
  static constexpr int kMaxCandidates = 64;

  HomingPayload(vrk::Creature* missile, Mover* mover, const HomingParameters& params, vrk::Creature* target);

  void Update(float dt) override;
  vrk::Vector3 GetSteeringForce() override;
  bool OnContact(const MoverContact& contact, Mover& mover) override;
  void OnBounce(const MoverContact& contact, Mover& mover) override;

  vrk::Creature* GetTarget() const;
  int32_t GetBounces() const { return bounces_; }
  // Whether the candidate lies in front within the acquisition cone.
  bool Acquires(const vrk::Creature* candidate) const;

 private:
  void Pulse();

  vrk::Creature* missile_;
  Mover* mover_;
  const HomingParameters& params_;
  float pulseTimer_;
  vrk::WeakRef target_;
  vrk::Vector3 launchDirection_;
  int32_t bounces_ = 0;
  float appearTimer_ = 0.0f;
};

class GuideLinePayload : public ProjectilePayload {
 public:
  static constexpr float kRaise = 30.0f;

  GuideLinePayload(vrk::Creature* missile, Mover* mover, const vrk::Vector3& aim);

  void OnIgnite() override { active_ = true; }
  vrk::Vector3 GetSteeringTorque() override;
  bool IsActive() const { return active_; }

 private:
  vrk::Creature* missile_;
  Mover* mover_;
  vrk::Vector3 start_;
  vrk::Vector3 direction_;
  bool active_ = false;
};

}  // namespace game
