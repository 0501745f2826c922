// Writer of an AI creature class's tune record (the data block its
// "toplevelai" brain reads at fixed byte offsets): a block of the AI's size,
// zero but for the fields given, each a float, a 32-bit integer, a word
// pointing at a text appended after the fields, or a weapon effects record
// (an AI weapon's record: its shot effects). The offsets are the
// reader's (src/sp/ai/AITune.h); the sample data and the tests name them.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "tools/ChunkFileWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/WeaponEffectsWriter.h"

namespace tools {

struct AITuneDefinition {
  std::map<uint32_t, float> floats;
  std::map<uint32_t, int32_t> ints;
  std::map<uint32_t, std::string> names;
  // Weapon effects records (an AI weapon's shot effects) by offset.
  std::map<uint32_t, WeaponEffectsDefinition> effects;
  // Bytes the record holds (at least the AI's reads).
  uint32_t size = 0xB30;
};

TuneRecord AITuneRecord(const AITuneDefinition& tune);

// A placed AI creature's own properties (its placement record, which the
// brain reads as its class resource): whether it comes back after it died,
// and whether it then waits for the revive signal. Zero elsewhere: no
// drops, guard set-up or guard zones.
struct AIPlacementDefinition {
  bool revive = false;
  bool reviveOnSignal = false;
};
TuneRecord AIPlacementRecord(const AIPlacementDefinition& placement);
ChunkFileResource AITuneResource(const std::string& className, const AITuneDefinition& tune);

}  // namespace tools
