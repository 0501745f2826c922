// The regions of the level being played: the level's own region and the
// companions ("_art", "_cin", "_snd") whose bigfiles are on the disc, each
// brought in through the stepped region load; dumped when the level ends.
#pragma once
#include "foundation/Symbol.h"

// Loads the level's regions (one already online comes back as it is) and
// writes each one's creatures to the log. The number of regions online.
int LoadLevelRegions(const vrk::Symbol& level);
// Dumps the level's regions that are online.
void DumpLevelRegions(const vrk::Symbol& level);
