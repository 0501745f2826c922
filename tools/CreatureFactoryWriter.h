// Writer for "cretrfac" records: one 16-bit index into the chunk's local
// list (the class name's).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/ResourceWriter.h"

namespace tools {

// Appends the index of className in locals (adding it when absent).
void AppendCreatureFactoryRecord(ResourceWriter& out, const std::string& className,
                                 std::vector<std::string>& locals);
// A whole "cretrfac" resource of the class.
ChunkFileResource CreatureFactoryResource(const std::string& className);

}  // namespace tools
