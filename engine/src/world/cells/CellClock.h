// The cells' clock: the time that animated cell content runs on.
#pragma once

namespace vrk {

// Advances the cells' time by the scaled step.
void AdvanceCellClock(float dt);
float GetCellClock();

}  // namespace vrk
