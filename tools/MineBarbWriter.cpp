#include "tools/MineBarbWriter.h"

namespace tools {

namespace {

void PutZapper(TuneBlockBuilder& block, uint32_t at, const AreaZapperDefinition& z) {
  block.PutF32(at + 0, z.amount);
  block.PutI32(at + 4, z.type);
  block.PutF32(at + 8, z.electroMagneticAmount);
  block.PutF32(at + 12, z.radius);
  block.PutF32(at + 16, z.interval);
}

// {pointer to the variants, count} at the slot.
void PutArcs(TuneBlockBuilder& block, uint32_t at, const std::vector<BehaviorFxDescDef>& arcs) {
  block.PutI32(at + 4, static_cast<int32_t>(arcs.size()));
  if (!arcs.empty()) block.PutPointer(at, PutBehaviorFxDescs(block, arcs));
}

void PutBlinker(TuneBlockBuilder& block, uint32_t at, const LightBlinkerDefinition& b) {
  block.PutF32(at + 0, b.firstDelay);
  block.PutF32(at + 4, b.onMinimum);
  block.PutF32(at + 8, b.onMaximum);
  block.PutF32(at + 12, b.offMinimum);
  block.PutF32(at + 16, b.offMaximum);
  block.PutName(at + 20, b.onEffect);
  block.PutName(at + 24, b.offEffect);
  block.PutName(at + 28, b.onSound);
  block.PutName(at + 32, b.offSound);
}

}  // namespace

TuneRecord HerfBarbRecord(const HerfBarbDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(124);
  block.PutF32(at + 0, def.lifetime);
  block.PutName(at + 4, def.idleEffect);
  block.PutName(at + 8, def.blastSquib);
  PutZapper(block, at + 12, def.zapper);
  PutArcs(block, at + 36, def.arcs);
  block.PutI32(at + 44, def.notifyHost);
  PutStickyTune(block, at + 48, def.sticky);
  block.PutI32(at + 120, def.dieOnHostIdentity);
  return block.Record();
}

TuneRecord IcePickBarbRecord(const IcePickBarbDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(84);
  block.PutName(at + 0, def.idleEffect);
  block.PutName(at + 4, def.debrisClass);
  block.PutName(at + 8, def.promptText);
  PutStickyTune(block, at + 12, def.sticky);
  return block.Record();
}

TuneRecord MineRecord(const MineDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(88);
  block.PutF32(at + 0, def.health);
  block.PutI32(at + 4, def.armourClass);
  block.PutI32(at + 8, def.friendly);
  block.PutF32(at + 12, def.triggerRadius);
  block.PutName(at + 16, def.explosionClass);
  block.PutName(at + 20, def.promptText);
  block.PutName(at + 24, def.armingSound);
  block.PutF32(at + 28, def.countdown);
  block.PutName(at + 32, def.disarmEffect);
  block.PutName(at + 36, def.disarmSound);
  block.PutName(at + 40, def.warningSound);
  block.PutName(at + 44, def.warningEffect);
  block.PutF32(at + 48, def.warningFadeTime);
  PutBlinker(block, at + 52, def.blinker);
  return block.Record();
}

TuneRecord MinePayloadRecord(const MinePayloadDefinition& def) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(32);
  PutZapper(block, at, def.zapper);
  PutArcs(block, at + 24, def.arcs);
  return block.Record();
}

}  // namespace tools
