// What the player objects' calls do to this station's game while a match
// runs: another player's shot is heard where that player is, a hit or a
// push aimed at this station's player reaches the player creature, and the
// local player's own shots go out on its DOPlayer.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "kit/ObjDup/DOHandle.h"

namespace vrk {
class Creature;
}

namespace PlayerEvents {

// Installed as the DOPlayer handler while a session runs.
void Install();
void Remove();
// Each frame in a session: the local player creature sends its shots on
// the local DOPlayer.
void Update();

// A remote shot: the weapon's sound where the shooter is (its avatar, else
// its last networked position); the fire word as the player's weapons make
// it (id in bits 0-12, bit 13 a dry click, bit 15 the alternate fire).
// False when the weapon is unknown.
bool PlayRemoteShot(Kit::DOHandle shooter, int16_t fireWord, const vrk::Vector3& at);
// A hit on the player creature: the damage message with the kind as its
// damage type, the amount, the position, the attacker's persona as the
// network identity and the detail (the weapon) as its source. False when
// there is no player creature.
bool HitPlayer(vrk::Creature* player, int8_t kind, float amount, uint32_t detail, const vrk::Vector3& at,
               Kit::DOHandle attacker);

}  // namespace PlayerEvents
