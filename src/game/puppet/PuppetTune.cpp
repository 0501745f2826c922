#include "game/puppet/PuppetTune.h"

#include <cmath>

#include "anim/LayerFilterTable.h"
#include "foundation/DebugOutput.h"

namespace game {

namespace {

bool PlacementFits(const PuppetPlacement& p, const vrk::RecordExtent& extent, const char* reader) {
  return vrk::NameFits(p.effect, extent, reader);
}

bool CountFits(int32_t count, int32_t cap, const char* reader, const char* what) {
  if (count >= 0 && count <= cap) return true;
  vrk::ReportError("%s: %d %s is not a count the puppet takes (0 to %d)\n", reader, count, what, cap);
  return false;
}

bool WeaponsFit(const PuppetTune& t, const vrk::RecordExtent& extent, const char* reader) {
  if (!CountFits(t.weaponCount, kMaxPuppetWeapons, reader, "weapons")) return false;
  if (!vrk::ListFits(t.weapons, t.weaponCount, extent, reader, "puppet weapons")) return false;
  for (int32_t i = 0; i < t.weaponCount; ++i) {
    const PuppetWeaponEntry& e = t.weapons.get()[i];
    if (!vrk::NameFits(e.model, extent, reader) || !vrk::NameFits(e.animation, extent, reader)) return false;
  }
  return true;
}

bool StormSwitchFits(const EffectSwitchTune& s, const vrk::RecordExtent& extent, const char* reader) {
  if (!PlacementFits(s.on, extent, reader) || !PlacementFits(s.off, extent, reader)) return false;
  if (!CountFits(s.loopCount, kMaxPuppetLoops, reader, "loop effects")) return false;
  if (!vrk::ListFits(s.loops, s.loopCount, extent, reader, "loop placements")) return false;
  for (int32_t i = 0; i < s.loopCount; ++i) {
    if (!PlacementFits(s.loops.get()[i], extent, reader)) return false;
  }
  return true;
}

bool ChainFits(const ChainEffectTune& c, const vrk::RecordExtent& extent, const char* reader) {
  if (!vrk::NameFits(c.aimEffect, extent, reader)) return false;
  if (c.count < 0) {
    vrk::ReportError("%s: %d chain variants is not a count\n", reader, c.count);
    return false;
  }
  return c.count == 0 || CheckBehaviorFxDescs(c.variants, c.count, extent, reader) != nullptr;
}

bool ArcFits(const ArcEffectTune& a, const vrk::RecordExtent& extent, const char* reader) {
  // A duration that is not a number would keep the arc up for ever.
  if (!std::isfinite(a.shortest) || !std::isfinite(a.longest)) {
    vrk::ReportError("%s: the arc lasts from %g to %g seconds\n", reader, a.shortest, a.longest);
    return false;
  }
  for (const PuppetName& n : {a.beamEffect, a.hitEffect, a.strikeSound, a.loopSound}) {
    if (!vrk::NameFits(n, extent, reader)) return false;
  }
  return true;
}

bool Finite(const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// A layer of the animation instance, nodes of 16 bits, numbers everywhere.
bool AimFits(const PuppetTune& t, const vrk::RecordExtent& extent, const char* reader) {
  if (t.aim.raw() == 0) return true;
  if (!vrk::ListFits(t.aim, 1, extent, reader, "puppet aim driver")) return false;
  const PuppetAimTune& a = *t.aim.get();
  if (a.layer < 0 || a.layer >= vrk::LayerFilterTable::kLayerCount || a.priority < -128 || a.priority > 127 || !std::isfinite(a.blendRate)) {
    vrk::ReportError("%s: the aim driver's layer %d, priority %d or blend rate %g does not fit\n", reader, a.layer,
                     a.priority, a.blendRate);
    return false;
  }
  if (!CountFits(a.boneCount, kMaxPuppetAimBones, reader, "aim bones")) return false;
  if (!vrk::ListFits(a.bones, a.boneCount, extent, reader, "aim bones")) return false;
  for (int32_t i = 0; i < a.boneCount; ++i) {
    const PuppetAimBone& b = a.bones.get()[i];
    if (b.node < 0 || b.node > 0xFFFF || !std::isfinite(b.weight) || !Finite(b.minimum, 3) || !Finite(b.maximum, 3)) {
      vrk::ReportError("%s: aim bone %d (node %d) does not fit\n", reader, i, b.node);
      return false;
    }
  }
  return true;
}

}  // namespace

const PuppetTune* CheckPuppetTune(const void* data, const vrk::RecordExtent& extent, const char* reader) {
  const auto* t = vrk::CheckedRecord<PuppetTune>(data, extent, reader);
  if (t == nullptr) return nullptr;
  if (!WeaponsFit(*t, extent, reader) || !StormSwitchFits(t->stormSwitch, extent, reader)) return nullptr;
  if (!HackBeamRecordFits(t->hackBeam, extent, reader)) return nullptr;
  // The tint's address is checked before it is turned into a pointer.
  if (t->tint.raw() != 0 && (!vrk::ListFits(t->tint, 1, extent, reader, "puppet tint") ||
                             CheckTeamTintParams(t->tint.get(), extent, reader) == nullptr)) {
    return nullptr;
  }
  if (!CountFits(t->slowSlot.count, 1024, reader, "slow-time attachments") ||
      !CreatureAttachmentsFit(t->slowSlot.attachments, t->slowSlot.count, extent, reader)) {
    return nullptr;
  }
  if (!ChainFits(t->chain, extent, reader) || !ArcFits(t->arc, extent, reader)) return nullptr;
  if (!AimFits(*t, extent, reader)) return nullptr;
  return t;
}

}  // namespace game
