// The tune records of supply stations, ladders and fences, electric fences,
// barbed wire and volume placements, the room light's placement and class
// records, the level screen effect's and the map location's placements and
// the enemy barrier's and fixed camera's, the damage volume's, team tint's,
// riot door's and team base's, a gun's weapon record, the texture
// scroller's, the cinematic actor's character record, the assault
// base's and the capture point's class records: the first byte picks the
// record (0 to 19),
// then a symbol list and the record's body. A record that reads
// is checked as the objects check it, and the names that pass are read to
// their end.
#include <bit>
#include <cstring>

#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/objects/AssaultBase.h"
#include "game/objects/BarbedWire.h"
#include "game/objects/CinematicActor.h"
#include "game/objects/DamageVolume.h"
#include "game/objects/EnemyBarrier.h"
#include "game/objects/GunModels.h"
#include "game/objects/LevelHelpers.h"
#include "game/objects/LevelScreenEffect.h"
#include "game/objects/ModelHelpers.h"
#include "game/objects/RiotDoor.h"
#include "game/objects/RoomLight.h"
#include "game/objects/Stations.h"
#include "game/objects/TeamBase.h"
#include "game/objects/TeamTint.h"
#include "game/objects/TriggerVolumes.h"
#include "game/objects/UsableObjects.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void Read(const char* name) {
  if (name != nullptr) g_sink = g_sink + std::strlen(name);
}

// A name the checks passed: unset or ended in the record.
void ReadSet(const console::Ptr32<const char>& name) { Read(name.raw() != 0 ? name.get() : nullptr); }

void Use(uint8_t pick, vrk::TuneData& record) {
  const vrk::RecordExtent extent(&record);
  const void* data = record.GetData();
  switch (pick) {
    case 0: {
      game::StationConfig c;
      if (!game::ReadStationTune(data, extent, c)) return;
      for (const char* n : {c.promptText, c.ambientSound, c.busySound, c.readySound, c.usedSound, c.nothingSound}) Read(n);
      break;
    }
    case 1:
      Read(game::ReadUsablePromptText(data, extent));
      break;
    case 2: {
      game::ElectricFenceConfig c;
      if (!game::ReadElectricFenceParameters(data, extent, c)) return;
      for (const char* n : {c.humSound, c.shockSound, c.sparkEffect, c.sparkSound, c.promptText}) Read(n);
      break;
    }
    case 3:
      if (const auto* t = vrk::CheckedRecord<game::BarbedWireTune>(data, extent, "fuzz")) g_sink = g_sink + (t->interval > 0);
      break;
    case 4:
      if (const auto* p = vrk::CheckedRecord<game::TriggerVolumeParameters>(data, extent, "fuzz")) g_sink = g_sink + p->shape;
      break;
    case 5:
      if (const auto* p = vrk::CheckedRecord<game::RoomLightParameters>(data, extent, "fuzz")) {
        game::ForEachName(p->creatureNames, extent, Read);
        Read(vrk::CheckedText(p->effectName, extent, "fuzz"));
      }
      break;
    case 6:
      for (int32_t index = 0; index < 4; ++index) {
        const game::FlickerPatternSet* set = game::CheckedFlickerSet(data, extent, index);
        for (int32_t p = 0; set != nullptr && p < set->patterns.count; ++p) {
          const game::FlickerPattern& pattern = set->patterns.entries.get()[p];
          for (int32_t i = 0; i < pattern.count; ++i) g_sink = g_sink + (pattern.entries.get()[i].duration > 0.0f);
        }
      }
      break;
    case 7:
      if (data == nullptr) break;
      for (int32_t type = 0; type < game::kLevelScreenEffectGameTypes; ++type) {
        const auto* entry = vrk::CheckedRecord<game::LevelScreenEffectEntry>(
            static_cast<const game::LevelScreenEffectEntry*>(data) + type, extent, "fuzz");
        if (entry != nullptr) Read(vrk::CheckedText(entry->path, extent, "fuzz"));
      }
      break;
    case 8:
      if (const auto* p = vrk::CheckedRecord<game::MapLocationParameters>(data, extent, "fuzz")) g_sink = g_sink + p->iconKind;
      break;
    case 9:
      if (const auto* p = vrk::CheckedRecord<game::EnemyBarrierParams>(data, extent, "fuzz")) g_sink = g_sink + (p->width > 0);
      break;
    case 10:
      if (const auto* p = vrk::CheckedRecord<game::FixedCameraParameters>(data, extent, "fuzz"))
        Read(vrk::CheckedText(p->cameraName, extent, "fuzz"));
      break;
    case 11:
      if (const auto* t = game::CheckDamageVolumeTune(data, extent)) {
        ReadSet(t->ambientEffect);
        ReadSet(t->screenEffect);
        for (int32_t i = 0; i < t->variantCount; ++i) ReadSet(t->variants.get()[i].launchEffect);
      }
      break;
    case 12:
      if (const auto* t = game::CheckTeamTintParams(data, extent, "fuzz")) {
        for (int32_t i = 0; i < t->itemCount; ++i) g_sink = g_sink + static_cast<size_t>(t->items.get()[i]);
        ReadSet(t->onHold);
        ReadSet(t->offEnd);
      }
      break;
    case 13:
      if (const auto* t = game::CheckRiotDoorParams(data, extent)) {
        for (int32_t i = 0; i < t->fadeItemCount; ++i) g_sink = g_sink + static_cast<size_t>(t->fadeItems.get()[i]);
        ReadSet(t->panelClass);
        ReadSet(t->promptOpen);
      }
      break;
    case 15:
      if (const auto* t = game::CheckGunWeaponRecord(data, extent)) {
        g_sink = g_sink + static_cast<size_t>(t->projectileKind);
        ReadSet(t->projectileClass);
      }
      break;
    case 16:
      if (const auto* t = game::CheckTextureAnimScrollTune(data, extent, "fuzz")) {
        for (int32_t i = 0; i < t->entryCount; ++i) g_sink = g_sink + static_cast<size_t>(t->entries.get()[i].channel);
        ReadSet(t->trackName);
      }
      break;
    case 17:
      if (const auto* r = game::CheckCinActorRecord(data, extent, "fuzz")) {
        for (const auto* table : {&r->listA, &r->listB})
          for (int32_t i = 0; i < table->count; ++i) {
            const game::CinModelList& list = table->entries.get()[i];
            for (int32_t m = 0; m < list.count; ++m) ReadSet(list.models.get()[m].name);
          }
        for (int32_t i = 0; i < r->headBones.count; ++i) ReadSet(r->headBones.entries.get()[i].name);
      }
      break;
    case 18: {
      const char* shield = nullptr;
      const char* prompt = nullptr;
      if (const auto* r = game::CheckAssaultBaseRecord(data, extent, &shield, &prompt))
        g_sink = g_sink + static_cast<size_t>(r->team) + static_cast<size_t>(r->armourClass) +
                 (shield != nullptr ? std::strlen(shield) : 0) + (prompt != nullptr ? std::strlen(prompt) : 0);
      break;
    }
    case 19: {
      const char* prompt = nullptr;
      if (const auto* r = game::CheckAssaultPointRecord(data, extent, &prompt))
        g_sink = g_sink + std::bit_cast<uint32_t>(r->captureSeconds) + (prompt != nullptr ? std::strlen(prompt) : 0);
      break;
    }
    default: {
      const char* prompt = nullptr;
      if (const auto* t = game::CheckTeamBaseRecord(data, extent, &prompt)) {
        for (int32_t i = 0; i < t->appearanceNodeCount; ++i)
          g_sink = g_sink + static_cast<size_t>(t->appearanceNodes.get()[i]);
        for (const auto& effect : t->effects) ReadSet(effect);
        if (prompt != nullptr) g_sink = g_sink + std::strlen(prompt);
      }
      break;
    }
  }
}

}  // namespace

VX_FUZZ_TARGET(object_tune) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "object", [&](vrk::TuneData& record) { Use(data[0] % 20, record); });
}
