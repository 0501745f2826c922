// campaign's composition root: the single-player program's parts.
#pragma once

namespace campaign {

// Installs campaign's parts: no session, its own map state, and no memory
// categories beyond the game's; and the game's services
// (app/GameServices.h).
void Install();

}  // namespace campaign
