// The answers of an AI creature to a grenade that has come down near it,
// started by its script when the grenade's warning notice picks it.
// "react_to_grenade": it waits for its turn in the world's turn queue and
// then its class's reaction delay; then it dives sideways away from the
// grenade's line of flight when there is room on its side, otherwise runs
// to the safest planner node out of the danger radius, otherwise cowers.
// After the blast it gets up; its own side's grenade hurts it by its
// class's factor, and a fatal hit during the dive kills it prone when it
// lands. Once done it tells its script about a hostile thrower.
// "throw_grenade_back": it runs to a spot behind the grenade and kicks it
// back at the thrower along a lobbed arc.
//
// What the class's AI tune holds for these (the offsets are ours): the
// reaction delay (seconds) at 0x9B8, the damage factor of the creature's
// own grenade at 0x9BC, and the throw-back approach distance at 0x9C0.
// The chance that the creature takes notice of a grenade that came down
// near it, each frame it lies there, is at 0x9C4 (0: it never does).
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

namespace AIGrenadeTune {
inline constexpr uint32_t kReactionDelay = 0x9B8;
inline constexpr uint32_t kOwnGrenadeFactor = 0x9BC;
inline constexpr uint32_t kApproach = 0x9C0;
inline constexpr uint32_t kNoticeChance = 0x9C4;
}  // namespace AIGrenadeTune

// The grenade-reaction record of both behaviours.
struct GrenadeReactionParams {
  AICore* core = nullptr;
  vrk::Creature* grenade = nullptr;
  float dangerRadiusSquared = 0.0f;
  vrk::Vector3 direction;  // of the grenade's flight
  vrk::Creature* thrower = nullptr;
  float approach = 0.0f;
};

class ReactToGrenade : public AIBehavior {
 public:
  enum State : int32_t {
    kQueued = 0, kWaiting = 1, kCowering = 2, kDiving = 3, kLying = 4, kGettingReady = 5, kGettingUp = 6,
    kRunning = 7, kDone = 8
  };
  static constexpr float kDiveProbe = 400.0f;
  static constexpr float kDiveRoomSquared = 40000.0f;
  static constexpr float kProbeRadius = 20.0f;
  static constexpr float kProbeHeight = 20.0f;

  vrk::String GetTypeName() const override;  // "react_to_grenade"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // GrenadeReactionParams

  int32_t GetState() const { return state_; }
  int16_t GetEscapeNode() const { return escape_; }
  vrk::Creature* GetThrower() const;

  // The heading of the dive side the creature at p prefers from a grenade
  // at g flying along d: the side of the flight line it stands on.
  static float PreferredDiveHeading(const vrk::Vector3& p, const vrk::Vector3& g, const vrk::Vector3& d);
  // The escape score of a node (lower is better): its squared distance
  // from the grenade, plus the distance it gains on a hostile thrower, a
  // penalty for lying ahead along the flight, halved on the preferred side.
  static float EscapeScore(const vrk::Vector3& node, const vrk::Vector3& grenade, const vrk::Vector3& direction,
                           const vrk::Vector3& self, const vrk::Vector3* hostileThrower, bool preferredSide);

 private:
  void Process(float dt);
  void Decide();
  bool TryDive(float preferred);
  int16_t FindEscapeNode(float preferred) const;
  void Play(const char* name, int32_t state);
  void Finish();
  bool Hit(const vrk::CreatureMessage& message);
  void GettingReady();

  int32_t state_ = kQueued;
  int16_t escape_ = -1;
  float timer_ = 0.0f;
  vrk::WeakRef grenade_;
  float danger2_ = 0.0f;
  vrk::Vector3 direction_;
  vrk::WeakRef thrower_;
  uint8_t diesOnLanding_ = 0;
  uint8_t exploded_ = 0;
};

class ThrowGrenadeBack : public AIBehavior {
 public:
  enum State : int32_t { kApproaching = 0, kKicking = 1 };
  static constexpr float kKickRange = 900.0f;

  vrk::String GetTypeName() const override;  // "throw_grenade_back"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // GrenadeReactionParams

  int32_t GetState() const { return state_; }
  bool HasKicked() const { return kicked_ != 0; }

 private:
  void Process();
  void Kick();

  int32_t state_ = kApproaching;
  vrk::WeakRef grenade_;
  vrk::WeakRef thrower_;
  uint8_t kicked_ = 0;
};

// The thrower of a "react_to_grenade"; null for any other behaviour.
vrk::Creature* GetGrenadeThrower(const vrk::Behavior* behaviour);

vrk::Behavior* ReactToGrenadeFactory(vrk::Creature* owner);
vrk::Behavior* ThrowGrenadeBackFactory(vrk::Creature* owner);

}  // namespace sp
