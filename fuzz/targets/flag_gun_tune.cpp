// The waving flag's tune, the flag animator's record and the clan-tinted
// guns' records: the first byte picks the record (0 flag, 1 animator, 2
// player gun, 3 avatar gun nodes), then a symbol list and the record's
// body. A record that reads is checked as the objects check it, and what
// passes is read to its end.
#include <cstring>

#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/objects/GunModels.h"
#include "game/objects/WavingFlag.h"
#include "platform/TuneData.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void ReadSet(const console::Ptr32<const char>& name) {
  if (name.raw() != 0) g_sink = g_sink + std::strlen(name.get());
}

void ReadNodes(const game::GunNodeList& nodes, const vrk::RecordExtent& extent) {
  if (!vrk::ListFits(nodes.ids, nodes.count, extent, "fuzz", "clan nodes")) return;
  for (int32_t i = 0; i < nodes.count; ++i) g_sink = g_sink + static_cast<size_t>(nodes.ids.get()[i]);
}

void Use(uint8_t pick, vrk::TuneData& record) {
  const vrk::RecordExtent extent(&record);
  const void* data = record.GetData();
  switch (pick) {
    case 0:
      if (const auto* t = game::CheckWavingFlagTune(data, extent)) {
        for (const auto* n : {&t->animClass, &t->part1Animation, &t->part2Animation, &t->bothAnimation}) ReadSet(*n);
        g_sink = g_sink + static_cast<size_t>(t->firstGroup);
      }
      break;
    case 1:
      if (const auto* t = vrk::CheckedRecord<game::FlagAnimatorRecord>(data, extent, "fuzz")) {
        if (vrk::NameFits(t->animation, extent, "fuzz")) ReadSet(t->animation);
      }
      break;
    case 2:
      if (const auto* d = game::CheckGunForPlayerDescriptor(data, extent)) {
        ReadNodes(d->nodes, extent);
        for (int32_t i = 0; i < d->layerCount; ++i) g_sink = g_sink + d->layers.get()[i].bytes[43];
        ReadSet(d->animClass);
      }
      break;
    default:
      if (const auto* nodes = vrk::CheckedRecord<game::GunNodeList>(data, extent, "fuzz")) ReadNodes(*nodes, extent);
      break;
  }
}

}  // namespace

VX_FUZZ_TARGET(flag_gun_tune) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "object", [&](vrk::TuneData& record) { Use(data[0] % 4, record); });
}
