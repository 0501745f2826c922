// The networked side of a grenade or missile thrown here in a network
// game: the pooled projectile it carries follows its flight (launched,
// moved, stuck, exploded or disarmed) through the installed
// ProjectileNetwork, which the network game passes to the projectile's
// DO, so that the other stations show it. While it flies its creature is
// bound to the handle (FindDeviceCreature). Without a network, or for
// handle 0, nothing happens.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "game/objects/DeviceDOs.h"

namespace vrk {
class Creature;
}

namespace game {

struct ProjectileNetwork {
  // Flying from a position with the orientation's angles (radians); type
  // is the launch value of the grenade or missile record.
  void (*launch)(Kit::DOHandle handle, int32_t type, const vrk::Vector3& position,
                 const vrk::Vector3& angles) = nullptr;
  void (*move)(Kit::DOHandle handle, const vrk::Vector3& position) = nullptr;
  void (*stick)(Kit::DOHandle handle, const DevicePlacement& placement) = nullptr;
  void (*explode)(Kit::DOHandle handle, const vrk::Vector3& position) = nullptr;
  void (*disarm)(Kit::DOHandle handle) = nullptr;
};
void SetProjectileNetwork(const ProjectileNetwork* network);
const ProjectileNetwork* GetProjectileNetwork();

void LaunchNetProjectile(uint32_t handle, vrk::Creature* creature, int32_t type);
// The creature's position now.
void MoveNetProjectile(uint32_t handle, vrk::Creature* creature);
// Stuck where the creature now sits on struck (null: the world).
void StickNetProjectile(uint32_t handle, vrk::Creature* creature, vrk::Creature* struck);
void ExplodeNetProjectile(uint32_t handle, const vrk::Vector3& position);
void DisarmNetProjectile(uint32_t handle);
// The flight is over: the creature is no longer bound.
void EndNetProjectile(uint32_t handle);

}  // namespace game
