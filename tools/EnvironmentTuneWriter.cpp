#include "tools/EnvironmentTuneWriter.h"

#include "tools/TuneBlockBuilder.h"

namespace tools {

namespace {

void PutFloats(TuneBlockBuilder& block, uint32_t at, const float* values, int count) {
  for (int i = 0; i < count; ++i) block.PutF32(at + 4 * static_cast<uint32_t>(i), values[i]);
}

}  // namespace

TuneRecord CellHelperTuneRecord(const std::string& defaultEffect, float weight) {
  TuneBlockBuilder block;
  const uint32_t header = block.Reserve(16);
  if (!defaultEffect.empty()) {
    const uint32_t fallback = block.Reserve(8);
    block.PutPointer(header + 12, fallback);
    block.PutName(fallback, defaultEffect);
    block.PutF32(fallback + 4, weight);
  }
  return block.Record();
}

ChunkFileResource CellHelperTuneResource(const std::string& defaultEffect, float weight) {
  return TuneRecordResource("tunedata", "cellhelper", CellHelperTuneRecord(defaultEffect, weight));
}

TuneRecord WindParamsRecord(const WindDefinition& wind) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(28);
  block.PutF32(at, wind.strength);
  block.PutU32(at + 4, wind.oscillateStrength ? 1 : 0);
  block.PutF32(at + 8, wind.secondStrength);
  block.PutF32(at + 12, wind.strengthPeriod);
  block.PutU32(at + 16, wind.oscillateDirection ? 1 : 0);
  block.PutF32(at + 20, wind.swayAngle);
  block.PutF32(at + 24, wind.swayPeriod);
  return block.Record();
}

TuneRecord RainClassRecord(const RainDefinition& rain) {
  constexpr uint32_t kLayerSize = 16;
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(52);
  const uint32_t count = static_cast<uint32_t>(rain.layers.size());
  if (count > 0) {
    const uint32_t layers = block.Reserve(kLayerSize * count);
    block.PutPointer(at, layers);
    for (uint32_t i = 0; i < count; ++i) {
      block.PutName(layers + kLayerSize * i, rain.layers[i].effectType);
      PutFloats(block, layers + kLayerSize * i + 4, rain.layers[i].offset, 3);
    }
  }
  block.PutU32(at + 4, count);
  block.PutName(at + 8, rain.main.effectType);
  PutFloats(block, at + 12, rain.main.offset, 3);
  block.PutName(at + 24, rain.splashEffect);
  block.PutF32(at + 28, rain.splashChance);
  block.PutI32(at + 32, rain.splashBudget);
  block.PutF32(at + 36, rain.renderLevel);
  PutFloats(block, at + 40, rain.precipitation, 3);
  return block.Record();
}

}  // namespace tools
