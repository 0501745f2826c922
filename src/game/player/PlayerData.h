// The player data block: the one record through which the player's input,
// movement, health and links are reached (GetPlayerData from any behaviour
// of the player creature). Named fields keep their order.
#pragma once
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "foundation/Symbol.h"
#include "game/core/MissionKeySet.h"
#include "game/core/Springs.h"
#include "game/player/PlayerBiomods.h"
#include "game/player/PlayerThirdPerson.h"
#include "game/player/PlayerTint.h"
#include "game/player/PlayerViewEffects.h"
#include "game/player/PlayerInventory.h"
#include "game/player/WeaponAction.h"

namespace vrk {
class Creature;
class SoundInst;
class CreatureFactory;
class ModelAnimQueue;
class BoneLocalHandle;
class CollisionModel;
}
// The first-person pass's scene and view record.
namespace vrk {
class Scene;
struct ViewRecord;
}  // namespace vrk

namespace game {

class DOPlayer;

// Logical buttons of the player.
enum PlayerButton : int {
  kButtonForward = 0,
  kButtonBackward = 1,
  kButtonStrafeLeft = 2,
  kButtonStrafeRight = 3,
  kButtonAttack = 4,
  kButtonAlternateAttack = 5,
  kButtonGrenade = 6,
  kButtonJump = 7,
  kButtonDuck = 8,
  kButtonAction = 9,
  kButtonInput = 10,
  kButtonScopeZoom = 11,
  kButtonNeverSet = 12,
};
inline constexpr int kPlayerButtonCount = 13;

// The inventory buttons, read beside the logical buttons.
enum InventoryButton : int {
  kInvCategoryRight = 0,
  kInvCycleUp = 1,
  kInvCycleDown = 2,
  // The biomod buttons: cycle the selection, switch the selected one.
  kInvCategoryLeft = 3,
  kInvBiomodToggle = 4,
};
inline constexpr int kInventoryButtonCount = 5;

// The two melee inputs, read beside the logical buttons: the strike button
// and the press that strikes while it is held.
enum MeleeInput : int {
  kMeleeDown = 0,
  kMeleePress = 1,
};

// "Never": the timers' start value, never converted to an integer.
inline constexpr float kNever = FLT_MAX;

// The screen pulse of a shot: its duration, four values from the player
// tune, the time since it started and whether it runs.
struct ShotPulse {
  float duration = 0.0f;
  float values[4] = {0, 0, 0, 0};
  float elapsed = 0.0f;
  uint8_t active = 0;
};

// An animation queue kept on the first-person model.
struct ModelQueueRecord {
  uint8_t active = 0;
  std::unique_ptr<vrk::ModelAnimQueue> queue;
};
inline constexpr int kModelQueueCount = 6;

// A damped spring's state (the look springs).
using SpringState = SpringOffsetState;

// A contact of the body: the player clock when it was reported, its normal.
struct RecentContact {
  float time = 0.0f;
  vrk::Vector3 normal;
};

// A full-screen effect of the tune the player shows for a while, at a
// weight (looked up by name while it shows, so none is held).
struct ScreenEffectSlot {
  float weight = 0.0f;
  float timeLeft = 0.0f;
};

struct PlayerData {
  PlayerData();
  ~PlayerData();
  PlayerData(const PlayerData&) = delete;
  PlayerData& operator=(const PlayerData&) = delete;

  uint8_t airborne = 0;
  uint8_t onGround = 0;
  uint8_t stateFlags[2] = {0, 0};
  uint8_t groundTooSteep = 0;
  uint8_t anchorActive = 0;
  uint8_t viewOverrideActive = 0;
  uint8_t eyeMatrixCached = 0;
  uint8_t stateFlags2[3] = {0, 0, 0};
  uint8_t crouched = 0;
  uint8_t looseGround = 0;
  uint8_t headBlocked = 0;
  uint8_t stateFlag = 0;
  uint8_t seated = 0;
  // The creature's out-of-world state when the player was taken out of
  // play (restored when it comes back).
  uint8_t seatOutOfWorld = 0;
  uint8_t stateFlag2 = 0;
  uint8_t stateFlags3[2] = {0, 0};
  uint8_t onDeathSurface = 0;
  uint8_t actionBusy = 0;
  uint8_t inventoryHoldArmed = 0;
  uint8_t hasInventory = 0;
  uint8_t frozen = 0;
  console::Ptr32<vrk::CreatureFactory> creatureClass;
  vrk::Vector4 frameStartPosition;
  vrk::Vector4 lastPosition;
  float frameTime = 0.0f;
  float realFrameTime = 0.0f;
  vrk::Vector4 spawnPosition;
  vrk::Vector4 spawnOrientation;
  vrk::Vector3 velocity;
  vrk::Vector3 previousVelocity;
  vrk::Vector3 externalVelocity;
  float frameSpeedLimits[3] = {1000.0f, 1500.0f, 3000.0f};
  vrk::Vector3 slideAccel;
  vrk::Vector3 movement;
  vrk::Vector3 groundNormal;
  vrk::Vector3 moveVelocity;
  vrk::Vector3 moveDirection;
  vrk::Vector3 anchorPosition;
  vrk::Vector3 anchorOffset;
  float airTime = 0.0f;
  float fallTime = 0.0f;
  uint8_t buttonDown[kPlayerButtonCount] = {};
  uint8_t buttonPressed[kPlayerButtonCount] = {};
  uint8_t buttonReleased[kPlayerButtonCount] = {};
  uint8_t reserved[kPlayerButtonCount] = {};
  float timeSincePressed[kPlayerButtonCount];
  float timeSinceReleased[kPlayerButtonCount];
  float timeSinceDoubleTap[kPlayerButtonCount];
  vrk::Vector3 lastMoveInput;
  float axisStrafe = 0.0f;
  float axisWalk = 0.0f;
  float axisTurn = 0.0f;
  float axisPitch = 0.0f;
  float previousAxes[4] = {0, 0, 0, 0};
  uint8_t lookHeldLeft = 0;
  uint8_t lookHeldRight = 0;
  float lookHeldTime = 0.0f;
  float mouseYawDelta = 0.0f;
  float mousePitchDelta = 0.0f;
  float headHeight = 0.0f;
  float eyeHeight = 0.0f;
  int32_t groundSurface = 0;
  vrk::Vector3 groundContactPoint;
  float jumpStartHeight = 0.0f;
  vrk::WeakRef groundCreature;
  uint8_t deathCollision = 0;
  float playerClock = 0.0f;
  float health = 0.0f;
  UpgradableStat maxHealthStat;
  // The keys the player holds, filled by the give-key-item messages: the
  // first record (0x70008) nanokeys, the second (0x70007) keycodes, the
  // third (0x70006) logins; only keys the mission defines enter.
  NanokeyInventory nanokeys;
  KeycodeInventory keycodes;
  LoginInventory logins;
  float invulnerableTime = 0.0f;
  float pushTime = 0.0f;
  float empTime = 0.0f;
  vrk::Vector4 pendingDisplacement;
  int32_t turnMode = 0;
  vrk::WeakRef vehicleSeat;
  float viewPitch = 0.0f;
  float viewPitchOffset = 0.0f;
  float turnSpeed = 0.0f;
  float pitchSpeed = 0.0f;
  int32_t zoomLevel = 0;
  float timeSinceBiomodUse = 0.0f;
  int32_t lastBiomodType = 0;
  int32_t killerId = 0;
  int32_t killerWeapon = 0;
  // The last hit: horizontal direction from its source, amount, attacker.
  vrk::Vector3 lastHitDirection;
  float lastDamage = 0.0f;
  vrk::WeakRef lastAttacker;
  // The player's persona id (its own id as a killer).
  int32_t persona = 0;
  // Seconds in Idle without look input, and the previous frame's value.
  float idleTime = 0.0f;
  float idleTimePrevious = 0.0f;
  // The Death state holds the body; its wait is over.
  uint8_t deadBody = 0;
  uint8_t respawnReady = 0;
  vrk::WeakRef deployedDevices[16];
  vrk::WeakRef heldObject;
  // The carried object: its carry class (0..3), its pose relative to the
  // player when it was picked up, and its collision words from before.
  int32_t heldClass = 0;
  vrk::Matrix heldOffset;
  uint32_t heldCollisionCategory = 0;
  uint32_t heldCollisionMask = 0;
  // What the use ray found this step: the creature, the player that found
  // it and the collision part hit.
  vrk::WeakRef useTarget;
  vrk::WeakRef useTargetUser;
  int32_t useTargetPart = 0;
  vrk::WeakRef groundIgnoreCreature;
  // Weapon state: the weapons, their timed actions and the ammunition.
  uint8_t weaponReady = 0;
  uint8_t reloadRequested = 0;
  uint8_t scoped = 0;
  float weaponBusyTime = 0.0f;
  float itemSwitchTime = 0.0f;
  // The primary weapon a switch is heading for (0: none).
  int32_t pendingPrimaryId = 0;
  WeaponActionList actions;
  // Set while the current action's update runs; actions that leave the
  // list meanwhile wait in retiredActions until it returns.
  uint8_t actionsRunning = 0;
  WeaponActionList retiredActions;
  PlayerInventory inventory;
  ShotPulse shotPulse;
  // Detonation packs the player has placed.
  std::vector<vrk::WeakRef> detpacks;
  // The item thrown last (a second grenade press triggers it) and the
  // seconds since the last one went off; the grenade button already served
  // something else this frame.
  vrk::WeakRef lastThrown;
  float timeSinceThrowClear = 0.0f;
  uint8_t grenadeButtonUsed = 0;
  // While a HERF burst runs: the network references of its chain.
  uint8_t herfActive = 0;
  std::vector<uint32_t> herfTargets;
  // The melee inputs of the game's input map (MeleeInput): held, and went
  // down this frame.
  uint8_t meleeDown[2] = {0, 0};
  uint8_t meleePressed[2] = {0, 0};
  // The first-person weapon model, when the view has one.
  vrk::Creature* viewModel = nullptr;
  // The view anchor: born from the tune's class at start-up, placed at the
  // eye every view update; the player's camera (playerCamera) is it.
  vrk::WeakRef viewAnchor;
  // The player's networked object in a session; null outside one.
  DOPlayer* doPlayer = nullptr;
  // The last pickup for the HUD: kind (1 ammunition, 2 weapon, 3 biomod,
  // 4 key item) and its type or id.
  int32_t pickupNotice[2] = {0, 0};

  // Contacts of the last collision step: a wall, a ceiling. The end of tick
  // clears them unless a contact report came this tick (contactReported):
  // the step runs after the process step, and the next one reads them.
  uint8_t wallContact = 0;
  uint8_t ceilingContact = 0;
  uint8_t contactReported = 0;
  // Crouch blending of the eye height.
  float eyeHeightTarget = 0.0f;
  float eyeBlendTimeLeft = 0.0f;
  float eyeBlendRate = 0.0f;
  // The ladder found by the last attach probe (cleared by the end of tick).
  uint8_t ladderAvailable = 0;
  float ladderBottom = 0.0f;
  float ladderTop = 0.0f;
  vrk::Vector3 ladderEdgeA;
  vrk::Vector3 ladderEdgeB;
  float ladderNormal[2] = {0.0f, 0.0f};
  // The vehicle seat the player rides in.
  int32_t vehicleNetHandle = 0;
  uint8_t seatExposed = 0;
  uint8_t exitRequested = 0;
  vrk::WeakRef seatCreature;
  // The seat answer's second flag, the exit message's flag byte, and where
  // the vehicle and the player stood (and how the player faced) on entry.
  uint8_t seatSecondFlag = 0;
  uint8_t exitFlag2 = 0;
  vrk::Vector4 vehicleEntryPosition;
  vrk::Vector4 playerEntryPosition;
  vrk::Vector4 playerEntryOrientation;
  // The eye and the view: the override hand-over, the cached eye, the view
  // matrix and its extra rotations (degrees) and forward offset.
  float viewOverrideTime = 0.0f;
  uint8_t anchorOverridePending = 0;
  vrk::Matrix viewOverrideMatrix;
  vrk::Matrix viewOverrideTarget;
  vrk::Matrix eyeMatrix;
  vrk::Matrix viewMatrix;
  float viewRoll = 0.0f;
  float viewTilt = 0.0f;
  float viewForwardOffset = 0.0f;
  // The last body animation advance: its event bits and step time.
  uint32_t animationEvents = 0;
  float animationStepTime = 0.0f;
  // Multiplier of incoming damage while a nano-boost lasts (1: none).
  float nanoboostDamageScale = 1.0f;
  // The kicker: the grabbed object, how long it takes to reach the hold
  // point, the time so far and where it was taken; the creature pulled last
  // and the one whose pushes never lift the player, each for a while.
  float kickerHoldTime = 0.0f;
  float kickerHoldElapsed = 0.0f;
  vrk::WeakRef kickerTarget;
  vrk::Vector3 kickerHoldStart;
  vrk::WeakRef pulledTarget;
  float pulledTime = 0.0f;
  vrk::WeakRef pushExemptObject;
  float pushExemptTime = 0.0f;
  PlayerTintRecords tint;
  // Wedged between walls (set by the contact handling) and the time spent
  // so off the ground.
  uint8_t wedged = 0;
  float wedgedTime = 0.0f;
  // Off the ground: the clock when the player left it and the box around
  // its positions at each end of tick since; the age of the oldest entry
  // and the box's diagonal (0 and -1 on the ground).
  uint8_t airborneTrailActive = 0;
  float airborneTrailStart = 0.0f;
  vrk::Vector3 airborneTrailMin;
  vrk::Vector3 airborneTrailMax;
  float airborneTrailAge = 0.0f;
  float airborneTrailExtent = -1.0f;
  // The player's sounds: 0 and 3 the weapon's, 4 and 6 the flash bang's, 5
  // the electromagnetic loop, 8 and 9 the low-health loops.
  static constexpr int kSoundSlotCount = 10;
  static constexpr int kLowHealthSlot = 8;
  static constexpr int kCriticalHealthSlot = 9;
  static constexpr int kEmpLoopSlot = 5;
  static constexpr int kFlashSlotA = 4;
  static constexpr int kFlashSlotB = 6;
  vrk::SoundInst* soundSlots[kSoundSlotCount] = {};
  // While set the low-health loops do not start.
  uint8_t warningSoundsOff = 0;
  // The flash bang: seconds blind and deaf (0: off), and the request (blind
  // the view, deafen, not yet started).
  float blindTime = 0.0f;
  float deafTime = 0.0f;
  uint8_t flashBlind = 0;
  uint8_t flashDeaf = 0;
  uint8_t flashPending = 0;

  // The inventory buttons (InventoryButton): held and went down this frame.
  uint8_t inventoryDown[kInventoryButtonCount] = {};
  uint8_t inventoryPressed[kInventoryButtonCount] = {};
  // The weapon the quick switch returns to, and seconds since the last
  // completed primary switch.
  int32_t lastWeaponId = 0;
  float timeSinceSwitch = 0.0f;
  // The inventory button ("BUT_PlayerInventory"): held and went down this
  // frame; how long it has been held (-1: no hold running) and the
  // inventory screen's cool-down.
  uint8_t inventoryButtonDown = 0;
  uint8_t inventoryButtonPressed = 0;
  float inventoryHoldTime = -1.0f;
  float inventoryCooldown = 0.0f;
  // The hold opened the inventory screen.
  uint8_t inventoryScreenOpen = 0;
  // Seconds left of the HUD highlights of weapon slots 0, 1 and 4
  // (health, bio-energy, ammunition).
  float slotHighlightTimers[3] = {0.0f, 0.0f, 0.0f};
  // The field-of-view transition of the zoom: seconds left and in all, the
  // two ends in degrees, whether it returns to the camera's own view, and
  // the camera's default once known (0 before).
  float zoomTimeLeft = 0.0f;
  float zoomDuration = 0.0f;
  float zoomStartFov = 0.0f;
  float zoomTargetFov = 0.0f;
  uint8_t zoomToDefault = 0;
  float defaultFov = 0.0f;
  // The camera creature that takes the field-of-view messages.
  vrk::WeakRef playerCamera;
  // The clip indicator's cached value (-1 forces a redraw) and the
  // first-person sway's two rotations.
  int32_t clipIndicatorValue = -1;
  // The light of the weapon on the first-person model (record 300's
  // descriptor): lock lights, charges, the HERF gun's trigger.
  ViewEffectSlot weaponEffectSlot;
  vrk::Vector4 weaponSway[2] = {vrk::Vector4(0, 0, 0, 1), vrk::Vector4(0, 0, 0, 1)};
  // The joint of the player's model the sway turns (made on first use).
  std::unique_ptr<vrk::BoneLocalHandle> swayJoint;
  // The model's animation queues: the first four belong to the weapon
  // model and are rebuilt with it; all are advanced each frame.
  ModelQueueRecord modelQueues[kModelQueueCount];

  // The lean and forward look springs (their positions' y and z are
  // viewRoll and viewTilt, and x is viewForwardOffset).
  SpringState leanSpring;
  SpringState forwardSpring;
  // Contacts of the body kept for the wedge test, oldest first, and this
  // frame's obstacle in reach of a step (cleared by the state step).
  static constexpr int kRecentContactCount = 5;
  RecentContact recentContacts[kRecentContactCount];
  int32_t recentContactCount = 0;
  uint8_t obstacleContact = 0;
  vrk::Vector3 obstacleNormal;
  // The run's step assist: the body pressed against a low step (a contact
  // within the step height above the feet, facing the move) and the point
  // the move climbs towards; cleared with the obstacle.
  uint8_t stepAssist = 0;
  vrk::Vector3 stepAssistPoint;
  // The object the body touched in the last collision step (the run pushes
  // it), cleared by the end of tick when no report came.
  vrk::WeakRef touchedObject;
  // Footsteps taken (the run log counts them) and the surface of the last.
  int32_t footsteps = 0;
  int32_t lastFootstepSurface = 0;
  // The death's sound fade: seconds left.
  float deathFadeTime = 0.0f;
  // The standing and crouched collision bodies (owned; none when the
  // creature has no collision).
  vrk::CollisionModel* standCollision = nullptr;
  vrk::CollisionModel* crouchCollision = nullptr;
  // Skip the end of tick's touch sweep once.
  uint8_t skipTouchSweep = 0;
  // The damage screen effects: the effect shown and seconds left of it.
  ScreenEffectSlot gasEffect;
  ScreenEffectSlot blastEffect;
  // The view's kick of the last shot (a shot sets it to minus its kick).
  float viewKick = 0.0f;
  // Creatures a lock-on weapon has locked, in lock order (the HUD's lock
  // markers mirror them), and seconds with at least one lock.
  std::vector<vrk::WeakRef> trackedCreatures;
  float lockTime = 0.0f;

  // The shotgun: pellets of the current blast still to fire, set while an
  // alternate burst fires, and the charge every spang of this player
  // reads.
  int32_t pelletsRemaining = 0;
  uint8_t spangBurst = 0;
  float spangCharge = 0.0f;
  // The charge effect a charged shot runs on the first-person model.
  vrk::WeakRef chargeEffect;

  // The networked game: the local DOPlayer's handle (0 outside a session),
  // set once the player became the hunter-token holder, and bit i set when
  // spawn loadout i has been applied.
  uint32_t doPlayerHandle = 0;
  uint8_t hunterTokenHolder = 0;
  uint8_t loadoutsApplied = 0;
  // The hacking multitool's target, and while its beam shows, the point it
  // reaches (sent to the other stations).
  vrk::WeakRef hackTarget;
  uint8_t multitoolActive = 0;
  vrk::Vector3 multitoolTarget;

  // Aim assist: this step's and the previous step's target, the target's
  // angular offsets from the view (x horizontal, y vertical) corrected by
  // the last assist, the last correction (yaw, pitch), whether the offsets
  // were measured at the last end of tick, how far the view turned this
  // step ({yaw -, yaw +, pitch -, pitch +}) and the view's angles then.
  vrk::WeakRef aimTarget;
  vrk::WeakRef previousAimTarget;
  vrk::Vector3 aimOffset;
  vrk::Vector3 aimCorrection;
  uint8_t aimOffsetValid = 0;
  float viewSweep[4] = {0, 0, 0, 0};
  float aimViewYaw = 0.0f;
  float aimViewPitch = 0.0f;
  // The crosshair: how the selected weapon classifies what lies under it
  // (3 in a vehicle), the creature there and for how long, and whether the
  // query ran this step.
  int32_t crosshairKind = 0;
  vrk::WeakRef crosshairCreature;
  float crosshairTime = 0.0f;
  uint8_t crosshairQueried = 0;

  // The biomod set; the nano-boost's time left and its factor on biomod
  // costs (1 without a boost).
  PlayerBiomods biomods;
  float nanoboostTime = 0.0f;
  float biomodCostFactor = 1.0f;

  // The local player's third-person body (null without one).
  std::unique_ptr<ThirdPersonBody> localPuppet;

  // The first-person pass (PlayerViewPass.h): a scene of no cells of its
  // own, so that the world view it draws holds only the player's models,
  // and its view record, made at its first draw.
  std::unique_ptr<vrk::Scene> viewScene;
  std::unique_ptr<vrk::ViewRecord> viewRenderRecord;

  float GetMaxHealth() const { return maxHealthStat.base + maxHealthStat.level * maxHealthStat.step; }
  bool IsDown(int button) const { return buttonDown[button] != 0; }
};

}  // namespace game
