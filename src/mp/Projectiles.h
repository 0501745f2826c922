// The networked grenades and missiles on this station while a session
// runs: another station's projectile is shown by an avatar of the match
// data's projectile table ("grenadeavatar" and "missileavatar" behaviours)
// that follows its DO, sticks where it stuck and explodes where the master
// said, with the damage of the projectile's type in its thrower's name; a
// station's sticky switch reaches the master's own grenade. Installed with
// the networked-object manager; the behaviours are registered by the
// program.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

class IGOProjectile;

namespace Projectiles {

// The messages the projectile's game object sends its avatar.
inline constexpr uint32_t kDisarmId = 0xA000C;  // no payload
inline constexpr uint32_t kExplodeId = 0xA000D;
struct Explosion {
  vrk::Vector4 position;
};

void Install();
void Remove();
int RegisterBehaviors();

// On a duplica, a flying or stuck projectile has its avatar (born once, of
// the class the projectile table gives its type); an idle one, or one
// mastered here or gone, has none.
void Drive(IGOProjectile& projectile, float dt);

}  // namespace Projectiles
