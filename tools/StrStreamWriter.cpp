#include "StrStreamWriter.h"

namespace tools {

KeywordList StrStreamKeywords(const StrStreamDefinition& s) {
  KeywordList list;
  list.Symbols("type", {s.type});
  if (!s.wave.empty()) list.Symbols("wave", {s.wave});
  if (!s.group.empty()) list.Symbols("group", {s.group});
  if (s.priority) list.Int8("priority", {*s.priority});
  if (s.distcull) list.Int8("distcull", {*s.distcull});
  if (s.celldist) list.Int8("celldist", {1});
  if (s.looping) list.Int8("looping", {1});
  const std::pair<const char*, const std::optional<float>*> floats[] = {
      {"volume", &s.volume}, {"pan", &s.pan}, {"maxdist", &s.maxdist}, {"reverb", &s.reverb}};
  for (const auto& [key, value] : floats)
    if (*value) list.Float(key, {**value});
  if (s.channelcount) list.Int8("channelcount", {*s.channelcount});
  if (s.samplecount) list.Int32("samplecount", {*s.samplecount});
  if (s.samplerate) list.Int32("samplerate", {*s.samplerate});
  return list;
}

std::vector<uint8_t> WriteStrStreamDefinition(const StrStreamDefinition& stream, SymbolNames& names) {
  return WriteKeywordChunk(StrStreamKeywords(stream), names);
}

ChunkFileResource StrStreamResource(const std::string& name, const StrStreamDefinition& stream) {
  ChunkFileResource res;
  res.tag = "sound";
  res.name = name;
  SymbolNames names;
  res.body = WriteStrStreamDefinition(stream, names);
  res.locals = names.Names();
  return res;
}

}  // namespace tools
