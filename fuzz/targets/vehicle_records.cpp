// A vehicle class record, then a symbol list and the record's body. A record
// that reads is checked as the vehicle checks it, and the stages, motion
// effects, prompt texts and seat records of one that passes are walked,
// with each seat's weapon records as its seat checks them; the same bytes
// are also checked as a vehicle generator's record.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/vehicles/VehicleGenerator.h"
#include "game/vehicles/VehicleRecords.h"
#include "game/vehicles/VehicleSeatWeapons.h"
#include "platform/TuneData.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void Read(const console::Ptr32<const char>& name) {
  if (name.raw() != 0) g_sink = g_sink + std::strlen(name.get());
}

void ReadSeat(const game::SeatRecord& s, const vrk::RecordExtent& extent) {
  const game::SeatRenderOverride* light = nullptr;
  if (const game::SeatLightRecord* shone = game::CheckSeatRenderOverride(s.renderOverride, extent, &light))
    g_sink = g_sink + (shone->range > 0.0f ? 1u : 0u) + (light->angle > 0.0f ? 1u : 0u);
  const game::SeatWeaponRecords weapons = game::CheckSeatWeapons(s, extent);
  if (weapons.gun != nullptr) Read(weapons.gun->projectile);
  for (const vrk::drive::LauncherRecord* l : weapons.launchers) Read(l->projectile);
  if (weapons.horn != nullptr) Read(weapons.horn->sound);
  Read(s.hudType);
  Read(s.firstCamera);
  Read(s.secondCamera);
  if (s.entryAnim.raw() != 0) g_sink = g_sink + static_cast<size_t>(s.entryAnim.get()->mode);
}

void UseVehicle(const void* data, const vrk::RecordExtent& extent) {
  const game::VehicleClassRecord* r = game::CheckVehicleClassRecord(data, extent, "fuzz");
  if (r == nullptr) return;
  Read(r->wreckClass);
  Read(r->burningSound);
  for (int32_t i = 0; i < r->stageCount; ++i) {
    Read(r->stages.get()[i].effect);
    Read(r->stages.get()[i].sound);
  }
  const game::MotionEffectsRecord& m = r->motionEffects;
  for (int32_t i = 0; i < m.effectCount; ++i) Read(m.effects.get()[i].loopEffect);
  for (int32_t i = 0; i < m.soundCount; ++i) Read(m.sounds.get()[i].loopSound);
  for (int32_t i = 0; i < m.noiseBandCount; ++i) g_sink = g_sink + static_cast<size_t>(m.noiseBands.get()[i].level);
  for (int32_t i = 0; i < r->seatPromptCount; ++i) g_sink = g_sink + static_cast<size_t>(r->seatPrompts.get()[i]);
  if (r->kind == game::kWalker) ReadSeat(r->walkerSeat.seat, extent);
  else if (game::KindHasDriverSeat(r->kind)) {
    ReadSeat(r->driverSeat.seat, extent);
    Read(r->driverSeat.engineLoop);
    Read(r->driverSeat.engineStop);
  }
  for (int32_t i = 0; i < r->turretCount; ++i) ReadSeat(r->turrets.get()[i].seat, extent);
  g_sink = g_sink + static_cast<size_t>(game::SeatCountOf(*r));
}

}  // namespace

VX_FUZZ_TARGET(vehicle_records) {
  fuzz::ReadTuneRecordOnEe(data, size, "vehicle", [&](vrk::TuneData& tune) {
    UseVehicle(tune.GetData(), vrk::RecordExtent(&tune));
    // The same bytes as a vehicle generator's record.
    if (const game::VehicleGeneratorRecord* g = game::CheckVehicleGeneratorRecord(tune.GetData(), vrk::RecordExtent(&tune)))
      Read(g->vehicleClass);
  });
}
