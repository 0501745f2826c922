// Writer of the missile class record (232 bytes): surface impact key
// (int32), top speed, thrust factor, range, ignition delay, launch speed
// (floats), gravity-while-burning, turn-to-velocity, (unused), face-launch,
// flag bit 2 (int32), four unused words, direct-hit amount, push (floats),
// damage type (int32), proximity radius (float), launch sound, motor loop
// sound, motor effect and trail effect (name pointers), motor offset,
// light colour (3), light radius (floats), a 24-byte flash block, the
// explosion class name pointer, the 60-byte mover parameters, five payload
// record pointers, attachment list {pointer, count} and the launch value.
// Names follow the record.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "tools/MoverWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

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
  int32_t creatureFlag2 = 0;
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
};

TuneRecord MissileRecord(const MissileRecordDef& def);

}  // namespace tools
