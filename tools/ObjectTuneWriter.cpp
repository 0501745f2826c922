#include "tools/ObjectTuneWriter.h"

#include "tools/MoverWriter.h"
#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

// The word at `at` points at the name, appended to the block; an empty
// name leaves the word 0.
void PutName(TuneBlockBuilder& block, uint32_t at, const std::string& name) {
  if (!name.empty()) block.PutPointer(at, block.AddString(name));
}

}  // namespace

TuneRecord StationTuneRecord(const StationTuneDefinition& tune) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(28);
  PutName(block, at, tune.promptText);
  PutName(block, at + 4, tune.ambientSound);
  block.PutF32(at + 8, tune.cooldown);
  PutName(block, at + 12, tune.busySound);
  PutName(block, at + 16, tune.readySound);
  PutName(block, at + 20, tune.usedSound);
  PutName(block, at + 24, tune.nothingSound);
  return block.Record();
}

TuneRecord UsableObjectRecord(const std::string& promptText) {
  TuneBlockBuilder block;
  PutName(block, block.Reserve(4), promptText);
  return block.Record();
}

TuneRecord ElectricFenceRecord(const ElectricFenceDefinition& fence) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(32);
  PutName(block, at, fence.humSound);
  block.PutF32(at + 4, fence.shockDamage);
  block.PutF32(at + 8, fence.shockInterval);
  PutName(block, at + 12, fence.shockSound);
  PutName(block, at + 16, fence.sparkEffect);
  block.PutF32(at + 20, fence.sparkInterval);
  PutName(block, at + 24, fence.sparkSound);
  PutName(block, at + 28, fence.promptText);
  return block.Record();
}

TuneRecord BarbedWireRecord(float damage, float interval) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(8);
  block.PutF32(at, damage);
  block.PutF32(at + 4, interval);
  return block.Record();
}

TuneRecord VolumeShapeRecord(const VolumeShapeDefinition& volume) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(20);
  block.PutI32(at, volume.shape);
  block.PutF32(at + 4, volume.sizeX);
  block.PutF32(at + 8, volume.sizeY);
  block.PutF32(at + 12, volume.sizeZ);
  block.PutF32(at + 16, volume.radius);
  return block.Record();
}

void PutDamageable(TuneBlockBuilder& block, uint32_t at, const DamageableDefinition& def) {
  block.PutF32(at + 0, def.maximumHealth);
  block.PutI32(at + 4, def.armourClass);
  block.PutI32(at + 8, def.fragile);
  block.PutI32(at + 12, def.groupOne);
  block.PutI32(at + 16, def.keepWreck);
  block.PutI32(at + 20, def.mayBeWeak);
  block.PutI32(at + 24, def.contactCount);
  block.PutF32(at + 28, def.removalTime);
  const uint32_t stateCount = static_cast<uint32_t>(def.states.size());
  block.PutU32(at + 36, stateCount);
  if (stateCount > 0) {
    const uint32_t list = block.Reserve(32 * stateCount);
    block.PutPointer(at + 32, list);
    for (uint32_t i = 0; i < stateCount; ++i) {
      const DamageStateDefinition& s = def.states[i];
      const uint32_t e = list + 32 * i;
      block.PutF32(e + 0, s.fraction);
      PutName(block, e + 4, s.effect);
      block.PutI32(e + 8, s.managedEffectId);
      block.PutI32(e + 12, s.managedParameter);
      PutName(block, e + 16, s.sound);
      block.PutI32(e + 20, s.node);
      block.PutF32(e + 24, s.drainPercent);
      block.PutI32(e + 28, s.modelVariant);
    }
  }
  PutName(block, at + 40, def.deathEffect);
  PutName(block, at + 44, def.deathSound);
  const uint32_t debrisCount = static_cast<uint32_t>(def.debris.size());
  block.PutU32(at + 52, debrisCount);
  if (debrisCount > 0) {
    const uint32_t list = block.Reserve(8 * debrisCount);
    block.PutPointer(at + 48, list);
    for (uint32_t i = 0; i < debrisCount; ++i) {
      PutName(block, list + 8 * i, def.debris[i].first);
      block.PutI32(list + 8 * i + 4, def.debris[i].second);
    }
  }
  block.PutI32(at + 56, def.announcement);
}

TuneRecord DamageableRecord(const DamageableDefinition& def) {
  TuneBlockBuilder block;
  PutDamageable(block, block.Reserve(60), def);
  return block.Record();
}

TuneRecord MultiObRecord(const MultiObDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(132);
  block.PutI32(at + 0, def.addPhysOb ? 1 : 0);
  block.PutI32(at + 4, def.addDamageable ? 1 : 0);
  PutMoverParameters(block, at + 8, def.physOb);
  PutDamageable(block, at + 68, def.damageable);
  PutName(block, at + 128, def.promptText);
  return block.Record();
}

TuneRecord WindowRecord(const WindowDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(20);
  PutName(block, at + 0, def.breakEffect);
  block.PutI32(at + 4, def.breakEffectCount);
  PutName(block, at + 8, def.breakSound);
  block.PutI32(at + 12, def.armourClass);
  block.PutF32(at + 16, def.health);
  return block.Record();
}

TuneRecord RubbleRecord(const RubbleDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(24);
  block.PutF32(at + 0, def.friction);
  block.PutF32(at + 4, def.restitution);
  block.PutF32(at + 8, def.spinJitter);
  const uint32_t count = static_cast<uint32_t>(def.impactSounds.size());
  block.PutU32(at + 16, count);
  if (count > 0) {
    const uint32_t entries = block.Reserve(12 * count);
    block.PutPointer(at + 12, entries);
    for (uint32_t i = 0; i < count; ++i) {
      PutName(block, entries + 12 * i, def.impactSounds[i].sound);
      block.PutF32(entries + 12 * i + 4, def.impactSounds[i].threshold);
      block.PutI32(entries + 12 * i + 8, def.impactSounds[i].contactKey);
    }
  }
  PutName(block, at + 20, def.effect);
  return block.Record();
}

}  // namespace tools
