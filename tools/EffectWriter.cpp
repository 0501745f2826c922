#include "tools/EffectWriter.h"

#include "tools/ResourceWriter.h"

namespace tools {

namespace {

constexpr uint32_t kBoundsFlag = 1u << 20;
constexpr uint32_t kSpriteScaleFlag = 1u << 21;

void WriteFloats(ResourceWriter& w, const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i) w.WriteFloat(v[i]);
}

}  // namespace

std::vector<uint8_t> WriteEffectBody(const EffectDesc& d) {
  ResourceWriter w;
  uint32_t flags = d.flags & ~(kBoundsFlag | kSpriteScaleFlag);
  if (d.hasBounds) flags |= kBoundsFlag;
  if (d.hasSpriteScale) flags |= kSpriteScaleFlag;
  w.WriteFloat(d.frameTime);
  w.WriteU32(flags);
  w.WriteFloat(d.spinStartMin);
  w.WriteFloat(d.spinStartMax);
  w.WriteFloat(d.spinRateMin);
  w.WriteFloat(d.spinRateMax);
  WriteFloats(w, d.gravity.data(), 3);
  w.WriteFloat(d.coneMin);
  w.WriteFloat(d.coneMax);
  w.WriteI16(d.shapeSizeX);
  w.WriteI16(d.shapeSizeY);
  w.WriteI16(d.shapeSizeZ);
  w.WriteI16(d.maxParticles);
  w.WriteFloat(d.timeScale);
  w.WriteFloat(d.sortBias);
  w.WriteI16(d.burstCount);
  w.WriteFloat(d.intervalMin);
  w.WriteFloat(d.intervalMax);
  w.WriteI16(d.countPerEmission);
  w.WriteFloat(d.emitDuration);
  w.WriteFloat(d.lifeMin);
  w.WriteFloat(d.lifeMax);
  w.WriteFloat(d.speedMin);
  w.WriteFloat(d.speedMax);
  for (const EffectKeyDesc& k : d.keys) {
    const float v[7] = {k.time, k.red, k.green, k.blue, k.alpha, k.sizeMin, k.sizeMax};
    WriteFloats(w, v, 7);
  }
  if (d.hasBounds) WriteFloats(w, d.bounds.data(), 6);
  if (d.hasSpriteScale) WriteFloats(w, d.spriteScale.data(), 6);
  WriteFloats(w, d.params.data(), d.params.size());
  w.WriteU32(d.flags2);
  WriteFloats(w, d.attractorOffset.data(), 3);
  w.WriteFloat(d.attractorStrength);
  w.WriteFloat(d.beamAmplitude);
  w.WriteFloat(d.drag);
  w.WriteU32(d.flags3);
  w.WriteU32(static_cast<uint32_t>(d.subEffects.size()));
  for (const EffectSubDesc& s : d.subEffects) {
    w.WriteFloat(s.delay);
    WriteFloats(w, s.offset.data(), 3);
    WriteFloats(w, s.angles.data(), 3);
    w.WriteFloat(s.switchDistance);
  }
  for (const EffectSubDesc& s : d.subEffects) {
    w.WriteString(s.nearName);
    w.WriteString(s.farName);
  }
  w.WriteU32(static_cast<uint32_t>(d.textures.size()));
  for (const std::string& t : d.textures) w.WriteString(t);
  w.WriteString(d.model);
  return w.Take();
}

ChunkFileResource EffectResource(const std::string& name, const EffectDesc& desc) {
  ChunkFileResource resource;
  resource.tag = "newfx";
  resource.name = name;
  resource.body = WriteEffectBody(desc);
  return resource;
}

}  // namespace tools
