// Writer of a squib class record (88 bytes): damage kind (int32), maximum
// and minimum damage, maximum and minimum push, radius (floats), a pointer
// to the sound name, noise kind (int32), debris {pointer to {pointer to a
// class name, int32 count} pairs, count}, flash {colour (3 floats),
// intensity, duration, forward offset}, camera shake {pointer to a name,
// int32 start flag}, decal {pointer to a texture name, int32 enable}, and
// timed effects {pointer to 36-byte effect records (the first float the
// time they start at), count}. Names and lists follow the record.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/GameSurfaceWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct SquibRecordDef {
  int32_t damageKind = 0;
  float maximumDamage = 100.0f;
  float minimumDamage = 20.0f;
  float maximumPush = 0.0f;
  float minimumPush = 0.0f;
  float radius = 100.0f;
  std::string sound;
  int32_t noiseKind = -1;
  std::vector<std::pair<std::string, int32_t>> debris;
  std::array<float, 6> flash{};  // colour (3), intensity, duration, forward offset
  std::string cameraShake;
  int32_t cameraShakeStart = 0;
  std::string decal;
  int32_t decalEnable = 0;
  std::vector<EffectRecordDef> timedEffects;  // delay: the time each starts
};

TuneRecord SquibRecord(const SquibRecordDef& def);

}  // namespace tools
