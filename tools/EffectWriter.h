// Writer of "newfx" effect definitions: every setting of an effect type in
// the chunk body's order (16-bit values at even offsets, 32-bit values at
// multiples of 4), the optional bounds and sprite-scale blocks, sub-effects,
// texture paths and the model name.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"

namespace tools {

struct EffectKeyDesc {
  float time = 0, red = 0, green = 0, blue = 0, alpha = 0, sizeMin = 0, sizeMax = 0;
};

struct EffectSubDesc {
  float delay = 0;
  std::array<float, 3> offset{}, angles{};
  float switchDistance = 0;
  std::string nearName, farName;
};

// Defaults are those of an effect without settings. The flags bits for the
// bounds (20) and sprite-scale (21) blocks are set from hasBounds and
// hasSpriteScale when the body is written.
struct EffectDesc {
  float frameTime = 0.1f;
  uint32_t flags = 0;
  float spinStartMin = 0, spinStartMax = 0, spinRateMin = 0, spinRateMax = 0;
  std::array<float, 3> gravity{};
  float coneMin = 0, coneMax = 0;
  int16_t shapeSizeX = 0, shapeSizeY = 0, shapeSizeZ = 0;
  int16_t maxParticles = 20;
  float timeScale = 1.0f, sortBias = 0;
  int16_t burstCount = 0;
  float intervalMin = 0, intervalMax = 0;
  int16_t countPerEmission = 0;
  float emitDuration = 0, lifeMin = 1.0f, lifeMax = 1.0f, speedMin = 0, speedMax = 0;
  std::array<EffectKeyDesc, 4> keys{EffectKeyDesc{}, EffectKeyDesc{1.0f}, EffectKeyDesc{}, EffectKeyDesc{}};
  bool hasBounds = false;
  std::array<float, 6> bounds{};  // min x, y, z, max x, y, z
  bool hasSpriteScale = false;
  std::array<float, 6> spriteScale{};
  std::array<float, 11> params{1, 1, 1, 1, 0, 32, 32, 0.5f, 5, 0, 0};
  uint32_t flags2 = 0;
  std::array<float, 3> attractorOffset{};
  float attractorStrength = 100.0f, beamAmplitude = 0, drag = 0;
  uint32_t flags3 = 0;
  std::vector<EffectSubDesc> subEffects;
  std::vector<std::string> textures;
  std::string model;
};

std::vector<uint8_t> WriteEffectBody(const EffectDesc& desc);
// A "newfx" resource of that name.
ChunkFileResource EffectResource(const std::string& name, const EffectDesc& desc);

}  // namespace tools
