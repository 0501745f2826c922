// Writers of the records that the environment behaviours read:
// - the tune record "cellhelper": three words the engine does not read, then
//   a pointer to the default full-screen effect {pointer to its path, float
//   weight} (null when there is none);
// - wind parameters (a placement's instance parameters): float strength,
//   int32 oscillate strength, float second strength, float strength period,
//   int32 oscillate direction, float sway angle (degrees), float sway period;
// - the rain record (a "rainhelper" class's data): pointer to 16-byte layers
//   {pointer to effect type, three floats offset}, int32 layer count, pointer
//   to the main layer's type, three floats main offset, pointer to the
//   splash effect, float splash chance (per cent), int32 splashes per
//   second, float render level, three floats precipitation direction.
// A name left empty is written as a null pointer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneDataWriter.h"

namespace tools {

TuneRecord CellHelperTuneRecord(const std::string& defaultEffect, float weight);
ChunkFileResource CellHelperTuneResource(const std::string& defaultEffect, float weight);

struct WindDefinition {
  float strength = 0.0f;
  bool oscillateStrength = false;
  float secondStrength = 0.0f;
  float strengthPeriod = 0.0f;
  bool oscillateDirection = false;
  float swayAngle = 0.0f;
  float swayPeriod = 0.0f;
};
TuneRecord WindParamsRecord(const WindDefinition& wind);

struct RainLayerDefinition {
  std::string effectType;
  float offset[3] = {};
};
struct RainDefinition {
  std::vector<RainLayerDefinition> layers;
  RainLayerDefinition main;
  std::string splashEffect;
  float splashChance = 0.0f;
  int32_t splashBudget = 0;
  float renderLevel = 0.0f;
  float precipitation[3] = {};
};
TuneRecord RainClassRecord(const RainDefinition& rain);

}  // namespace tools
