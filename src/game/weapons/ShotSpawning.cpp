#include "game/weapons/ShotSpawning.h"

#include "game/objects/Grenades.h"
#include "game/objects/Missiles.h"
#include "game/objects/SendDamage.h"
#include "game/weapons/Weapon.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

vrk::Creature* LaunchProjectile(vrk::Creature* owner, const char* className, const vrk::Vector4& muzzle,
                                const vrk::Vector3& direction, int32_t weaponId) {
  auto* context = new GameCallback(nullptr, static_cast<uint32_t>(weaponId), 0);
  return SpawnProjectile(owner, className, vrk::Vector3(muzzle.x, muzzle.y, muzzle.z), direction, vrk::Vector3(),
                         vrk::Vector3(), nullptr, context, LocalLaunchMode());
}

vrk::Creature* ThrowGrenade(vrk::Creature* owner, const char* className, const vrk::Vector4& position,
                           const vrk::Vector3& velocity) {
  return SpawnGrenade(owner, className, vrk::Vector3(position.x, position.y, position.z), velocity);
}

}  // namespace

void InstallShotSpawning() {
  ShotSpawners spawners;
  spawners.projectile = &LaunchProjectile;
  spawners.grenade = &ThrowGrenade;
  SetShotSpawners(spawners);
}

}  // namespace game
