// The player's biomods: the special powers fed by one bio-energy pool and
// one shared charge. `Biomod` is the base of the five powers (the base
// itself stands for a type that has no class); `PlayerBiomods` is the set a
// player owns, with its selection cycle, its charge state machine and its
// bio-energy. The powers' classes live in their own family and are made
// through the hooks they install; without them every type is a plain
// `Biomod`.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "world/environment/VisionMode.h"

namespace vrk {
class Creature;
class SoundInst;
}  // namespace vrk

namespace game {

struct PlayerData;
class PlayerTune;

enum BiomodType : int32_t {
  kBiomodInvisibility = 0,
  kBiomodForceField = 1,
  kBiomodSlowTime = 2,
  kBiomodElectricalStorm = 3,
  kBiomodInfoLink = 5,
  kBiomodHealth = 6,
  kBiomodBioEnergy = 7,
  kBiomodVision = 8,
  kBiomodTarget = 9,
};

// Charge states of the set.
enum BiomodChargeState : int32_t {
  kChargeReady = 0,
  kChargeActive = 1,
  kChargeRecharging = 2,
  kChargeDisabled = 3,
  kChargeRecovering = 4,
};

// The loadout and HUD name of a type ("bmunknown" for 4 and unknown ones).
const char* BiomodTypeName(int32_t type);
// The HUD icon symbol of a type ("bm_missing_selected" without a class).
const char* BiomodIconName(int32_t type);
// Whether the type has a power class (0-3 and 8).
bool IsBiomodPowerType(int32_t type);

// A float of the tune for a biomod: a value that is no number, or below the
// floor, is reported and read as the floor.
float BiomodTuneFloat(const PlayerTune& tune, uint32_t offset, float floor);

// A screen-effect sequence of the tune (64 bytes at `at`): effect A (name
// word), weight A, fade-in, fade-out, hold A, effect B (name word),
// cross-fade, weight B, hold B, one-shot, tint on, tint r g b, intensity
// factor, one spare word. False, with a report, when a name does not lie
// in the record or a float is no number; false quietly when both names are
// null. `out` is usable only after true.
bool ReadScreenSequence(const PlayerTune& tune, uint32_t at, vrk::VisionFlashDef& out);

// An upgradable stat: the value is base + level x step.
struct UpgradableStat {
  float level = 0.0f;
  float base = 0.0f;
  float step = 0.0f;
  float maxLevel = 0.0f;
  float GetValue() const { return base + level * step; }
};

class Biomod {
 public:
  // cost and duration are read from the tune at those offsets (0: none).
  Biomod(const PlayerTune* tune, PlayerData* data, vrk::Creature* creature, uint32_t costAt = 0);
  // Releases (does not stop) the loop sound.
  virtual ~Biomod();
  Biomod(const Biomod&) = delete;
  Biomod& operator=(const Biomod&) = delete;

  virtual vrk::Symbol GetName() const;
  virtual void OnActiveChanged(bool on, const PlayerTune* tune, bool releaseLoop, bool silent, bool unchanged);
  virtual void Update(const PlayerTune* tune, PlayerData* data, vrk::Creature* player, float dt);
  // Plays the power's gesture; true when the animation was accepted.
  virtual bool PlayActivationAnimation();
  virtual bool IsRunning() const { return false; }
  virtual void SetActive(bool on, const PlayerTune* tune, bool releaseLoop, bool silent);

  int32_t type = -1;
  float cost = 0.0f;
  // Charge used per second while active: 1 / duration.
  float drainRate = 0.0f;
  vrk::SoundInst* loopSound = nullptr;
  uint8_t active = 0;
  int32_t level = 0;
  const PlayerTune* tune = nullptr;
  PlayerData* data = nullptr;
  vrk::Creature* creature = nullptr;

 protected:
  // The sounds every power plays when switched: on (unless silent) the
  // switch-on sound and the loop; off, the loop released, or (unless
  // unchanged or silent) the switch-off sound, then the loop stopped.
  // `sounds` is the offset of the three name words on, loop, off.
  void SwitchSounds(bool on, bool releaseLoop, bool silent, bool unchanged, uint32_t sounds);
};

class PlayerBiomods {
 public:
  PlayerBiomods();
  ~PlayerBiomods();
  PlayerBiomods(const PlayerBiomods&) = delete;
  PlayerBiomods& operator=(const PlayerBiomods&) = delete;

  // The player's start: energy full from the tune, charge 1, state 0, no
  // biomods, nothing suspended.
  void Reset(const PlayerTune& tune);
  float GetEnergyMax() const { return energyMax.GetValue(); }

  void Add(int32_t type, const PlayerTune* tune, PlayerData* data);
  Biomod* Find(int32_t type, int32_t* indexOut = nullptr) const;
  bool IsActive(int32_t type) const;
  bool SetLevel(int32_t type, int32_t level);
  Biomod* GetSelected();
  int32_t Select(Biomod* biomod);
  void SelectNext(bool forward);
  void ForbidInvisibility();
  void GetOwnedInOrder(std::vector<Biomod*>& out) const;

  int32_t SetState(int32_t newState, const PlayerTune* tune);
  // The charge step of one frame; true while a biomod is active.
  bool UpdateCharge(Biomod* selected, PlayerData& data, const PlayerTune& tune);
  void Drain(float amount, const PlayerTune* tune);
  void ClearDisabled();
  void ActivateIfCharged(Biomod* biomod, const PlayerTune* tune);
  void Deactivate(int32_t type, const PlayerTune* tune);
  void Deactivate(Biomod* biomod, const PlayerTune* tune);
  // Every owned biomod off (the loops released); then, for DestroyAll,
  // every biomod deleted.
  void DeactivateAll(const PlayerTune* tune);
  void DestroyAll(const PlayerTune* tune);
  // Suspend: the active ones are remembered and switched off silently;
  // resume switches them on again silently.
  void Suspend(const PlayerTune* tune, bool suspend);

  std::vector<std::unique_ptr<Biomod>> owned;
  float energy = 0.0f;
  uint8_t initialising = 1;
  UpgradableStat energyMax;
  float charge = 0.0f;
  float disableTime = 0.0f;
  int32_t state = kChargeRecharging;
  uint8_t noInvisibility = 0;
  std::map<Biomod*, int32_t> suspended;
  int32_t selected = -1;
  // The looping low-charge warning.
  vrk::SoundInst* warningSound = nullptr;
  // The screen sequence of a strong electromagnetic hit (read by Reset).
  bool strongEmValid = false;
  vrk::VisionFlashDef strongEmSequence;
};

// What the power classes install: how a type's object is made, the force
// field's ripple and the cloaked look of a player.
struct BiomodPowerHooks {
  Biomod* (*create)(int32_t type, const PlayerTune* tune, PlayerData* data, vrk::Creature* creature) = nullptr;
  void (*startRipple)(const vrk::Vector3& position, float strength) = nullptr;
  void (*setCloakedLook)(int32_t look, vrk::Creature* player, PlayerData* data) = nullptr;
};
void SetBiomodPowerHooks(const BiomodPowerHooks& hooks);
const BiomodPowerHooks& GetBiomodPowerHooks();

}  // namespace game
