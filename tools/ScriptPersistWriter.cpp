#include "tools/ScriptPersistWriter.h"

#include "tools/ResourceWriter.h"

namespace tools {

uint32_t ScriptPersistAddress(uint16_t classIndex, uint32_t depth, uint32_t variable) {
  return uint32_t{classIndex} | (depth & 0x1F) << 17 | (variable & 0x3FF) << 22;
}

std::vector<uint8_t> WriteScriptPersistImage(const ScriptPersistImageDesc& image) {
  ResourceWriter w;
  w.WriteI32(image.stamp);
  w.WriteU16(image.classCount);
  for (const auto& area : image.areas) w.WriteU16(static_cast<uint16_t>(area.size()));
  for (const auto& area : image.areas) {
    for (uint32_t word : area) w.WriteU32(word);
  }
  return w.Take();
}

std::vector<uint8_t> WriteScriptPersistValues(const ScriptPersistValues& values) {
  ResourceWriter w;
  for (uint32_t v : values.wordsA) w.WriteU32(v);
  for (uint32_t v : values.wordsB) w.WriteU32(v);
  w.WriteBytes(values.bytesC.data(), values.bytesC.size());
  w.WriteBytes(values.bytesD.data(), values.bytesD.size());
  return w.Take();
}

}  // namespace tools
