// Writer of the mover parameter record (15 words): weight, friction,
// restitution, spin jitter, maximum spin (floats), a pointer to the impact
// sound entries and their count, the event threshold (float), event kind,
// point-mover selector, simple-rotation flag, keep-rotated-collision flag
// (int32), inertia scale, wake factor (floats) and gravity mode (int32).
// Each impact sound entry is 12 bytes {pointer to the sound name, impulse
// threshold (float), surface contact key}; the names follow the record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneBlockBuilder.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct MoverImpactSoundDef {
  std::string sound;
  float threshold = 0.0f;
  int32_t contactKey = 0;
};

struct MoverParametersDef {
  float weight = 22.0f;  // a mass of 10
  float friction = 0.5f;
  float restitution = 0.3f;
  float spinJitter = 0.0f;
  float maximumSpin = 15.0f;
  std::vector<MoverImpactSoundDef> impactSounds;
  float eventThreshold = 100.0f;
  int32_t eventKind = 0;
  int32_t pointMover = 0;
  int32_t simpleRotation = 0;
  int32_t keepRotatedCollision = 0;
  float inertiaScale = 1.0f;
  float wakeFactor = 1.0f;
  int32_t gravityMode = 0;
};

// Writes the 60-byte record at `at` of the block (already reserved) and
// appends its sound entries and names.
void PutMoverParameters(TuneBlockBuilder& block, uint32_t at, const MoverParametersDef& def);
// A record holding only the parameters.
TuneRecord MoverParametersRecord(const MoverParametersDef& def);

}  // namespace tools
