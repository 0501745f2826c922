// The tune records of supply stations, ladders and fences, electric fences,
// barbed wire and volume placements: the first byte picks the record (0 to
// 4), then a symbol list and the record's body. A record that reads is
// checked as the objects check it, and the names that pass are read to
// their end.
#include <cstring>

#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/objects/BarbedWire.h"
#include "game/objects/Stations.h"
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
    default:
      if (const auto* p = vrk::CheckedRecord<game::TriggerVolumeParameters>(data, extent, "fuzz")) g_sink = g_sink + p->shape;
      break;
  }
}

}  // namespace

VX_FUZZ_TARGET(object_tune) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "object", [&](vrk::TuneData& record) { Use(data[0] % 5, record); });
}
