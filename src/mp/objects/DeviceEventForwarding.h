// What the deployed devices' game objects tell their avatars: the events
// their masters send (deaths, explosions, disarms, zaps) become messages
// to the avatar of the device's game object. A disarmed mine's avatar that
// takes the message is handed to its region and the game object forgets
// it, so that it plays its disarm out on its own.
#pragma once
#include <cstdint>

namespace deviceevents {

inline constexpr uint32_t kHerfBarbDieId = 0xA0006;  // no payload
inline constexpr uint32_t kHerfBarbZapId = 0xA0007;  // the target player's handle (uint32)
inline constexpr uint32_t kMineDisarmId = 0xA000C;   // no payload
inline constexpr uint32_t kMineExplodeId = 0xA000D;  // the position: four floats
inline constexpr uint32_t kDronesDieId = 0xA000F;    // no payload
inline constexpr uint32_t kRiotWallDieId = 0xA0010;  // no payload

// Installs the forwarding as the devices' event hooks (an armed mine's
// detonation request, detonate, is the caller's: null leaves it unset),
// and removes every hook again.
void InstallForwarding(void (*detonate)(uint32_t mine));
void RemoveForwarding();

}  // namespace deviceevents
