#include "world/creatures/EnvironmentBehaviors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/effects/EffectFactory.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "foundation/Random.h"
#include "render/device/RenderDevice.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/regions/Region.h"
#include "world/cells/SimVolume.h"
#include "world/cells/SoundPath.h"
#include "world/cells/VolumeShape.h"
#include "world/environment/WorldEnvironment.h"

namespace vrk {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;

const Symbol& ProcessHook() {
  static const Symbol s("process_msg");
  return s;
}

// A uniform value in [0, 1) from the engine's generator.
float Unit() { return static_cast<float>(GetRandom().Next()) * 2.3283064e-10f; }
float Uniform(float a, float b) { return a + Unit() * (b - a); }
float Jitter(float mean, float jitter) { return mean + Uniform(-jitter, jitter); }

float WrapPhase(float phase) { return phase - kTwoPi * std::floor(phase / kTwoPi); }

Vector3 Xyz(const Vector4& v) { return Vector3(v.x, v.y, v.z); }

bool SamePoint(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

uint32_t CellKey(const Creature& creature) {
  Cell* cell = creature.GetCell();
  return cell != nullptr ? console::ToAddr(cell) : 0;
}

// The unit x vector turned about x, then y, then z (z by the extra angle
// too).
Vector3 TurnedX(const Vector4& orientation, float extraZ) {
  const float b = orientation.y, c = orientation.z + extraZ;
  return Vector3(std::cos(b) * std::cos(c), std::cos(b) * std::sin(c), -std::sin(b));
}

}  // namespace

CameraEnvironment& GetCameraEnvironment() {
  static CameraEnvironment environment;
  return environment;
}

Array<CreatureLabel>& GetCreatureLabels() {
  static Array<CreatureLabel> labels{kMemBehaviors};
  return labels;
}

void ReleaseEnvironmentLists() {
  CameraEnvironment& camera = GetCameraEnvironment();
  camera.attachedEffects = Array<CameraAttachedEffect>(kMemBehaviors);
  camera.precipitationDirection = Vector3();
  GetCreatureLabels() = Array<CreatureLabel>(kMemBehaviors);
}

// ---------------------------------------------------------------------------
// "windhelper"

void WindHelper::Initialise(const void* parameters) {
  params_ = static_cast<const WindParams*>(parameters);
  strengthPhase_ = 0.0f;
  swayPhase_ = 0.0f;
  swayAngle_ = 0.0f;
  if (params_ == nullptr) return;
  EffectManager* effects = EffectManager::Get();
  if (params_->strength == 0.0f) {
    if (effects != nullptr) effects->GetWindField().enabled = 0;
    return;
  }
  if (effects != nullptr) effects->GetWindField().enabled = 1;
  amplitude_ = 0.0f;
  middle_ = params_->strength;
  currentStrength_ = params_->strength;
  if (params_->oscillateStrength != 0) {
    amplitude_ = std::fabs(params_->strength - params_->secondStrength) * 0.5f;
    middle_ = std::min(params_->strength, params_->secondStrength) + amplitude_;
    strengthFrequency_ = params_->strengthPeriod != 0.0f ? 1.0f / params_->strengthPeriod : 1.0f;
  }
  if (params_->oscillateDirection != 0) {
    swayFrequency_ = params_->swayPeriod != 0.0f ? 1.0f / params_->swayPeriod : 1.0f;
  }
  SetWind();
  if (effects != nullptr && GetOwner() != nullptr) effects->GetWindField().origin = GetOwner()->GetPosition();
}

void WindHelper::SetWind() {
  const Creature* owner = GetOwner();
  const Vector4 orientation = owner != nullptr ? owner->GetOrientation() : Vector4();
  EffectManager::SetWind(currentStrength_, TurnedX(orientation, swayAngle_));
}

bool WindHelper::HandleMessage(const CreatureMessage& message) {
  if (message.GetId() != kMsgProcess) return false;
  if (params_ == nullptr || params_->strength == 0.0f) return true;
  const float dt = message.GetStep();
  if (params_->oscillateStrength != 0) {
    currentStrength_ = std::sin(strengthPhase_) * amplitude_ + middle_;
    strengthPhase_ = WrapPhase(strengthPhase_ + kTwoPi * strengthFrequency_ * dt);
  }
  if (params_->oscillateDirection != 0) {
    swayAngle_ = std::sin(swayPhase_) * (params_->swayAngle * kPi / 180.0f) * 0.5f;
    swayPhase_ = WrapPhase(swayPhase_ + kTwoPi * swayFrequency_ * dt);
  }
  SetWind();
  return true;
}

// ---------------------------------------------------------------------------
// "lightninghelper"

void LightningHelper::Initialise(const void* parameters) {
  params_ = static_cast<const LightningParams*>(parameters);
  table_ = static_cast<const LightningTable*>(GetClassData());
  Creature* owner = GetOwner();
  if (owner != nullptr) owner->ForceProcess();
  strikeIndex_ = -1;
  strikeTime_ = -1.0f;
  enabled_ = 1;
  countdown_ = -1.0f;
  thunderCountdown_ = -1.0f;
  striking_ = 0;
  if (params_ != nullptr && params_->meanInterval > 0.0f) ScheduleStrike();
  if (owner != nullptr) owner->ForceProcessFrameDt();
}

void LightningHelper::ScheduleStrike() {
  if (params_ == nullptr) return;
  countdown_ = std::max(Jitter(params_->meanInterval, params_->intervalJitter), 0.1f);
}

const StrikeCurve* LightningHelper::Curve(int32_t index) const {
  if (table_ == nullptr || index < 0 || index >= table_->curveCount) return nullptr;
  const StrikeCurve* curves = CheckedRecords(table_->curves, table_->curveCount, GetClassDataExtent(), "lightninghelper", "strike curves");
  return curves != nullptr ? &curves[index] : nullptr;
}

void LightningHelper::StartStrike() {
  striking_ = 1;
  // A table without curves plays an empty strike, which ends at once.
  const int32_t count = table_ != nullptr ? table_->curveCount : 0;
  strikeIndex_ = count > 0 ? static_cast<int32_t>(GetRandom().Next() % static_cast<uint32_t>(count)) : -1;
  strikeTime_ = 0.0f;
  if (thunderCountdown_ <= 0.0f && table_ != nullptr) {
    thunderCountdown_ = std::max(Jitter(table_->meanThunderDelay, table_->thunderDelayJitter), 0.1f);
  }
}

bool LightningHelper::ApplyStrike() {
  const StrikeCurve* curve = Curve(strikeIndex_);
  const float* values = curve != nullptr ? CheckedRecords(curve->values, curve->count, GetClassDataExtent(), "lightninghelper", "curve values")
                                         : nullptr;
  const float t = strikeTime_ * 60.0f;
  if (values == nullptr || !(t < static_cast<float>(curve->count))) return false;
  const float a = values[static_cast<int32_t>(t)];
  const float flash = params_ != nullptr ? params_->flashBrightness : 0.0f;
  WorldEnvironment* world = WorldEnvironment::Get();
  if (world == nullptr) return true;
  EnvironmentRecord record;
  world->GetCurrent(record, true);
  if (record.fogEnabled != 0) {
    record.red = a * flash + (1.0f - a) * record.red;
    record.green = a * flash + (1.0f - a) * record.green;
    record.blue = a * flash + (1.0f - a) * record.blue;
  } else {
    record.fogNear = -a;
    record.fogFar = table_->fogFar;
    record.red = record.green = record.blue = a * flash;
    record.fogEnabled = 1;
  }
  world->SetOverride(record);
  return true;
}

bool LightningHelper::Process(float dt) {
  if (striking_ != 0) {
    strikeTime_ += dt;
    if (!ApplyStrike()) {
      striking_ = 0;
      if (WorldEnvironment* world = WorldEnvironment::Get()) world->ClearOverride();
      ScheduleStrike();
    }
  } else {
    if (enabled_ == 0) return true;
    if (countdown_ > 0.0f) {
      countdown_ -= dt;
      if (countdown_ <= 0.0f) {
        StartStrike();
        if (!ApplyStrike()) {
          striking_ = 0;
          ScheduleStrike();
        }
      }
    }
  }
  if (thunderCountdown_ > 0.0f) {
    thunderCountdown_ -= dt;
    const char* name = thunderCountdown_ <= 0.0f && table_ != nullptr
                           ? CheckedText(table_->thunderSound, GetClassDataExtent(), "lightninghelper")
                           : nullptr;
    if (name != nullptr) {
      if (Sound* sound = Sound::FromDefinition(SoundManager::FindDefinition(GetSoundManager(), Symbol(name)))) {
        sound->Play(nullptr, false, 1.0f);
      }
    }
  }
  return true;
}

bool LightningHelper::HandleMessage(const CreatureMessage& message) {
  switch (message.GetId()) {
    case kMsgEnable:
      if (const auto* on = message.Payload<const uint8_t>()) enabled_ = *on;
      return true;
    case kMsgProcess: return Process(message.GetStep());
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// "lightningbeamhelper"

LightningBeamHelper::~LightningBeamHelper() { EffectHandle::Reset(&effect_); }

String LightningBeamHelper::GetTypeName() const { return String("lightningbeamhelper"); }

EffectInstance* LightningBeamHelper::GetEffect() const { return effect_.Get<EffectInstance>(); }

Creature* LightningBeamHelper::FindTarget() const {
  const char* name = params_ != nullptr ? CheckedText(params_->targetName, GetParametersExtent(), "lightningbeamhelper") : nullptr;
  return name != nullptr ? FindCreature(Symbol(name)) : nullptr;
}

void LightningBeamHelper::Initialise(const void* parameters) {
  params_ = static_cast<const BeamParams*>(parameters);
  active_ = 0;
  EffectHandle::Reset(&effect_);
  targetPosition_ = Vector3();
  ownPosition_ = Vector3();
  beamOn_ = 0;
  if (params_ == nullptr || params_->startDisabled != 0) return;
  if (CheckedText(params_->effectType, GetParametersExtent(), "lightningbeamhelper") == nullptr) return;
  active_ = 1;
  Fire();
}

void LightningBeamHelper::Fire() {
  remaining_ = Uniform(params_->minBeamTime, params_->maxBeamTime);
  Creature* owner = GetOwner();
  const char* type = CheckedText(params_->effectType, GetParametersExtent(), "lightningbeamhelper");
  if (owner == nullptr || type == nullptr) return;
  EffectHandle::Reset(&effect_);
  EffectInstance* effect =
      StartEffectWithParams(Symbol(type), Xyz(owner->GetPosition()), Xyz(owner->GetOrientation()), owner->GetCell());
  effect_ = WeakRef(effect);
  beamOn_ = 1;
  if (Creature* target = FindTarget()) {
    ownPosition_ = Xyz(owner->GetPosition());
    targetPosition_ = Xyz(target->GetPosition());
    if (effect != nullptr) effect->SetEndPoint(targetPosition_);
  }
}

bool LightningBeamHelper::Process(float dt) {
  if (active_ == 0) return true;
  remaining_ -= dt;
  if (remaining_ <= 0.0f) {
    if (beamOn_ != 0) {
      beamOn_ = 0;
      EffectHandle::Release(&effect_);
      remaining_ = Uniform(params_->minGap, params_->maxGap);
    } else {
      Fire();
    }
  }
  EffectInstance* effect = GetEffect();
  Creature* owner = GetOwner();
  if (beamOn_ == 0 || effect == nullptr || owner == nullptr) return true;
  const Vector3 own = Xyz(owner->GetPosition());
  if (!SamePoint(own, ownPosition_)) {
    effect->SetPosition(own, CellKey(*owner));
    ownPosition_ = own;
  }
  if (Creature* target = FindTarget()) {
    const Vector3 at = Xyz(target->GetPosition());
    if (!SamePoint(at, targetPosition_)) {
      effect->SetEndPoint(at);
      targetPosition_ = at;
    }
  }
  return true;
}

bool LightningBeamHelper::HandleMessage(const CreatureMessage& message) {
  return message.GetId() == kMsgProcess && Process(message.GetStep());
}

void LightningBeamHelper::Shutdown() { EffectHandle::Reset(&effect_); }

// ---------------------------------------------------------------------------
// "rainhelper"

RainHelper::~RainHelper() {
  if (GetActiveCameraCreature() != nullptr) GetCameraEnvironment().attachedEffects.Clear();
  for (WeakRef& effect : effects_) EffectHandle::Reset(&effect);
}

EffectInstance* RainHelper::GetEffect(int i) const { return effects_[i].Get<EffectInstance>(); }

void RainHelper::AddLayer(const char* type, const float* offset, const Vector3& spawn, bool follows) {
  if (type == nullptr) return;
  const RefPtr<EffectFactory> factory = EffectManager::FindFactory(Symbol(type));
  EffectInstance* effect = factory ? EffectManager::CreateInstance(factory.Get(), spawn, Vector3()) : nullptr;
  if (effect == nullptr) return;
  EffectManager::HoldInstance(effect);
  effects_.Add(WeakRef(effect));
  GetCameraEnvironment().attachedEffects.Add(
      CameraAttachedEffect{WeakRef(effect), Vector3(offset[0], offset[1], offset[2]), static_cast<uint8_t>(follows)});
}

void RainHelper::Initialise(const void* parameters) {
  names_ = static_cast<const RainParams*>(parameters);
  chanceCarry_ = 0.0f;
  budgetCarry_ = 0.0f;
  Creature* owner = GetOwner();
  const auto* rain = static_cast<const RainRecord*>(GetClassData());
  if (GetActiveCameraCreature() == nullptr || owner == nullptr || rain == nullptr) return;
  const Creature* player = GetPlayerCreature();
  const Vector4& base = player != nullptr ? player->GetPosition() : owner->GetPosition();
  const Vector3 spawn(base.x, base.y, base.z + 200.0f);
  const RainLayerRecord* layers = CheckedRecords(rain->layers, rain->layerCount, GetClassDataExtent(), "rainhelper", "rain layers");
  for (int32_t i = 0; layers != nullptr && i < rain->layerCount; ++i) {
    AddLayer(CheckedText(layers[i].effectType, GetClassDataExtent(), "rainhelper"), layers[i].offset, spawn, false);
  }
  AddLayer(CheckedText(rain->mainLayer, GetClassDataExtent(), "rainhelper"), rain->mainOffset, spawn, true);
  if (rain->renderLevel != 0.0f) {
    if (PS2RenderDevice* device = GetRenderDevice()) device->SetRainLevel(rain->renderLevel);
  }
  const float* p = rain->precipitation;
  if (std::fabs(p[0]) > 1e-4f || std::fabs(p[1]) > 1e-4f || std::fabs(p[2]) > 1e-4f) {
    GetCameraEnvironment().precipitationDirection = Vector3(p[0], p[1], p[2]);
  }
  const console::Ptr32<const char>* names =
      names_ != nullptr ? CheckedRecords(names_->names, names_->count, GetParametersExtent(), "rainhelper", "effect names") : nullptr;
  Region* region = owner->GetRegion();
  for (int32_t i = 0; names != nullptr && region != nullptr && i < names_->count; ++i) {
    if (const char* name = CheckedText(names[i], GetParametersExtent(), "rainhelper")) {
      region->AddEffectResource(EffectManager::FindFactory(Symbol(name)).Get());
    }
  }
  if (CheckedText(rain->splashEffect, GetClassDataExtent(), "rainhelper") != nullptr) owner->ForceProcessFrameDt();
}

bool RainHelper::Process(float dt) {
  const auto* rain = static_cast<const RainRecord*>(GetClassData());
  const char* splash = rain != nullptr ? CheckedText(rain->splashEffect, GetClassDataExtent(), "rainhelper") : nullptr;
  if (splash == nullptr || rain->splashChance == 0.0f) return true;
  float budget = std::floor(dt * static_cast<float>(rain->splashBudget)) + budgetCarry_;
  if (!(budget >= 1.0f)) {
    budgetCarry_ = budget;
    return true;
  }
  Array<Vector3> points{kMemBehaviors};
  for (const WeakRef& ref : effects_) {
    const auto* emitter = dynamic_cast<const ParticleEmitter*>(ref.Get<EffectInstance>());
    for (int i = 0; emitter != nullptr && i < emitter->GetSlotCount(); ++i) {
      const ParticleEmitter::Particle& particle = emitter->GetParticle(i);
      if (particle.alive != 0) points.Add(particle.position);
    }
  }
  float chance = static_cast<float>(points.GetCount()) * 0.01f * rain->splashChance + chanceCarry_;
  if (chance >= 1.0f && points.GetCount() > 0) {
    const Symbol name(splash);
    for (int i = 0; i < points.GetCount(); ++i) {
      if (budget >= 1.0f) StartEffectAt(name, points[i], GetOwner());
      chance -= 1.0f;
      if (chance < 1.0f) break;
      budget -= 1.0f;
    }
  }
  chanceCarry_ = std::clamp(chance, 0.0f, 1.0f);
  budgetCarry_ = std::clamp(budget, 0.0f, 1.0f);
  return true;
}

bool RainHelper::HandleMessage(const CreatureMessage& message) {
  return message.GetId() == kMsgProcess && Process(message.GetStep());
}

// ---------------------------------------------------------------------------
// "roomlabelhelper"

String RoomLabelHelper::GetTypeName() const { return String("roomlabelhelper"); }

void RoomLabelHelper::Initialise(const void* parameters) {
  params_ = static_cast<const RoomLabelParams*>(parameters);
  if (Creature* owner = GetOwner()) owner->DisableMessageHook(ProcessHook());
}

void RoomLabelHelper::Draw() {
  Creature* owner = GetOwner();
  const Creature* camera = GetActiveCameraCreature();
  if (params_ == nullptr || camera == nullptr || owner == nullptr) return;
  const auto* data = static_cast<const RoomLabelClassData*>(GetClassData());
  float show = data != nullptr ? data->showDistance : 0.0f;
  if (params_->showDistance > 0.0f) show = params_->showDistance;
  const float height = data != nullptr ? data->labelHeight : 30.0f;
  const Vector4& a = camera->GetPosition();
  const Vector4& b = owner->GetPosition();
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  // No show distance: the label never shows.
  if (!(show > 0.0f) || dx * dx + dy * dy + dz * dz > show * show) return;
  const char* text = CheckedText(params_->label, GetParametersExtent(), "roomlabelhelper");
  String line(text != nullptr ? text : "Edit me to change this text");
  line += "\n";
  Array<CreatureLabel>& labels = GetCreatureLabels();
  const uint32_t frame = GetCreatureFrame();
  if (labels.GetCount() > 0 && labels[0].frame != frame) labels.Clear();
  labels.Add(CreatureLabel{Vector3(b.x, b.y, b.z + height), line, frame});
}

bool RoomLabelHelper::HandleMessage(const CreatureMessage& message) {
  switch (message.GetId()) {
    case kMsgDraw:
      Draw();
      return false;
    case kMsgLabelText: {
      auto* text = message.Payload<String>();
      if (params_ == nullptr || text == nullptr) return false;
      const char* query = CheckedText(params_->query, GetParametersExtent(), "roomlabelhelper");
      *text = String(query != nullptr ? query : "");
      return true;
    }
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// "soundvolumehelper"

void SoundVolumeHelper::Initialise(const void* parameters) {
  params_ = static_cast<const SoundVolumeParams*>(parameters);
  CellGroupManager* manager = CellGroupManager::Get();
  const SoundVolumeRecord* records =
      params_ != nullptr ? CheckedRecords(params_->records, params_->count, GetParametersExtent(), "soundvolumehelper", "volume records")
                         : nullptr;
  if (manager == nullptr || records == nullptr) return;
  for (const auto& [groupName, group] : manager->GetGroups()) {
    for (SoundVolume* volume : group->GetSoundVolumes()) {
      const char* name = volume->GetShape() != nullptr ? volume->GetShape()->GetName().GetText() : nullptr;
      if (name == nullptr) continue;
      for (int32_t i = 0; i < params_->count; ++i) {
        const SoundVolumeRecord& r = records[i];
        const char* wanted = CheckedText(r.volume, GetParametersExtent(), "soundvolumehelper");
        if (wanted == nullptr || std::strcmp(wanted, name) != 0) continue;
        const float b = r.b > 1.0f ? r.b : 1.0f;
        const float d = r.d > 1.0f ? r.d : 1.0f;
        volume->SetValues(0, r.a, b);
        if (r.c != 0.0f || r.d != 0.0f) {
          volume->SetValues(1, r.a, b);
          volume->SetValues(2, r.c, d);
          volume->SetTransition(1);
        }
        RecomputeSoundLinks(volume);
        volume->SetSettings(r.e, r.f);
        break;
      }
    }
  }
}

bool SoundVolumeHelper::HandleMessage(const CreatureMessage& message) { return message.GetId() == kMsgProcess; }

}  // namespace vrk
