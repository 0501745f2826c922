// The game's tune records for hits and the player: the first byte picks
// the player tune (0), a per-damage-type table (1) or the armour database
// (2); then a symbol list and the record's body. A record that reads is
// checked as the game checks it, and what passes is used: rows chosen for
// every damage type, fall damage, the player's sound and effect names, armour factors.
#include <cstring>
#include <vector>

#include "console/core/Wire.h"
#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "game/player/PlayerStates.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/core/GameDatabases.h"
#include "game/objects/DamageTypes.h"
#include "game/biomods/SlowTime.h"
#include "game/player/PlayerBiomods.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerTune.h"
#include "game/weapons/MeleePunch.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

void UseTable(const game::DamageTypeTable* table) {
  for (int32_t type = -1; type <= 11; ++type) {
    for (float a : {0.0f, 0.5f, 3.0f, 1e30f}) {
      if (const game::ImpactEffectEntry* row = game::SelectDamageTypeEntry(type, table, a, a == 0.0f ? 0.0f : 1.0f)) {
        volatile uint32_t sink = 0;
        for (int32_t i = 0; i < row->effectsAtPositionCount; ++i) sink = sink + row->effectsAtPosition.get()[i];
        for (int32_t i = 0; i < row->effectsWithFrameCount; ++i) sink = sink + row->effectsWithFrame.get()[i];
        for (int32_t i = 0; i < row->nodeCount; ++i) sink = sink + static_cast<uint32_t>(row->nodes.get()[i]);
      }
    }
  }
}

// The biomods' fields: sound names, the slow-time sounds, the screen
// sequences and each power's cost and duration.
void UseBiomodFields(const game::PlayerTune& tune) {
  namespace T = game::PlayerTuneOffset;
  volatile size_t length = 0;
  for (uint32_t at = T::kShieldHitSound; at <= T::kForceFieldSounds + 8; at += 4) {
    if (const char* name = tune.Name(at)) length = length + std::strlen(name);
  }
  for (const game::SlowTimeEntry& e : game::ReadSlowTimeEntries(tune)) {
    if (e.name != 0) length = length + std::strlen(console::FromAddr<const char>(e.name));
  }
  vrk::VisionFlashDef flash;
  for (uint32_t at : {T::kInvisSequence, T::kForceFieldSequence, T::kStormSequence, T::kSlowTimeSequence,
                      T::kStrongEmSequence}) {
    if (game::ReadScreenSequence(tune, at, flash)) length = length + static_cast<size_t>(flash.effectA.Length() + flash.effectB.Length());
  }
  for (uint32_t at : {T::kInvisCost, T::kForceFieldCost, T::kSlowTimeCost, T::kStormCost, T::kVisionCost}) {
    game::Biomod biomod(&tune, nullptr, nullptr, at);
    volatile float sink = biomod.cost + biomod.drainRate * 0.0f;
    (void)sink;
  }
}

void Use(uint8_t pick, vrk::TuneData& record) {
  if (pick == 0) {
    const game::PlayerTune tune = game::PlayerTune::Read(&record);
    if (!tune.IsValid()) return;
    UseTable(tune.GetDamageTypeTable());
    for (float h : {0.0f, 100.0f, 200.0f, 1e30f}) game::ComputeFallDamage(tune, h);
    namespace T = game::PlayerTuneOffset;
    volatile size_t length = 0;
    for (uint32_t at : {T::kHardLandingSound, T::kSoftLandingSound, T::kHurtLandingSound, T::kFatalLandingSound,
                        T::kLadderRungSound, T::kLowHealthLoop, T::kCriticalHealthLoop, T::kEmpLoopSound, T::kEmpSound,
                        T::kDeathSound, T::kHeartbeatSound, T::kDeathLoopSound, T::kDeathEffectName, T::kFlashSoundA,
                        T::kFlashSoundB, T::kFlashEffectName, T::kMeleeWorldSound, T::kMeleeRumble}) {
      if (const char* name = tune.Name(at)) length = length + std::strlen(name);
    }
    UseBiomodFields(tune);
    std::vector<const char*> groups;
    float level = 0.0f;
    if (game::ReadDeathSoundGroups(tune, groups, level))
      for (const char* g : groups) length = length + std::strlen(g);
    // The punch's flash record, read as the punch reads it.
    if (const uint8_t* flash = tune.Record(T::kMeleeFlash, game::MeleeFlash::kSize, "fuzz")) length = length + flash[55];
  } else if (pick == 1) {
    if (record.GetSize() < sizeof(game::DamageTypeTable)) return;
    const auto* table = reinterpret_cast<const game::DamageTypeTable*>(record.GetData());
    if (game::CheckDamageTypeTable(*table, vrk::RecordExtent(&record), "fuzz")) UseTable(table);
  } else {
    const uint8_t* block = ArmorDatabase::CheckedBlock(&record);
    if (block == nullptr) return;
    volatile float sink = 0.0f;
    for (uint32_t i = 0; i < ArmorDatabase::kBlockBytes / 4; ++i) sink = sink + console::wire::GetF32(block + 4 * i);
  }
}

}  // namespace

VX_FUZZ_TARGET(game_tune) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, data[0] % 3 == 2 ? "armordatabase_mp" : "player",
                           [&](vrk::TuneData& record) { Use(data[0] % 3, record); });
}
