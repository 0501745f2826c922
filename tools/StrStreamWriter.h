// The writer of streamed-sound definitions: the keyword record of a "sound"
// chunk whose type is "strstream" (or "lipstream", which reads the same
// keys). Keys left unset are not written, so the reader's defaults apply.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "ChunkFileWriter.h"
#include "KeywordWriter.h"

namespace tools {

struct StrStreamDefinition {
  std::string type = "strstream";  // or "lipstream"
  std::string wave;                // the stream file's name ("" leaves the key out)
  std::string group;               // a '/' path ("" leaves it out)
  std::optional<int32_t> priority;  // 0 ... 255
  std::optional<int32_t> distcull;  // 0 turns distance culling off
  bool celldist = false;
  bool looping = false;
  std::optional<float> volume;
  std::optional<float> pan;
  std::optional<float> maxdist;
  std::optional<float> reverb;
  std::optional<int32_t> channelcount;  // 1 mono, 2 stereo
  std::optional<int32_t> samplecount;
  std::optional<int32_t> samplerate;
};

KeywordList StrStreamKeywords(const StrStreamDefinition& stream);
// The keyword chunk (the "sound" chunk's body) and its names.
std::vector<uint8_t> WriteStrStreamDefinition(const StrStreamDefinition& stream, SymbolNames& names);
ChunkFileResource StrStreamResource(const std::string& name, const StrStreamDefinition& stream);

}  // namespace tools
