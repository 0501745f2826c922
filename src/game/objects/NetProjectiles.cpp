#include "game/objects/NetProjectiles.h"

#include "game/objects/AttachmentFollower.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

const ProjectileNetwork* s_network = nullptr;

vrk::Vector3 PositionOf(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

}  // namespace

void SetProjectileNetwork(const ProjectileNetwork* network) { s_network = network; }
const ProjectileNetwork* GetProjectileNetwork() { return s_network; }

void LaunchNetProjectile(uint32_t handle, vrk::Creature* creature, int32_t type) {
  if (handle == 0 || creature == nullptr) return;
  BindDeviceCreature(handle, creature);
  if (s_network == nullptr || s_network->launch == nullptr) return;
  const vrk::Vector4& o = creature->GetOrientation();
  s_network->launch(handle, type, PositionOf(creature), vrk::Vector3(o.x, o.y, o.z));
}

void MoveNetProjectile(uint32_t handle, vrk::Creature* creature) {
  if (handle == 0 || creature == nullptr || s_network == nullptr || s_network->move == nullptr) return;
  s_network->move(handle, PositionOf(creature));
}

void StickNetProjectile(uint32_t handle, vrk::Creature* creature, vrk::Creature* struck) {
  if (handle == 0 || creature == nullptr || s_network == nullptr || s_network->stick == nullptr) return;
  const AttachmentRecord at = ComputeAttachment(struck, creature->GetPosition(), creature->GetOrientation());
  s_network->stick(handle, PlacementOf(at, DeviceHandleOf(struck)));
}

void ExplodeNetProjectile(uint32_t handle, const vrk::Vector3& position) {
  if (handle == 0 || s_network == nullptr || s_network->explode == nullptr) return;
  s_network->explode(handle, position);
}

void DisarmNetProjectile(uint32_t handle) {
  if (handle == 0 || s_network == nullptr || s_network->disarm == nullptr) return;
  s_network->disarm(handle);
}

void EndNetProjectile(uint32_t handle) {
  if (handle != 0) UnbindDevice(handle);
}

}  // namespace game
