#include "tools/FullScreenEffectWriter.h"

#include <algorithm>

#include "tools/ResourceWriter.h"

namespace tools {

std::vector<uint8_t> CompressFsfxLiterals(const std::vector<uint8_t>& block) {
  std::vector<uint8_t> out;
  uint8_t previous = 0;
  for (size_t i = 0; i < block.size(); i += 127) {
    const size_t n = std::min<size_t>(127, block.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    for (size_t k = i; k < i + n; ++k) {
      out.push_back(static_cast<uint8_t>(block[k] - previous));
      previous = block[k];
    }
  }
  return out;
}

std::vector<uint8_t> WriteFsfxBody(const std::vector<uint8_t>& data) {
  ResourceWriter w;
  w.WriteI32(static_cast<int32_t>(data.size()));
  w.WriteBytes(data.data(), data.size());
  return w.Take();
}

ChunkFileResource FsfxResource(const std::string& name, const std::vector<uint8_t>& block) {
  ChunkFileResource resource;
  resource.tag = "fsfx";
  resource.name = name;
  resource.body = WriteFsfxBody(CompressFsfxLiterals(block));
  return resource;
}

}  // namespace tools
