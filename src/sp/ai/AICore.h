// The AI core: the shared state of one AI creature, held inside its
// TopLevelAI (the brain) and pointed to by every AI behaviour of the
// creature. It keeps the creature, its tune record and sections, health and
// the other condition pools, the AI state and flags, the target, the
// weapons, the posture, the animation and head-look state and a few owned
// sub-objects (ground probe, body driver, machine gun, standing volume,
// dummy aim target, alert cues, attached effect, aim controller), and it
// offers the services the behaviours call: attaching, the animation-driven
// movement step, turning, the home leash, routes, the combat state, the
// animation requests and head-look, damage, the death animation and voice
// barks, and the per-tick upkeep.
#pragma once
#include <cfloat>
#include <cstdint>

#include "app/AttachmentSlots.h"
#include "console/core/Address.h"
#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/planner/NodeSearch.h"
#include "sp/ai/AITune.h"
#include "world/creatures/Behavior.h"

class CreatureBlockingVolume;
class PathRequest;

namespace vrk {
class AnimLayerDriver;
class AnimationInst;
class Creature;
class ProbeAccelerator;
class SoundInst;
}  // namespace vrk

namespace game {
struct DamageInfo;
}

namespace sp {

class AICore;
class AIBehavior;
class AIWeaponSet;
class AimController;
class AlertCues;
class BodyDriver;
class SenseResult;
class TimeScaleController;

// AI states.
enum AIState : int32_t { kAIActive = 0, kAIDormant = 1, kAIDisabled = 2, kAIDead = 4 };
// AI flag bits.
inline constexpr uint32_t kAIFlagArmour15 = 1u << 4;
inline constexpr uint32_t kAIFlagNoAttachedEffect = 1u << 5;
inline constexpr uint32_t kAIFlagTimeScale = 1u << 6;
inline constexpr uint32_t kAIFlagStorm = 1u << 7;

// The planner the class's route section describes: the link kinds it may
// not cross, those it avoids at the cost of 0x850, and its size classes;
// routes cost at most 1800 beyond their straight length.
class AIRoutePlanner : public PlannerInterface {
 public:
  explicit AIRoutePlanner(const AITune& tune);
  float NodeExtraCost(const vrk::Vector3&) const override { return 0.0f; }
  float KindPenalty(uint32_t kinds) const override { return (kinds & avoided_) != 0 ? penalty_ : 0.0f; }
  uint32_t BlockedKinds() const override { return blocked_; }
  uint32_t AvoidedKinds() const override { return avoided_; }
  uint32_t SizeClassMask() const override { return sizes_; }
  float CostLimit(const vrk::Vector3& start, const vrk::Vector3& goal) const override;

 private:
  uint32_t blocked_;
  uint32_t avoided_;
  uint32_t sizes_;
  float penalty_;
};

// The combat state a combat behaviour creates for the core and deletes at
// its Shutdown.
class CombatActorStateData {
 public:
  static constexpr int32_t kNoClip = 2147483647;

  // Asks the weapon for its AI data (0x70048); when it answers, the burst
  // is reset and the rounds are the clip's size (negative: no clip).
  void SetWeapon(vrk::Creature* weapon);
  // SetWeapon when the core has a combat state, the weapon's motion word
  // and vector into the owner's sense record, and the aim layer driver when
  // the core has none.
  static void UpdateForWeapon(AICore& core, vrk::Creature* weapon);

  float cooldown = 0.0f;
  int32_t burstLeft = 0;
  int32_t rounds = 0;
  vrk::Matrix aim = vrk::Matrix::kIdentity;
  int32_t burstsFired = 0;
  // Trigger pulls with the current weapon (a new weapon clears it).
  int32_t shotsFired = 0;
  vrk::Vector3 lobTarget;
  vrk::Vector3 lobCorrection;
  int32_t lastLobResult = 0;
  int32_t blindLobs = 0;
  uint8_t visibleAtLastLob = 0;
  const uint8_t* weaponData = nullptr;  // the weapon's AI record (0x70048), or null
  const uint8_t* attackPattern = nullptr;
  // Whether the body turns with the look (look, Part of the searches).
  uint8_t bodyTurn = 0;
};

// What the weapon's AI record holds at the offsets the core reads.
namespace AIWeaponDataOffset {
inline constexpr uint32_t kLineOfFireWord = 0x1C;
inline constexpr uint32_t kClipSize = 0x50;
inline constexpr uint32_t kAimLayerWanted = 0x60;
inline constexpr uint32_t kAimLayerTune = 100;
inline constexpr uint32_t kSize = 120;
}  // namespace AIWeaponDataOffset

// The head-look record: the layer driver of the head and neck, the lock
// (set: mode and limit requests are ignored), the mode, the blend time and
// the limit angle.
struct HeadLook {
  vrk::AnimLayerDriver* driver = nullptr;
  int32_t mode = 0;
  int32_t lock = 0;
  float blendTime = 0.5f;
  float limit = 1.5707964f;
};

class AICore {
 public:
  AICore();
  ~AICore();
  AICore(const AICore&) = delete;
  AICore& operator=(const AICore&) = delete;

  // ---- attaching and the behaviour chain ----
  static void AttachBehaviour(AIBehavior* behaviour, AICore* core);
  // False for a traversal behaviour ("jumpdown", "highvault", "ambleover",
  // "tankwall"); true for any other and for none.
  static bool IsInterruptible(const vrk::Behavior* behaviour);
  // True when no behaviour below this one is a traversal behaviour.
  static bool CanInterruptChildren(const vrk::Behavior* behaviour);

  // ---- movement ----
  // Creates the ground probe when missing and settles it where the owner
  // stands.
  void EnsureGroundProbe();
  // Advances the owner's animation by dt; with rootMotion, the root
  // motion of the step (turned into the owner's frame) is written there,
  // scaled by the time-scale controller. Updates the model slot.
  void Step(float dt, vrk::Vector3* translation, float* yaw);
  // The animation-driven move of one frame; the animation-ended flag of
  // the owner's layer 0. blocked (when given) is set when the ground move
  // covered less than half of the wanted distance.
  bool MoveStep(float dt, bool* blocked);
  // Turns the owner's heading towards the point by at most the turn rate
  // times dt.
  void TurnTowards(float dt, const vrk::Vector3& point);
  // The kind bits of a clear-line-of-fire query.
  uint32_t LineOfFireKind() const;
  float GetTurnRate() const;

  // ---- routes and positions ----
  // A route from one point to another for the owner (null: none). Without
  // a planner the class's default one is used.
  PathRequest* RequestRoute(const vrk::Vector3& from, const vrk::Vector3& to, const PlannerInterface* planner);
  bool IsWithinLeash(const vrk::Vector3& point);
  // Cached until the owner has moved 10 units.
  bool IsOwnerWithinLeash();
  // A planner node near the target, radius away along the route to it.
  bool FindPositionNear(float radius, int16_t& node, vrk::Vector3& position, const vrk::Vector3& target);
  void UpdateStandingVolume(float dt);
  void RemoveStandingVolume();

  // ---- owned sub-objects ----
  void CreateBodyDriver();
  void DeleteBodyDriver();
  void ReleaseAuxiliary();
  void CreateMachineGun();
  void UpdateMachineGun();
  void DeleteMachineGun();
  void CreateDummyTarget();
  void UpdateDummyTarget(float dt);
  void DeleteDummyTarget();
  void StartCreatureEffect();
  // The aim controller, made from the range data's aim block on first use.
  AimController* GetAimController();
  void DeleteAimController();

  // ---- alert cues ----
  void CreateAlertCues();
  bool TryAlertCue(int level, float value);
  void SetAlertCue(int level, bool on, bool force);
  // Plays name at position through a sound slot: nothing when the slot
  // holds that sound already; otherwise the slot's sound is stopped and a
  // sound the manager knows is started there.
  static void PlaySoundAt(vrk::SoundInst** slot, vrk::Symbol* slotName, const char* name,
                          const vrk::Vector3& position);

  // ---- per tick ----
  void Tick(float dt);

  // ---- animation requests (the holder is this core) ----
  static bool PlayAnimation(const vrk::String& name, vrk::Creature* creature, AICore* holder, int32_t layer);
  vrk::String QualifyName(const vrk::String& name) const;
  static vrk::String ClassQualifiedName(const vrk::String& name, const vrk::Creature* supplier);
  static bool PlaySupplied(const vrk::String& name, vrk::Creature* creature, vrk::Creature* supplier, AICore* holder,
                           int32_t layer);
  bool HasAnimation(const vrk::String& name) const;
  bool PlayLayerIndex(int32_t index, int32_t layer);
  bool PlayNamed(const vrk::String& name, int32_t layer);
  bool PlayFromSupplier(const vrk::String& name, vrk::Creature* supplier, int32_t layer);
  bool PlayFromOwner(const vrk::String& name, vrk::Creature* supplier, int32_t layer) {
    return PlayFromSupplier(name, supplier, layer);
  }
  void PlayIfPresent(const vrk::String& name, int32_t layer);
  bool PlayNamedWithVariant(const vrk::String& name, int32_t layer, bool noVariant);
  void PlayUnlessCurrent(const vrk::String& name, bool noVariant);
  bool HasNamedAnimation(const vrk::String& name) const { return HasAnimation(name); }
  bool ResetLayer(int32_t index, int32_t layer) { return PlayLayerIndex(index, layer); }
  // ---- head-look ----
  void SetLookMode(int32_t mode);
  void SetLookLimit(float angle);
  void SetLookBlendTime(float seconds);
  void ClearLook();

  // ---- damage, death animation and barks ----
  static vrk::Symbol ChooseDeathAnimation(const AICore& core, int32_t damageType, bool fromFront,
                                          int32_t deathParameter);
  void ApplyHit(game::DamageInfo& hit);
  int32_t DamageReaction(float damage, int32_t damageType, vrk::Creature* attacker);
  void Bark(const char* name, bool withSuffix);
  // The damage of a hit with the armour table and the sneak factors.
  float ComputeDamage(const game::DamageInfo& hit, int32_t armourKind, bool sneak) const;
  // Whether a hit from this attacker counts (the friendly-fire test).
  bool HitCounts(vrk::Creature* attacker) const;
  void HitLaunch(const vrk::Vector3& hitPosition);

  // ---- helpers ----
  vrk::Creature* GetOwner() const { return owner.get(); }
  vrk::Creature* GetTarget() const { return target.Get<vrk::Creature>(); }
  void SetTarget(vrk::Creature* creature);
  vrk::AnimationInst* GetAnimation() const;
  const uint8_t* Section(int i) const { return tune.Section(i); }
  float Health() const { return pools[1]; }

  // ---- the record ----
  console::Ptr32<vrk::Creature> owner;
  AITune tune;
  int32_t reserved = 3;
  int32_t side = 20;
  vrk::Symbol bodyType;
  int32_t movementClass = 0;
  vrk::Symbol currentAnimation;
  console::Ptr32<SenseResult> groundProbe;
  HeadLook headLook;
  console::Ptr32<TimeScaleController> timeScale;
  // An owned object of any class (the core only deletes it).
  struct Auxiliary {
    virtual ~Auxiliary() = default;
  };
  console::Ptr32<Auxiliary> auxiliary;
  AnimatedModelSlot* modelSlot = nullptr;
  float traversalHold = -1.0f;
  console::Ptr32<vrk::ProbeAccelerator> probe;
  int32_t alertState = 0;
  float standingTimer = FLT_MAX;
  vrk::Vector3 standingPosition{FLT_MAX, FLT_MAX, FLT_MAX};
  console::Ptr32<CreatureBlockingVolume> standingVolume;
  console::Ptr32<BodyDriver> bodyDriver;
  vrk::WeakRef machineGun;
  float pools[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // A maximum, A, B maximum, B
  int32_t aiState = kAIActive;
  uint32_t aiFlags = 0;
  float stormCooldown = 0.0f;
  // Seconds of earned hits: grows every tick, a hit on the target spends
  // one hit interval of it (the hit ration of the gun fight).
  float hitAccumulator = 0.0f;
  // Whose shots these are, as the shot service records them.
  int32_t shotAttribution = 0;
  float empClock = 1.7014117e38f;
  console::Ptr32<vrk::SoundInst> coreSound;
  int32_t armourKind = 0;
  vrk::String deathAnimation;
  vrk::WeakRef killer;
  console::Ptr32<AIWeaponSet> weaponSet;
  vrk::WeakRef target;
  uint8_t targetVisible = 0;
  uint8_t lineOfFireClear = 0;
  // Seconds since the two flags above last changed (the fight keeps them).
  float targetVisibleTime = 0.0f;
  float lineOfFireTime = 0.0f;
  // The fight's sight tolerance is drawn from the alternate range.
  uint8_t alternateSight = 0;
  // Set while a shot or throw of the fight's ready state is under way.
  uint8_t powerInUse = 0;
  // The hold before a first shot kept across a hit (0: none).
  float holdTime = 0.0f;
  // How a recognised stranger is reported (set by the creature's script):
  // 1 its position once, 3 with an alarm point, else as a sighting.
  int32_t sightingMode = 0;
  uint8_t sightingReported = 0;
  vrk::Vector3 aimPoint{1.0e7f, 1.0e7f, 1.0e7f};
  vrk::Vector3 trailingAimPoint{1.0e7f, 1.0e7f, 1.0e7f};
  vrk::WeakRef dummyTarget;
  console::Ptr32<AlertCues> alertCues;
  console::Ptr32<CombatActorStateData> combatState;
  float leashRadius = -1.0f;
  vrk::Vector3 home;
  vrk::Vector3 leashCachePosition{1.0e9f, 1.0e9f, 1.0e9f};
  uint8_t leashCacheResult = 1;
  int32_t stance = 0;  // 0 stand, 1 kneel, 2 duck
  int32_t strafe = 0;
  vrk::AnimLayerDriver* aimLayerDriver = nullptr;
  uint8_t attachedEffectWanted = 0;
  vrk::WeakRef attachedEffect;
  console::Ptr32<AimController> aimController;
  // Layer 0's result bits of the last core step (bit 2: its animation came
  // to an end, a pass completed).
  uint8_t stepResult = 0;
  // Set by the suspend notice: ActorPlayanim puts the layer times back.
  uint8_t resumeAnimationTime = 0;
  // The hit angle, death byte and death impulse of the fatal hit.
  float hitAngle = 0.0f;
  uint8_t deathByte = 0;
  vrk::Vector3 deathImpulse;
  int32_t deathDamageType = 0;
  vrk::Vector3 launchVector;
  // The creature "follow" accompanies (0x7007E).
  vrk::WeakRef followTarget;
};

// The AI's random values: the engine generator's next value over 2^32.
float AIRandom();

// Wraps an angle into (-pi, pi].
float WrapAngle(float a);

}  // namespace sp
