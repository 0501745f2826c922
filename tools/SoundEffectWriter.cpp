#include "SoundEffectWriter.h"

namespace tools {

KeywordList EffectKeywords(const EffectDefinition& e) {
  KeywordList list;
  list.Symbols("type", {"effect"});
  if (!e.wave.empty()) list.Symbols("wave", {e.wave});
  if (!e.group.empty()) list.Symbols("group", {e.group});
  if (e.priority) list.Int8("priority", {*e.priority});
  if (e.distcull) list.Int8("distcull", {*e.distcull});
  if (e.celldist) list.Int8("celldist", {1});
  for (int i = 0; i < 4; ++i) {
    if (e.attack[i]) list.Int8("attacktime" + std::to_string(i), {1});
    if (e.release[i]) list.Int8("releasetime" + std::to_string(i), {1});
  }
  const std::pair<const char*, const std::optional<float>*> floats[] = {
      {"volume", &e.volume}, {"pitch", &e.pitch}, {"pan", &e.pan}, {"maxdist", &e.maxdist}, {"reverb", &e.reverb}};
  for (const auto& [key, value] : floats)
    if (*value) list.Float(key, {**value});
  return list;
}

std::vector<uint8_t> WriteEffectDefinition(const EffectDefinition& effect, SymbolNames& names) {
  return WriteKeywordChunk(EffectKeywords(effect), names);
}

ChunkFileResource EffectResource(const std::string& name, const EffectDefinition& effect) {
  ChunkFileResource res;
  res.tag = "sound";
  res.name = name;
  SymbolNames names;
  res.body = WriteEffectDefinition(effect, names);
  res.locals = names.Names();
  return res;
}

}  // namespace tools
