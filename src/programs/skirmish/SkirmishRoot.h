// skirmish's composition root: the multiplayer program's parts.
#pragma once

namespace skirmish {

// Installs skirmish's parts: the network session with the online front end,
// the multiplayer map state, and the networking memory categories.
void Install();

}  // namespace skirmish
