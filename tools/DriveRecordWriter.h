// Writers of the vehicles' drive and weapon records, each placed in a tune
// block at a reserved offset:
//   - body record (40 bytes): float mass, hull grip, half length, width,
//     height, four spare words, int32 light-body flag;
//   - car controller (0x68): acceleration factor, top speed (mph), maximum
//     steering angle, steering rate, suspension travel, grip, sliding grip,
//     front share, additional acceleration, spare, wheel radius, spare,
//     damping, creak sound, creak threshold, roll reduction, body record;
//   - tank controller (0x3C): top speed, turn factor, travel, roll
//     reduction, damping, body record;
//   - hover controller (0x48): forward and sideways speed, acceleration,
//     yaw rate, yaw acceleration, probe height, hover height, air time, body;
//   - legged controller (0x4C): forward, backward, sideways speeds and
//     their animation rates, turn rate, push factor, air time, body;
//   - gun (0x114), launcher (56), horn (12) and walker move record (32), with
//     their muzzle lists (a table of names, pointer and count).
// Names are appended after the fields; an empty name leaves its word 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneBlockBuilder.h"

namespace tools {

struct BodyDefinition {
  float mass = 1000.0f;
  float hullGrip = 0.5f;
  float halfSize[3] = {40.0f, 20.0f, 10.0f};
  int32_t light = 0;
};

struct WheeledDefinition {
  float acceleration = 0.5f, topSpeedMph = 40.0f, maxSteer = 0.5f, steerRate = 2.0f, travel = 8.0f;
  float grip = 1.0f, slideGrip = 0.8f, frontShare = 0.5f, additional = 0.1f, wheelRadius = 4.0f;
  float damping = 0.05f;
  std::string creakSound;
  float creakThreshold = 1.5f, rollReduction = 0.5f;
  BodyDefinition body;
};

struct TrackedDefinition {
  float topSpeedMph = 20.0f, turnFactor = 2.0f, travel = 8.0f, rollReduction = 0.5f, damping = 0.05f;
  BodyDefinition body;
};

struct HoverDefinition {
  float forwardSpeed = 300.0f, sidewaysSpeed = 150.0f, maxAccel = 600.0f, maxYawRate = 2.0f;
  float maxYawAccel = 8.0f, probeHeight = 0.0f, hoverHeight = 20.0f, maxAirTime = 2.0f;
  BodyDefinition body;
};

struct LeggedDefinition {
  float forwardSpeed = 100.0f, backwardSpeed = 50.0f, sidewaysSpeed = 60.0f;
  float rateForward = 1.0f, rateBackward = 0.8f, rateSideways = 0.9f;
  float turnRate = 1.5f, pushFactor = 0.5f, maxAirTime = 2.0f;
  BodyDefinition body;
};

struct GunDefinition {
  std::vector<std::string> muzzles;  // written as both muzzle lists
  int32_t fireButton = 1;
  std::string fireLoop, overheatSound, overheatLoop, projectile, cameraShake, commandProjectile;
  float whineFull = 2.0f, whineCold = 1.0f, fireRate = 10.0f;
  int32_t projectileMode = 0;
  float shotParameter = 0.0f, overheatTime = 1.0f, readyHeat = 0.25f, coolReady = 2.0f, coolOverheated = 4.0f;
  float commandShotParameter = 0.0f;
};

struct LauncherDefinition {
  std::string projectile;
  std::vector<std::string> muzzles;
  int32_t fireButton = 2;
  float recoil = 0.0f, reloadTime = 1.0f;
  int32_t automatic = 0;
  std::string feedback;
};

struct HornDefinition {
  int32_t button = 3;
  std::string sound;
  float cooldown = 1.0f;
};

struct WalkerDefinition {
  float turnRate = 1.0f, walkSpeed = 100.0f, terminalFall = -400.0f, runThreshold = 0.7f;
  std::string landSound, occupiedLoop, occupySound, vacateSound;
};

void PutBodyRecord(TuneBlockBuilder& block, uint32_t at, const BodyDefinition& def);
void PutWheeledRecord(TuneBlockBuilder& block, uint32_t at, const WheeledDefinition& def);
void PutTrackedRecord(TuneBlockBuilder& block, uint32_t at, const TrackedDefinition& def);
void PutHoverRecord(TuneBlockBuilder& block, uint32_t at, const HoverDefinition& def);
void PutLeggedRecord(TuneBlockBuilder& block, uint32_t at, const LeggedDefinition& def);
void PutGunRecord(TuneBlockBuilder& block, uint32_t at, const GunDefinition& def);
void PutLauncherRecord(TuneBlockBuilder& block, uint32_t at, const LauncherDefinition& def);
void PutHornRecord(TuneBlockBuilder& block, uint32_t at, const HornDefinition& def);
void PutWalkerRecord(TuneBlockBuilder& block, uint32_t at, const WalkerDefinition& def);

// Sizes of the records, for Reserve.
inline constexpr uint32_t kWheeledRecordSize = 0x68, kTrackedRecordSize = 0x3C, kHoverRecordSize = 0x48,
                          kLeggedRecordSize = 0x4C, kGunRecordSize = 0x114, kLauncherRecordSize = 56,
                          kHornRecordSize = 12, kWalkerRecordSize = 32;

}  // namespace tools
