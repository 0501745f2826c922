// The attack drone's class data (with the swarm's names) and the car
// camera's tune: the first byte picks the record (0 drone, 1 car camera),
// then a symbol list and the record's body. A record that reads is checked
// as the behaviours check it, and the names that pass are read to their end.
#include <cstring>

#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/objects/AttackDrones.h"
#include "game/objects/CarCamera.h"
#include "platform/TuneData.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void Read(const char* name) {
  if (name != nullptr) g_sink = g_sink + std::strlen(name);
}

void Use(uint8_t pick, vrk::TuneData& record) {
  const vrk::RecordExtent extent(&record);
  const void* data = record.GetData();
  if (pick == 0) {
    const auto* tune = vrk::CheckedRecord<game::AttackDroneTune>(data, extent, "fuzz");
    game::AttackDroneSwarmConfig c;
    if (tune == nullptr || !game::ReadAttackDroneSwarmParams(&tune->swarm, extent, c)) return;
    for (const char* n : {c.loopSound, c.dismissSound, c.droneletClass, c.zapSound, c.team.trailEffect,
                          c.team.zapEffect, c.team.deathEffect, c.team1.trailEffect, c.team1.zapEffect,
                          c.team1.deathEffect})
      Read(n);
    g_sink = g_sink + (tune->maxDrones > 0);
    return;
  }
  if (const auto* t = vrk::CheckedRecord<game::CarCameraTune>(data, extent, "fuzz"))
    g_sink = g_sink + (t->followDistance > 0.0f) + (t->markerKey >= 0);
}

}  // namespace

VX_FUZZ_TARGET(drone_camera_tune) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "object", [&](vrk::TuneData& record) { Use(data[0] % 2, record); });
}
