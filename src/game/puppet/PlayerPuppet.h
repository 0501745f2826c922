// The third-person body of a player: the local player's own (seen in
// third-person views) and the body of every other participant. Each frame
// the puppet is placed at the player, its lower body (layer 0) plays a
// locomotion animation chosen from the body state and the direction of
// movement, its upper body (layer 3) a pose chosen from the weapon action,
// asked of the current weapon model first. It shows remote shots and
// carries the effect helpers (chain, arc, storm switch, slow-time trails).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/puppet/AnimationNames.h"
#include "game/puppet/PuppetEffects.h"
#include "game/puppet/PuppetTune.h"
#include "game/puppet/PuppetWeaponSet.h"
#include "game/weapons/RailBeamEffect.h"

namespace vrk {
class AnimController;
class AnimLayerDriver;
class AnimationRef;
class Creature;
}  // namespace vrk

namespace game {

class PlayerBehavior;
struct PlayerData;

class PlayerPuppet {
 public:
  enum Mode : int32_t { kNormal = 0, kAttached = 1, kSeated = 2 };
  // The move angle of the seated and attached modes.
  static constexpr float kNoMoveAngle = -100.0f;
  // Beyond this the run plays backwards (0.8 pi); past a quarter turn
  // either way it plays sideways.
  static constexpr float kBackwardsAngle = 2.5132742f;
  static constexpr float kSidewaysAngle = 0.7853982f;
  // The slowest a turn in place plays.
  static constexpr float kMinTurnRate = 0.01f;
  // The upper body plays on this layer.
  static constexpr int32_t kUpperLayer = 3;
  // The chain starts from the weapon of this id.
  static constexpr int32_t kChainWeaponId = 5;
  // The filter kind the aim driver reports.
  static constexpr int32_t kAimDriverKind = 10;

  // tune must have passed CheckPuppetTune.
  PlayerPuppet(vrk::Creature* body, const PuppetTune* tune, bool isLocal);
  ~PlayerPuppet();
  PlayerPuppet(const PlayerPuppet&) = delete;
  PlayerPuppet& operator=(const PlayerPuppet&) = delete;

  void SetHidden(bool hidden);
  // The cloak render flag of the body, its weapon and the object it holds.
  void SetCloaked(bool cloaked);
  bool IsCloaked() const { return cloaked_ != 0; }
  // The held object takes the cloak flag; the one it replaces loses it.
  void SetHeldObject(vrk::Creature* object);
  // The current weapon creature changes; a hostile body's marking moves
  // with it.
  void SetWeapon(int32_t id);
  int32_t GetWeaponId() const;
  // Hostile marking: asks the body's allegiance; when it changed, a hostile
  // body and its weapon carry the vision marker (vision mode draws them
  // apart), a friendly one loses it, vision mode is told, and a cloaked
  // puppet takes its cloak look again where the highlight replaced it. Run
  // with every update; construction stores the opposite answer, so the
  // first run always marks.
  void ApplyCloakRendering();
  bool IsHostile() const { return hostile_ != 0; }
  void SetTeam(int32_t team);
  // The storm's looping effects and the slow-time trails.
  void SetStormOn(bool on) { stormSwitch_.SetOn(on); }
  void SetSlowTimeOn(bool on) { slowSlot_.SetOn(on); }
  // The force field's glow: the body's tint fades on or off (nothing
  // without a tint in the descriptor).
  void SetTintOn(bool on);

  // Plays the body state (0..6) on layer 0 and the pose (0..7) on the
  // upper layer.
  void SetPuppetState(int32_t state, int32_t pose);
  // Moves the body to the player (yaw is orientation.z), measuring the
  // direction of movement and the turn rate from where it stood.
  void UpdateNormal(const vrk::Vector4& position, const vrk::Vector4& orientation, float dt, float pitch);
  // In a seat or attached to a vehicle: no direction of movement; the body
  // follows the creature.
  void UpdateSeated(vrk::Creature* seat, float dt);
  void UpdateAttached(vrk::Creature* vehicle, float dt);

  // A remote shot: the weapon's shot sound at the body and, for the
  // alternate attack, its shot effect at the muzzle. A primary shot with a
  // target draws the weapon's trail from the muzzle to it (and the rail
  // laser's beam), then the weapon's shot effects at the muzzle.
  void PlayShot(bool alternate, const vrk::Vector3* target = nullptr);
  // The rail beam runs on.
  void BeamUpdate(float dt) { beam_.Update(dt); }
  // The weapon's dry click, or the player's default click.
  void PlayDryClick();
  void StrikeArc(vrk::Creature* target);
  // The chain from the chain weapon's muzzle to the targets (mode 0: off).
  void SetChain(int32_t mode, const std::vector<PuppetTarget>& targets);
  // A remote player's hacking beam at the body (off, or intensity 0, puts
  // it out).
  void SetHackBeam(bool on, float intensity);

  vrk::Creature* GetBody() const { return body_.Get<vrk::Creature>(); }
  int32_t GetBodyState() const { return bodyState_; }
  float GetMoveAngle() const { return moveAngle_; }
  float GetTurnRate() const { return turnRate_; }
  const vrk::Vector4& GetVelocity() const { return velocity_; }
  int32_t GetMode() const { return mode_; }
  bool IsDead() const { return dead_ != 0; }
  bool IsHidden() const { return hidden_ != 0; }
  const PuppetWeaponSet& GetWeapons() const { return *weapons_; }
  const ChainEffect& GetChain() const { return *chain_; }
  const ArcEffect& GetArc() const { return arc_; }
  const HackBeamEffect& GetHackBeam() const { return hackBeam_; }
  const RailBeamEffect& GetBeam() const { return beam_; }
  const TeamTint& GetTint() const { return tint_; }
  // The upper body's aim driver, null without one in the descriptor or a
  // skeleton on the body.
  vrk::AnimLayerDriver* GetAimDriver() const;
  const EffectSwitch& GetStormSwitch() const { return stormSwitch_; }
  const ComponentSlot& GetSlowSlot() const { return slowSlot_; }

 private:
  vrk::AnimController* Controller() const;
  // Plays the name on the layer unless it already plays there.
  void PlayName(const vrk::Symbol& name, int32_t layer);
  // Plays the weapon model's animation of that name unless the layer
  // already plays it; false when the model has none.
  bool PlayWeaponAnimation(const char* name, int32_t layer);
  void PlayLowerBody(int32_t state);
  void PlayStill();
  void PlayMoving(int32_t state);
  void PlayUpperBody(int32_t pose);
  void UpdateHelpers(float dt);
  void CreateAimDriver(vrk::Creature* body);
  // The aim's turn of the upper body: the descriptor's offsets on the
  // pitch, and on the yaw relative to the body, which already faces it.
  void AimAt(float pitch);
  void PlayShotTrail(const WeaponRecord& record, vrk::Creature* weapon, int32_t muzzle, const vrk::Vector3* target);
  void AdvanceBody(float dt);

  vrk::WeakRef body_;
  const PuppetTune* tune_;
  int32_t isLocal_;
  AnimationSymbols names_;
  std::unique_ptr<PuppetWeaponSet> weapons_;
  EffectSwitch stormSwitch_;
  ComponentSlot slowSlot_;
  std::unique_ptr<ChainEffect> chain_;
  ArcEffect arc_;
  HackBeamEffect hackBeam_;
  RailBeamEffect beam_;
  TeamTint tint_;
  uint8_t hidden_ = 0;
  uint8_t cloaked_ = 0;
  uint8_t dead_ = 0;
  // The body answered the allegiance query with 0.
  uint8_t hostile_ = 0;
  vrk::WeakRef heldObject_;
  // The driver belongs to the body's animation instance.
  vrk::WeakRef aimDriver_;
  int32_t bodyState_ = 0;
  float moveAngle_ = 0.0f;
  vrk::Vector4 velocity_{0.0f, 0.0f, 0.0f, 1.0f};
  float turnRate_ = 0.0f;
  int32_t mode_ = kNormal;
};

// The local player's body state: 5 dead; running: 3 crouched, else 2;
// jumping or falling: 4; on a ladder: 6; otherwise 1 crouched, else 0.
int32_t PuppetBodyState(const PlayerBehavior& player);
// The local player's upper-body pose from its current weapon action: a
// shot 1, a throw 3 until released then 4, a biomod 7, the kicker 5, a
// reload 2, a switch 6, anything else 0.
int32_t PuppetUpperPose(PlayerData& data);

}  // namespace game
