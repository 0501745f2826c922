#include "game/objects/MineComponent.h"

#include "collision/Collideable.h"
#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "game/objects/AimPoints.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/planner/ProximitySensor.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

constexpr float kAimPointHeight = 6.0f;

void PlayAt(const TuneName& sound, vrk::Creature* creature) {
  if (sound.raw() != 0 && creature != nullptr) vrk::PlaySound(sound.get(), &creature->GetPosition());
}

void StartWithTransform(const TuneName& effect, vrk::Creature* creature) {
  if (effect.raw() == 0 || creature == nullptr) return;
  const vrk::Matrix* m = creature->GetWorldMatrix();
  vrk::StartEffectWithMatrix(vrk::Symbol(effect.get()), m != nullptr ? *m : vrk::Matrix::kIdentity, creature);
}

bool BlinkerFits(const LightBlinkerParams& b, const vrk::RecordExtent& extent, const char* reader) {
  for (const TuneName& name : {b.onEffect, b.offEffect, b.onSound, b.offSound}) {
    if (!vrk::NameFits(name, extent, reader)) return false;
  }
  return true;
}

}  // namespace

const MineParams* CheckMineParams(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* p = vrk::CheckedRecord<MineParams>(record, extent, reader);
  if (p == nullptr) return nullptr;
  if (!(p->triggerRadius >= 0.0f)) {
    vrk::ReportError("%s: trigger radius %g is not a distance\n", reader, p->triggerRadius);
    return nullptr;
  }
  for (const TuneName& name : {p->explosionClass, p->promptText, p->armingSound, p->disarmEffect, p->disarmSound,
                               p->warningSound, p->warningEffect}) {
    if (!vrk::NameFits(name, extent, reader)) return nullptr;
  }
  return BlinkerFits(p->blinker, extent, reader) ? p : nullptr;
}

const MinePayloadParams* CheckMinePayloadParams(const void* record, const vrk::RecordExtent& extent,
                                                const char* reader) {
  const auto* p = vrk::CheckedRecord<MinePayloadParams>(record, extent, reader);
  if (p == nullptr) return nullptr;
  return ArcVariantsFit(p->arcs, p->arcCount, extent, reader) ? p : nullptr;
}

// ---- LightBlinker ----

LightBlinker::LightBlinker(vrk::Creature* creature, const LightBlinkerParams* params)
    : creature_(creature), params_(params), timer_(params->firstDelay) {}

LightBlinker::~LightBlinker() {
  // The light is put out whatever its state: the model stays unlit.
  SetLight(creature_, false, TuneName(), params_->offSound);
}

void LightBlinker::SetLight(vrk::Creature* creature, bool on, const TuneName& effect, const TuneName& sound) {
  if (creature == nullptr) return;
  StartWithTransform(effect, creature);
  if (vrk::ModelSetInst* models = vrk::GetModelSetInst(creature)) models->SetPartsFlag(on ? 1 : 0);
  PlayAt(sound, creature);
}

void LightBlinker::Update(vrk::Creature* creature, const LightBlinkerParams* b, float dt) {
  timer_ -= dt;
  if (timer_ >= 0.0f) return;
  if (state_ == kOff && b->onMaximum > 0.0f) {
    SetLight(creature, true, b->onEffect, b->onSound);
    timer_ = vrk::RandomFloat(b->onMinimum, b->onMaximum);
    state_ = kOn;
  } else if (state_ == kOn && b->offMaximum > 0.0f) {
    SetLight(creature, false, b->offEffect, b->offSound);
    timer_ = vrk::RandomFloat(b->offMinimum, b->offMaximum);
    state_ = kOff;
  }
}

// ---- MineComponent ----

MineComponent::MineComponent(vrk::Creature* mine, const MineParams* params) : mine_(mine), params_(params) {
  if (mine_ != nullptr) mine_->SetSecondFlagBits(MineSensor::kMineFlag);
  blinker_ = new LightBlinker(mine_, &params_->blinker);
  PlayAt(params_->armingSound, mine_);
}

MineComponent::~MineComponent() {
  delete fade_;
  delete blinker_;
}

void MineComponent::Disarm() {
  StartWithTransform(params_->disarmEffect, mine_);
  PlayAt(params_->disarmSound, mine_);
  delete blinker_;
  blinker_ = nullptr;
}

void MineComponent::StartWarning() {
  delete blinker_;
  blinker_ = nullptr;
  PlayAt(params_->warningSound, mine_);
  if (params_->warningEffect.raw() != 0) vrk::StartCreatureEffect(vrk::Symbol(params_->warningEffect.get()), mine_, 0);
  StartFade();
}

void MineComponent::StartFade() {
  delete fade_;
  fade_ = new vrk::TimedRamp;
  fade_->mode = vrk::TimedRamp::kOnceAndHold;
  fade_->renderAnim = -1;  // every colour slot
  fade_->from = vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f);
  fade_->to = vrk::Vector4(1.0f, 1.0f, 1.0f, 0.0f);
  fade_->value = fade_->from;
  fade_->rise = params_->warningFadeTime;
  fade_->fall = 0.0f;
  fade_->elapsed = 0.0f;
  fade_->active = 1;
}

bool MineComponent::IsWarningDone() const {
  return fade_ != nullptr && fade_->mode < vrk::TimedRamp::kLoop && fade_->elapsed >= fade_->rise + fade_->fall;
}

void MineComponent::Update(float dt) {
  if (blinker_ != nullptr) blinker_->Update(mine_, &params_->blinker, dt);
  if (fade_ != nullptr) fade_->Update(mine_, dt);
}

// ---- MineSensor ----

void MineSensor::Create(vrk::Creature* mine, const MineParams* params) {
  if (mine == nullptr) return;
  SetAimPoints(mine, vrk::Vector3(0.0f, 0.0f, kAimPointHeight));
  Destroy();
  if (ProximitySet* set = GetTriggerProximitySet()) {
    sensor_ = ProximitySensor::Create(set, mine, ProximitySensor::kTrigger, params->triggerRadius);
  }
}

void MineSensor::Destroy() {
  delete sensor_;
  sensor_ = nullptr;
}

bool MineSensor::TriggerTest(vrk::Creature* mine, vrk::Creature* ignore, const MineParams* params) {
  if (sensor_ == nullptr || mine == nullptr) return false;
  if ((mine->GetStateWord() & vrk::Creature::kUnbirthed) == 0) sensor_->UpdateBounds();
  vrk::Array<vrk::Creature*> contacts(vrk::kMemPlanner);
  sensor_->CollectOverlappingCreatures(contacts);
  const vrk::Vector4& at = mine->GetPosition();
  const float r2 = params->triggerRadius * params->triggerRadius;
  for (int i = 0; i < contacts.GetCount(); ++i) {
    vrk::Creature* c = contacts[i];
    if (c == nullptr || c == ignore) continue;
    const vrk::Vector4& p = c->GetPosition();
    const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
    if (dx * dx + dy * dy + dz * dz > r2) continue;
    vrk::Collideable* blocker = nullptr;
    if (vrk::CanSeeCreature(mine, c, &blocker, nullptr, nullptr)) return true;
    if (blocker == static_cast<vrk::Collideable*>(mine)) return true;
  }
  return false;
}

// ---- MinePayload ----

MinePayload::MinePayload(vrk::Creature* missile, const MinePayloadParams* params)
    : missile_(missile),
      zapper_(missile, &params->zapper, nullptr, kTeamGroup),
      arcs_(new BehaviorFxSet(missile, params->arcs.get(), params->arcCount)) {}

MinePayload::~MinePayload() { delete arcs_; }

void MinePayload::Update(float dt) {
  if (zapper_.Update(dt)) arcs_->FireFromNode(missile_, 0, zapper_.GetTarget(), false);
  arcs_->Update(dt);
}

}  // namespace game
