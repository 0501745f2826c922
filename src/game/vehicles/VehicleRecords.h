// The vehicle's tune data, read as fixed layouts of 32-bit words, floats and
// 32-bit pointers: the class record (0x744 bytes) with its damage stages,
// motion effects, per-seat prompt texts and turret seat records (540 bytes
// each), and the seat records of the driver and turret seats. The parts
// that the drive controllers, guns, launchers and horn read stay opaque
// here; their owners lay them out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "game/core/CreatureShadows.h"
#include "game/core/FeedbackCue.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

template <class T>
using TunePtr = console::Ptr32<const T>;

// A damage stage: begins when health falls to fraction x maximum health.
struct VehicleDamageStage {
  float fraction;
  TunePtr<char> effect;
  int32_t spare[2];
  TunePtr<char> sound;
  int32_t attachment;
  float burnRate;  // percent of maximum health per second; 0 none
  int32_t spare2;
};
static_assert(sizeof(VehicleDamageStage) == 32);

struct MotionEffectEntry {
  TunePtr<char> loopEffect;
  TunePtr<char> startEffect;
  TunePtr<char> stopEffect;
  float onSpeed;
  int32_t marker;  // -1: the vehicle's own position and orientation
};
static_assert(sizeof(MotionEffectEntry) == 20);

struct MotionSoundEntry {
  TunePtr<char> loopSound;
  TunePtr<char> startSound;
  TunePtr<char> stopSound;
  float volumeLow;
  float volumeHigh;
  float pitchLow;
  float pitchHigh;
  float onSpeed;
  float fullSpeed;
};
static_assert(sizeof(MotionSoundEntry) == 36);

struct MotionNoiseBand {
  float speed;
  int32_t level;
};
static_assert(sizeof(MotionNoiseBand) == 8);

struct MotionEffectsRecord {
  TunePtr<MotionEffectEntry> effects;
  int32_t effectCount;
  TunePtr<MotionSoundEntry> sounds;
  int32_t soundCount;
  TunePtr<MotionNoiseBand> noiseBands;
  int32_t noiseBandCount;
};
static_assert(sizeof(MotionEffectsRecord) == 24);

// A seat's entry animation: mode 0 plain, 1 by side, others none.
struct SeatEntryAnimRecord {
  int32_t mode;
  TunePtr<void> attach;
};

// One node a rig turns: axis 0 yaw, 1 pitch; the node (negative none) is
// turned by the angle times the scale.
struct AimRigNode {
  int32_t axis;
  int32_t node;
  float scale;
};
static_assert(sizeof(AimRigNode) == 12);

// A seat's aiming rig (seat record +68).
struct AimRigRecord {
  int32_t spare0[4];
  int32_t channel;
  int32_t spare14;
  int32_t yawNode;
  int32_t pitchNode;
  float rampStart;
  float rampEnd;
  float rampTime;
  TunePtr<char> turningSound;
  float yawSpeed;
  float yawLimit;
  float pitchSpeed;
  float pitchDown;
  float pitchUp;
  TunePtr<AimRigNode> nodes;
  int32_t nodeCount;
};
static_assert(sizeof(AimRigRecord) == 0x4C);
static_assert(offsetof(AimRigRecord, yawSpeed) == 0x30 && offsetof(AimRigRecord, nodes) == 0x44);

// A seat's render override (seat record +516): a light carried at the
// rig's aim while someone sits in the seat: the light (its colour and
// range), then the turn about the aim's up axis and the offset from the
// aim (in the aim's frame) where it shines from.
struct SeatLightRecord {
  float colour[3];
  float range;
};
static_assert(sizeof(SeatLightRecord) == 16);
struct SeatRenderOverride {
  TunePtr<SeatLightRecord> content;
  float angle;
  float offset[3];
};
static_assert(sizeof(SeatRenderOverride) == 20);

// The seat's render override and its light, each checked against the
// class record's extent (reported when they reach outside it); null for
// none or a refused one.
const SeatLightRecord* CheckSeatRenderOverride(const console::Ptr32<const SeatRenderOverride>& at,
                                               const vrk::RecordExtent& extent, const SeatRenderOverride** record);

// What every seat record holds (the first 520 bytes).
struct SeatRecord {
  TunePtr<char> hudType;
  int32_t view;         // 1: start in the first camera, else the second
  int32_t keepVisible;  // 0: out of the world while the first camera is current
  TunePtr<SeatEntryAnimRecord> entryAnim;
  TunePtr<char> firstCamera;
  TunePtr<char> secondCamera;
  TunePtr<void> secondCameraParameter;
  uint8_t spare0[36];
  int32_t rigKind;  // 0 node rig, else animated rig
  AimRigRecord rig;
  int32_t rigSpare;
  int32_t hudStyle;
  uint8_t gun[276];
  uint8_t launcher[56];
  uint8_t horn[12];
  TunePtr<void> extraLaunchers;  // 56 bytes each
  int32_t extraLauncherCount;
  int32_t firingArc;
  TunePtr<void> modelStates;  // 56 bytes each
  int32_t modelStateCount;
  TunePtr<SeatRenderOverride> renderOverride;
};
static_assert(sizeof(SeatRecord) == 520);
static_assert(offsetof(SeatRecord, rigKind) == 64 && offsetof(SeatRecord, hudStyle) == 148);
static_assert(offsetof(SeatRecord, gun) == 152 && offsetof(SeatRecord, launcher) == 428);
static_assert(offsetof(SeatRecord, horn) == 484 && offsetof(SeatRecord, firingArc) == 504);
static_assert(offsetof(SeatRecord, renderOverride) == 516);

struct DriverSeatRecord {
  SeatRecord seat;
  int32_t spare520;
  TunePtr<char> engineLoop;   // +0x20C
  TunePtr<char> gearUp;
  TunePtr<char> gearDown;
  float gearSpeed;            // miles per hour
  float enginePitchLow;
  float enginePitchHigh;
  float reversePitchLow;
  float reversePitchHigh;
  float engineVolumeRange;    // +0x22C
  TunePtr<char> reverseLoop;  // +0x230
  TunePtr<char> engineStart;
  TunePtr<char> engineStop;
  int32_t spare572[3];
  int32_t brakeLight;         // +584
};
static_assert(sizeof(DriverSeatRecord) == 588);
static_assert(offsetof(DriverSeatRecord, engineLoop) == 0x20C && offsetof(DriverSeatRecord, gearSpeed) == 0x218);
static_assert(offsetof(DriverSeatRecord, engineVolumeRange) == 0x22C && offsetof(DriverSeatRecord, engineStop) == 0x238);

struct TurretSeatRecord {
  SeatRecord seat;
  int32_t spare;
  int32_t layer;  // -1 none
  int32_t turretView;
  int32_t spare2;
  TunePtr<void> animation;
};
static_assert(sizeof(TurretSeatRecord) == 540);

// The walker's seat record: a seat record and the walker's own words.
struct WalkerSeatRecord {
  SeatRecord seat;
  uint8_t walker[36];
};
static_assert(sizeof(WalkerSeatRecord) == 556);

struct VehicleSpawnList {
  TunePtr<void> creatures;
  int32_t count;
};

enum VehicleKind : int32_t { kCar = 1, kTank = 3, kWalker = 50, kEmplacement = 100, kHoverMount = 200, kLeggedMount = 201 };

struct VehicleClassRecord {
  float maximumHealth;                 // 0x000
  int32_t armourClass;                 // 0x004
  TunePtr<char> wreckClass;            // 0x008
  int32_t exitRoomTest;                // 0x00C
  int32_t collisionKind;               // 0x010
  int32_t spare014;
  int32_t attachedExtras;              // 0x018
  TunePtr<VehicleSpawnList> spawnLists;  // 0x01C
  int32_t spawnListCount;
  int32_t debris[2];                   // 0x024
  TunePtr<VehicleDamageStage> stages;  // 0x02C
  int32_t stageCount;
  TunePtr<char> burningSound;          // 0x034
  FeedbackCue hitFeedback;             // 0x038: played for the local driver when hit
  uint8_t motion[64];                  // 0x044: three vectors
  MotionEffectsRecord motionEffects;   // 0x084
  TunePtr<void> blends;                // 0x09C: 20 bytes each
  int32_t blendCount;
  int32_t destroyWhenLow;              // 0x0A4
  float destroyHeight;                 // 0x0A8
  int32_t defaultPrompt;               // 0x0AC
  TunePtr<int32_t> seatPrompts;        // 0x0B0
  int32_t seatPromptCount;
  int32_t kind;                        // 0x0B8
  uint8_t hoverDrive[92];              // 0x0BC
  uint8_t leggedDrive[96];             // 0x118
  uint8_t carDrive[124];               // 0x178
  uint8_t tankDrive[80];               // 0x1F4
  DriverSeatRecord driverSeat;         // 0x244 (its word +148 is 0x2D8: exit combination allowed)
  WalkerSeatRecord walkerSeat;         // 0x490
  TunePtr<TurretSeatRecord> turrets;   // 0x6BC
  int32_t turretCount;
  ShadowRecord shadow;                 // 0x6C4 (its kind at 0x6C8)
  int32_t recordClaims;                // 0x71C
  int32_t componentValue;              // 0x720
  int32_t spare724;
  int32_t mapIcon;                     // 0x728
  uint8_t teamMarker[20];              // 0x72C
  float warpTime;                      // 0x740

  int32_t ExitCombinationAllowed() const { return driverSeat.seat.hudStyle; }
};
static_assert(sizeof(VehicleClassRecord) == 0x744);
static_assert(offsetof(VehicleClassRecord, stages) == 0x2C && offsetof(VehicleClassRecord, motionEffects) == 0x84);
static_assert(offsetof(VehicleClassRecord, kind) == 0xB8 && offsetof(VehicleClassRecord, carDrive) == 0x178);
static_assert(offsetof(VehicleClassRecord, driverSeat) == 0x244 && offsetof(VehicleClassRecord, walkerSeat) == 0x490);
static_assert(offsetof(VehicleClassRecord, turrets) == 0x6BC && offsetof(VehicleClassRecord, shadow) == 0x6C4);
static_assert(offsetof(VehicleClassRecord, recordClaims) == 0x71C && offsetof(VehicleClassRecord, mapIcon) == 0x728);

// The class record, or null (reported) when it or a list or name it points
// to does not fit, or a count is negative.
const VehicleClassRecord* CheckVehicleClassRecord(const void* record, const vrk::RecordExtent& extent,
                                                  const char* reader);
bool CheckMotionEffectsRecord(const MotionEffectsRecord& record, const vrk::RecordExtent& extent, const char* reader);
bool CheckSeatRecord(const SeatRecord& seat, const vrk::RecordExtent& extent, const char* reader);
bool CheckDriverSeatRecord(const DriverSeatRecord& seat, const vrk::RecordExtent& extent, const char* reader);

// Whether the kind has a driver seat; the number of seats of a kind (none
// for an unknown kind).
bool KindHasDriverSeat(int32_t kind);
int32_t SeatCountOf(const VehicleClassRecord& record);

}  // namespace game
