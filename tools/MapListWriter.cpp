#include "tools/MapListWriter.h"

#include "tools/TuneDataWriter.h"

namespace tools {

namespace {
constexpr size_t kMaxMaps = 255;
}  // namespace

bool AppendMapList(ResourceWriter& out, const std::vector<std::string>& maps,
                   std::vector<std::string>& locals) {
  if (maps.size() > kMaxMaps) return false;
  out.WriteU8(static_cast<uint8_t>(maps.size()));
  for (const std::string& map : maps) out.WriteSymbolIndex(Local(locals, map));
  return true;
}

ChunkFileResource MapListResource(const std::string& name, const std::vector<std::string>& maps) {
  ChunkFileResource res;
  res.tag = "maplist";
  res.name = name;
  ResourceWriter body;
  const std::vector<std::string> kept(maps.begin(), maps.size() > kMaxMaps ? maps.begin() + kMaxMaps : maps.end());
  AppendMapList(body, kept, res.locals);
  res.body = body.Take();
  return res;
}

}  // namespace tools
