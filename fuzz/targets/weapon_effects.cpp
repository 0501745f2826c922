// A weapon's effect record (WeaponEffectsRecord with its light flash and
// tracer records): a symbol list and a tune record's body, read as tune
// data. A record that fits is used as a shot uses it: its sound name read
// within the record, its muzzle effect list started, its light flash lit, its tracer added, travelled and
// drawn from an eye beside the shot.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/support/HitscanShot.h"
#include "world/regions/LevelRecordChecks.h"

VX_FUZZ_TARGET(weapon_effects) {
  fuzz::ReadTuneRecordOnEe(data, size, "weapon", [](vrk::TuneData& record) {
    const vrk::RecordExtent extent(&record);
    const auto* effects = vrk::CheckedRecord<game::WeaponEffectsRecord>(record.GetData(), extent, "weapon effects");
    if (effects == nullptr) return;
    volatile size_t length = 0;
    if (const char* sound = vrk::CheckedText(console::Ptr32<const char>::FromRaw(effects->sound), extent, "weapon"))
      length = length + std::strlen(sound);
    ImpactEffectManager manager;
    game::EffectAttachPoint muzzle;
    muzzle.InitAtPosition(vrk::Vector3(0, 0, 0));
    game::HitscanShots::PlayMuzzleEffects(manager, *effects, extent, muzzle, vrk::Vector3(1, 0, 0),
                                          vrk::Vector3(0, 0.1f, 0.2f), game::HitscanShots::kMuzzleAll,
                                          vrk::Vector3(800, 40, 0));
    manager.AddTracer(effects->tracer, extent, vrk::Vector3(0, 0, 0), vrk::Vector3(800, 40, 0));
    manager.Step(0.05f);
    TracerVertex vertices[4];
    const int32_t blend = TracerBlendMode(effects->tracer.blend);
    manager.BuildTracerQuads(nullptr, blend, vrk::Vector3(0, -100, 0), vrk::Vector3(1, 0, 0), vertices, 1);
  });
}
