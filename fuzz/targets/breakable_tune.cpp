// The class record of breakable objects (first byte 0), the parameters of
// composite objects (1), a window's record (2) or a rubble piece's record
// (any other first byte), then a symbol list and the record's body. A record that reads is checked as the
// objects check it, and the names and lists of one that passes are walked.
#include <cstring>

#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/objects/Damageable.h"
#include "game/objects/Movers.h"
#include "game/objects/PhysicalObjects.h"
#include "game/objects/Rubble.h"
#include "game/objects/Window.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void Read(const char* name) {
  if (name != nullptr) g_sink = g_sink + std::strlen(name);
}
void Read(const console::Ptr32<const char>& name) {
  if (name.raw() != 0) Read(name.get());
}

void UseDamageable(const void* data, const vrk::RecordExtent& extent) {
  const game::DamageableTune* t = game::CheckDamageableTune(data, extent, "fuzz");
  if (t == nullptr) return;
  Read(t->deathEffect);
  Read(t->deathSound);
  for (int32_t i = 0; i < t->stateCount; ++i) {
    Read(t->states.get()[i].effect);
    Read(t->states.get()[i].sound);
  }
  for (int32_t i = 0; i < t->debrisCount; ++i) Read(t->debris.get()[i].className);
}

void UseMultiOb(const void* data, const vrk::RecordExtent& extent) {
  const auto* p = vrk::CheckedRecord<game::MultiObParameters>(data, extent, "fuzz");
  if (p == nullptr) return;
  if (const game::MoverParameters* m = game::CheckMoverParameters(p->physOb, extent, "fuzz")) {
    for (int32_t i = 0; i < m->impactSoundCount; ++i) Read(m->impactSounds.get()[i].sound);
  }
  UseDamageable(p->damageable, extent);
  if (p->promptText.raw() != 0) Read(vrk::CheckedText(p->promptText, extent, "fuzz"));
}

void UseWindow(const void* data, const vrk::RecordExtent& extent) {
  if (const game::WindowTune* t = game::CheckWindowTune(data, extent, "fuzz")) {
    Read(t->breakEffect);
    Read(t->breakSound);
  }
}

void UseRubble(const void* data, const vrk::RecordExtent& extent) {
  if (const game::RubbleTune* t = game::CheckRubbleTune(data, extent, "fuzz")) {
    for (int32_t i = 0; i < t->impactSoundCount; ++i) Read(t->impactSounds.get()[i].sound);
    Read(t->effect);
  }
}

}  // namespace

VX_FUZZ_TARGET(breakable_tune) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "object", [&](vrk::TuneData& tune) {
    const vrk::RecordExtent extent(&tune);
    if (data[0] == 0) UseDamageable(tune.GetData(), extent);
    else if (data[0] == 1) UseMultiOb(tune.GetData(), extent);
    else if (data[0] == 2) UseWindow(tune.GetData(), extent);
    else UseRubble(tune.GetData(), extent);
  });
}
