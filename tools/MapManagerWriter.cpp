#include "tools/MapManagerWriter.h"

namespace tools {

TuneRecord MapManagerRecord() { return TuneRecord(); }

ChunkFileResource MapManagerResource() { return TuneRecordResource("tunedata", "MapManager", MapManagerRecord()); }

}  // namespace tools
