// Grenades and gas clouds. A grenade ("grenade" behaviour) counts its fuse,
// may go off on contact or when a player avatar, vehicle or assault base
// touches it, warns those it flies at, and when it goes off does what its
// type says: hurt itself to death (types 1 and 4, and 0 and 6 unless told
// to blast directly), birth its explosion (0 and 6), or birth a class in
// its place (2: a gas cloud, 5: a device). It goes off once. A gas cloud
// ("gascloud" behaviour) stuns and poisons every creature inside it for its
// lifetime.
//
// Grenade record (264 bytes, 32-bit words; pointers are EE addresses
// inside the record): type, physical-body flag, damageable flag, physical
// body parameters (60 bytes), damageable parameters (60 bytes; the first
// word is the health), use-prompt text, fuse time, warning radius,
// explosion class, explosion sound, spawned class, go-off-on-contact,
// touch-sets-off, fuse-does-not-set-off, go-off-at-rest, only-over-ground,
// disarm-by-EMP, disarm effect, disarm sound, removal time, effect-set flag
// and its variant list {pointer, count} (then 28 unused bytes), danger
// radius, collision distance, attachment list {pointer, count}, stick
// flag, light-flash block pointer, resting removal time, launch value.
//
// Gas cloud record (44 bytes): lifetime, radius, top, bottom, stun per
// second, damage per second, puff effect name, puff spacing, cloud effect
// name, fade time, loop sound name. Both records are checked before use.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/CreatureAttachments.h"
#include "game/objects/Missiles.h"
#include "game/objects/Movers.h"
#include "world/creatures/Behavior.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/regions/ResourceRef.h"

namespace vrk {
class SoundInst;
}

namespace game {

class GameCallback;

struct GrenadeParameters {
  int32_t type;
  int32_t physicalBody;
  int32_t damageable;
  uint8_t bodyParameters[60];
  float health;  // the first word of the damageable's parameters
  uint8_t damageableRest[56];
  console::Ptr32<const char> usePrompt;
  float fuseTime;
  float warningRadius;
  console::Ptr32<const char> explosionClass;
  console::Ptr32<const char> explosionSound;
  console::Ptr32<const char> spawnClass;
  int32_t goOffOnContact;
  int32_t touchSetsOff;
  int32_t fuseDoesNotSetOff;
  int32_t goOffAtRest;
  int32_t onlyOverGround;
  int32_t empDisarms;
  console::Ptr32<const char> disarmEffect;
  console::Ptr32<const char> disarmSound;
  float removalTime;
  int32_t effectSet;
  BehaviorFxList effects;
  uint8_t effectRest[28];
  float dangerRadius;
  float collisionDistance;
  console::Ptr32<const CreatureAttachment> attachments;
  int32_t attachmentCount;
  int32_t stick;
  uint32_t flash;
  float restRemovalTime;
  int32_t launchValue;
};
static_assert(sizeof(GrenadeParameters) == 264);

struct GasCloudParameters {
  float lifetime;
  float radius;
  float top;
  float bottom;
  float stunPerSecond;
  float damagePerSecond;
  console::Ptr32<const char> puffEffect;
  float puffSpacing;
  console::Ptr32<const char> cloudEffect;
  float fadeTime;
  console::Ptr32<const char> loopSound;
};
static_assert(sizeof(GasCloudParameters) == 44);

const GrenadeParameters* CheckGrenadeParameters(const void* record, const vrk::RecordExtent& extent,
                                                const char* reader);
const GasCloudParameters* CheckGasCloudParameters(const void* record, const vrk::RecordExtent& extent,
                                                  const char* reader);

// The creation record of a grenade: its thrower and pooled networked
// projectile (none outside a network game) until the grenade takes it
// over.
struct GrenadeSpawnRecord : public vrk::BehaviorParameters {
  vrk::WeakRef thrower;
  mutable PooledProjectile projectile;
};
// The creation record of a gas cloud: its thrower, the networked persona
// credited with its damage and a reference to the shot context (none when
// a grenade spawns it), released with the record.
struct GasCloudRecord : public vrk::BehaviorParameters {
  ~GasCloudRecord() override;
  vrk::WeakRef thrower;
  uint32_t persona = 0;
  GameCallback* context = nullptr;
};

// Throws a grenade of the class from the position at the launch velocity,
// with the owner (may be null) as thrower and parent, linked into its
// region. In a network game it is bound to the next pooled networked
// projectile, a riot wall class to the next pooled riot wall (none free:
// null, nothing created); outside one it is thrown without. A grenade that answers its mass is pushed to the velocity at a
// point a little above its centre, so that it spins, and then refuses
// further pushes.
vrk::Creature* SpawnGrenade(vrk::Creature* owner, const char* className, const vrk::Vector3& position,
                            const vrk::Vector3& velocity);

// The velocity over the last tick, from the last position to the current
// one; false (no estimate) for a tick that is not positive.
bool EstimateVelocity(const vrk::Vector3& current, const vrk::Vector3& last, float dt, vrk::Vector3& out);

class Grenade : public vrk::Behavior {
 public:
  // The owner's own touch counts only after this much fuse.
  static constexpr float kOwnerTouchDelay = 0.25f;
  static constexpr float kType5Lifetime = 10.0f;

  // The game event (category and kind) a live grenade that has come down
  // sends its AI listeners.
  static constexpr int32_t kLandedCategory = 10;
  static constexpr int32_t kLandedKind = 21;

  // Collision category of a stuck grenade (with mask 0).
  static constexpr uint32_t kStuckCategory = 0x180000;

  ~Grenade() override;
  // Its own messages, then (but for impact damage) those of the behaviours
  // it added; handled when any handled it.
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  void Update(float dt);
  // The contacts of its move: first-contact and touch rules.
  void ProcessContacts(const MoverContacts& contacts);
  // Goes off, once: nothing when disarmed or gone off already.
  void Explode();

  bool HasGoneOff() const { return goneOff_; }
  bool HasWarned() const { return warned_; }
  bool IsStuck() const { return stuck_; }
  // The pooled networked projectile it carries (0: none).
  uint32_t GetPooledProjectile() const { return pooled_.Get(); }
  // The behaviour it added through the factory, or null.
  vrk::Behavior* Added(vrk::BehaviorFactory factory) const;
  float GetElapsed() const { return elapsed_; }
  const BehaviorFxSet* GetEffectSet() const { return effects_.get(); }

 private:
  // A player avatar, vehicle or assault base touching it sets it off; its
  // owner only after kOwnerTouchDelay of fuse.
  void TouchTest(vrk::Creature* toucher);
  bool HandleOwn(const vrk::CreatureMessage& message);
  void AddBodies();
  void DestroyAdded();
  // Stays at the frame: the physical body goes and the grenade no longer
  // collides.
  void Stick(vrk::Creature* struck, const vrk::Matrix& frame);
  bool Warn();
  void SendNotices(int32_t reaction, std::vector<vrk::Creature*>& list, const vrk::Vector3& direction,
                   const vrk::Vector3& velocity);
  void SpawnInPlace();
  vrk::Vector3 Position() const;

  const GrenadeParameters* params_ = nullptr;
  vrk::WeakRef thrower_;
  vrk::WeakRef owner_;
  vrk::Vector3 start_;
  vrk::Vector3 aimed_;  // from the owner notice
  bool hasAimed_ = false;
  bool landed_ = false;  // it has touched something
  vrk::Vector3 lastPosition_;
  float lastDt_ = 0.0f;
  float elapsed_ = 0.0f;
  float total_ = 0.0f;
  bool goneOff_ = false;
  bool disarmed_ = false;
  bool warned_ = false;
  bool directBlast_ = false;
  bool pushAllowed_ = true;
  bool stuck_ = false;
  std::vector<console::Ptr32<vrk::Behavior>> added_;
  std::vector<vrk::WeakRef> warnedCreatures_;
  std::unique_ptr<BehaviorFxSet> effects_;
  PooledProjectile pooled_;
};

class GasCloud : public vrk::Behavior {
 public:
  static constexpr int kSectors = 8;
  // Who a cloud hurts: the members of this broadcast group.
  static constexpr int kVictimGroup = 0;
  // What shortens a sector: the world geometry a line probe meets.
  static constexpr uint32_t kWallMask = 0x440;

  ~GasCloud() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  void Update(float dt);
  // Inside: between bottom and top (inclusive) and nearer than its
  // sector's extent horizontally.
  bool IsInside(const vrk::Vector3& point) const;
  float GetRemaining() const { return remaining_; }
  bool IsGone() const { return gone_; }
  float GetExtent(int sector) const { return extent_[sector]; }
  int GetEffectCount() const { return static_cast<int>(effects_.size()); }
  const vrk::SoundInst* GetLoopSound() const { return loop_; }

 private:
  // Each sector reaches the radius, or the first wall along it.
  void MeasureSectors(const vrk::Vector3& centre);
  void StartPuffs(const vrk::Vector3& centre);
  void FadeLoop();
  void Hurt(vrk::Creature* victim, float dt);
  void ReleaseAll();

  const GasCloudParameters* params_ = nullptr;
  vrk::WeakRef thrower_;
  uint32_t persona_ = 0;
  GameCallback* context_ = nullptr;
  float remaining_ = 0.0f;
  float extent_[kSectors] = {};
  bool gone_ = false;
  std::vector<vrk::WeakRef> effects_;
  vrk::SoundInst* loop_ = nullptr;
};

vrk::Behavior* GrenadeFactory(vrk::Creature* owner);
vrk::Behavior* GasCloudFactory(vrk::Creature* owner);

}  // namespace game
