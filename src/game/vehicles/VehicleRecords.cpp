#include "game/vehicles/VehicleRecords.h"

namespace game {

namespace {

constexpr size_t kModelStateBytes = 56;
constexpr size_t kLauncherBytes = 56;
constexpr size_t kBlendBytes = 20;

// An opaque table of fixed-size entries (word aligned) fits in the extent.
bool BlockFits(const TunePtr<void>& at, int32_t count, size_t entryBytes, const vrk::RecordExtent& extent,
               const char* reader, const char* what) {
  struct Word {
    int32_t w;
  };
  if (count < 0) {
    vrk::ReportError("%s: %s count %d is negative\n", reader, what, count);
    return false;
  }
  const uint64_t words = static_cast<uint64_t>(count) * (entryBytes / 4);
  if (count == 0) return true;
  if (words > INT32_MAX) {
    vrk::ReportError("%s: %d %s are too many\n", reader, count, what);
    return false;
  }
  return vrk::ListFits(TunePtr<Word>::FromRaw(at.raw()), static_cast<int32_t>(words), extent, reader, what);
}

bool StagesFit(const VehicleClassRecord& r, const vrk::RecordExtent& extent, const char* reader) {
  if (!vrk::ListFits(r.stages, r.stageCount, extent, reader, "damage stages")) return false;
  for (int32_t i = 0; i < r.stageCount; ++i) {
    const VehicleDamageStage& s = r.stages.get()[i];
    if (!vrk::NameFits(s.effect, extent, reader) || !vrk::NameFits(s.sound, extent, reader)) return false;
  }
  return true;
}

}  // namespace

bool CheckMotionEffectsRecord(const MotionEffectsRecord& m, const vrk::RecordExtent& extent, const char* reader) {
  if (!vrk::ListFits(m.effects, m.effectCount, extent, reader, "motion effects") ||
      !vrk::ListFits(m.sounds, m.soundCount, extent, reader, "motion sounds") ||
      !vrk::ListFits(m.noiseBands, m.noiseBandCount, extent, reader, "noise bands"))
    return false;
  for (int32_t i = 0; i < m.effectCount; ++i) {
    const MotionEffectEntry& e = m.effects.get()[i];
    if (!vrk::NameFits(e.loopEffect, extent, reader) || !vrk::NameFits(e.startEffect, extent, reader) ||
        !vrk::NameFits(e.stopEffect, extent, reader))
      return false;
  }
  for (int32_t i = 0; i < m.soundCount; ++i) {
    const MotionSoundEntry& s = m.sounds.get()[i];
    if (!vrk::NameFits(s.loopSound, extent, reader) || !vrk::NameFits(s.startSound, extent, reader) ||
        !vrk::NameFits(s.stopSound, extent, reader))
      return false;
  }
  return true;
}

bool CheckSeatRecord(const SeatRecord& s, const vrk::RecordExtent& extent, const char* reader) {
  return vrk::NameFits(s.hudType, extent, reader) && vrk::NameFits(s.rig.turningSound, extent, reader) &&
         vrk::ListFits(s.rig.nodes, s.rig.nodeCount, extent, reader, "rig nodes") && vrk::NameFits(s.firstCamera, extent, reader) &&
         vrk::NameFits(s.secondCamera, extent, reader) &&
         (s.entryAnim.raw() == 0 ||
          vrk::CheckedRecords(s.entryAnim, 1, extent, reader, "entry animations") != nullptr) &&
         BlockFits(s.extraLaunchers, s.extraLauncherCount, kLauncherBytes, extent, reader, "launchers") &&
         BlockFits(s.modelStates, s.modelStateCount, kModelStateBytes, extent, reader, "model states");
}

bool CheckDriverSeatRecord(const DriverSeatRecord& d, const vrk::RecordExtent& extent, const char* reader) {
  return CheckSeatRecord(d.seat, extent, reader) && vrk::NameFits(d.engineLoop, extent, reader) &&
         vrk::NameFits(d.gearUp, extent, reader) && vrk::NameFits(d.gearDown, extent, reader) &&
         vrk::NameFits(d.reverseLoop, extent, reader) && vrk::NameFits(d.engineStart, extent, reader) &&
         vrk::NameFits(d.engineStop, extent, reader);
}

const VehicleClassRecord* CheckVehicleClassRecord(const void* record, const vrk::RecordExtent& extent,
                                                  const char* reader) {
  const auto* r = vrk::CheckedRecord<VehicleClassRecord>(record, extent, reader);
  if (r == nullptr) return nullptr;
  bool ok = vrk::NameFits(r->wreckClass, extent, reader) && vrk::NameFits(r->burningSound, extent, reader) &&
            vrk::ListFits(r->spawnLists, r->spawnListCount, extent, reader, "spawn lists") &&
            StagesFit(*r, extent, reader) && CheckMotionEffectsRecord(r->motionEffects, extent, reader) &&
            BlockFits(r->blends, r->blendCount, kBlendBytes, extent, reader, "blends") &&
            vrk::ListFits(r->seatPrompts, r->seatPromptCount, extent, reader, "seat prompts") &&
            vrk::ListFits(r->turrets, r->turretCount, extent, reader, "turret seats") &&
            CheckShadowRecord(&r->shadow, extent) != nullptr &&
            CheckFeedbackCue(&r->hitFeedback, extent) != nullptr;
  // Only the seat record the kind uses is read.
  if (ok && r->kind == kWalker) ok = CheckSeatRecord(r->walkerSeat.seat, extent, reader);
  else if (ok && KindHasDriverSeat(r->kind)) ok = CheckDriverSeatRecord(r->driverSeat, extent, reader);
  for (int32_t i = 0; ok && i < r->turretCount; ++i) ok = CheckSeatRecord(r->turrets.get()[i].seat, extent, reader);
  return ok ? r : nullptr;
}

bool KindHasDriverSeat(int32_t kind) {
  return kind == kCar || kind == kTank || kind == kWalker || kind == kHoverMount || kind == kLeggedMount;
}

int32_t SeatCountOf(const VehicleClassRecord& record) {
  if (KindHasDriverSeat(record.kind)) return record.turretCount + 1;
  return record.kind == kEmplacement ? record.turretCount : 0;
}

const SeatLightRecord* CheckSeatRenderOverride(const console::Ptr32<const SeatRenderOverride>& at,
                                               const vrk::RecordExtent& extent, const SeatRenderOverride** record) {
  *record = nullptr;
  if (at.raw() == 0) return nullptr;
  const SeatRenderOverride* o = vrk::CheckedRecords(at, 1, extent, "vehicle seat", "render override");
  if (o == nullptr || o->content.raw() == 0) return nullptr;
  const SeatLightRecord* light = vrk::CheckedRecords(o->content, 1, extent, "vehicle seat", "render override light");
  if (light != nullptr) *record = o;
  return light;
}

}  // namespace game
