#include "LipSyncWriter.h"

#include <cstring>

namespace tools {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> WriteLipSync(const LipSyncChunk& c) {
  std::vector<uint8_t> out;
  PutU32(out, c.version);
  PutU32(out, c.frameSize);
  PutU32(out, c.dataSize ? *c.dataSize : static_cast<uint32_t>(c.frames.size()));
  uint32_t rate = 0;
  std::memcpy(&rate, &c.frameRate, sizeof rate);
  PutU32(out, rate);
  if (c.version == 1) out.insert(out.end(), c.index.begin(), c.index.end());
  out.insert(out.end(), c.frames.begin(), c.frames.end());
  return out;
}

ChunkFileResource LipSyncResource(const std::string& name, const LipSyncChunk& chunk) {
  ChunkFileResource res;
  res.tag = "lipsync";
  res.name = name;
  res.body = WriteLipSync(chunk);
  return res;
}

}  // namespace tools
