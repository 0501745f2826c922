// Chunk files through the chunk-file loader, with every resource type the
// start-up registers.
#include "FuzzTarget.h"
#include "support/ChunkLoad.h"

VX_FUZZ_TARGET(chunk_file) {
  fuzz::ChunkLoadScope scope;
  scope.Load(data, size);
}
