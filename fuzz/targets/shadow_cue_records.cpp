// A game object's shadow record (first byte 0) or a feedback cue (any
// other first byte), then a symbol list and the record's body. A record
// that passes its check has its derived values worked out (shadow) or its
// names walked (cue).
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/core/CreatureShadows.h"
#include "game/core/FeedbackCue.h"
#include "platform/TuneData.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void Read(const console::Ptr32<const char>& name) {
  if (name.raw() != 0) g_sink = g_sink + std::strlen(name.get());
}

void UseShadow(const void* data, const vrk::RecordExtent& extent) {
  const game::ShadowRecord* record = game::CheckShadowRecord(data, extent);
  if (record == nullptr) return;
  Read(record->texture);
  const game::ShadowRecord derived = game::DeriveShadowRecord(*record);
  g_sink = g_sink + static_cast<size_t>(derived.currentKind);
}

void UseCue(const void* data, const vrk::RecordExtent& extent) {
  const game::FeedbackCue* cue = game::CheckFeedbackCue(data, extent);
  if (cue == nullptr) return;
  for (int32_t i = 0; i < cue->soundCount; ++i) Read(cue->sounds.get()[i]);
  Read(cue->rumble);
  // No sound or rumble manager here: the cue reads its names and plays none.
  g_sink = g_sink + static_cast<size_t>(game::PlayFeedbackCue(*cue));
}

}  // namespace

VX_FUZZ_TARGET(shadow_cue_records) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "object", [&](vrk::TuneData& tune) {
    const vrk::RecordExtent extent(&tune);
    if (data[0] == 0) UseShadow(tune.GetData(), extent);
    else UseCue(tune.GetData(), extent);
  });
}
