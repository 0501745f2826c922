#include "world/cells/CellClock.h"

namespace vrk {
namespace {

float s_cellClock = 0.0f;

}  // namespace

void AdvanceCellClock(float dt) { s_cellClock += dt; }
float GetCellClock() { return s_cellClock; }

}  // namespace vrk
