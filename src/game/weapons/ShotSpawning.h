// Connects the weapons' discharge to the objects that fly: a weapon's
// projectile class is launched as a missile from the muzzle along the aim,
// with the weapon id as its shot context; a thrown class is thrown as a
// grenade at the throw's velocity.
#pragma once

namespace game {

void InstallShotSpawning();

}  // namespace game
