// Writers of a map's objectives:
//   - the region sub-chunk "objectvs": a present byte; then, at the next
//     multiple of 4, an int32 count; then per entry a 16-bit index into
//     the file's symbol list, a flags byte and a padding byte;
//   - the tune record "objectivemanager": at 0 the pointer model's name,
//     at 4, 8 and 12 its colour, at 20 the reveal sound's name, at 24 the
//     completion sound's name (28 bytes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneDataWriter.h"

namespace tools {

struct ObjectiveName {
  std::string name;
  uint8_t flags = 0;
};

// The body of an "objectvs" sub-chunk (for RegionChunk::extra); names go to
// the file's locals. Without present, the body is the single 0 byte.
std::vector<uint8_t> ObjectivesChunkBody(const std::vector<ObjectiveName>& objectives, std::vector<std::string>& locals,
                                         bool present = true);

struct ObjectiveManagerTune {
  std::string pointerModel;
  float colour[3] = {1.0f, 1.0f, 1.0f};
  std::string revealSound;
  std::string completeSound;
};
TuneRecord ObjectiveManagerRecord(const ObjectiveManagerTune& tune);
ChunkFileResource ObjectiveManagerResource(const ObjectiveManagerTune& tune);

}  // namespace tools
