#include "game/weapons/WeaponNetworkHooks.h"

#include "game/objects/AttackDrones.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/Missiles.h"
#include "game/objects/NetProjectiles.h"
#include "game/player/NetSession.h"
#include "game/weapons/HerfGun.h"

namespace game {

namespace {

bool SessionRunning() { return GetNetSession() != nullptr; }

uint32_t ReferenceOf(vrk::Creature* creature) {
  NetSession* session = GetNetSession();
  return session != nullptr ? session->NetworkReferenceOf(creature) : 0;
}

int32_t TeamGroup() {
  NetSession* session = GetNetSession();
  return session != nullptr ? session->TeamGroupId() : NetSession::kNoTeamGroup;
}

uint32_t TakeProjectile() {
  NetSession* session = GetNetSession();
  return session != nullptr ? session->TakePooledProjectile() : 0;
}

uint32_t TakeHerfBarb() {
  NetSession* session = GetNetSession();
  return session != nullptr ? session->TakePooledHerfBarb() : 0;
}

uint32_t TakeDroneSwarm() {
  NetSession* session = GetNetSession();
  return session != nullptr ? session->TakePooledDroneSwarm() : 0;
}

uint32_t TakeRiotWall() {
  NetSession* session = GetNetSession();
  return session != nullptr ? session->TakePooledRiotWall() : 0;
}

uint32_t TakeMine() {
  NetSession* session = GetNetSession();
  return session != nullptr ? session->TakePooledMine() : 0;
}

void ReleaseProjectile(uint32_t handle) {
  if (NetSession* session = GetNetSession()) session->ReleasePooledProjectile(handle);
}

void ReleaseDroneSwarm(uint32_t handle) {
  if (NetSession* session = GetNetSession()) session->ReleasePooledDroneSwarm(handle);
}

Kit::DOHandle DeviceHostOf(vrk::Creature* creature) { return ReferenceOf(creature); }

void ReleaseMine(Kit::DOHandle handle) {
  if (NetSession* session = GetNetSession()) session->ReleasePooledMine(handle);
}

void ReleaseRiotWall(Kit::DOHandle handle) {
  if (NetSession* session = GetNetSession()) session->ReleasePooledRiotWall(handle);
}

void ReleaseHerfBarb(Kit::DOHandle handle) {
  if (NetSession* session = GetNetSession()) session->ReleasePooledHerfBarb(handle);
}

void DeployRiotWall(Kit::DOHandle handle, const vrk::Vector3& position, int32_t team, float yaw) {
  if (NetSession* session = GetNetSession()) session->DeployRiotWall(handle, position, team, yaw);
}

void KillRiotWall(Kit::DOHandle handle) {
  if (NetSession* session = GetNetSession()) session->KillRiotWall(handle);
}

void DeactivateRiotWall(Kit::DOHandle handle) {
  if (NetSession* session = GetNetSession()) session->DeactivateRiotWall(handle);
}

void ArmMine(Kit::DOHandle handle, const DevicePlacement& placement) {
  if (NetSession* session = GetNetSession()) session->ArmMine(handle, placement);
}
void ExplodeMine(Kit::DOHandle handle, const vrk::Vector3& position) {
  if (NetSession* session = GetNetSession()) session->ExplodeMine(handle, position);
}
void DisarmMine(Kit::DOHandle handle) {
  if (NetSession* session = GetNetSession()) session->DisarmMine(handle);
}
void ClearMine(Kit::DOHandle handle) {
  if (NetSession* session = GetNetSession()) session->ClearMine(handle);
}
void AttachHerfBarb(Kit::DOHandle handle, const DevicePlacement& placement) {
  if (NetSession* session = GetNetSession()) session->AttachHerfBarb(handle, placement);
}
void KillHerfBarb(Kit::DOHandle handle) {
  if (NetSession* session = GetNetSession()) session->KillHerfBarb(handle);
}
void DeactivateHerfBarb(Kit::DOHandle handle) {
  if (NetSession* session = GetNetSession()) session->DeactivateHerfBarb(handle);
}
void ZapHerfBarbTarget(Kit::DOHandle handle, Kit::DOHandle target) {
  if (NetSession* session = GetNetSession()) session->ZapHerfBarbTarget(handle, target);
}

DeviceNetwork DeviceHooks() {
  DeviceNetwork n;
  n.creatureHandle = &DeviceHostOf;
  n.releaseMine = &ReleaseMine;
  n.releaseRiotWall = &ReleaseRiotWall;
  n.releaseHerfBarb = &ReleaseHerfBarb;
  n.deployRiotWall = &DeployRiotWall;
  n.killRiotWall = &KillRiotWall;
  n.deactivateRiotWall = &DeactivateRiotWall;
  n.armMine = &ArmMine;
  n.explodeMine = &ExplodeMine;
  n.disarmMine = &DisarmMine;
  n.clearMine = &ClearMine;
  n.attachHerfBarb = &AttachHerfBarb;
  n.killHerfBarb = &KillHerfBarb;
  n.deactivateHerfBarb = &DeactivateHerfBarb;
  n.zapHerfBarbTarget = &ZapHerfBarbTarget;
  return n;
}

void LaunchProjectile(Kit::DOHandle handle, int32_t type, const vrk::Vector3& position, const vrk::Vector3& angles) {
  if (NetSession* session = GetNetSession()) session->LaunchProjectile(handle, type, position, angles);
}
void MoveProjectile(Kit::DOHandle handle, const vrk::Vector3& position) {
  if (NetSession* session = GetNetSession()) session->MoveProjectile(handle, position);
}
void StickProjectile(Kit::DOHandle handle, const DevicePlacement& placement) {
  if (NetSession* session = GetNetSession()) session->StickProjectile(handle, placement);
}
void ExplodeProjectile(Kit::DOHandle handle, const vrk::Vector3& position) {
  if (NetSession* session = GetNetSession()) session->ExplodeProjectile(handle, position);
}
void DisarmProjectile(Kit::DOHandle handle) {
  if (NetSession* session = GetNetSession()) session->DisarmProjectile(handle);
}
const ProjectileNetwork kProjectileHooks{&LaunchProjectile, &MoveProjectile, &StickProjectile, &ExplodeProjectile,
                                         &DisarmProjectile};

uint32_t LocalPersona() {
  NetSession* session = GetNetSession();
  return session != nullptr ? session->LocalPersona() : 0;
}

// A swarm of a participant without a team (deathmatch) flies as team 0's,
// so that its networked object is deployed all the same.
int32_t OwnerTeam() {
  NetSession* session = GetNetSession();
  const int32_t team = session != nullptr ? session->LocalTeamIndex() : -1;
  return team == 1 ? 1 : 0;
}

bool ActivateDroneSwarm(uint32_t handle, const vrk::Vector3& position, int32_t team) {
  NetSession* session = GetNetSession();
  return session != nullptr && session->ActivateDroneSwarm(handle, position, team);
}

void MoveDroneSwarm(uint32_t handle, const vrk::Vector3& position) {
  if (NetSession* session = GetNetSession()) session->MoveDroneSwarm(handle, position);
}

void KillDroneSwarm(uint32_t handle, const vrk::Vector3& position) {
  if (NetSession* session = GetNetSession()) session->KillDroneSwarm(handle, position);
}

void DeactivateDroneSwarm(uint32_t handle) {
  if (NetSession* session = GetNetSession()) session->DeactivateDroneSwarm(handle);
}

// The swarm's networked object on the session: its team, its life and its
// pool entry.
AttackDroneNetwork DroneHooks() {
  AttackDroneNetwork hooks;
  hooks.ownerTeam = &OwnerTeam;
  hooks.teamGroup = &TeamGroup;
  hooks.localPersona = &LocalPersona;
  hooks.activate = &ActivateDroneSwarm;
  hooks.setPosition = &MoveDroneSwarm;
  hooks.die = &KillDroneSwarm;
  hooks.reset = &DeactivateDroneSwarm;
  hooks.release = &ReleaseDroneSwarm;
  return hooks;
}
const AttackDroneNetwork kDroneHooks = DroneHooks();

const HerfNetwork kHerfHooks{&ReferenceOf, &TeamGroup};
const DeviceNetwork kDeviceHooks = DeviceHooks();
const MissileNetwork kMissileHooks{&SessionRunning, &TakeProjectile, &TakeHerfBarb, &TakeDroneSwarm,
                                  &LocalPersona,   &TakeRiotWall,   &ReleaseProjectile, &TakeMine};

}  // namespace

void InstallWeaponNetworkHooks() {
  SetHerfNetwork(&kHerfHooks);
  SetMissileNetwork(&kMissileHooks);
  SetAttackDroneNetwork(&kDroneHooks);
  SetDeviceNetwork(&kDeviceHooks);
  SetProjectileNetwork(&kProjectileHooks);
}

}  // namespace game
