// The collectibles' records: the first byte picks the placement's tune
// (ammunition offset, weapon offset) or a kind's class data (ammunition,
// weapon), then a symbol list and the record's body. A record that reads
// is checked as the collectibles check it, and the names that pass are
// read to their end.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/objects/Collectibles.h"
#include "platform/TuneData.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void Read(const char* name) {
  if (name != nullptr) g_sink = g_sink + std::strlen(name);
}

void ReadFeedback(const game::CollectibleFeedbackRecord& record, const vrk::RecordExtent& extent) {
  game::CollectibleFeedback feedback;
  game::ReadCollectibleFeedback(record, extent, feedback);
  for (const auto* list : {&feedback.pickupSounds, &feedback.refusalSounds, &feedback.effects})
    for (const char* name : *list) Read(name);
}

void Use(uint8_t pick, vrk::TuneData& record) {
  const vrk::RecordExtent extent(&record);
  const void* data = record.GetData();
  switch (pick) {
    case 0:
    case 1: {
      game::CollectibleNames names;
      const uint32_t offset = pick == 0 ? game::AmmoCollectible::kTuneOffset : game::WeaponCollectible::kTuneOffset;
      if (game::ReadCollectibleTune(data, offset, extent, names) == nullptr) return;
      Read(names.promptText);
      Read(names.pickupModel);
      break;
    }
    case 2:
      if (const auto* d = vrk::CheckedRecord<game::AmmoCollectibleData>(data, extent, "fuzz")) ReadFeedback(d->feedback, extent);
      break;
    default:
      if (const auto* d = vrk::CheckedRecord<game::WeaponCollectibleData>(data, extent, "fuzz")) ReadFeedback(d->feedback, extent);
      break;
  }
}

}  // namespace

VX_FUZZ_TARGET(collectible_records) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "collectible", [&](vrk::TuneData& record) { Use(data[0] % 4, record); });
}
