#include "tools/GrenadeWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

void PutName(TuneBlockBuilder& block, uint32_t slot, const std::string& name) {
  if (!name.empty()) block.PutPointer(slot, block.AddString(name));
}

}  // namespace

TuneRecord GrenadeRecord(const GrenadeRecordDef& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(264);
  block.PutI32(at + 0, def.type);
  if (def.body) {
    block.PutI32(at + 4, 1);
    PutMoverParameters(block, at + 12, *def.body);
  }
  block.PutI32(at + 8, def.damageable ? 1 : 0);
  block.PutF32(at + 72, def.health);
  PutName(block, at + 112, def.deathEffect);
  PutName(block, at + 132, def.usePrompt);
  block.PutF32(at + 136, def.fuseTime);
  block.PutF32(at + 140, def.warningRadius);
  PutName(block, at + 144, def.explosionClass);
  PutName(block, at + 148, def.explosionSound);
  PutName(block, at + 152, def.spawnClass);
  block.PutI32(at + 156, def.goOffOnContact);
  block.PutI32(at + 160, def.touchSetsOff);
  block.PutI32(at + 164, def.fuseDoesNotSetOff);
  block.PutI32(at + 168, def.goOffAtRest);
  block.PutI32(at + 172, def.onlyOverGround);
  block.PutI32(at + 176, def.empDisarms);
  PutName(block, at + 180, def.disarmEffect);
  PutName(block, at + 184, def.disarmSound);
  block.PutF32(at + 188, def.removalTime);
  if (!def.effects.empty()) {
    block.PutI32(at + 192, 1);
    block.PutU32(at + 200, static_cast<uint32_t>(def.effects.size()));
    block.PutPointer(at + 196, PutBehaviorFxDescs(block, def.effects));
  }
  block.PutF32(at + 232, def.dangerRadius);
  block.PutF32(at + 236, def.collisionDistance);
  block.PutI32(at + 248, def.stick);
  PutCreatureAttachments(block, at + 240, def.attachments);
  block.PutF32(at + 256, def.restRemovalTime);
  block.PutI32(at + 260, def.launchValue);
  return block.Record();
}

TuneRecord GasCloudRecord(const GasCloudRecordDef& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(44);
  block.PutF32(at + 0, def.lifetime);
  block.PutF32(at + 4, def.radius);
  block.PutF32(at + 8, def.top);
  block.PutF32(at + 12, def.bottom);
  block.PutF32(at + 16, def.stunPerSecond);
  block.PutF32(at + 20, def.damagePerSecond);
  PutName(block, at + 24, def.puffEffect);
  block.PutF32(at + 28, def.puffSpacing);
  PutName(block, at + 32, def.cloudEffect);
  block.PutF32(at + 36, def.fadeTime);
  PutName(block, at + 40, def.loopSound);
  return block.Record();
}

}  // namespace tools
