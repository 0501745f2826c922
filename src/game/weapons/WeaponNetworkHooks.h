// What the weapons, their projectiles and the devices they place ask of the
// networked game (which creatures have networked objects, the team's
// broadcast group, the pools of networked projectiles, herf barbs and drone
// swarms, and the pools the mines, riot walls and barbs go back to)
// answered by the running session. Outside a session they answer as a game
// without one: no networked objects, group 18, nothing pooled, nothing to
// give back, so shots launch as independent missiles and the HERF chain
// never forms.
#pragma once

namespace game {

// Installs the HERF gun's, the missiles', the attack drones' and the
// devices' network hooks.
void InstallWeaponNetworkHooks();

}  // namespace game
