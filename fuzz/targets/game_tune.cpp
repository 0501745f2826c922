// The game's tune records for hits and the player: the first byte picks
// the player tune (0), a per-damage-type table (1) or the armour database
// (2); then a symbol list and the record's body. A record that reads is
// checked as the game checks it, and what passes is used: rows chosen for
// every damage type, fall damage, the player's sound and effect names, armour factors.
#include <cstring>

#include "console/core/Wire.h"
#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/core/GameDatabases.h"
#include "game/objects/DamageTypes.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerTune.h"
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
                        T::kFlashSoundB, T::kFlashEffectName}) {
      if (const char* name = tune.Name(at)) length = length + std::strlen(name);
    }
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
