#include "tools/GameNetWriter.h"

#include "tools/TuneDataWriter.h"

namespace tools {

void AppendGameNets(ResourceWriter& out, const std::vector<GameNetDesc>& nets, std::vector<std::string>& locals) {
  out.WriteU16(static_cast<uint16_t>(nets.size()));
  for (const GameNetDesc& net : nets) {
    out.WriteSymbolIndex(Local(locals, net.name));
    out.WriteI32(static_cast<int32_t>(net.nodes.size()));
    for (const std::string& node : net.nodes) out.WriteSymbolIndex(Local(locals, node));
    out.WriteI32(static_cast<int32_t>(net.links.size()));
    for (const auto& [a, b] : net.links) {
      out.WriteSymbolIndex(Local(locals, a));
      out.WriteSymbolIndex(Local(locals, b));
    }
  }
}

std::vector<uint8_t> GameNetChunkBody(const std::vector<GameNetDesc>& nets, std::vector<std::string>& locals) {
  ResourceWriter out;
  AppendGameNets(out, nets, locals);
  return out.Data();
}

}  // namespace tools
