// Writers of a weapon's effect records, as the impact-effect manager and
// the hitscan shots read them from tune data:
//   - TracerRecord (56 bytes): speed, width, streak length, texture name
//     pointer, int32 orientation flag, rear colour (4 floats), front colour
//     (4 floats), int32 blend kind;
//   - WeaponEffectsRecord (116 bytes): oriented effect name, two angles,
//     effect list pointer and count, sound name, a word, a LightFlashRecord
//     at 28 (colour, radius, duration, forward offset), two words, a
//     TracerRecord at 60.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneBlockBuilder.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct TracerDefinition {
  float speed = 6000.0f;
  float width = 2.0f;
  float streakLength = 120.0f;
  std::string texture;
  int32_t orientation = 0;
  float rearColour[4] = {1.0f, 0.9f, 0.5f, 0.0f};
  float frontColour[4] = {1.0f, 1.0f, 0.8f, 1.0f};
  int32_t blend = 1;
};

struct WeaponEffectsDefinition {
  std::string orientedEffect;
  float angles[2] = {0.0f, 0.0f};
  std::vector<std::string> muzzleEffects;  // the effect list (names; "" writes a null entry)
  std::string sound;
  float flashColour[3] = {1.0f, 0.8f, 0.4f};
  float flashRadius = 200.0f;
  float flashDuration = 0.05f;
  float flashOffset = 10.0f;
  TracerDefinition tracer;
};

// Writes the record at `at` of the block (reserved by the caller).
void PutTracerRecord(TuneBlockBuilder& block, uint32_t at, const TracerDefinition& tracer);
void PutWeaponEffectsRecord(TuneBlockBuilder& block, uint32_t at, const WeaponEffectsDefinition& effects);
// A record holding only the weapon effects.
TuneRecord WeaponEffectsRecordOf(const WeaponEffectsDefinition& effects);

}  // namespace tools
