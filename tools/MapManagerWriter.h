// Writer of the map manager's tune record "MapManager": the manager holds
// it from start-up to shutdown and reads none of its values, so the record
// is empty. The map's plans are the cell groups' "mapplans" chunks
// (tools/CellGroupWriter.h).
#pragma once

#include "tools/TuneDataWriter.h"

namespace tools {

TuneRecord MapManagerRecord();
// The "tunedata" resource named "MapManager".
ChunkFileResource MapManagerResource();

}  // namespace tools
