// Writers of the game's tune records for hits and the player:
//   - per-damage-type tables: ten slots {pointer to rows, int32 count} in
//     the order Bash, Pierce, Frag, Impact, Hazard, GasHazard, Laser,
//     ElectroMagnetic, Magic, kicker; each row 28 bytes {pointer to list A,
//     count, pointer to list B, count, pointer to int32 node indices,
//     count, float threshold}; the lists are 32-bit effect words;
//   - the player's tune record (PlayerTune): floats at fixed offsets, its
//     damage-type table at 0x28C, name words (sounds) pointing at names
//     appended after the fields;
//   - the armour database ("armordatabase_mp"): 24 entries of 116 bytes,
//     each starting with nine float multipliers (Bash, Pierce, Frag, Impact,
//     Hazard, GasHazard, Laser, Magic, kicker), the other 20 words zero.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/TuneBlockBuilder.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct ImpactEffectRow {
  std::vector<uint32_t> effectsAtPosition;
  std::vector<uint32_t> effectsWithFrame;
  std::vector<int32_t> nodes;
  float threshold = 0.0f;
};

// Rows by damage type (1-10); types without rows leave their slot empty.
using DamageTypeRows = std::map<int32_t, std::vector<ImpactEffectRow>>;

// Writes the table's 80 bytes at `at` of the block (already reserved) and
// appends its rows and lists.
void PutDamageTypeTable(TuneBlockBuilder& block, uint32_t at, const DamageTypeRows& rows);
// A record holding only a table.
TuneRecord DamageTypeTableRecord(const DamageTypeRows& rows);

// A screen-effect sequence of the player tune (64 bytes): effect A (name
// word), weight A, fade-in, fade-out, hold A, effect B (name word),
// cross-fade, weight B, hold B, one-shot, tint on, tint r g b, intensity
// factor, one spare word.
struct ScreenSequenceDefinition {
  std::string effectA;
  float weightA = 1.0f, fadeIn = 0.0f, fadeOut = 0.0f, holdA = 0.0f;
  std::string effectB;
  float crossFade = 0.0f, weightB = 0.0f, holdB = 0.0f;
  uint32_t oneShot = 0, tintOn = 0;
  float tint[3] = {0.0f, 0.0f, 0.0f};
  float intensityFactor = 1.0f;
};
void PutScreenSequence(TuneBlockBuilder& block, uint32_t at, const ScreenSequenceDefinition& sequence);

// One slow-time sound: its name and the pitch it reaches.
struct SlowTimeSound {
  std::string name;
  float pitch = 1.0f;
};

// The player tune: every float by its byte offset (the rest 0).
struct PlayerTuneDefinition {
  std::map<uint32_t, float> floats;
  // int32 words by byte offset (modes, nodes).
  std::map<uint32_t, int32_t> ints;
  // Records of 32-bit words a pointer word points to (the punch's flash at
  // 380), laid out after the block.
  std::map<uint32_t, std::vector<float>> floatRecords;
  // Name words by byte offset (the landing sounds).
  std::map<uint32_t, std::string> names;
  // 32-bit integers by byte offset, written last (over any other field).
  std::map<uint32_t, uint32_t> words;
  // Screen-effect sequences by byte offset (the biomods').
  std::map<uint32_t, ScreenSequenceDefinition> sequences;
  // The slow-time sounds: their {name word, pitch} entries behind the
  // pointer at 640 and their count at 648.
  std::vector<SlowTimeSound> slowTimeSounds;
  DamageTypeRows damageTypes;
  // Bytes the record holds (at least the player's reads).
  uint32_t size = 0xB80;
};
// Sensible values for every field the player reads: gravity 800, fall
// damage from 160 (10) to 320 (60), fatal from 480, run speed 120, jump
// speed 300; bio-energy 100 (+25 a level, 4 levels), each biomod cost 20
// and duration 10, recharge in 5 s.
PlayerTuneDefinition DefaultPlayerTune();
TuneRecord PlayerTuneRecord(const PlayerTuneDefinition& tune);
ChunkFileResource PlayerTuneResource(const std::string& className, const PlayerTuneDefinition& tune);

using ArmorEntry = std::array<float, 9>;
// Entries by their position in the record (not by armour class); positions
// past the given ones get multipliers of 1.0, and more than 24 are dropped.
TuneRecord ArmorDatabaseRecord(const std::vector<ArmorEntry>& entries);
ChunkFileResource ArmorDatabaseResource(const std::vector<ArmorEntry>& entries);

}  // namespace tools
