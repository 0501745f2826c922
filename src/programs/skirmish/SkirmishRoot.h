// skirmish's composition root: the multiplayer program's parts.
#pragma once

namespace skirmish {

// Installs skirmish's parts: the network session with the online front end,
// the multiplayer map state, the networking memory categories, and the
// game's services (app/GameServices.h) with skirmish's own.
void Install();

}  // namespace skirmish
