// Breakable scenery ("damageable"): crates, barrels and props that hold
// health, take hits through the damage message (scaled by their armour
// class), show wear through damage states that begin as health falls below
// fractions of the maximum, may drain on their own, and on destruction
// announce themselves, blast their death effect and are removed or left
// standing as a wreck. Health and whether the destroyed notice went out
// survive saving and restoring.
//
// Class record (60 bytes, 32-bit words; pointers are EE addresses inside
// the record): maximum health, armour class, fragile, group-1 member, keep
// wreck, may be made weak, contacts that destroy, seconds to removal,
// damage states {pointer, count}, death effect class, destruction sound,
// debris {pointer to {class name, count} pairs, count}, announcement (0
// kind 29, 1 kind 28, else none). The record is checked before use; one
// that does not fit is reported and the object then ignores hits.
//
// The placement's parameters may name, in their first word, the class of
// a collectible dropped where the object is destroyed; the debris is
// spawned around it through the game's random spawner.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class SoundInst;
}

namespace game {

// One damage state (32 bytes).
struct DamageStateEntry {
  float fraction;  // threshold = fraction x maximum health
  console::Ptr32<const char> effect;
  int32_t managedEffectId;  // nonzero: a managed effect instead of the named one
  int32_t managedParameter;
  console::Ptr32<const char> sound;
  int32_t node;           // negative: the creature's own frame
  float drainPercent;     // of maximum health per second while current
  int32_t modelVariant;
};
static_assert(sizeof(DamageStateEntry) == 32);

struct DamageableDebris {
  console::Ptr32<const char> className;
  int32_t count;
};
static_assert(sizeof(DamageableDebris) == 8);

struct DamageableTune {
  float maximumHealth;
  int32_t armourClass;
  int32_t fragile;      // 1: any hit is fatal, any contact destroys
  int32_t groupOne;     // member of broadcast group 1, answers hostile
  int32_t keepWreck;
  int32_t mayBeWeak;    // trigger value 1 makes the object weak
  int32_t contactCount; // contacts that destroy (0: none do)
  float removalTime;
  console::Ptr32<const DamageStateEntry> states;
  int32_t stateCount;
  console::Ptr32<const char> deathEffect;
  console::Ptr32<const char> deathSound;
  console::Ptr32<const DamageableDebris> debris;
  int32_t debrisCount;
  int32_t announcement;
};
static_assert(sizeof(DamageableTune) == 60);

// The record, or null (reported) when it, a list or a name it points to
// does not lie where it may reach, or a count is negative.
const DamageableTune* CheckDamageableTune(const void* record, const vrk::RecordExtent& extent, const char* reader);

struct ManagedEffect;

class Damageable : public vrk::Behavior {
 public:
  static constexpr float kFatal = 3.4028235e38f;
  static constexpr int32_t kAnnounceKind0 = 29;
  static constexpr int32_t kAnnounceKind1 = 28;

  ~Damageable() override;
  vrk::String GetTypeName() const override;  // "damageable"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  // The one way health changes: amount off health (all of it when fragile),
  // destruction when it crosses 0, else the damage states crossed begin.
  void ApplyDamage(float amount, vrk::Creature* attacker);
  // Credits the creature with the death effect when the behaviour is a
  // damageable; the value goes with it as the effect's source id.
  static void SetInstigator(vrk::Behavior* behavior, vrk::Creature* instigator, int32_t value);

  float GetHealth() const { return health_; }
  bool IsDestroyed() const { return destroyed_; }
  bool IsDeathPending() const { return deathPending_; }
  bool IsWeak() const { return weak_; }
  bool WasNoticeSent() const { return noticeSent_; }
  float GetRemovalTimer() const { return removalTimer_; }
  // Index of the current damage state, -1 for none.
  int32_t GetCurrentState() const { return current_; }
  const DamageableTune* GetTune() const { return tune_; }
  // The managed effect the current state shows, or null.
  const ManagedEffect* GetStateAttachment() const { return stateAttachment_; }

 private:
  void Contact();
  void Damage(const vrk::CreatureMessage& message);
  void Process(float dt);
  void Destruction(vrk::Creature* attacker);
  void BeginState(int32_t index);
  void RunDeath();
  vrk::Vector3 DeathDirection();
  void SendDestroyedNotice();
  void ClearStateVisuals();
  void ShowWreckModel();
  void SpawnDrop();
  bool Drains() const;

  const DamageableTune* tune_ = nullptr;
  float health_ = 0.0f;
  bool destroyed_ = false;
  int32_t current_ = -1;
  vrk::WeakRef stateEffect_;
  // The current state's record in the game's managed-effect list.
  ManagedEffect* stateAttachment_ = nullptr;
  vrk::SoundInst* stateSound_ = nullptr;
  bool deathPending_ = false;
  bool forcedProcessing_ = false;
  bool noticeSent_ = false;
  float removalTimer_ = 0.0f;
  bool weak_ = false;
  int32_t contacts_ = 0;
  vrk::WeakRef instigator_;
  int32_t instigatorValue_ = 0;
  // The collectible class dropped at destruction (none: empty).
  vrk::Symbol dropClass_;
};

vrk::Behavior* DamageableFactory(vrk::Creature* owner);

}  // namespace game
