#include "tools/CreatureFactoryWriter.h"

#include <algorithm>

namespace tools {

void AppendCreatureFactoryRecord(ResourceWriter& out, const std::string& className,
                                 std::vector<std::string>& locals) {
  auto it = std::find(locals.begin(), locals.end(), className);
  if (it == locals.end()) it = locals.insert(locals.end(), className);
  out.WriteSymbolIndex(static_cast<uint16_t>(it - locals.begin()));
}

ChunkFileResource CreatureFactoryResource(const std::string& className) {
  ChunkFileResource res;
  res.tag = "cretrfac";
  res.name = className;
  ResourceWriter body;
  AppendCreatureFactoryRecord(body, className, res.locals);
  res.body = body.Take();
  return res;
}

}  // namespace tools
