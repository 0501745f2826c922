// "death": the last state of an AI creature. It plays the death animation,
// tells the world that the creature died (the event notice to group 4, the
// destroyed notification to group 5, the player), and turns the creature
// into a corpse that lies for the class's corpse time and then fades out
// and is removed, or, for a class that comes back, hides it and revives it
// where it was placed once nobody looks there. Corpses do not pile up:
// while six or more lie in the world the oldest goes at once. The set-up
// runs in RestoreState so that a creature saved while dying comes back
// without repeating its notices.
//
// "ballistic" throws a creature through the air (a fatal blast, or a
// script's launch): the creature's own collision becomes a tumbling rigid
// body of the engine's movers, which the collision step sweeps and stops
// against the world; once it lies still (or has flown too long or too far)
// it takes a landing pose and hands over to "death".
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "game/objects/Movers.h"
#include "sp/ai/AIBehavior.h"

namespace sp {

// The death section's words (offsets in the class data), and the render
// animation the model shows as the creature dies (0x34 to 0x3C).
namespace AIDeathOffset {
inline constexpr uint32_t kRenderAnimOn = 0x34;  // 1: show the render animation below
inline constexpr uint32_t kRenderAnim = 0x38;
inline constexpr uint32_t kRenderAnimFrame = 0x3C;
inline constexpr uint32_t kCorpseTime = 0x564;
inline constexpr uint32_t kFadeRecord = 0x568;  // record word: fade seconds, then the colour it fades to
inline constexpr uint32_t kTurnToHeading = 0x56C;
inline constexpr uint32_t kKeepCollision = 0x570;
inline constexpr uint32_t kCorpseEffect = 0x574;  // name word
inline constexpr uint32_t kBallisticEffectNode = 0x578;
inline constexpr uint32_t kPlayAnimation = 0x5AC;
inline constexpr uint32_t kLandingPose = 0x5B0;
inline constexpr uint32_t kSpawnOnDeath = 0x5B8;
inline constexpr uint32_t kSpawnClass = 0x5BC;    // name word
inline constexpr uint32_t kBallisticBody = 0x5C0;  // the flying body's mover record
inline constexpr uint32_t kQuietDeath = 0x5FC;
}  // namespace AIDeathOffset

struct DeathParams {
  AICore* core = nullptr;
  vrk::String animation;
  uint8_t bark = 0;
  int32_t effectNode = 0;
  uint8_t revive = 0;
  uint8_t waitForSignal = 0;
  uint8_t removeAtOnce = 0;
};

class Death : public AIBehavior {
 public:
  enum State : int32_t { kDying = 0, kCorpse = 1, kFading = 2, kReviving = 3, kWaiting = 4 };
  // Watch kinds answered while dying and once a corpse.
  static constexpr int32_t kWatchDying = 16;
  static constexpr int32_t kWatchCorpse = 18;
  static constexpr int32_t kCorpseLimit = 6;
  static constexpr float kFarFromPlayer = 400.0f;

  vrk::String GetTypeName() const override;  // "death"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  int32_t GetState() const { return state_; }
  bool IsPostureKnown() const { return postureKnown_ != 0; }
  bool LiesOnFront() const { return liesOnFront_ != 0; }
  float GetCorpseTime() const { return corpseTime_; }

  // Posture from the death animation's name: known (true) for the five
  // names of a fall on the back or the front, with onFront set.
  static bool PostureOf(const char* animation, bool& onFront);
  // How long a corpse lies: the class's time, halved when the player is
  // far, a third when it was not drawn last frame, a quarter for a
  // creature spawned at run time.
  static float CorpseLimit(float corpseTime, bool playerFar, bool drawn, bool placed);
  // Whether the current camera shows the point on the screen.
  static bool InView(const vrk::Vector3& point);

 private:
  void SetUp(const DeathParams& p);
  void FirstStep();
  void Dying(float dt);
  void EnterCorpse();
  bool CorpseExpired() const;
  void Fade();
  void Hide();
  void Revive(float dt);
  void Process(float dt);

  int32_t state_ = kDying;
  vrk::String animation_;
  uint8_t firstStep_ = 1;
  uint8_t postureKnown_ = 0;
  uint8_t liesOnFront_ = 0;
  float corpseTime_ = 0.0f;
  int32_t effectNode_ = 0;
  uint8_t revive_ = 0;
  uint8_t waitForSignal_ = 0;
  uint8_t reviveSignal_ = 0;
  uint8_t noticesSent_ = 0;
  uint8_t corpseSetUp_ = 0;
  uint8_t removeAtOnce_ = 0;
  uint8_t bark_ = 0;
};

// The world's corpses, oldest first.
int32_t CorpseCount();
bool IsOldestCorpse(const vrk::Creature* creature);
// The i-th corpse, oldest first (null past the end).
vrk::Creature* CorpseAt(int32_t i);

// The launch a creature is thrown with: the impulse (words 4 to 6) and
// the launching creature (word 13); the other words are its creator's.
struct BallisticLaunch {
  uint32_t creatorWords[3] = {0, 0, 0};
  float impulse[3] = {0.0f, 0.0f, 0.0f};
  uint32_t moreWords[6] = {0, 0, 0, 0, 0, 0};
  console::Ptr32<vrk::Creature> launcher;
};
static_assert(sizeof(BallisticLaunch) == 52);

struct BallisticParams {
  AICore* core = nullptr;
  const BallisticLaunch* launch = nullptr;
};

class Ballistic : public AIBehavior {
 public:
  enum Mode : int32_t { kFlying = 0, kLanded = 1, kHandedOver = 2 };
  static constexpr float kLift = 37.0f;
  static constexpr float kSettle = 0.25f;
  static constexpr float kSecondPose = 0.25f;
  static constexpr float kStuckTime = 5.0f;
  static constexpr float kFarthest = 50000.0f;
  static constexpr float kSlowest = 30000.0f, kFastest = 80000.0f;
  static constexpr float kSlowestFromVehicle = 40000.0f, kFastestFromVehicle = 50000.0f;
  static constexpr float kBodyScale = 0.011111111f;

  Ballistic();
  ~Ballistic() override;
  vrk::String GetTypeName() const override;  // "ballistic"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  int32_t GetMode() const { return mode_; }
  const game::RigidBodyMover* GetBody() const { return body_.get(); }

  // The launch: the flight speed (a third of the impulse, clamped to the
  // range of the launcher's kind), the velocity, and the facing (the
  // flight yaw, or behind it when the flight goes backwards from the
  // heading); false without a direction.
  static bool Launch(const vrk::Vector3& impulse, bool fromVehicle, float heading, vrk::Vector3& velocity,
                     float& speed, float& facing);
  // The spin rate of a flight at that speed (random factor in [0.8, 1.3]).
  static float SpinRate(float speed, bool fromVehicle, float random);

 private:
  void Start(const BallisticParams& p);
  void UseBallisticBox(vrk::Creature* owner);
  void SetMode(int32_t mode);
  void Land();
  void StopAtWall(const vrk::Vector3& to, const vrk::Vector3& n);
  void Process(float dt);

  std::unique_ptr<game::RigidBodyMover> body_;
  game::MoverParameters bodyParameters_{};
  int32_t mode_ = kFlying;
  uint8_t secondPosePending_ = 1;
  float settle_ = kSettle;
  uint8_t wasForced_ = 0;
  vrk::Vector3 start_;
  float flightTime_ = 0.0f;
  uint8_t moved_ = 0;
  float movingTime_ = 0.0f;
  float sinceMove_ = 3.4028235e38f;
  uint8_t stuck_ = 0;
  uint8_t revive_ = 0;
  uint8_t reviveOnSignal_ = 0;
};

// Whether there is room to throw the creature that way: nothing of the
// world on the segment from 60 above it to 180 further along the
// direction's horizontal part.
bool BallisticPathClear(vrk::Creature* creature, const vrk::Vector3& direction);

vrk::Behavior* DeathFactory(vrk::Creature* owner);
vrk::Behavior* BallisticFactory(vrk::Creature* owner);

}  // namespace sp
