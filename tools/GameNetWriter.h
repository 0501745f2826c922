// Writer for the body of a region's "gamenet" sub-chunk: u16 network count;
// per network its name symbol, int32 node count and node name symbols,
// int32 link count and link name symbol pairs. Names go to the file's
// symbol list (locals).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tools/ResourceWriter.h"

namespace tools {

struct GameNetDesc {
  std::string name;
  std::vector<std::string> nodes;
  std::vector<std::pair<std::string, std::string>> links;
};

void AppendGameNets(ResourceWriter& out, const std::vector<GameNetDesc>& nets, std::vector<std::string>& locals);

// The body as bytes, for RegionChunk::extra ({"gamenet", body}). The body
// lies at a multiple of 4 inside the region, so its alignment holds there.
std::vector<uint8_t> GameNetChunkBody(const std::vector<GameNetDesc>& nets, std::vector<std::string>& locals);

}  // namespace tools
