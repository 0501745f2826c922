// An AI creature class's tune record: a symbol list and the record's body,
// read as the class's tune data. A record the AI accepts has every name
// word and record word it follows checked against the record (the weapon
// descriptors' classes, the cue sounds, the machine gun's and the dummy
// target's classes, the attached effect, the wobble settings), and its aim
// block steps an aim for a few frames; its ranged-combat data is taken
// within its bounds; and its bytes read as a weapon's AI record give counts
// that a trigger pull's arithmetic takes without overflow.
#include <cmath>
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AITune.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/AimController.h"
#include "sp/ai/BodyDrivers.h"
#include "sp/ai/CombatBases.h"
#include "sp/ai/SharedRangeData.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void Read(const char* name) {
  if (name != nullptr) g_sink = g_sink + std::strlen(name);
}

void Use(vrk::TuneData& record) {
  using namespace sp;
  const AITune tune = AITune::Read(&record, "fuzz");
  if (!tune.IsValid()) return;
  const auto* weapons = reinterpret_cast<const WeaponSection*>(tune.Block() + AITuneOffset::kWeaponSection);
  for (const WeaponDescriptor& d : weapons->descriptors)
    if (d.className.raw() != 0) Read(vrk::CheckedText(d.className, tune.Extent(), "fuzz"));
  Read(tune.Name(AITuneOffset::kMachineGunClass));
  Read(tune.Name(AITuneOffset::kSections[2] + AIRangeOffset::kDummyTargetClass));
  Read(tune.Name(AITuneOffset::kSections[7] + AIEffectOffset::kEffectName));
  for (uint32_t i = 0; i < 3; ++i) Read(tune.Name(AITuneOffset::kSections[0] + AIBodyOffset::kCueSounds + 4 * i));
  if (tune.Record(AITuneOffset::kWobbleSettings, sizeof(WobbleSettings), "fuzz") != nullptr) g_sink = g_sink + 1;
  g_sink = g_sink + static_cast<size_t>(tune.Bounded(AITuneOffset::kTimeFactor, 0.0f, 10.0f));
  const SharedRangeData range = SharedRangeData::Read(tune);
  g_sink = g_sink + static_cast<size_t>(range.preferredRange + range.score.neighbourRadius) +
           static_cast<size_t>(range.score.neighbourDepth);

  // The same bytes as the AI reads a weapon's AI record and an attack
  // pattern: their counts, and the arithmetic of a trigger pull on them.
  const uint8_t* weapon = tune.Block();
  const int32_t clip = ClipSize(weapon);
  CombatActorStateData state;
  state.rounds = clip < 0 ? CombatActorStateData::kNoClip : clip;
  CountTriggerPull(state, BurstRecord{}, range.burstClipLimit, static_cast<uint32_t>(clip));
  g_sink = g_sink + (IsWarningShot(1, 0, state.rounds, clip, 0) ? 1 : 0) + static_cast<size_t>(MaxBursts(weapon) > 0);

  AimController aim;
  aim.Init(nullptr, reinterpret_cast<const AimTune*>(tune.Section(2) + AIRangeOffset::kAimBlock), tune.Extent());
  for (int i = 0; i < 8; ++i) aim.Step(0.5f, 1.0f, AimController::kSlice);
}

}  // namespace

VX_FUZZ_TARGET(ai_tune) { fuzz::ReadTuneRecordOnEe(data, size, "ai", [](vrk::TuneData& record) { Use(record); }); }
