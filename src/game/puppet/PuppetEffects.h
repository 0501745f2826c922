// The puppet's effect helpers, each built from a record of the puppet's
// descriptor (game/puppet/PuppetTune.h) and driven by the puppet:
// - ChainEffect: travelling beams from the weapon to a list of targets,
//   each target passing the beam on to the next, with an aim effect held on
//   the weapon while the chain is on (a remote player's HERF chain).
// - ArcEffect: one timed arc from a creature to a target (the storm zap).
// - EffectSwitch: looping effects on the body while switched on, with a
//   one-shot effect on switching on and off (the storm).
// - ComponentSlot: trails on the body while switched on, kept as its
//   component 9 (slow time).
// Creatures are kept as weak references; a creature is usable while it
// exists, is born and is neither culled nor suspended.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/puppet/PuppetTune.h"

namespace vrk {
class Creature;
class EffectInstance;
class SoundInst;
}  // namespace vrk

namespace game {

class BehaviorFxSet;

// How the helpers start effects and play sounds; without services of their
// own they use the engine's.
struct PuppetFxServices {
  // An endless effect attached to the node (offset and direction may be
  // null); its handle, empty when none started.
  vrk::WeakRef (*startHeld)(const char* name, vrk::Creature* creature, int32_t node, const vrk::Vector3* offset,
                            const vrk::Vector3* direction) = nullptr;
  // A one-shot effect attached to the node.
  void (*startOnce)(const char* name, vrk::Creature* creature, int32_t node, const vrk::Vector3* offset,
                    const vrk::Vector3* direction) = nullptr;
  // An effect by type name, placed by its caller; null when none started.
  vrk::EffectInstance* (*startEffect)(const char* name) = nullptr;
  void (*playSound)(const char* name, const vrk::Vector4& at) = nullptr;
  // A sound started into the slot at the place.
  void (*startLoopSound)(const char* name, vrk::SoundInst** slot, const vrk::Vector4& at) = nullptr;
};
void SetPuppetFxServices(const PuppetFxServices* services);
// The services in use (the engine's without any installed), the ones
// installed (null for none) and the engine's.
const PuppetFxServices& GetPuppetFxServices();
const PuppetFxServices* InstalledPuppetFxServices();
const PuppetFxServices& EnginePuppetFxServices();

// Whether the creature can be shown on: it exists, is born, and is neither
// culled nor suspended.
bool IsCreatureUsable(const vrk::Creature* creature);

// A creature and one of its nodes.
struct PuppetTarget {
  vrk::Creature* creature = nullptr;
  int32_t node = -1;
};

class ChainEffect {
 public:
  // The weapon creature carries the aim effect.
  ChainEffect(const ChainEffectTune* tune, vrk::Creature* weapon);
  ~ChainEffect();
  ChainEffect(const ChainEffect&) = delete;
  ChainEffect& operator=(const ChainEffect&) = delete;

  // Makes the effect set on the owner when the record lists variants.
  void Load(vrk::Creature* owner);
  // Deletes the aim effect and the effect set.
  void Stop();
  // Mode 0 is off. The same mode, source and targets as before do nothing;
  // anything else stops every beam and fires the chain again up to the
  // first target that is not usable.
  void SetChain(int32_t mode, const PuppetTarget& source, const std::vector<PuppetTarget>& targets);
  void Update(float dt);

  int32_t GetMode() const { return mode_; }
  const BehaviorFxSet* GetFxSet() const { return fxSet_.get(); }
  vrk::EffectInstance* GetAimEffect() const;

 private:
  struct Link {
    vrk::WeakRef creature;
    int32_t node = -1;
  };
  bool SameChain(int32_t mode, const PuppetTarget& source, const std::vector<PuppetTarget>& targets) const;
  void Fire();
  void DropAimEffect();

  const ChainEffectTune* tune_;
  vrk::WeakRef source_;
  int32_t sourceNode_ = -1;
  std::vector<Link> targets_;
  std::unique_ptr<BehaviorFxSet> fxSet_;
  int32_t mode_ = 0;
  vrk::WeakRef aimEffect_;
  vrk::WeakRef owner_;
};

class ArcEffect {
 public:
  // The player's end of an arc sits on node 7, any other creature's on 14.
  static constexpr int32_t kPlayerNode = 7;
  static constexpr int32_t kCreatureNode = 14;

  explicit ArcEffect(const ArcEffectTune* tune);
  ~ArcEffect();
  ArcEffect(const ArcEffect&) = delete;
  ArcEffect& operator=(const ArcEffect&) = delete;

  // Restarts the arc between the two creatures (nothing when either is not
  // usable) for a random time between the record's durations.
  void Strike(vrk::Creature* from, vrk::Creature* to);
  // Deletes the beam and lets the loop sound go, while striking.
  void Stop();
  // Counts the time down (stopping beam and loop sound at the end) and
  // keeps the beam and sound between the two creatures.
  void Update(float dt);

  bool IsStriking() const { return striking_ != 0; }
  float GetTimeLeft() const { return timeLeft_; }
  vrk::EffectInstance* GetBeam() const;
  // Where an arc ends on the creature.
  static vrk::Vector3 EndPoint(const vrk::Creature* creature);

 private:
  void PlaceBeam();

  const ArcEffectTune* tune_;
  vrk::WeakRef from_;
  vrk::WeakRef to_;
  vrk::WeakRef beam_;
  vrk::SoundInst* loop_ = nullptr;
  float timeLeft_ = 0.0f;
  int32_t striking_ = 0;
};

class EffectSwitch {
 public:
  enum State : int32_t { kNeverSwitched = 0, kOff = 1, kOn = 2 };

  EffectSwitch() = default;
  ~EffectSwitch();
  EffectSwitch(const EffectSwitch&) = delete;
  EffectSwitch& operator=(const EffectSwitch&) = delete;

  void Bind(const EffectSwitchTune* tune, vrk::Creature* creature);
  // The first switch plays no one-shot effect.
  void SetOn(bool on);
  int32_t GetState() const { return state_; }
  const std::vector<vrk::WeakRef>& GetLoops() const { return loops_; }

 private:
  void ReleaseLoops();
  void StartOnce(const PuppetPlacement& p) const;

  const EffectSwitchTune* tune_ = nullptr;
  vrk::WeakRef creature_;
  std::vector<vrk::WeakRef> loops_;
  int32_t state_ = kNeverSwitched;
};

class ComponentSlot {
 public:
  ComponentSlot() = default;
  ComponentSlot(const ComponentSlot&) = delete;
  ComponentSlot& operator=(const ComponentSlot&) = delete;

  void Bind(const ComponentSlotTune* tune, vrk::Creature* creature);
  // On adds the record's attachments as component 9; off removes it.
  void SetOn(bool on);
  // Removes component 9 of the bound creature and forgets record and
  // creature (the state stays).
  void Clear();
  int32_t GetState() const { return state_; }

 private:
  const ComponentSlotTune* tune_ = nullptr;
  vrk::WeakRef creature_;
  int32_t state_ = EffectSwitch::kNeverSwitched;
};

}  // namespace game
