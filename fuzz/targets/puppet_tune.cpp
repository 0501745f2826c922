// A symbol list and the body of a puppet descriptor. A record that reads
// is checked as the puppet checks it, and the names, placements, weapon
// entries, chain variants and trails of one that passes are walked.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/puppet/PuppetTune.h"
#include "platform/TuneData.h"

namespace {

volatile size_t g_sink = 0;

void Read(const console::Ptr32<const char>& name) {
  if (name.raw() != 0) g_sink = g_sink + std::strlen(name.get());
}

void ReadPlacement(const game::PuppetPlacement& p) {
  Read(p.effect);
  g_sink = g_sink + static_cast<size_t>(p.node);
}

void Walk(const game::PuppetTune& t) {
  for (int32_t i = 0; i < t.weaponCount; ++i) {
    Read(t.weapons.get()[i].model);
    Read(t.weapons.get()[i].animation);
  }
  ReadPlacement(t.stormSwitch.on);
  ReadPlacement(t.stormSwitch.off);
  for (int32_t i = 0; i < t.stormSwitch.loopCount; ++i) ReadPlacement(t.stormSwitch.loops.get()[i]);
  for (int32_t i = 0; i < t.slowSlot.count; ++i) g_sink = g_sink + t.slowSlot.attachments.get()[i].maxPoints;
  for (int32_t i = 0; i < t.chain.count; ++i) {
    const game::BehaviorFxDesc& d = t.chain.variants.get()[i];
    for (int32_t b = 0; b < d.beamCount; ++b) Read(d.beams.get()[b]);
  }
  Read(t.chain.aimEffect);
  for (const game::PuppetName& n : {t.arc.beamEffect, t.arc.hitEffect, t.arc.strikeSound, t.arc.loopSound}) Read(n);
  Read(t.hackBeam.effect);
  if (const game::TeamTintParams* tint = t.tint.get()) {
    for (int32_t i = 0; i < tint->itemCount; ++i) g_sink = g_sink + static_cast<size_t>(tint->items.get()[i]);
    for (const game::PuppetName& n : {tint->onStart, tint->onHold, tint->onEnd, tint->offStart, tint->offHold, tint->offEnd}) Read(n);
  }
  if (const game::HackBeamLight* light = t.hackBeam.light.get()) g_sink = g_sink + (light->radius > 0.0f ? 1u : 0u);
}

}  // namespace

VX_FUZZ_TARGET(puppet_tune) {
  fuzz::ReadTuneRecordOnEe(data, size, "puppet", [](vrk::TuneData& tune) {
    if (const game::PuppetTune* t = game::CheckPuppetTune(tune.GetData(), vrk::RecordExtent(&tune), "fuzz")) Walk(*t);
  });
}
