// The networked game as the player sees it: the session's objects reached
// through their DO handles. The networking layer installs a session while
// a networked game runs; outside one there is none and the player's
// network operations do nothing. Handles are resolved on every use; one
// that does not resolve to a live object of the expected class answers
// none and is reported by the session through the kit's error channel.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "game/player/PlayerNetState.h"

namespace vrk {
class Creature;
}

class PlayerLoadout;

namespace game {

class PlayerBehavior;
struct DevicePlacement;

// A resolved DOPlayer: its published state, the loadouts it owns and the
// update modes of its position and rotation data sets.
class NetPlayerObject {
 public:
  virtual ~NetPlayerObject() = default;
  virtual const PlayerNetState& State() const = 0;
  // Publishes the state (only what changed travels).
  virtual void Publish(const PlayerNetState& state) = 0;
  // Bit i: the participant owns spawn loadout i.
  virtual uint8_t LoadoutBits() const = 0;
  // DataSetControl::SetMode on the position or rotation data set.
  virtual void SetPositionMode(uint8_t mode) = 0;
  virtual void SetRotationMode(uint8_t mode) = 0;
  // The remote call granting a loadout (skipped when its bit is set).
  virtual void AcquireLoadout(int32_t index) = 0;
  virtual void SetDead() = 0;
};

class NetSession {
 public:
  virtual ~NetSession() = default;
  virtual NetPlayerObject* ResolvePlayer(uint32_t handle) = 0;
  // The local participant's DOPersona and DOPlayer handles.
  virtual uint32_t LocalPersona() const = 0;
  virtual uint32_t LocalPlayer() const = 0;
  virtual int32_t GameType() const = 0;
  // The DOSession description's mode flags (1 friendly fire, 2 arms race).
  virtual uint32_t ModeFlags() const = 0;
  // False when the DOSession does not resolve.
  virtual bool RecordScoreForDeath(uint32_t victimPersona, uint32_t killer, int32_t weaponId) = 0;
  virtual bool IsHunterTokenHolder(uint32_t doPlayer) const = 0;
  virtual bool IsFriendly(uint32_t handle) const = 0;
  // The DOPlayer handle of the participant whose persona or player handle
  // this is (VisitPersonas); 0 when none.
  virtual uint32_t ParticipantPlayer(uint32_t handle) const = 0;
  // The local participant's owner clan (the model variant its avatar
  // wears).
  virtual int32_t LocalOwnerClan() const { return 0; }
  // MPGame: the spawn loadout records (indexes 0 to 5), the index the
  // local player spawned with, the hunter loadout of the settings.
  virtual const PlayerLoadout* SpawnLoadout(int32_t index) const = 0;
  virtual int32_t LocalSpawnLoadoutIndex() const = 0;
  virtual const PlayerLoadout* HunterLoadout() const = 0;
  virtual void SetPersonaTeam(uint32_t persona, int32_t team) = 0;
  virtual void DropCarriedObjects(const vrk::Vector4& position) = 0;
  // The bomb site's network handle; 0 for a creature that is not one.
  virtual uint32_t BombSiteHandle(const vrk::Creature* site) const = 0;
  // The pick-up and deploy requests of the shared match objects; false
  // when the object does not resolve.
  virtual bool AttemptBombDeploy(uint32_t site) = 0;
  virtual bool AttemptBombPickup() = 0;
  virtual bool AttemptFlagPickup(int32_t flagIndex) = 0;
  virtual bool AttemptHunterTokenPickup() = 0;
  // The team (0 or 1) of the flag the local player carries, -1 for none.
  virtual int32_t CarriedFlagTeam() const { return -1; }
  // The networked objects the weapons reach: a creature's networked object
  // (its network reference), the broadcast group of the avatars the local
  // side may attack and the next free entries of the shared pools. The
  // defaults answer as a session that maps no creature and has no pool: 0,
  // group 18.
  virtual uint32_t NetworkReferenceOf(const vrk::Creature*) const { return 0; }
  virtual int32_t TeamGroupId() const { return kNoTeamGroup; }
  virtual uint32_t TakePooledProjectile() { return 0; }
  virtual uint32_t TakePooledHerfBarb() { return 0; }
  virtual uint32_t TakePooledDroneSwarm() { return 0; }
  virtual uint32_t TakePooledRiotWall() { return 0; }
  virtual uint32_t TakePooledMine() { return 0; }
  // A launched object's networked object back to its pool as the object
  // ends (a projectile, a drone swarm, a mine, a riot wall or a herf barb);
  // a session without pools keeps none.
  virtual void ReleasePooledProjectile(uint32_t) {}
  virtual void ReleasePooledDroneSwarm(uint32_t) {}
  virtual void ReleasePooledMine(uint32_t) {}
  virtual void ReleasePooledRiotWall(uint32_t) {}
  virtual void ReleasePooledHerfBarb(uint32_t) {}
  // The life of a riot wall's networked object mastered here: standing for
  // a team at a place and yaw (radians), killed (its duplicas are told) or
  // taken down without a word. False when the handle names no riot wall
  // this station masters; a session without pools has none.
  virtual bool DeployRiotWall(uint32_t, const vrk::Vector3&, int32_t /*team*/, float /*yaw*/) { return false; }
  virtual bool KillRiotWall(uint32_t) { return false; }
  virtual bool DeactivateRiotWall(uint32_t) { return false; }
  // Likewise a mine's (armed where it was placed, exploded at a position,
  // disarmed, or cleared without a word) and a herf barb's (attached where
  // it struck, killed, deactivated without a word, or zapping the
  // networked object of target).
  virtual bool ArmMine(uint32_t, const DevicePlacement&) { return false; }
  virtual bool ExplodeMine(uint32_t, const vrk::Vector3&) { return false; }
  virtual bool DisarmMine(uint32_t) { return false; }
  virtual bool ClearMine(uint32_t) { return false; }
  virtual bool AttachHerfBarb(uint32_t, const DevicePlacement&) { return false; }
  virtual bool KillHerfBarb(uint32_t) { return false; }
  virtual bool DeactivateHerfBarb(uint32_t) { return false; }
  virtual bool ZapHerfBarbTarget(uint32_t, uint32_t /*target*/) { return false; }
  // And a drone swarm's: deployed by a team at a place, moved, killed at
  // a place (its duplicas are told) or taken down without a word.
  virtual bool ActivateDroneSwarm(uint32_t, const vrk::Vector3&, int32_t /*team*/) { return false; }
  virtual bool MoveDroneSwarm(uint32_t, const vrk::Vector3&) { return false; }
  virtual bool KillDroneSwarm(uint32_t, const vrk::Vector3&) { return false; }
  virtual bool DeactivateDroneSwarm(uint32_t) { return false; }
  // The local participant's team (-1: none).
  virtual int32_t LocalTeamIndex() const { return -1; }
  // Likewise the pooled projectile of a grenade or missile thrown here:
  // launched (its type, position and angles in radians), moved, stuck where
  // it struck, exploded at a position or disarmed (its duplicas are told of
  // both).
  virtual bool LaunchProjectile(uint32_t, int32_t /*type*/, const vrk::Vector3&, const vrk::Vector3&) { return false; }
  virtual bool MoveProjectile(uint32_t, const vrk::Vector3&) { return false; }
  virtual bool StickProjectile(uint32_t, const DevicePlacement&) { return false; }
  virtual bool ExplodeProjectile(uint32_t, const vrk::Vector3&) { return false; }
  virtual bool DisarmProjectile(uint32_t) { return false; }

  static constexpr int32_t kNoTeamGroup = 18;
};

// The running session; null outside a networked game.
void SetNetSession(NetSession* session);
NetSession* GetNetSession();

// What the player's mirror reads from the part of the player built above
// it: the third-person puppet's two animation codes (its body state and
// upper-body pose). The session installs the puppet's; unset, the codes
// read as nothing playing.
struct PuppetCodes {
  uint8_t movement = 0;
  uint8_t pose = 0;
};
struct PlayerNetLinks {
  PuppetCodes (*puppetCodes)(PlayerBehavior& player) = nullptr;
};
void SetPlayerNetLinks(const PlayerNetLinks& links);
const PlayerNetLinks& GetPlayerNetLinks();

}  // namespace game
