// Writers of the surface table, the tune record "gamesurfacedatabase": 35
// effect entries of 24 bytes {pointer to contact effect elements, count,
// pointer to impact effect elements, count, 8 bytes}, then 35 sound entries
// of 16 bytes {pointer to contact sound elements, count, pointer to impact
// sound elements, count}, each by table slot. Elements:
//   contact effect (24): {key, pointer to effect records, count, 12 bytes}
//   contact sound (12): {key, pointer to sound-name pointers, count}
//   impact effect (52): {pointer to int32 keys, count, pointer to effect
//     records, count, pointer to a decal texture name, a word, the decal
//     record of 28 bytes {model name, texture name, blend, second texture,
//     second blend, scale, roll range}}
//   impact sound (16): {pointer to keys, count, pointer to names, count}
//   effect record (36): {float delay, pointer to the effect name, offset
//     (3 floats), angles (3 floats), int32 node}
// The parameters of a "gamesurface" object are the 35 sound entries alone.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/TuneBlockBuilder.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct EffectRecordDef {
  float delay = 0.0f;
  std::string name;
  std::array<float, 3> offset{};
  std::array<float, 3> angles{};
  int32_t node = 0;
};

struct ContactEffectDef {
  int32_t key = 0;
  std::vector<EffectRecordDef> effects;
};
struct ContactSoundDef {
  int32_t key = 0;
  std::vector<std::string> sounds;
};
struct ImpactEffectDef {
  std::vector<int32_t> keys;
  std::vector<EffectRecordDef> effects;
  std::string decal;  // empty: none
  std::string decalModel;  // the decal record's model name (byte 24); empty: none
  // The decal record's texture (byte 28; a texture decal instead of a
  // model), its blend (byte 32) and scale (byte 44).
  std::string decalTexture = {};
  int32_t decalBlend = 4;
  float decalScale = 1.0f;
};
struct ImpactSoundDef {
  std::vector<int32_t> keys;
  std::vector<std::string> sounds;
};

struct SurfaceSoundsDef {
  std::vector<ContactSoundDef> contacts;
  std::vector<ImpactSoundDef> impacts;
};
struct SurfaceSlotDef {
  std::vector<ContactEffectDef> contactEffects;
  std::vector<ImpactEffectDef> impactEffects;
  SurfaceSoundsDef sounds;
};

// By table slot (0-34); slots not given stay empty.
using SurfaceTableDef = std::map<int, SurfaceSlotDef>;
using SurfaceOverrideDef = std::map<int, SurfaceSoundsDef>;

// Appends count effect records and returns their offset.
uint32_t PutEffectRecords(TuneBlockBuilder& block, const std::vector<EffectRecordDef>& records);
TuneRecord SurfaceTableRecord(const SurfaceTableDef& table);
ChunkFileResource SurfaceTableResource(const SurfaceTableDef& table);
TuneRecord SurfaceOverrideRecord(const SurfaceOverrideDef& sounds);

}  // namespace tools
