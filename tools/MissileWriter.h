// Writer of the missile class record (232 bytes): surface impact key
// (int32), top speed, thrust factor, range, ignition delay, launch speed
// (floats), gravity-while-burning, turn-to-velocity, (unused), face-launch,
// flag bit 2 (int32), four unused words, direct-hit amount, push (floats),
// damage type (int32), proximity radius (float), launch sound, motor loop
// sound, motor effect and trail effect (name pointers), motor offset,
// light colour (3), light radius (floats), a 24-byte flash block, the
// explosion class name pointer, the 60-byte mover parameters, five payload
// record pointers, attachment list {pointer, count} and the launch value.
// Names follow the record. A payload record (homing, 36 bytes; barb,
// 4 bytes: the barb class name; sticky, 28 bytes; guide line, one unread
// word) follows as well when the definition asks for it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/CreatureAttachmentWriter.h"
#include "tools/MoverWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct HomingRecordDef {
  float halfAngle = 0.5f;
  float strength = 1.0f;
  int32_t targetCheck = 0;
  int32_t noRetarget = 0;
  float ricochetAngle = 0.0f;
  int32_t maxBounces = 0;
  std::string bounceSound;
  std::string bounceEffect;
  float appearanceDelay = 0.0f;
};

struct MissileRecordDef {
  int32_t impactKey = 0;
  float topSpeed = 1000.0f;
  float thrust = 2.0f;
  float range = 5000.0f;
  float ignitionDelay = 0.0f;
  float launchSpeed = 300.0f;
  int32_t gravityWhileBurning = 0;
  int32_t turnToVelocity = 0;
  int32_t faceLaunch = 0;
  int32_t visionMarker = 0;
  float directDamage = 0.0f;
  float directPush = 0.0f;
  int32_t damageType = 0;
  float proximityRadius = 0.0f;
  std::string launchSound;
  std::string motorLoopSound;
  std::string motorEffect;
  std::string trailEffect;
  float motorOffset = 0.0f;
  std::array<float, 3> lightColour{};
  float lightRadius = 0.0f;
  std::array<float, 6> flash{};  // colour (3), intensity, duration, forward offset
  std::string explosionClass;
  MoverParametersDef mover;
  int32_t launchValue = 0;
  std::vector<CreatureAttachmentDef> attachments;
  // Payloads: the first set one is written (in the missile's order).
  std::optional<HomingRecordDef> homing;
  std::string barbClass;  // non-empty: a barb payload planting this class
  std::optional<StickyPayloadDefinition> sticky;
  bool guideLine = false;
};

TuneRecord MissileRecord(const MissileRecordDef& def);

}  // namespace tools
