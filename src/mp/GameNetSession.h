// The player's view of the running match (game::NetSession) over the
// session's duplicated objects: installed while the networked-object
// manager exists, removed with it. Every handle is resolved again on each
// use; one that does not resolve answers none.
#pragma once
#include <cstdint>
#include <map>

#include "game/player/NetSession.h"
#include "kit/ObjDup/DOHandle.h"

class DOPlayer;

// A DOPlayer as the player code sees it. Only the station that masters the
// object writes its data sets; a duplica reads and publishes nothing.
class NetPlayerAdapter : public game::NetPlayerObject {
 public:
  void Bind(DOPlayer* player) { player_ = player; }
  const game::PlayerNetState& State() const override;
  void Publish(const game::PlayerNetState& state) override;
  uint8_t LoadoutBits() const override;
  void SetPositionMode(uint8_t mode) override;
  void SetRotationMode(uint8_t mode) override;
  void AcquireLoadout(int32_t index) override;
  void SetDead() override;

 private:
  DOPlayer* player_ = nullptr;
  // The values the data sets do not carry (the herf target, pitch and
  // roll), and the state read last.
  mutable game::PlayerNetState state_;
};

// The life of the local DOPlayer: a spawn with a loadout at a place, a
// death, leaving the round.
namespace doplayer {
void Spawn(DOPlayer& player, int32_t loadout, const float position[3], float yaw);
void Die(DOPlayer& player);
void Despawn(DOPlayer& player);
bool IsAlive(const DOPlayer& player);
// The yaw written so that it moves by the shortest way round (it is never
// reduced to one turn): steps are 256ths of a turn.
int16_t UnwrapYaw(int16_t previous, int8_t yawSteps);
}  // namespace doplayer

class GameNetSession : public game::NetSession {
 public:
  // Installs the session for the player code (NetObjectManager::Create)
  // and removes it again (NetObjectManager::Destroy).
  static void Install();
  static void Remove();

  game::NetPlayerObject* ResolvePlayer(uint32_t handle) override;
  uint32_t LocalPersona() const override;
  uint32_t LocalPlayer() const override;
  int32_t GameType() const override;
  uint32_t ModeFlags() const override;
  bool RecordScoreForDeath(uint32_t victimPersona, uint32_t killer, int32_t weaponId) override;
  bool IsHunterTokenHolder(uint32_t doPlayer) const override;
  bool IsFriendly(uint32_t handle) const override;
  uint32_t ParticipantPlayer(uint32_t handle) const override;
  int32_t LocalOwnerClan() const override;
  const PlayerLoadout* SpawnLoadout(int32_t index) const override;
  int32_t LocalSpawnLoadoutIndex() const override;
  const PlayerLoadout* HunterLoadout() const override;
  void SetPersonaTeam(uint32_t persona, int32_t team) override;
  void DropCarriedObjects(const vrk::Vector4& position) override;
  uint32_t BombSiteHandle(const vrk::Creature* site) const override;
  bool AttemptBombDeploy(uint32_t site) override;
  bool AttemptBombPickup() override;
  bool AttemptFlagPickup(int32_t flagIndex) override;
  bool AttemptHunterTokenPickup() override;
  int32_t CarriedFlagTeam() const override;
  uint32_t NetworkReferenceOf(const vrk::Creature* creature) const override;
  int32_t TeamGroupId() const override;
  uint32_t TakePooledProjectile() override;
  uint32_t TakePooledHerfBarb() override;
  uint32_t TakePooledDroneSwarm() override;
  uint32_t TakePooledRiotWall() override;
  uint32_t TakePooledMine() override;
  void ReleasePooledProjectile(uint32_t handle) override;
  void ReleasePooledDroneSwarm(uint32_t handle) override;
  void ReleasePooledMine(uint32_t handle) override;
  void ReleasePooledRiotWall(uint32_t handle) override;
  void ReleasePooledHerfBarb(uint32_t handle) override;
  bool DeployRiotWall(uint32_t handle, const vrk::Vector3& position, int32_t team, float yaw) override;
  bool KillRiotWall(uint32_t handle) override;
  bool DeactivateRiotWall(uint32_t handle) override;
  bool ArmMine(uint32_t handle, const game::DevicePlacement& placement) override;
  bool ExplodeMine(uint32_t handle, const vrk::Vector3& position) override;
  bool DisarmMine(uint32_t handle) override;
  bool ClearMine(uint32_t handle) override;
  bool AttachHerfBarb(uint32_t handle, const game::DevicePlacement& placement) override;
  bool KillHerfBarb(uint32_t handle) override;
  bool DeactivateHerfBarb(uint32_t handle) override;
  bool ZapHerfBarbTarget(uint32_t handle, uint32_t target) override;
  bool ActivateDroneSwarm(uint32_t handle, const vrk::Vector3& position, int32_t team) override;
  bool MoveDroneSwarm(uint32_t handle, const vrk::Vector3& position) override;
  bool KillDroneSwarm(uint32_t handle, const vrk::Vector3& position) override;
  bool DeactivateDroneSwarm(uint32_t handle) override;
  int32_t LocalTeamIndex() const override;
  // In mp/Projectiles.cpp.
  bool LaunchProjectile(uint32_t handle, int32_t type, const vrk::Vector3& position,
                        const vrk::Vector3& angles) override;
  bool MoveProjectile(uint32_t handle, const vrk::Vector3& position) override;
  bool StickProjectile(uint32_t handle, const game::DevicePlacement& placement) override;
  bool ExplodeProjectile(uint32_t handle, const vrk::Vector3& position) override;
  bool DisarmProjectile(uint32_t handle) override;

  // The persona of a persona or player handle (0 when neither resolves).
  static Kit::DOHandle PersonaOf(Kit::DOHandle handle);

 private:
  std::map<uint32_t, NetPlayerAdapter> players_;
};
