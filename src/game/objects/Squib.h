// The squib: a one-shot blast ("squib" behaviour). It lies dormant until
// detonated; then it plays its sound, tells the world, starts its flash,
// decal, camera shake and timed effects, and over the following ticks hurts,
// stuns and pushes every member of broadcast group 3 within its radius:
// most at the centre, least at the edge. Afterwards it deletes its creature,
// or, when a region owns the creature, falls dormant again.
//
// Class record (88 bytes, 32-bit words; pointers are EE addresses inside
// the record): damage kind, maximum and minimum damage, maximum and minimum
// push, radius, sound name, noise kind, debris {pointer to {class name,
// count} pairs, count}, flash {colour (3 floats), intensity, duration,
// forward offset}, camera shake {name, start flag}, decal {texture name,
// enable word}, timed effects {pointer to 36-byte effect records whose
// first float is the time they start at, count}. The record is checked
// before use; one that does not fit is reported and the squib then only
// waits out its states.
#pragma once
#include <cstdint>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/CreatureEffects.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/regions/ResourceRef.h"

namespace vrk {
class ProbeAccelerator;
}

namespace game {

class GameCallback;

// The height above its origin at which a squib aims and looks from.
inline constexpr float kSquibAimHeight = 6.0f;
// The weapon whose record may carry the flash-bang's facing angle.
inline constexpr int32_t kFlashBangWeaponId = 111;

struct SquibDebris {
  console::Ptr32<const char> className;
  int32_t count;
};
static_assert(sizeof(SquibDebris) == 8);

struct SquibFlash {
  float colour[3];
  float intensity;
  float duration;
  float forwardOffset;
};
static_assert(sizeof(SquibFlash) == 24);

struct SquibDecal {
  console::Ptr32<const char> texture;
  int32_t enable;
};

struct SquibClassRecord {
  int32_t damageKind;  // 0-6; 1 also hits every victim at once, unseen
  float maximumDamage;
  float minimumDamage;
  float maximumPush;
  float minimumPush;
  float radius;
  console::Ptr32<const char> sound;
  int32_t noiseKind;  // 0, 1 or 3: event kinds 0x19, 0x1a, 0x1b
  console::Ptr32<const SquibDebris> debris;
  int32_t debrisCount;
  SquibFlash flash;
  console::Ptr32<const char> cameraShake;
  int32_t cameraShakeStart;
  SquibDecal decal;
  console::Ptr32<const vrk::EffectRecord> timedEffects;  // delay: the time it starts
  int32_t timedEffectCount;
};
static_assert(sizeof(SquibClassRecord) == 88);

// The record, or null (reported) when it or a list or name it points to
// does not lie where it may reach.
const SquibClassRecord* CheckSquibClassRecord(const void* record, const vrk::RecordExtent& extent, const char* reader);

// The damage type a damage kind sends (0 -> 3, 1 -> 7, 3 -> 8, 4 -> 1,
// 5 -> 2, 6 -> 5); -1 for kind 2 (stun) and kinds outside 0-6.
int32_t SquibDamageType(int32_t kind);
// max at the centre falling linearly to min at the radius; 0 when the
// maximum or the radius is not positive.
float SquibFalloff(float maximum, float minimum, float radius, float distance);

// What the gameplay support does for squibs and missiles: a light flash, a
// decal, one creature of a debris class at a random spot around the squib
// (asked count times, index 0 to count - 1), and a light bound to a
// creature (a missile's motor light: radius, offset, colour). Without them
// none of these happen.
struct SquibServices {
  void (*flash)(const vrk::Vector3& position, const vrk::Vector3& orientation, const SquibFlash& block) = nullptr;
  void (*attachLight)(vrk::Creature* creature, float radius, const vrk::Vector3& offset, const float colour[3]) =
      nullptr;
  void (*decal)(const vrk::Vector3& position, const vrk::Vector3& direction, const SquibDecal& block,
                const vrk::RecordExtent& extent) = nullptr;
  void (*spawnDebris)(const char* className, vrk::Creature* around, int32_t index, int32_t count) = nullptr;
};
void SetSquibServices(const SquibServices* services);
const SquibServices* GetSquibServices();

// Spawn parameters SpawnSquib hands to the new creature; they hold a
// reference to the blast context until they go.
struct SquibSpawnParams : public vrk::BehaviorParameters {
  ~SquibSpawnParams() override;
  vrk::Creature* instigator = nullptr;
  int32_t sourceId = 0;
  vrk::Creature* second = nullptr;
  vrk::Vector3 direction{0.0f, 0.0f, 1.0f};
  GameCallback* blastContext = nullptr;  // the squib takes a reference of its own
  uint8_t spawnFlag = 0;
};

// Creates a creature of a squib class (or of a gas cloud class, which gets
// a gas cloud's creation record instead) at the position, turned by the
// orientation, with the spawner as parent: instigator, the source id (the
// second word of sourceRecord, 0 without one), the second creature, the
// blast direction ((0, 0, 1) without one) and a reference to the context in
// contextHolder go with it. It does not detonate. Null, creating nothing,
// for a class that is not a squib.
vrk::Creature* SpawnSquib(vrk::Creature* spawner, const char* className, const vrk::Vector3& position,
                          const vrk::Vector3& orientation, vrk::Creature* instigator, const int32_t* sourceRecord,
                          vrk::Creature* second, const vrk::Vector3* direction, GameCallback** contextHolder,
                          uint8_t spawnFlag);
// SpawnSquib, then detonates the new squib and links it into its region.
// The caller's reference in contextHolder is taken over: the holder is
// emptied and the reference released.
vrk::Creature* SpawnAndDetonateSquib(vrk::Creature* spawner, const char* className, const vrk::Vector3& position,
                                     const vrk::Vector3& orientation, vrk::Creature* instigator,
                                     const int32_t* sourceRecord, vrk::Creature* second,
                                     const vrk::Vector3* direction, GameCallback** contextHolder, uint8_t spawnFlag);
// The blast radius of a squib or gas cloud class; 0 for other or unknown
// classes.
float GetBlastRadiusOfClass(const char* className);

class Squib : public vrk::Behavior {
 public:
  enum State : int32_t { kDormant = 0, kDetonating = 1, kRunning = 2, kFinished = 3 };
  static constexpr int kVictimsPerTick = 3;
  static constexpr int kBlastGroup = 3;

  ~Squib() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Shutdown() override;
  // With spawn parameters (a SquibSpawnParams, handed over as an object
  // made by code: parameters without a known extent) or without (a placed
  // squib: the creature is its own instigator).
  void Initialise(const void* parameters) override;

  // Detonates the creature's squib when it is dormant; nothing otherwise.
  static void Detonate(vrk::Creature* creature);
  void Update(float dt);

  State GetState() const { return state_; }
  int GetVictimCount() const { return static_cast<int>(victims_.size()); }
  const SquibClassRecord* GetClassRecord() const { return record_; }
  // The source id its damage carries (a networked owner's persona).
  int32_t GetSourceId() const { return sourceId_; }
  // The squib's own probe for its line tests while victims remain.
  const vrk::ProbeAccelerator* GetProbe() const { return probe_; }

 private:
  void CollectVictims();
  void StartBlast();
  void SpawnDebris();
  // Hurts, stuns and pushes the next victims; true when none are left.
  bool ApplyBlast();
  void Hit(vrk::Creature* victim, float distance);
  bool StartTimedEffects(float before, float after);
  vrk::Creature* Instigator() const;
  vrk::Vector3 Position() const;
  void DropProbe();

  const SquibClassRecord* record_ = nullptr;
  State state_ = kDormant;
  vrk::WeakRef instigator_;
  GameCallback* blastContext_ = nullptr;
  int32_t sourceId_ = 0;
  vrk::WeakRef second_;
  float sinceDetonation_ = 0.0f;
  float running_ = 0.0f;
  std::vector<vrk::WeakRef> victims_;
  vrk::ProbeAccelerator* probe_ = nullptr;
  vrk::Vector3 direction_{0.0f, 0.0f, 1.0f};
  uint8_t spawnFlag_ = 0;
};

vrk::Behavior* SquibFactory(vrk::Creature* owner);

}  // namespace game
