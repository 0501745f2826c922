#include "tools/CollectibleWriter.h"

namespace tools {

namespace {

void PutNames(TuneBlockBuilder& block, uint32_t slot, const std::vector<std::string>& names) {
  const uint32_t count = static_cast<uint32_t>(names.size());
  block.PutU32(slot + 4, count);
  if (count == 0) return;
  const uint32_t table = block.Reserve(4 * count);
  block.PutPointer(slot, table);
  for (uint32_t i = 0; i < count; ++i) block.PutName(table + 4 * i, names[i]);
}

void PutFeedback(TuneBlockBuilder& block, uint32_t at, const CollectibleFeedbackDef& def) {
  PutNames(block, at + 8, def.pickupSounds);
  PutNames(block, at + 16, def.refusalSounds);
  PutNames(block, at + 24, def.effects);
}

}  // namespace

TuneRecord CollectibleParametersRecord(const CollectibleTuneDef& def, uint32_t tuneOffset) {
  TuneBlockBuilder block;
  block.Reserve(tuneOffset);
  const uint32_t at = block.Reserve(100);
  block.PutF32(at + 0, def.radius);
  block.PutI32(at + 4, def.noPlayerQuery);
  block.PutName(at + 32, def.promptText);
  PutMoverParameters(block, at + 36, def.body);
  block.PutName(at + 96, def.pickupModel);
  return block.Record();
}

TuneRecord AmmoCollectibleClassRecord(int32_t ammunitionType, int32_t amount, const CollectibleFeedbackDef& feedback) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(40);
  block.PutI32(at + 0, ammunitionType);
  block.PutI32(at + 4, amount);
  PutFeedback(block, at + 8, feedback);
  return block.Record();
}

TuneRecord WeaponCollectibleClassRecord(int32_t weaponId, const CollectibleFeedbackDef& feedback) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(36);
  block.PutI32(at + 0, weaponId);
  PutFeedback(block, at + 4, feedback);
  return block.Record();
}

}  // namespace tools
