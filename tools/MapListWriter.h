// Writer of map-list chunk bodies ("maplist"):
//   uint8 count, count x uint16 map name (local index)
#pragma once
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/ResourceWriter.h"

namespace tools {

// Appends the body; the map names join locals. At most 255 names fit the
// count byte: false (nothing written) for more.
bool AppendMapList(ResourceWriter& out, const std::vector<std::string>& maps,
                   std::vector<std::string>& locals);
// A whole chunk-file resource "maplist" named name (maps cut to 255).
ChunkFileResource MapListResource(const std::string& name, const std::vector<std::string>& maps);

}  // namespace tools
