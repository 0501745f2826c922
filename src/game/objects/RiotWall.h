// The deployable shield wall ("riotwall"): a physics object with two health
// pools (ordinary damage scaled by armour class, and electromagnetic damage
// of type 7), a limited lifetime and the deploy helper's presentation. It
// takes area blasts (broadcast group 3), settles onto the ground when it is
// placed a little above it, and is removed at once when deployed into a
// vehicle. Dying only queues the creature's deletion; Shutdown cleans up.
//
// Descriptor (132 bytes): the deploy parameters (56 bytes), health
// (negative: immune to all but type 7), electromagnetic health (negative:
// type 7 goes to the ordinary pool), armour class, lifetime in seconds and
// the mover parameters of the "physob" sub-behaviour (60 bytes). A
// descriptor that does not fit is reported and the wall then does nothing.
// Saved state: age, health, electromagnetic health, then the physics
// object's own.
#pragma once
#include <cstdint>
#include <memory>

#include "console/core/Address.h"
#include "game/objects/DeployHelper.h"
#include "game/objects/Movers.h"
#include "kit/ObjDup/DOHandle.h"
#include "world/creatures/Behavior.h"

namespace game {

struct DamageInfo;

struct RiotWallTune {
  DeployParams deploy;
  float health;
  float electromagneticHealth;
  int32_t armourClass;
  float lifetime;
  MoverParameters physics;
};
static_assert(sizeof(RiotWallTune) == 132);

const RiotWallTune* CheckRiotWallTune(const void* record, const vrk::RecordExtent& extent, const char* reader);

// What the code that places a wall for a networked wall hands it: the
// DORiotWall it publishes its life on (0: none).
struct RiotWallSpawnParams : public vrk::BehaviorParameters {
  uint32_t networkHandle = 0;
};

class RiotWall : public vrk::Behavior {
 public:
  static constexpr int32_t kDamageReply = 23;
  static constexpr float kGroundProbe = 3.0f;
  static constexpr uint32_t kGroundMask = 0x40;
  static constexpr uint32_t kClearedCategory = 1u << 3;
  static constexpr uint32_t kSetCategory = 1u << 21;

  ~RiotWall() override;
  vrk::String GetTypeName() const override;  // "riotwall"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  // Destruction presentation and deletion; once only.
  void Die();

  float GetAge() const { return age_; }
  float GetHealth() const { return health_; }
  float GetElectromagneticHealth() const { return electromagneticHealth_; }
  bool IsDead() const { return dead_; }
  const DeployHelper* GetDeployHelper() const { return deploy_.get(); }
  uint32_t GetNetworkHandle() const { return doHandle_; }
  int32_t GetTeam() const { return team_; }
  vrk::Behavior* GetPhysics() const { return physics_.get(); }

 private:
  bool Handle(const vrk::CreatureMessage& message);
  void Damage(DamageInfo& info);
  void SettleOnGround();
  bool BlockedByVehicle();
  void ReturnNetworkWall();

  const RiotWallTune* tune_ = nullptr;
  float age_ = 0.0f;
  float health_ = 0.0f;
  float electromagneticHealth_ = 0.0f;
  console::Ptr32<vrk::Behavior> physics_;
  std::unique_ptr<DeployHelper> deploy_;
  bool dead_ = false;
  int32_t team_ = 0;
  Kit::DOHandle doHandle_ = 0;  // the DORiotWall, 0: none
};

vrk::Behavior* RiotWallFactory(vrk::Creature* owner);
// Whether the creature's main behaviour is a riot wall.
bool IsRiotWall(const vrk::Creature* creature);

}  // namespace game
