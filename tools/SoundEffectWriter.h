// The writer of "effect" sound definitions: the keyword record of a "sound"
// chunk whose type is "effect". Keys left unset are not written, so the
// reader's defaults apply.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ChunkFileWriter.h"
#include "KeywordWriter.h"

namespace tools {

struct EffectDefinition {
  std::string wave;   // the sample's name ("" leaves the key out)
  std::string group;  // a '/' path ("" leaves it out)
  std::optional<int32_t> priority;  // 0 ... 255
  std::optional<int32_t> distcull;  // 0 turns distance culling off
  bool celldist = false;
  std::array<bool, 4> attack{};   // attack time selectors 0.2, 0.5, 1, 2 s
  std::array<bool, 4> release{};  // release time selectors
  std::optional<float> volume;
  std::optional<float> pitch;  // semitones
  std::optional<float> pan;
  std::optional<float> maxdist;
  std::optional<float> reverb;
};

KeywordList EffectKeywords(const EffectDefinition& effect);
// The keyword chunk (the "sound" chunk's body) and its names.
std::vector<uint8_t> WriteEffectDefinition(const EffectDefinition& effect, SymbolNames& names);
ChunkFileResource EffectResource(const std::string& name, const EffectDefinition& effect);

}  // namespace tools
