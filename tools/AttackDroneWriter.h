// Writes the attack drone's class data: the swarm's record (sounds, the
// dronelet class, the two teams' effects, the zap) and the drone's own
// fields, in the order the attack drone reads them.
#pragma once
#include <cstdint>
#include <string>

#include "tools/TuneDataWriter.h"

namespace tools {

struct DroneTeamSource {
  std::string trailEffect, zapEffect, deathEffect;
};

struct AttackDroneSource {
  std::string loopSound, dismissSound, zapSound;
  std::string droneletClass = "dronelet";
  DroneTeamSource team, team1;
  float zapDuration = 0.5f;
  int32_t maxDrones = 6;
  float lifetime = 30.0f;
  float speed = 100.0f;
  float fireInterval = 1.0f;
  float attackRange = 200.0f;
  float hazardDamage = 0.0f;
  float emDamage = 5.0f;
  float searchRadius = 400.0f;
  float hitPoints = 0.0f;
};

// The 124-byte record.
TuneRecord AttackDroneRecord(const AttackDroneSource& source);

}  // namespace tools
