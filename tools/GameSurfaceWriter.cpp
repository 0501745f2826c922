#include "tools/GameSurfaceWriter.h"

namespace tools {

namespace {

constexpr int kSlots = 35;
constexpr uint32_t kEffectEntrySize = 24;
constexpr uint32_t kSoundEntrySize = 16;
constexpr uint32_t kEffectRecordSize = 36;

uint32_t Count(size_t n) { return static_cast<uint32_t>(n); }

// A list of int32 keys at the pair {pointer, count} at `at`.
void PutKeys(TuneBlockBuilder& block, uint32_t at, const std::vector<int32_t>& keys) {
  block.PutU32(at + 4, Count(keys.size()));
  if (keys.empty()) return;
  const uint32_t list = block.Reserve(4 * Count(keys.size()));
  block.PutPointer(at, list);
  for (size_t i = 0; i < keys.size(); ++i) block.PutI32(list + 4 * Count(i), keys[i]);
}

void PutNames(TuneBlockBuilder& block, uint32_t at, const std::vector<std::string>& names) {
  block.PutU32(at + 4, Count(names.size()));
  if (names.empty()) return;
  const uint32_t list = block.Reserve(4 * Count(names.size()));
  block.PutPointer(at, list);
  for (size_t i = 0; i < names.size(); ++i) block.PutPointer(list + 4 * Count(i), block.AddString(names[i]));
}

void PutEffects(TuneBlockBuilder& block, uint32_t at, const std::vector<EffectRecordDef>& effects) {
  block.PutU32(at + 4, Count(effects.size()));
  if (!effects.empty()) block.PutPointer(at, PutEffectRecords(block, effects));
}

void PutSounds(TuneBlockBuilder& block, uint32_t entry, const SurfaceSoundsDef& sounds) {
  block.PutU32(entry + 4, Count(sounds.contacts.size()));
  if (!sounds.contacts.empty()) {
    const uint32_t list = block.Reserve(12 * Count(sounds.contacts.size()));
    block.PutPointer(entry, list);
    for (size_t i = 0; i < sounds.contacts.size(); ++i) {
      const uint32_t e = list + 12 * Count(i);
      block.PutI32(e, sounds.contacts[i].key);
      PutNames(block, e + 4, sounds.contacts[i].sounds);
    }
  }
  block.PutU32(entry + 12, Count(sounds.impacts.size()));
  if (!sounds.impacts.empty()) {
    const uint32_t list = block.Reserve(16 * Count(sounds.impacts.size()));
    block.PutPointer(entry + 8, list);
    for (size_t i = 0; i < sounds.impacts.size(); ++i) {
      const uint32_t e = list + 16 * Count(i);
      PutKeys(block, e, sounds.impacts[i].keys);
      PutNames(block, e + 8, sounds.impacts[i].sounds);
    }
  }
}

void PutEffectEntry(TuneBlockBuilder& block, uint32_t entry, const SurfaceSlotDef& slot) {
  block.PutU32(entry + 4, Count(slot.contactEffects.size()));
  if (!slot.contactEffects.empty()) {
    const uint32_t list = block.Reserve(24 * Count(slot.contactEffects.size()));
    block.PutPointer(entry, list);
    for (size_t i = 0; i < slot.contactEffects.size(); ++i) {
      const uint32_t e = list + 24 * Count(i);
      block.PutI32(e, slot.contactEffects[i].key);
      PutEffects(block, e + 4, slot.contactEffects[i].effects);
    }
  }
  block.PutU32(entry + 12, Count(slot.impactEffects.size()));
  if (!slot.impactEffects.empty()) {
    const uint32_t list = block.Reserve(52 * Count(slot.impactEffects.size()));
    block.PutPointer(entry + 8, list);
    for (size_t i = 0; i < slot.impactEffects.size(); ++i) {
      const uint32_t e = list + 52 * Count(i);
      PutKeys(block, e, slot.impactEffects[i].keys);
      PutEffects(block, e + 8, slot.impactEffects[i].effects);
      if (!slot.impactEffects[i].decal.empty()) block.PutPointer(e + 16, block.AddString(slot.impactEffects[i].decal));
      if (!slot.impactEffects[i].decalModel.empty())
        block.PutPointer(e + 24, block.AddString(slot.impactEffects[i].decalModel));
      if (!slot.impactEffects[i].decalTexture.empty()) {
        block.PutPointer(e + 28, block.AddString(slot.impactEffects[i].decalTexture));
        block.PutI32(e + 32, slot.impactEffects[i].decalBlend);
        block.PutF32(e + 44, slot.impactEffects[i].decalScale);
      }
    }
  }
}

}  // namespace

uint32_t PutEffectRecords(TuneBlockBuilder& block, const std::vector<EffectRecordDef>& records) {
  const uint32_t at = block.Reserve(kEffectRecordSize * Count(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    const uint32_t r = at + kEffectRecordSize * Count(i);
    const EffectRecordDef& d = records[i];
    block.PutF32(r, d.delay);
    if (!d.name.empty()) block.PutPointer(r + 4, block.AddString(d.name));
    for (uint32_t k = 0; k < 3; ++k) {
      block.PutF32(r + 8 + 4 * k, d.offset[k]);
      block.PutF32(r + 20 + 4 * k, d.angles[k]);
    }
    block.PutI32(r + 32, d.node);
  }
  return at;
}

TuneRecord SurfaceTableRecord(const SurfaceTableDef& table) {
  TuneBlockBuilder block;
  const uint32_t effects = block.Reserve(kEffectEntrySize * kSlots);
  const uint32_t sounds = block.Reserve(kSoundEntrySize * kSlots);
  for (const auto& [slot, def] : table) {
    if (slot < 0 || slot >= kSlots) continue;
    PutEffectEntry(block, effects + kEffectEntrySize * static_cast<uint32_t>(slot), def);
    PutSounds(block, sounds + kSoundEntrySize * static_cast<uint32_t>(slot), def.sounds);
  }
  return block.Record();
}

ChunkFileResource SurfaceTableResource(const SurfaceTableDef& table) {
  return TuneRecordResource("tunedata", "gamesurfacedatabase", SurfaceTableRecord(table));
}

TuneRecord SurfaceOverrideRecord(const SurfaceOverrideDef& sounds) {
  TuneBlockBuilder block;
  const uint32_t entries = block.Reserve(kSoundEntrySize * kSlots);
  for (const auto& [slot, def] : sounds) {
    if (slot >= 0 && slot < kSlots) PutSounds(block, entries + kSoundEntrySize * static_cast<uint32_t>(slot), def);
  }
  return block.Record();
}

}  // namespace tools
