// What the weapons and their projectiles ask of the networked game (which
// creatures have networked objects, the team's broadcast group, the pools
// of networked projectiles, herf barbs and drone swarms) answered by the
// running session. Outside a session they answer as a game without one:
// no networked objects, group 18, nothing pooled, so shots launch as
// independent missiles and the HERF chain never forms.
#pragma once

namespace game {

// Installs the HERF gun's, the missiles' and the attack drones' network hooks.
void InstallWeaponNetworkHooks();

}  // namespace game
