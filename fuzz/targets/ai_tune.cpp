// An AI creature class's tune record: a symbol list and the record's body,
// read as the class's tune data. A record the AI accepts has every name
// word and record word it follows checked against the record (the weapon
// descriptors' classes, the cue sounds, the machine gun's and the dummy
// target's classes, the attached effect, the wobble settings), and its aim
// block steps an aim for a few frames; its ranged-combat data is taken
// within its bounds.
#include <cmath>
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "sp/ai/AITune.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/AimController.h"
#include "sp/ai/BodyDrivers.h"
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

  AimController aim;
  aim.Init(nullptr, reinterpret_cast<const AimTune*>(tune.Section(2) + AIRangeOffset::kAimBlock), tune.Extent());
  for (int i = 0; i < 8; ++i) aim.Step(0.5f, 1.0f, AimController::kSlice);
}

}  // namespace

VX_FUZZ_TARGET(ai_tune) { fuzz::ReadTuneRecordOnEe(data, size, "ai", [](vrk::TuneData& record) { Use(record); }); }
