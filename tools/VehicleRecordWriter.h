// Writer of a vehicle class's tune record (0x744 bytes, 32-bit words,
// floats and pointers): health, armour class, wreck class, damage stages
// (32 bytes each), the burning sound, the motion-effects record (effects of
// 20 bytes, sounds of 36, noise bands of 8), the destruction height, the
// use-prompt text ids, the kind, the driver seat record at 0x244 (588
// bytes), the turret seat records (540 bytes each), the claim word, the map
// icon and the warp time; when given, the kind's controller record, the
// walker's move record and each seat's gun, launcher and horn (written by
// the drive writers at the offsets the record gives).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <optional>

#include "tools/CreatureShadowWriter.h"
#include "tools/DriveRecordWriter.h"
#include "tools/TuneBlockBuilder.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct VehicleStageDefinition {
  float fraction = 1.0f;
  std::string effect;
  std::string sound;
  int32_t attachment = 0;
  float burnRate = 0.0f;
};

struct MotionEffectDefinition {
  std::string loopEffect, startEffect, stopEffect;
  float onSpeed = 0.0f;
  int32_t marker = -1;
};
struct MotionSoundDefinition {
  std::string loopSound, startSound, stopSound;
  float volumeLow = 0.0f, volumeHigh = 1.0f, pitchLow = 0.0f, pitchHigh = 0.0f;
  float onSpeed = 0.0f, fullSpeed = 0.0f;
};
struct MotionNoiseBandDefinition {
  float speed = 0.0f;
  int32_t level = 0;
};
struct MotionEffectsDefinition {
  std::vector<MotionEffectDefinition> effects;
  std::vector<MotionSoundDefinition> sounds;
  std::vector<MotionNoiseBandDefinition> noiseBands;
};

// A seat's render override: a light (colour, range) at the rig's aim,
// turned by angle about its up axis and moved by the offset.
struct SeatLightDefinition {
  float colour[3] = {1.0f, 1.0f, 1.0f};
  float range = 100.0f;
  float angle = 0.0f;
  float offset[3] = {0.0f, 0.0f, 0.0f};
};

struct SeatDefinition {
  std::string hudType;
  int32_t view = 1;
  int32_t keepVisible = 1;
  int32_t entryAnimMode = -1;  // -1: no entry animation
  std::string firstCamera, secondCamera;
  int32_t rigKind = 0;
  // The aiming rig (+68): turning speeds and limits, radians (0: fixed).
  float yawSpeed = 0.0f, yawLimit = 0.0f, pitchSpeed = 0.0f, pitchDown = 0.0f, pitchUp = 0.0f;
  int32_t hudStyle = 0;  // on the driver seat also the exit-combination word
  int32_t firingArc = 0;
  // The seat's weapons (+152 gun, +428 first launcher, +484 horn).
  std::optional<GunDefinition> gun;
  std::optional<LauncherDefinition> launcher;
  std::optional<HornDefinition> horn;
  // +516: the render override.
  std::optional<SeatLightDefinition> light;
};

// The driver seat's engine (seat record +0x20C to +0x238).
struct EngineSoundsDefinition {
  std::string loop, gearUp, gearDown, reverseLoop, start, stop;
  float gearSpeed = 0.0f;  // miles per hour
  float pitchLow = 0.0f, pitchHigh = 0.0f, reversePitchLow = 0.0f, reversePitchHigh = 0.0f;
  float volumeRange = 1.0f;
};

struct TurretSeatDefinition {
  SeatDefinition seat;
  int32_t layer = -1;
  int32_t turretView = 0;
};

struct VehicleClassDefinition {
  float maximumHealth = 100.0f;
  int32_t armourClass = 0;
  std::string wreckClass;
  int32_t exitRoomTest = 0;
  int32_t collisionKind = 0;
  int32_t attachedExtras = 0;  // 0x018: node-attached extras follow while driven
  std::vector<VehicleStageDefinition> stages;
  std::string burningSound;
  MotionEffectsDefinition motion;
  int32_t destroyWhenLow = 0;
  float destroyHeight = 0.0f;
  int32_t defaultPrompt = 0;
  std::vector<int32_t> seatPrompts;
  ShadowRecordDesc shadow;  // at 0x6C4
  FeedbackCueDesc hitFeedback;  // at 0x038
  int32_t kind = 1;
  SeatDefinition driverSeat;  // at 0x490 instead for a walker (kind 50)
  EngineSoundsDefinition engine;  // in the driver seat record at 0x244
  std::vector<TurretSeatDefinition> turrets;
  // The kind's controller record (0x178 car, 0x1F4 tank, 0x0BC hover,
  // 0x118 legged) and the walker's move record (seat record +524).
  std::optional<WheeledDefinition> car;
  std::optional<TrackedDefinition> tank;
  std::optional<HoverDefinition> hover;
  std::optional<LeggedDefinition> legged;
  std::optional<WalkerDefinition> walker;
  int32_t recordClaims = 0;
  int32_t mapIcon = 0;
  float warpTime = 0.0f;
};

// The 520 bytes every seat record begins with, at `at`.
void PutSeatRecord(TuneBlockBuilder& block, uint32_t at, const SeatDefinition& seat);
void PutMotionEffects(TuneBlockBuilder& block, uint32_t at, const MotionEffectsDefinition& motion);
// The class record at `at` (0x744 bytes reserved by the caller).
void PutVehicleClass(TuneBlockBuilder& block, uint32_t at, const VehicleClassDefinition& def);
TuneRecord VehicleClassRecord(const VehicleClassDefinition& def);
// The class record of a networked match's vehicle generator: the vehicle
// class born there, how long its wreck lies and how long the next waits.
TuneRecord VehicleGeneratorRecord(const std::string& vehicleClass, float wreckSeconds, float respawnSeconds);

}  // namespace tools
