#include "tools/ObjectTuneWriter.h"

#include <cstring>

#include "tools/MoverWriter.h"
#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

// A table of names: the slot's pointer and count words; no names leaves
// both 0.
void PutNameTable(TuneBlockBuilder& block, uint32_t slot, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const uint32_t table = block.Reserve(static_cast<uint32_t>(4 * names.size()));
  for (size_t i = 0; i < names.size(); ++i) block.PutName(table + static_cast<uint32_t>(4 * i), names[i]);
  block.PutPointer(slot, table);
  block.PutI32(slot + 4, static_cast<int32_t>(names.size()));
}

// A table of `count` entries of `size` bytes at the slot; the offset of
// its first entry (0 for none).
uint32_t PutTable(TuneBlockBuilder& block, uint32_t slot, size_t count, uint32_t size) {
  if (count == 0) return 0;
  const uint32_t table = block.Reserve(static_cast<uint32_t>(count) * size);
  block.PutPointer(slot, table);
  block.PutI32(slot + 4, static_cast<int32_t>(count));
  return table;
}

}  // namespace

TuneRecord StationTuneRecord(const StationTuneDefinition& tune) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(28);
  block.PutName(at, tune.promptText);
  block.PutName(at + 4, tune.ambientSound);
  block.PutF32(at + 8, tune.cooldown);
  block.PutName(at + 12, tune.busySound);
  block.PutName(at + 16, tune.readySound);
  block.PutName(at + 20, tune.usedSound);
  block.PutName(at + 24, tune.nothingSound);
  return block.Record();
}

TuneRecord UsableObjectRecord(const std::string& promptText) {
  TuneBlockBuilder block;
  block.PutName(block.Reserve(4), promptText);
  return block.Record();
}

TuneRecord ElectricFenceRecord(const ElectricFenceDefinition& fence) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(32);
  block.PutName(at, fence.humSound);
  block.PutF32(at + 4, fence.shockDamage);
  block.PutF32(at + 8, fence.shockInterval);
  block.PutName(at + 12, fence.shockSound);
  block.PutName(at + 16, fence.sparkEffect);
  block.PutF32(at + 20, fence.sparkInterval);
  block.PutName(at + 24, fence.sparkSound);
  block.PutName(at + 28, fence.promptText);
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

TuneRecord RoomLightRecord(const RoomLightDefinition& light) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(80);
  PutNameTable(block, at, light.objectNames);
  PutNameTable(block, at + 8, light.creatureNames);
  PutNameTable(block, at + 16, light.sceneLightNames);
  PutNameTable(block, at + 24, light.lightGroupNames);
  const uint32_t models = PutTable(block, at + 32, light.lightModels.size(), 12);
  for (size_t i = 0; i < light.lightModels.size(); ++i) {
    const uint32_t entry = models + static_cast<uint32_t>(12 * i);
    block.PutName(entry, light.lightModels[i].objectName);
    block.PutName(entry + 4, light.lightModels[i].creatureName);
    block.PutI32(entry + 8, light.lightModels[i].part);
  }
  block.PutF32(at + 40, light.switchThreshold);
  block.PutU32(at + 44, light.invertEffect ? 1u : 0u);
  block.PutName(at + 48, light.effectName);
  block.PutF32(at + 52, light.offIntensity);
  block.PutI32(at + 56, light.breakable);
  block.PutI32(at + 60, light.alwaysProcess);
  block.PutI32(at + 64, light.mode);
  block.PutF32(at + 68, light.blinkOffTime);
  block.PutF32(at + 72, light.blinkOnTime);
  block.PutI32(at + 76, light.patternSet);
  return block.Record();
}

TuneRecord RoomLightClassRecord(const std::vector<FlickerPatternSetDefinition>& sets) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(8);
  const uint32_t table = PutTable(block, at, sets.size(), 16);
  for (size_t s = 0; s < sets.size(); ++s) {
    const uint32_t set = table + static_cast<uint32_t>(16 * s);
    const uint32_t patterns = PutTable(block, set, sets[s].patterns.size(), 8);
    block.PutF32(set + 8, sets[s].rest);
    block.PutF32(set + 12, sets[s].jitter);
    for (size_t p = 0; p < sets[s].patterns.size(); ++p) {
      const auto& steps = sets[s].patterns[p];
      const uint32_t first = PutTable(block, patterns + static_cast<uint32_t>(8 * p), steps.size(), 8);
      for (size_t i = 0; i < steps.size(); ++i) {
        block.PutF32(first + static_cast<uint32_t>(8 * i), steps[i].duration);
        block.PutF32(first + static_cast<uint32_t>(8 * i) + 4, steps[i].intensity);
      }
    }
  }
  return block.Record();
}

TuneRecord LevelScreenEffectRecord(const std::vector<ScreenEffectEntryDefinition>& entries) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(static_cast<uint32_t>(8 * entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    block.PutName(at + static_cast<uint32_t>(8 * i), entries[i].path);
    block.PutF32(at + static_cast<uint32_t>(8 * i) + 4, entries[i].weight);
  }
  return block.Record();
}

TuneRecord MapLocationRecord(int32_t iconKind) {
  TuneBlockBuilder block;
  block.PutI32(block.Reserve(4), iconKind);
  return block.Record();
}

TuneRecord EnemyBarrierRecord(float width, float height) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(8);
  block.PutF32(at, width);
  block.PutF32(at + 4, height);
  return block.Record();
}

TuneRecord FixedCameraRecord(const std::string& cameraName) {
  TuneBlockBuilder block;
  block.PutName(block.Reserve(8) + 4, cameraName);
  return block.Record();
}

std::vector<DamageStateDefinition> DamageStatesAt(std::initializer_list<float> fractions) {
  std::vector<DamageStateDefinition> states;
  for (float f : fractions) {
    DamageStateDefinition s;
    s.fraction = f;
    states.push_back(s);
  }
  return states;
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
      block.PutName(e + 4, s.effect);
      block.PutI32(e + 8, s.managedEffectId);
      block.PutI32(e + 12, s.managedParameter);
      block.PutName(e + 16, s.sound);
      block.PutI32(e + 20, s.node);
      block.PutF32(e + 24, s.drainPercent);
      block.PutI32(e + 28, s.modelVariant);
    }
  }
  block.PutName(at + 40, def.deathEffect);
  block.PutName(at + 44, def.deathSound);
  const uint32_t debrisCount = static_cast<uint32_t>(def.debris.size());
  block.PutU32(at + 52, debrisCount);
  if (debrisCount > 0) {
    const uint32_t list = block.Reserve(8 * debrisCount);
    block.PutPointer(at + 48, list);
    for (uint32_t i = 0; i < debrisCount; ++i) {
      block.PutName(list + 8 * i, def.debris[i].first);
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
  block.PutName(at + 128, def.promptText);
  return block.Record();
}

TuneRecord WindowRecord(const WindowDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(20);
  block.PutName(at + 0, def.breakEffect);
  block.PutI32(at + 4, def.breakEffectCount);
  block.PutName(at + 8, def.breakSound);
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
      block.PutName(entries + 12 * i, def.impactSounds[i].sound);
      block.PutF32(entries + 12 * i + 4, def.impactSounds[i].threshold);
      block.PutI32(entries + 12 * i + 8, def.impactSounds[i].contactKey);
    }
  }
  block.PutName(at + 20, def.effect);
  return block.Record();
}

TuneRecord TextureAnimScrollRecord(const TextureAnimScrollDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(20);
  const uint32_t count = static_cast<uint32_t>(def.entries.size());
  block.PutU32(at + 4, count);
  block.PutI32(at + 8, def.triggerMode);
  block.PutF32(at + 12, def.triggerDistance);
  block.PutName(at + 16, def.trackName);
  if (count == 0) return block.Record();
  const uint32_t entries = block.Reserve(40 * count);
  block.PutPointer(at + 0, entries);
  for (uint32_t i = 0; i < count; ++i) {
    const TextureAnimEntryDef& e = def.entries[i];
    const uint32_t to = entries + 40 * i;
    const int32_t words[] = {e.channel, e.animate, e.renderAnim, e.playback, e.startFrame, e.scroll, e.scrollKey};
    for (uint32_t w = 0; w < 7; ++w) block.PutI32(to + 4 * w, words[w]);
    for (uint32_t f = 0; f < 3; ++f) block.PutF32(to + 28 + 4 * f, e.vector[f]);
  }
  return block.Record();
}

namespace {

void PutModelLists(TuneBlockBuilder& block, uint32_t slot, const std::vector<std::vector<CinModelDef>>& lists) {
  const uint32_t count = static_cast<uint32_t>(lists.size());
  block.PutU32(slot + 4, count);
  if (count == 0) return;
  const uint32_t table = block.Reserve(8 * count);
  block.PutPointer(slot, table);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t models = static_cast<uint32_t>(lists[i].size());
    block.PutU32(table + 8 * i + 4, models);
    if (models == 0) continue;
    const uint32_t at = block.Reserve(12 * models);
    block.PutPointer(table + 8 * i, at);
    for (uint32_t m = 0; m < models; ++m) {
      block.PutName(at + 12 * m, lists[i][m].name);
      block.PutF32(at + 12 * m + 4, lists[i][m].distance);
      block.PutI32(at + 12 * m + 8, lists[i][m].rounding);
    }
  }
}

}  // namespace

TuneRecord CinActorRecord(const CinActorDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(2864);
  block.PutI32(at + 76, def.ownModel);
  PutModelLists(block, at + 112, def.listA);
  block.PutI32(at + 236, def.flagB);
  block.PutF32(at + 260, def.idleMinimum);
  block.PutF32(at + 264, def.idleMaximum);
  block.PutI32(at + 376, def.flagC);
  PutModelLists(block, at + 1352, def.listB);
  const uint32_t bones = static_cast<uint32_t>(def.headBones.size());
  block.PutU32(at + 1888, bones);
  if (bones > 0) {
    const uint32_t table = block.Reserve(32 * bones);
    block.PutPointer(at + 1884, table);
    for (uint32_t i = 0; i < bones; ++i) {
      const CinHeadBoneDef& bone = def.headBones[i];
      block.PutName(table + 32 * i, bone.name);
      block.PutF32(table + 32 * i + 4, bone.weight);
      for (uint32_t k = 0; k < 3; ++k) {
        block.PutF32(table + 32 * i + 8 + 4 * k, bone.minimum[k]);
        block.PutF32(table + 32 * i + 20 + 4 * k, bone.maximum[k]);
      }
    }
  }
  block.PutI32(at + 2104, def.lightGroup);
  block.PutI32(at + 2852, def.shadowMode);
  block.PutI32(at + 2860, def.actorMode);
  return block.Record();
}

namespace {

void PutFlash(TuneBlockBuilder& block, uint32_t slot, const std::optional<DeployFlashDef>& flash) {
  if (!flash) return;
  const uint32_t at = block.Reserve(24);
  for (uint32_t i = 0; i < 6; ++i) block.PutF32(at + 4 * i, flash->values[i]);
  block.PutPointer(slot, at);
}

}  // namespace

TuneRecord DamageVolumeRecord(const DamageVolumeDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(60);
  block.PutF32(at, def.damage);
  block.PutI32(at + 4, def.damageType);
  block.PutF32(at + 8, def.emDamage);
  block.PutF32(at + 12, def.sweepInterval);
  block.PutF32(at + 16, def.hitInterval);
  block.PutI32(at + 20, def.quietDeath);
  block.PutI32(at + 24, def.quietFlag);
  block.PutI32(at + 28, def.quietSecondFlag);
  block.PutI32(at + 32, def.sweepEveryStep);
  block.PutName(at + 36, def.ambientEffect);
  block.PutF32(at + 40, def.ambientSpacing);
  block.PutF32(at + 44, def.fadeRate);
  block.PutName(at + 48, def.screenEffect);
  if (!def.effects.empty()) {
    block.PutPointer(at + 52, PutBehaviorFxDescs(block, def.effects));
    block.PutI32(at + 56, static_cast<int32_t>(def.effects.size()));
  }
  return block.Record();
}

TuneRecord DamageVolumePlacementRecord(const VolumeShapeDefinition& shape, bool startsInactive) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(24);
  block.PutI32(at, shape.shape);
  block.PutF32(at + 4, shape.sizeX);
  block.PutF32(at + 8, shape.sizeY);
  block.PutF32(at + 12, shape.sizeZ);
  block.PutF32(at + 16, shape.radius);
  block.PutI32(at + 20, startsInactive ? 1 : 0);
  return block.Record();
}

void PutIntTable(TuneBlockBuilder& block, uint32_t slot, const std::vector<int32_t>& values) {
  if (values.empty()) return;
  const uint32_t table = block.Reserve(static_cast<uint32_t>(4 * values.size()));
  for (size_t i = 0; i < values.size(); ++i) block.PutI32(table + static_cast<uint32_t>(4 * i), values[i]);
  block.PutPointer(slot, table);
  block.PutI32(slot + 4, static_cast<int32_t>(values.size()));
}

namespace {

// time, start, hold, end at `at` (16 bytes).
void PutFade(TuneBlockBuilder& block, uint32_t at, const FadeSoundsDefinition& fade) {
  block.PutF32(at, fade.time);
  block.PutName(at + 4, fade.start);
  block.PutName(at + 8, fade.hold);
  block.PutName(at + 12, fade.end);
}

}  // namespace

void PutDeployParams(TuneBlockBuilder& block, uint32_t at, const DeployParamsDefinition& def) {
  const uint32_t count = static_cast<uint32_t>(def.colourItems.size());
  block.PutU32(at + 4, count);
  if (count > 0) {
    const uint32_t items = block.Reserve(4 * count);
    for (uint32_t i = 0; i < count; ++i) block.PutI32(items + 4 * i, def.colourItems[i]);
    block.PutPointer(at + 0, items);
  }
  block.PutName(at + 20, def.sparkEffect);
  block.PutName(at + 24, def.deploySound);
  block.PutName(at + 28, def.deployedSound);
  block.PutName(at + 32, def.destroyedSound);
  block.PutName(at + 36, def.deployEffect);
  block.PutName(at + 40, def.destroyedEffect);
  PutFlash(block, at + 44, def.deployFlash);
  PutFlash(block, at + 48, def.deployedFlash);
  PutFlash(block, at + 52, def.destroyedFlash);
}

TuneRecord RiotWallRecord(const RiotWallDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(132);
  PutDeployParams(block, at, def.deploy);
  block.PutF32(at + 56, def.health);
  block.PutF32(at + 60, def.electromagneticHealth);
  block.PutI32(at + 64, def.armourClass);
  block.PutF32(at + 68, def.lifetime);
  PutMoverParameters(block, at + 72, def.physics);
  return block.Record();
}

TuneRecord SpreadBombRecord(const std::string& loopSound) {
  TuneBlockBuilder block;
  block.PutName(block.Reserve(4), loopSound);
  return block.Record();
}

TuneRecord StickyRecord(const StickyDefinition& def) {
  TuneBlockBuilder block;
  PutStickyTune(block, block.Reserve(72), def);
  return block.Record();
}

void PutStickyTune(TuneBlockBuilder& block, uint32_t at, const StickyDefinition& def) {
  block.PutI32(at + 0, def.dropAsDebris ? 1 : 0);
  PutMoverParameters(block, at + 4, def.mover);
  block.PutF32(at + 64, def.debrisRadius);
  block.PutName(at + 68, def.stickSound);
}

TuneRecord StickyPayloadRecord(const StickyPayloadDefinition& def) {
  TuneBlockBuilder block;
  PutStickyPayload(block, block.Reserve(28), def);
  return block.Record();
}

void PutStickyPayload(TuneBlockBuilder& block, uint32_t at, const StickyPayloadDefinition& def) {
  const float values[6] = {def.radius, def.centreDamage, def.edgeDamage, def.centrePush, def.edgePush, def.period};
  for (uint32_t i = 0; i < 6; ++i) block.PutF32(at + 4 * i, values[i]);
  block.PutName(at + 24, def.effect);
}

void PutTeamTint(TuneBlockBuilder& block, uint32_t at, const TeamTintDefinition& def) {
  PutIntTable(block, at + 4, def.items);
  PutFade(block, at + 12, def.on);
  PutFade(block, at + 28, def.off);
}

TuneRecord TeamTintRecord(const TeamTintDefinition& def) {
  TuneBlockBuilder block;
  PutTeamTint(block, block.Reserve(44), def);
  return block.Record();
}

TuneRecord RiotDoorRecord(const RiotDoorDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(64);
  PutIntTable(block, at, def.teamItems);
  PutIntTable(block, at + 8, def.fadeItems);
  PutFade(block, at + 16, def.open);
  PutFade(block, at + 32, def.close);
  block.PutName(at + 48, def.promptClosed);
  block.PutName(at + 52, def.promptOpen);
  block.PutName(at + 56, def.panelClass);
  block.PutF32(at + 60, def.hackTime);
  return block.Record();
}

TuneRecord TeamPlacementRecord(int32_t team) {
  TuneBlockBuilder block;
  block.PutI32(block.Reserve(4), team);
  return block.Record();
}

TuneRecord TeamBaseRecord(const TeamBaseDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(40);
  block.PutF32(at, def.radius);
  block.PutI32(at + 4, def.team);
  PutIntTable(block, at + 8, def.appearanceParts);
  PutIntTable(block, at + 16, def.appearanceNodes);
  for (uint32_t i = 0; i < 3; ++i) block.PutName(at + 24 + 4 * i, def.effects[i]);
  block.PutName(at + 36, def.promptText);
  return block.Record();
}

TuneRecord AssaultBaseRecord(float maxHealth, int32_t team, int32_t armourClass, const std::string& shieldClass,
                             const std::string& promptText) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(20);
  block.PutF32(at, maxHealth);
  block.PutI32(at + 4, team);
  block.PutI32(at + 8, armourClass);
  block.PutName(at + 12, shieldClass);
  block.PutName(at + 16, promptText);
  return block.Record();
}

TuneRecord AssaultPointRecord(float captureSeconds, const std::string& promptText) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(8);
  block.PutF32(at, captureSeconds);
  block.PutName(at + 4, promptText);
  return block.Record();
}

TuneRecord GunWeaponRecord(int32_t muzzleNode, int32_t projectileKind, const std::string& projectileClass) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(184);
  block.PutI32(at + 16, muzzleNode);
  block.PutI32(at + 20, projectileKind);
  block.PutName(at + 180, projectileClass);
  return block.Record();
}

TuneRecord WavingFlagRecord(const WavingFlagDefinition& flag) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(28);
  block.PutName(at, flag.animClass);
  block.PutName(at + 4, flag.part1Animation);
  block.PutName(at + 8, flag.part2Animation);
  block.PutName(at + 12, flag.bothAnimation);
  block.PutI32(at + 16, flag.firstGroup);
  block.PutI32(at + 20, flag.lastGroup);
  block.PutF32(at + 24, flag.windScale);
  return block.Record();
}

TuneRecord FlagAnimatorRecord(const std::string& animation, int32_t firstWave, int32_t lastWave, float windScale) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(16);
  block.PutName(at, animation);
  block.PutI32(at + 4, firstWave);
  block.PutI32(at + 8, lastWave);
  block.PutF32(at + 12, windScale);
  return block.Record();
}

namespace {

void PutGunNodes(TuneBlockBuilder& block, uint32_t slot, const std::vector<int32_t>& nodes) {
  const uint32_t table = PutTable(block, slot, nodes.size(), 4);
  for (size_t i = 0; i < nodes.size(); ++i) block.PutI32(table + static_cast<uint32_t>(4 * i), nodes[i]);
}

}  // namespace

TuneRecord GunNodeListRecord(const std::vector<int32_t>& nodes) {
  TuneBlockBuilder block;
  PutGunNodes(block, block.Reserve(8), nodes);
  return block.Record();
}

TuneRecord GunNodeIndexRecord(int32_t node) {
  TuneBlockBuilder block;
  block.PutI32(block.Reserve(4), node);
  return block.Record();
}

TuneRecord GunForPlayerRecord(const GunForPlayerDefinition& gun) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(36);
  PutGunNodes(block, at, gun.nodes);
  const size_t entries = gun.ropes.empty() ? gun.layerEntries : gun.ropes.size();
  const uint32_t layers = PutTable(block, at + 24, entries, 44);
  const std::vector<uint8_t> ropes = RopeDefinitionBytes(gun.ropes);
  for (size_t i = 0; i < entries; ++i)
    for (uint32_t w = 0; w < 44; w += 4) {
      const uint32_t to = layers + static_cast<uint32_t>(44 * i) + w;
      if (ropes.empty()) {
        block.PutI32(to, static_cast<int32_t>(i));
      } else {
        int32_t v = 0;
        std::memcpy(&v, ropes.data() + 44 * i + w, 4);
        block.PutI32(to, v);
      }
    }
  block.PutName(at + 32, gun.animClass);
  return block.Record();
}

}  // namespace tools
