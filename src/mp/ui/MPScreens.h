// The match's screens in skirmish: the player HUD's multiplayer segment,
// the death and pause screen, the end of a round's screen and the departed
// participants they list.
#pragma once

namespace skirmish {

// Installs the multiplayer segment's factory in the player HUD and
// registers the screens' HUD types (with the death screen's loadout
// preview).
void InstallMultiplayerScreens();
// Once a frame in a session: who left.
void UpdateMultiplayerScreens();

}  // namespace skirmish
