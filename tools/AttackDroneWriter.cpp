#include "tools/AttackDroneWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

void PutTeam(TuneBlockBuilder& block, uint32_t at, const DroneTeamSource& team) {
  block.PutName(at + 0, team.trailEffect);
  block.PutName(at + 12, team.zapEffect);
  block.PutName(at + 16, team.deathEffect);
}

}  // namespace

TuneRecord AttackDroneRecord(const AttackDroneSource& source) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(124);
  block.PutName(at + 0, source.loopSound);
  block.PutName(at + 4, source.dismissSound);
  block.PutName(at + 8, source.droneletClass);
  PutTeam(block, at + 12, source.team);
  PutTeam(block, at + 32, source.team1);
  block.PutF32(at + 52, source.zapDuration);
  block.PutName(at + 56, source.zapSound);
  block.PutI32(at + 84, source.maxDrones);
  block.PutF32(at + 88, source.lifetime);
  block.PutF32(at + 92, source.speed);
  block.PutF32(at + 96, source.fireInterval);
  block.PutF32(at + 100, source.attackRange);
  block.PutF32(at + 104, source.hazardDamage);
  block.PutF32(at + 108, source.emDamage);
  block.PutF32(at + 112, source.searchRadius);
  block.PutF32(at + 120, source.hitPoints);
  return block.Record();
}

}  // namespace tools
