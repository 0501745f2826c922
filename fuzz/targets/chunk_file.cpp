// Chunk files through the chunk-file loader, with every resource type the
// start-up registers.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/ChunkLoad.h"
#include "support/EeRunner.h"

// On the EE, as the game loads: the loader's time budget reads the EE's
// cycle counter.
VX_FUZZ_TARGET(chunk_file) {
  console::test::RunOnEe([&] {
    fuzz::ChunkLoadScope scope;
    scope.Load(data, size);
  });
}
