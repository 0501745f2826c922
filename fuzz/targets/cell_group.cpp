// Cell group bodies: a symbol list, then a "cellgrup" body stepped through
// the chunk reader to its end; the group it builds (if any) is dropped with
// its cells.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "support/EeRunner.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupBuild.h"
#include "world/cells/CellGroupFile.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellSpline.h"

VX_FUZZ_TARGET(cell_group) {
  console::test::RunOnEe([&] {
    vrk::CellGroupManager::Create(false);
    vrk::SplineList::Create();
    {
      fuzz::BodyInput body(data, fuzz::CappedSize(size));
      vrk::CellGroupChunkReader* reader = vrk::CellGroupChunkReader::Create(body.Input(), vrk::Symbol("fuzzed"));
      if (reader != nullptr) {
        // Every step reads or finishes: a body of at most 1 MiB ends long
        // before this many steps.
        for (int i = 0; i < (1 << 22) && reader->Step() != vrk::CellGroupChunkReader::kFinished; ++i) {
        }
        delete reader;
      }
    }
    vrk::CellManager::RemoveAllLoadedCells();
    vrk::SetHoldActivation(false);
    vrk::SplineList::Destroy();
    vrk::CellGroupManager::Destroy();
  });
}
