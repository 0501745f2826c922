// The weapon base: every gun and carried item of a player is a Weapon made
// from its record in the weapon list. It checks and spends ammunition,
// fires a complete shot (aim, muzzle, refire delay, sound, discharge,
// network report) and falls back to a reload or a dry click when it cannot.
// Weapon classes override its virtual operations.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/core/WeaponRecord.h"
#include "game/player/PlayerInventory.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
struct CreatureMessage;
}  // namespace vrk

namespace game {

struct PlayerData;
class PlayerTune;
class GameCallback;
struct ImpactEffectElement;

// The angles of a shot in radians: [1] pitch (about y), [2] yaw (about z).
struct ShotAim {
  float angles[3] = {0, 0, 0};
  float Pitch() const { return angles[1]; }
  float Yaw() const { return angles[2]; }
};

class Weapon : public InventoryWeapon {
 public:
  Weapon(const WeaponRecord& record, PlayerData* playerData, const PlayerTune* playerTune, vrk::Creature* owner);
  ~Weapon() override;
  Weapon(const Weapon&) = delete;
  Weapon& operator=(const Weapon&) = delete;

  // Drops entries of both lists whose creature is gone.
  virtual void UpdateOwned(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune);
  virtual void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec);
  virtual bool UseItem(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec);
  // The common discharge: model effect, rumble, body animation, then a
  // thrown object or a projectile, and the shot pulse.
  virtual void Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* owner,
                         PlayerData& pd, const PlayerTune* tune);
  virtual void OnSelect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec);
  virtual void OnDeselect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec);
  virtual bool ClassifyTarget(vrk::Creature* candidate, int32_t& kind);
  virtual bool ConsumeAmmo(const WeaponRecord& rec);
  virtual bool CanFire(const WeaponRecord& rec);
  virtual bool AllowsAutoReload();
  virtual void OnOwnerDied();
  virtual void OnOwnerRevived();

  // One complete shot.
  void Fire(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec);
  // Takes one round from the clip; false when it is empty.
  bool TakeClipRound(PlayerData& pd);
  // After a shot failed for lack of ammunition: reload when the clip is not
  // full and a reserve exists, else click.
  bool ReloadOrDryFire(vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune, const WeaponRecord& rec);
  // On a trigger press: reload an empty clip, else click on a fresh press.
  bool ReloadOrDryFireWhenEmpty(vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune, const WeaponRecord& rec);
  void DryFire(const WeaponRecord& rec, vrk::Creature* owner, const PlayerTune* tune);

  // The record's fields kept by the weapon.
  float triggerHoldLimit = 0.0f;
  float reloadTime = 0.0f;
  vrk::Vector3 muzzleOffset;
  int32_t muzzleNode = 0;
  int32_t recordWords[5] = {};  // record 140..159
  uint8_t instantHitParams[WeaponRecordOffset::kInstantHitParamsSize] = {};
  // The weapon list the record came from: where the names and lists the
  // copied instant-hit block points at lie (it also keeps them loaded).
  vrk::RecordExtent listExtent;
  float chargeLevel = 0.0f;
  float chargeMax = 0.0f;
  PlayerData* playerData = nullptr;
  const PlayerTune* playerTune = nullptr;
  vrk::Creature* owner = nullptr;
  // Creatures the weapon class follows after firing, and the objects the
  // common discharge spawned, oldest first.
  std::vector<vrk::WeakRef> effectObjects;
  std::vector<vrk::WeakRef> spawnedObjects;

  bool EmptyClipClearsReady() const { return recordWords[0] != 0; }
  bool InstantHitFlag() const { return recordWords[1] != 0; }
  bool LocksOn() const { return recordWords[4] != 0; }
};

// A uniform random value in [-spread, +spread) from the engine's generator.
float ShotSpread(float spread);
// The aim of a shot: the view's angles (exact) or the body's yaw and the
// view pitch, each spread by a uniform random value (yaw drawn first).
ShotAim ComputeShotAim(const vrk::Creature& creature, const PlayerData& pd, bool exact, float yawSpread,
                       float pitchSpread);
// Where a shot starts; weapon may be null. Clamped against walls when asked
// (always for exact aim).
vrk::Vector4 ComputeMuzzlePosition(vrk::Creature& creature, const Weapon* weapon, const ShotAim& aim,
                                   const PlayerData& pd, bool exact, bool clamp);
// The unit x vector turned by the aim's pitch, then its yaw.
vrk::Vector3 AimDirection(const ShotAim& aim);
// A vector turned about y by the aim's pitch, then about z by its yaw.
vrk::Vector3 TurnByAim(const vrk::Vector3& v, const ShotAim& aim);
// Entry `index` of the record's shot effect names (record 172, count at
// 176); null past the end or when the array does not lie in the list.
const char* ShotEffectName(const WeaponRecord& rec, int32_t index);
// The muzzle part of the record's shot effects: every name of the list
// above started on the first-person model at node 0 (nothing without a
// model).
void PlayMuzzleEffects(PlayerData& pd, const WeaponRecord& rec);
// The player's eye: the creature's position raised by the eye height.
vrk::Vector3 EyePosition(const vrk::Creature& creature, const PlayerData& pd);

bool IsPrimaryTriggerActive(const Weapon& weapon, const PlayerData& pd);
bool IsSecondaryTriggerActive(const Weapon& weapon, const PlayerData& pd);
void PlayReloadSound(vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune, int32_t weaponId,
                     const WeaponRecord& rec);
// The player's shot pulse from the player tune (the end of every
// discharge).
void StartShotPulse(PlayerData& pd, const PlayerTune* tune);
// Switches the player's weapon light (the view effect slot) on or off with
// record 300's descriptor, not forced; nothing when the record has none.
void SwitchWeaponLight(PlayerData& pd, const WeaponRecord& rec, bool on);
// After every shot: the invisibility biomod goes off and the shot clock of
// the player statistics restarts.
void NotifyWeaponFired(PlayerData& pd, const PlayerTune* tune);
// The shot steps the gun classes share: a rumble effect on controller 0
// (none for a null name), an animation on the first-person model with its
// two animation-hold flags cleared first (nothing without a model).
void PlayShotRumble(const char* name);
void PlayOnViewModel(PlayerData& pd, const char* animation);
// A new shot context whose hits count in the player statistics: the
// weapon id and a flag (the caller holds its one reference).
GameCallback* NewShotCallback(int32_t weaponId, uint32_t flag);

// Told of every hit of an instant hit that asks for it: the creature hit
// (null for the world), whether something was hit, where and the shot's
// direction.
using InstantHitCallback = void (*)(vrk::Creature* hit, bool hitFlag, const vrk::Vector4& position,
                                    const vrk::Vector3& direction);
// The light flash of the record's flash block (record 188..211) at the
// point, turned by the aim: every weapon's muzzle flash goes through this,
// to the one flash routine the gameplay support installs (ShotEffectRoutines);
// nothing without it.
void StartWeaponLightFlash(const WeaponRecord& rec, const vrk::Vector4& at, const ShotAim& aim);

// The instant-hit description handed to the game's instant-hit routine.
struct InstantHitShot {
  vrk::Creature* owner = nullptr;
  int32_t weaponId = 0;
  ShotAim aim;
  vrk::Vector3 eye;
  vrk::Vector4 muzzle;
  float damage = 0.0f;
  float impact[7] = {};  // three floats, the mode word, three floats
  const uint8_t* instantHitParams = nullptr;
  vrk::RecordExtent paramsExtent;  // where the block's names and lists lie
  vrk::Creature* ignore = nullptr;
  bool instantHitFlag = false;
  GameCallback* callback = nullptr;
  InstantHitCallback hitCallback = nullptr;
  int32_t passThrough1 = 0;
  int32_t passThrough2 = 0;
};
// The game's instant-hit routine (traces the shot, sends the damage, draws
// the hit): installed by the gameplay support; without one a shot hits
// nothing and answers 0.
using InstantHitRoutine = int32_t (*)(const InstantHitShot& shot);
void SetInstantHitRoutine(InstantHitRoutine routine);
InstantHitRoutine GetInstantHitRoutine();
int32_t FireInstantHit(vrk::Creature* owner, PlayerData& pd, Weapon& weapon, const WeaponRecord& rec,
                       const ShotAim& aim, int32_t passThrough1, vrk::Creature* ignore, int32_t passThrough2,
                       GameCallback* callback, InstantHitCallback hitCallback = nullptr);

// The spawns of the discharge: a projectile (class, muzzle, direction,
// weapon id) and a thrown object (class, position, velocity). Installed by
// the projectile and grenade objects; without one nothing is spawned.
struct ShotSpawners {
  vrk::Creature* (*projectile)(vrk::Creature* owner, const char* className, const vrk::Vector4& muzzle,
                               const vrk::Vector3& direction, int32_t weaponId) = nullptr;
  vrk::Creature* (*grenade)(vrk::Creature* owner, const char* className, const vrk::Vector4& position,
                            const vrk::Vector3& velocity) = nullptr;
};
void SetShotSpawners(const ShotSpawners& spawners);
const ShotSpawners& GetShotSpawners();

// A record's light-flash or tracer block (six floats at record 188..211):
// colour, then intensity and duration of a flash (width and lifetime of a
// tracer), then the flash's forward offset (the tracer's length).
struct ShotLightBlock {
  float colour[3] = {0, 0, 0};
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
};
ShotLightBlock ReadShotLightBlock(const WeaponRecord& rec);
// The gameplay support's shot effects: a muzzle light flash (position,
// aim) and a shot tracer (from, to). Installed by the effect managers;
// without them nothing is drawn.
struct ShotEffectRoutines {
  void (*lightFlash)(const vrk::Vector4& position, const ShotAim& aim, const ShotLightBlock& flash) = nullptr;
  void (*tracer)(const ShotLightBlock& tracer, const vrk::Vector4& from, const vrk::Vector4& to) = nullptr;
  // The trail of an instant-hit block (record 160's, its tracer record at
  // its byte 60) from a start to an end point. The extent is where the
  // block's names and lists lie (the weapon list).
  void (*trail)(const uint8_t* instantHitParams, const vrk::RecordExtent& extent, const vrk::Vector4& from,
                const vrk::Vector4& to) = nullptr;
  // The impact element's decal at a world hit, when it names one.
  void (*impactDecal)(const ImpactEffectElement& element, const vrk::Vector3& point, const vrk::Vector3& normal) =
      nullptr;
  // The impact of an instant-hit block (record 160's) drawn at a point
  // along a unit direction: a shot that has no target to reach.
  void (*muzzleImpact)(const uint8_t* instantHitParams, const vrk::RecordExtent& extent, const vrk::Vector3& at,
                       const vrk::Vector3& direction) = nullptr;
};
void SetShotEffectRoutines(const ShotEffectRoutines& routines);
const ShotEffectRoutines& GetShotEffectRoutines();

}  // namespace game
