#include "game/puppet/PuppetEffects.h"

#include "foundation/Random.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/GameMessages.h"
#include "render/effects/EffectInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "vrkSound/SoundInstance.h"

namespace game {

namespace {

vrk::WeakRef EngineStartHeld(const char* name, vrk::Creature* creature, int32_t node, const vrk::Vector3* offset,
                             const vrk::Vector3* direction) {
  return vrk::StartCreatureEffectHandle(vrk::Symbol(name), creature, node, offset, direction);
}
void EngineStartOnce(const char* name, vrk::Creature* creature, int32_t node, const vrk::Vector3* offset,
                     const vrk::Vector3* direction) {
  vrk::StartCreatureEffect(vrk::Symbol(name), creature, node, offset, direction);
}
vrk::EffectInstance* EngineStartEffect(const char* name) { return vrk::StartEffect(vrk::Symbol(name), nullptr); }
void EnginePlaySound(const char* name, const vrk::Vector4& at) { vrk::PlaySound(name, &at); }
void EngineStartLoopSound(const char* name, vrk::SoundInst** slot, const vrk::Vector4& at) {
  vrk::PlaySoundWithHandle(name, slot, &at);
}

const PuppetFxServices kEngineServices{&EngineStartHeld, &EngineStartOnce, &EngineStartEffect, &EnginePlaySound,
                                       &EngineStartLoopSound};
const PuppetFxServices* s_services = &kEngineServices;
const PuppetFxServices* s_installed = nullptr;

constexpr uint32_t kUnusable = vrk::Creature::kUnbirthed | vrk::Creature::kCulledByDistance |
                               vrk::Creature::kCulledByVolume | vrk::Creature::kSuspended;

vrk::Creature* CreatureOf(const vrk::WeakRef& ref) { return ref.Get<vrk::Creature>(); }
vrk::WeakRef RefTo(vrk::Creature* creature) { return creature != nullptr ? creature->GetWeakRef() : vrk::WeakRef(); }
vrk::Vector4 Point(const vrk::Vector3& v) { return vrk::Vector4(v.x, v.y, v.z, 1.0f); }
vrk::Vector4 Midpoint(const vrk::Vector3& a, const vrk::Vector3& b) {
  return vrk::Vector4((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f);
}
vrk::Vector3 Triple(const float v[3]) { return vrk::Vector3(v[0], v[1], v[2]); }

// The node the creature shows its muzzle at (-1 when it does not say).
int32_t MuzzleNode(vrk::Creature* creature) {
  MuzzleNodeQuery query;
  SendGameMessage(creature, query);
  return query.node;
}

}  // namespace

void SetPuppetFxServices(const PuppetFxServices* services) {
  s_installed = services;
  s_services = services != nullptr ? services : &kEngineServices;
}

const PuppetFxServices* InstalledPuppetFxServices() { return s_installed; }
const PuppetFxServices& EnginePuppetFxServices() { return kEngineServices; }

const PuppetFxServices& GetPuppetFxServices() { return *s_services; }

bool IsCreatureUsable(const vrk::Creature* creature) {
  return creature != nullptr && (creature->GetStateWord() & kUnusable) == 0;
}

// ---- ChainEffect ----

ChainEffect::ChainEffect(const ChainEffectTune* tune, vrk::Creature* weapon) : tune_(tune), owner_(RefTo(weapon)) {}

ChainEffect::~ChainEffect() { Stop(); }

void ChainEffect::Load(vrk::Creature* owner) {
  if (tune_ == nullptr || tune_->count < 1) return;
  fxSet_ = std::make_unique<BehaviorFxSet>(owner, tune_->variants.get(), tune_->count);
}

void ChainEffect::Stop() {
  DropAimEffect();
  fxSet_.reset();
}

vrk::EffectInstance* ChainEffect::GetAimEffect() const { return aimEffect_.Get<vrk::EffectInstance>(); }

void ChainEffect::DropAimEffect() {
  if (!aimEffect_.IsNull()) vrk::EffectHandle::Reset(&aimEffect_);
}

bool ChainEffect::SameChain(int32_t mode, const PuppetTarget& source, const std::vector<PuppetTarget>& targets) const {
  if (mode != mode_ || source.creature != CreatureOf(source_) || source.node != sourceNode_) return false;
  if (targets.size() != targets_.size()) return false;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].creature != CreatureOf(targets_[i].creature) || targets[i].node != targets_[i].node) return false;
  }
  return true;
}

void ChainEffect::SetChain(int32_t mode, const PuppetTarget& source, const std::vector<PuppetTarget>& targets) {
  if (SameChain(mode, source, targets)) return;
  mode_ = mode;
  source_ = RefTo(source.creature);
  sourceNode_ = source.node;
  targets_.clear();
  for (const PuppetTarget& t : targets) targets_.push_back({RefTo(t.creature), t.node});
  if (fxSet_) fxSet_->StopAll();
  if (mode_ != 0) Fire();
}

// Source to the first target, then each target on to the next, up to the
// first one that cannot be shown on.
void ChainEffect::Fire() {
  vrk::Creature* from = CreatureOf(source_);
  if (!fxSet_ || targets_.empty() || !IsCreatureUsable(from)) return;
  int32_t fromNode = sourceNode_;
  for (const Link& link : targets_) {
    vrk::Creature* to = CreatureOf(link.creature);
    if (!IsCreatureUsable(to)) return;
    fxSet_->FireFromNode(from, fromNode, to, false);
    from = to;
    fromNode = link.node;
  }
}

void ChainEffect::Update(float dt) {
  if (fxSet_) fxSet_->Update(dt);
  if (mode_ == 0) {
    DropAimEffect();
    return;
  }
  vrk::Creature* owner = CreatureOf(owner_);
  if (GetAimEffect() != nullptr || !IsCreatureUsable(owner) || tune_ == nullptr) return;
  const char* name = tune_->aimEffect.get();
  if (name == nullptr) return;
  aimEffect_ = s_services->startHeld(name, owner, MuzzleNode(owner), nullptr, nullptr);
}

// ---- ArcEffect ----

ArcEffect::ArcEffect(const ArcEffectTune* tune) : tune_(tune) {}

ArcEffect::~ArcEffect() { Stop(); }

vrk::EffectInstance* ArcEffect::GetBeam() const { return beam_.Get<vrk::EffectInstance>(); }

vrk::Vector3 ArcEffect::EndPoint(const vrk::Creature* creature) {
  const int32_t node = creature == vrk::GetPlayerCreature() ? kPlayerNode : kCreatureNode;
  return creature->GetNodePosition(node, nullptr);
}

void ArcEffect::Strike(vrk::Creature* from, vrk::Creature* to) {
  Stop();
  if (tune_ == nullptr || !IsCreatureUsable(from) || !IsCreatureUsable(to)) return;
  from_ = RefTo(from);
  to_ = RefTo(to);
  const float r = static_cast<float>(vrk::GetRandom().Next() * (1.0 / 4294967296.0));
  timeLeft_ = tune_->shortest + r * (tune_->longest - tune_->shortest);
  striking_ = 1;
  const vrk::Vector3 a = EndPoint(from), b = EndPoint(to);
  if (const char* sound = tune_->strikeSound.get()) s_services->playSound(sound, Point(a));
  if (const char* hit = tune_->hitEffect.get()) {
    s_services->startOnce(hit, to, to == vrk::GetPlayerCreature() ? kPlayerNode : kCreatureNode, nullptr, nullptr);
  }
  if (const char* type = tune_->beamEffect.get()) {
    if (vrk::EffectInstance* beam = s_services->startEffect(type)) beam_ = vrk::WeakRef(beam);
  }
  PlaceBeam();
  if (const char* sound = tune_->loopSound.get()) {
    s_services->startLoopSound(sound, &loop_, Midpoint(a, b));
  }
}

// Beam and loop sound between the two ends as they stand now.
void ArcEffect::PlaceBeam() {
  const vrk::Vector3 a = EndPoint(CreatureOf(from_)), b = EndPoint(CreatureOf(to_));
  if (vrk::EffectInstance* beam = GetBeam()) {
    beam->SetPosition(a, 0);
    beam->SetEndPoint(b);
  }
  if (loop_ != nullptr) loop_->SetPosition(Midpoint(a, b));
}

void ArcEffect::Stop() {
  if (striking_ != 1) return;
  vrk::EffectHandle::Reset(&beam_);
  vrk::ReleaseSoundHandle(&loop_);
  from_.Reset();
  to_.Reset();
  striking_ = 0;
  timeLeft_ = 0.0f;
}

void ArcEffect::Update(float dt) {
  if (striking_ != 1) return;
  timeLeft_ -= dt;
  if (timeLeft_ <= 0.0f) {
    vrk::EffectHandle::Release(&beam_);
    vrk::StopSoundHandle(&loop_);
    Stop();
    return;
  }
  if (!IsCreatureUsable(CreatureOf(from_)) || !IsCreatureUsable(CreatureOf(to_))) {
    Stop();
    return;
  }
  PlaceBeam();
}

// ---- EffectSwitch ----

EffectSwitch::~EffectSwitch() { ReleaseLoops(); }

void EffectSwitch::Bind(const EffectSwitchTune* tune, vrk::Creature* creature) {
  tune_ = tune;
  creature_ = RefTo(creature);
}

void EffectSwitch::ReleaseLoops() {
  for (vrk::WeakRef& loop : loops_) vrk::EffectHandle::Release(&loop);
  loops_.clear();
}

void EffectSwitch::StartOnce(const PuppetPlacement& p) const {
  const char* name = p.effect.get();
  vrk::Creature* creature = CreatureOf(creature_);
  if (name == nullptr || creature == nullptr) return;
  const vrk::Vector3 offset = Triple(p.offset), direction = Triple(p.direction);
  s_services->startOnce(name, creature, p.node, &offset, &direction);
}

void EffectSwitch::SetOn(bool on) {
  const int32_t next = on ? kOn : kOff;
  if (state_ == next) return;
  if (state_ == kOn) ReleaseLoops();
  const int32_t previous = state_;
  state_ = next;
  if (tune_ == nullptr) return;
  if (!on) {
    if (previous != kNeverSwitched) StartOnce(tune_->off);
    return;
  }
  vrk::Creature* creature = CreatureOf(creature_);
  loops_.resize(static_cast<size_t>(tune_->loopCount));
  for (int32_t i = 0; i < tune_->loopCount && creature != nullptr; ++i) {
    const PuppetPlacement& p = tune_->loops.get()[i];
    if (const char* name = p.effect.get()) {
      const vrk::Vector3 offset = Triple(p.offset), direction = Triple(p.direction);
      loops_[static_cast<size_t>(i)] = s_services->startHeld(name, creature, p.node, &offset, &direction);
    }
  }
  if (previous != kNeverSwitched) StartOnce(tune_->on);
}

// ---- ComponentSlot ----

void ComponentSlot::Bind(const ComponentSlotTune* tune, vrk::Creature* creature) {
  tune_ = tune;
  creature_ = RefTo(creature);
}

void ComponentSlot::SetOn(bool on) {
  const int32_t next = on ? EffectSwitch::kOn : EffectSwitch::kOff;
  if (state_ == next) return;
  vrk::Creature* creature = CreatureOf(creature_);
  if (state_ == EffectSwitch::kOn && creature != nullptr) RemoveCreatureAttachments(creature);
  state_ = next;
  if (on && creature != nullptr && tune_ != nullptr && tune_->count > 0) {
    ApplyCreatureAttachments(creature, tune_->attachments.get(), tune_->count);
  }
}

void ComponentSlot::Clear() {
  if (vrk::Creature* creature = CreatureOf(creature_)) RemoveCreatureAttachments(creature);
  tune_ = nullptr;
  creature_.Reset();
}

}  // namespace game
