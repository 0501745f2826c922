// The avatars that show another station's deployed devices here: its
// mines ("mineavatar"), riot walls ("riotwallavatar"), herf barbs
// ("herfbarbavatar") and drone swarms ("attackdronesavatar"). Each is born
// by its game object (mp/Deployables) with the creation record below and
// wraps the component the single-player device uses: the mine component
// and sensor, the deploy helper, the herf barb's effects, the drone swarm.
// The device's master's events reach them as the messages below.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/objects/AttachmentFollower.h"
#include "kit/ObjDup/DOHandle.h"
#include "mp/objects/DeviceEventForwarding.h"
#include "net/ddl/GameDDL.h"
#include "world/creatures/Behavior.h"
#include "world/regions/ResourceRef.h"

namespace game {
class AttackDroneSwarm;
class DeployHelper;
class HerfBarbFx;
class MineComponent;
class MineSensor;
struct AttackDroneTune;
struct HerfBarbParams;
struct MineParams;
}  // namespace game

namespace deviceavatars {

// What the devices' game objects send their avatars.
using deviceevents::kHerfBarbDieId;
using deviceevents::kHerfBarbZapId;
using deviceevents::kMineDisarmId;
using deviceevents::kMineExplodeId;
using deviceevents::kDronesDieId;
using deviceevents::kRiotWallDieId;

// The birth record of an avatar: its device's handle, and what its kind
// adds (the swarm's and wall's team, the mine's and barb's place, the
// barb's owner persona).
struct Parameters : vrk::BehaviorParameters {
  Kit::DOHandle handle;
  int32_t team = 0;
  StickyPos sticky;
  Kit::DOHandle owner;
};

// Where a device's attachment record puts it on this station: on the local
// player (a fixed point on it, whatever the record says), on another
// player's or a vehicle's avatar, or in the world; a record naming a
// creature this station does not show places it nowhere (kind none).
game::AttachmentRecord ResolveStickyRecord(const StickyPos& sticky);

// The behaviours' shared part: the birth record, and the surface a mine or
// barb sticks to.
class DeviceAvatar : public vrk::Behavior {
 public:
  Kit::DOHandle GetHandle() const { return handle_; }

 protected:
  // The birth record, or null for a creature not born by a game object.
  const Parameters* Record(const void* parameters) const;
  // Attaches to the record's surface: a creature's surface is followed at
  // the end of each tick, and a device on the local player is not drawn
  // for that player.
  void Attach(const StickyPos& sticky);

  Kit::DOHandle handle_;
  game::AttachmentFollower follower_;
  bool following_ = false;
};

class MineAvatar : public DeviceAvatar {
 public:
  ~MineAvatar() override;
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Shutdown() override;

  const game::MineComponent* GetComponent() const { return component_; }
  bool IsDisarmed() const { return disarmed_; }
  // How often it asked the mine's master to set the mine off.
  int32_t GetDetonationRequests() const { return requests_; }
  // The squib its explosion set off (null: none, or gone).
  vrk::Creature* GetSquib() const { return squib_.Get<vrk::Creature>(); }

 private:
  void Process(float dt);
  void Explode(const float* at);
  bool SetsOff(const DOMine& mine) const;

  const game::MineParams* params_ = nullptr;
  game::MineSensor* sensor_ = nullptr;
  game::MineComponent* component_ = nullptr;
  bool disarmed_ = false;
  int32_t requests_ = 0;
  vrk::WeakRef squib_;
};

class RiotWallAvatar : public DeviceAvatar {
 public:
  ~RiotWallAvatar() override;
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Shutdown() override;

  const game::DeployHelper* GetDeployHelper() const { return deploy_; }
  bool HasCollapsed() const { return collapsed_; }

 private:
  game::DeployHelper* deploy_ = nullptr;
  bool collapsed_ = false;
};

class HerfBarbAvatar : public DeviceAvatar {
 public:
  ~HerfBarbAvatar() override;
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Shutdown() override;

  const game::HerfBarbFx* GetFx() const { return fx_; }
  bool IsDead() const { return dead_; }
  // The creature the last zap went to (null: none or not shown here).
  vrk::Creature* GetLastZapped() const { return zapped_.Get<vrk::Creature>(); }

 private:
  const game::HerfBarbParams* params_ = nullptr;
  game::HerfBarbFx* fx_ = nullptr;
  Kit::DOHandle owner_;
  vrk::WeakRef zapped_;
  bool dead_ = false;
};

class AttackDronesAvatar : public DeviceAvatar {
 public:
  // The broadcast group searched for targets by who deployed them.
  static constexpr int32_t kGroupEveryone = 18;
  static constexpr int32_t kGroupOfTeam0 = 20;  // team 0's drones hunt team 1's avatars
  static constexpr int32_t kGroupOfTeam1 = 19;
  // Drones of no team outside deathmatch: they go at once.
  static constexpr int32_t kGroupNone = 24;
  static constexpr float kSearchInterval = 0.1f;
  static constexpr float kSightRise = 50.0f;

  ~AttackDronesAvatar() override;
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Shutdown() override;

  game::AttackDroneSwarm* GetSwarm() const { return swarm_; }
  int32_t GetGroup() const { return group_; }
  vrk::Creature* GetTarget() const { return target_.Get<vrk::Creature>(); }
  int32_t GetShots() const { return shots_; }
  bool IsDismissed() const { return dismissed_; }

 private:
  struct Drone {
    uint8_t index = 0;
    float timer = 0.0f;
  };
  void Process(float dt);
  void Search();

  const game::AttackDroneTune* tune_ = nullptr;
  game::AttackDroneSwarm* swarm_ = nullptr;
  vrk::WeakRef target_;
  float searchTimer_ = 0.0f;
  std::vector<Drone> drones_;
  int32_t team_ = 0;
  int32_t group_ = kGroupEveryone;
  int32_t shots_ = 0;
  bool dismissed_ = false;
};

// Registers the four behaviour types (how many were registered).
int Register();

}  // namespace deviceavatars
