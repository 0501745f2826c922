#include "world/creatures/EngineBehaviors.h"

#include "anim/AnimController.h"
#include "anim/AnimDriver.h"
#include "anim/AnimationInst.h"
#include "foundation/Random.h"
#include "render/effects/EffectManager.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/models/BendyWave.h"
#include "world/cells/CellHelper.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/EmitterBehaviors.h"
#include "world/creatures/EnvironmentBehaviors.h"
#include "world/creatures/HighlightBehaviors.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/regions/Region.h"
#include "world/cells/SoundGroupHelper.h"
#include "world/environment/VisionMode.h"

namespace vrk {

namespace {

const Symbol& ProcessHook() {
  static const Symbol s("process_msg");
  return s;
}

template <class T>
Behavior* Make(Creature*) {
  return new T;
}

struct EngineBehavior {
  const char* name;
  BehaviorFactory factory;
};

// The engine's types in registration order. The camera types register
// from the camera code (RegisterCameraBehaviors).
constexpr EngineBehavior kEngineBehaviors[] = {
    {"donothing", &Make<DoNothingBehavior>},
    {"donothing_lit", &Make<DoNothingLitBehavior>},
    {"donothing_nosimcull", &Make<DoNothingNoSimCullBehavior>},
    {"donothing_process_lit", &Make<DoNothingProcessLitBehavior>},
    {"animated", &Make<AnimatedBehavior>},
    {"dumbanimated", &Make<DumbAnimatedBehavior>},
    {"regionkeeper", &Make<RegionKeeperBehavior>},
    {"windhelper", &Make<WindHelper>},
    {"bendyhelper", &Make<BendyHelperBehavior>},
    {"soundvolumehelper", &Make<SoundVolumeHelper>},
    {"soundgrouphelper", &CreateSoundGroupHelper},
    {"lightninghelper", &Make<LightningHelper>},
    {"lightningbeamhelper", &Make<LightningBeamHelper>},
    {"rainhelper", &Make<RainHelper>},
    {"roomlabelhelper", &Make<RoomLabelHelper>},
    {"highlighter", &Make<HighlighterBehavior>},
    {"drawnhighlight", &Make<DrawnHighlightBehavior>},
    {"camerahighlight", &Make<CameraHighlightBehavior>},
    {"highlighthelper", &Make<HighlightHelper>},
    {"cellhelper", &Make<CellHelper>},
    {"vision", &Make<VisionBehavior>},
    {"flag", &Make<FlagBehavior>},
    // Placed effect sources.
    {"settableeffect", &Make<SettableParticleEmitter>},
    {"fixedeffect", &Make<FixedParticleEmitter>},
    {"settablelodeffect", &Make<SettableParticleLODEmitter>},
    {"fixedlodeffect", &Make<FixedParticleLODEmitter>},
};

}  // namespace

bool AnswerActorQuery(Creature* owner, const CreatureMessage& message) {
  ActorQueryPayload* query = message.Payload<ActorQueryPayload>();
  if (query == nullptr || query->answered != 0) return true;
  if (query->wantCreature != 0) {
    query->result = owner;
  } else if (query->entities != nullptr && owner != nullptr) {
    query->entities->Add(ActorEntity{owner, 0, false});
  }
  return true;
}

bool DoNothingBehavior::HandleMessage(const CreatureMessage& message) {
  return message.GetId() == kMsgActorQuery && AnswerActorQuery(GetOwner(), message);
}

void DoNothingBehavior::Initialise(const void*) {
  if (Creature* owner = GetOwner()) owner->DisableMessageHook(ProcessHook());
}

void DoNothingLitBehavior::Initialise(const void*) {
  Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->UpdateLighting(true);
  owner->DisableMessageHook(ProcessHook());
}

void DoNothingProcessLitBehavior::Initialise(const void*) {
  if (Creature* owner = GetOwner()) owner->UpdateLighting(true);
}

bool DoNothingProcessLitBehavior::HandleMessage(const CreatureMessage& message) {
  return message.GetId() == kMsgProcess;
}

void DoNothingNoSimCullBehavior::Initialise(const void*) {
  if (Creature* owner = GetOwner()) owner->ForceProcess();
}

void DumbAnimatedBehavior::Initialise(const void*) {
  Creature* owner = GetOwner();
  if (owner == nullptr) return;
  AnimController* controller = owner->GetAnimationInstance();
  AnimationInst* skeleton = owner->GetSkeletonInstance();
  if (controller == nullptr && skeleton == nullptr) return;
  owner->ClearSecondFlagBits(Creature::kAnimBoundsA | Creature::kAnimBoundsB);
  if (controller != nullptr) {
    controller->PlayAnimationIndex(0, owner, 0);
  } else {
    skeleton->PlayAnimationIndex(0, owner, 0);
  }
}

bool DumbAnimatedBehavior::HandleMessage(const CreatureMessage& message) {
  if (message.GetId() != kMsgProcess) return false;
  Creature* owner = GetOwner();
  float step = message.GetStep();
  if (owner != nullptr) owner->AdvanceAnimation(&step);
  return true;
}

// ---------------------------------------------------------------------------
// "animated"

void AnimatedBehavior::Initialise(const void* parameters) {
  Creature* owner = GetOwner();
  if (owner == nullptr || owner->GetAnimationInstance() == nullptr) return;
  owner->ClearSecondFlagBits(Creature::kAnimBoundsA | Creature::kAnimBoundsB);
  owner->GetAnimationInstance()->PlayAnimationIndex(animationIndex_, owner, 0);
  // The parameters start with an effect table and its count.
  const auto* effects = static_cast<const EffectTableParams*>(parameters);
  if (effects == nullptr) return;
  const EffectRecord* table = CheckedRecords(effects->records, effects->count, GetParametersExtent(), "animated", "effect records");
  if (table != nullptr) StartCreatureEffectsFromTable(table, effects->count, owner);
}

bool AnimatedBehavior::HandleMessage(const CreatureMessage& message) {
  switch (message.GetId()) {
    case kMsgActorQuery: return AnswerActorQuery(GetOwner(), message);
    case kMsgProcess: return Process(message.GetStep());
    default: return false;
  }
}

bool AnimatedBehavior::Process(float dt) {
  float step = rate_ * dt;
  lastEvents_ = 0;
  Creature* owner = GetOwner();
  if (finished_ != 0 || owner == nullptr || owner->GetAnimationInstance() == nullptr) return true;
  const uint32_t events = owner->AdvanceAnimation(&step);
  lastEvents_ |= static_cast<uint8_t>(events);
  if (loop_ == 0 && (events & AnimController::kEventEnded) != 0) finished_ = 1;
  return true;
}

// ---------------------------------------------------------------------------
// "flag"

FlagBehavior::~FlagBehavior() { delete driver_; }

void FlagBehavior::Initialise(const void*) {
  record_ = static_cast<const FlagRecord*>(GetClassData());
  driver_ = nullptr;
  BuildDriver();
}

void FlagBehavior::BuildDriver() {
  delete driver_;
  driver_ = nullptr;
  Creature* owner = GetOwner();
  const char* name = record_ != nullptr ? CheckedText(record_->animationName, GetClassDataExtent(), "flag") : nullptr;
  if (owner == nullptr || name == nullptr || name[0] == '\0') return;
  driver_ = new AnimDriver(1, owner->GetAnimationInstance(), Symbol(name));
  if (driver_ != nullptr) driver_->Start();
}

bool FlagBehavior::HandleMessage(const CreatureMessage& message) {
  return message.GetId() == kMsgProcess && Process(message.GetStep());
}

bool FlagBehavior::Process(float dt) {
  Creature* owner = GetOwner();
  if (owner == nullptr) return true;
  // Only a flag drawn in this frame or the last one moves.
  if (owner->GetLastDrawnFrame() + 1 < GetCreatureFrame()) return true;
  if (driver_ != nullptr && record_ != nullptr && record_->firstBone >= 0 && record_->lastBone >= 0) {
    Vector3 wind;
    if (EffectManager* effects = EffectManager::Get()) {
      const EffectManager::Wind& field = effects->GetWindField();
      wind = Vector3(field.wind.x * field.strength, field.wind.y * field.strength, field.wind.z * field.strength);
    }
    const uint32_t span = static_cast<uint32_t>(record_->lastBone) - static_cast<uint32_t>(record_->firstBone) + 1u;
    // A last bone below the first gives a span that wraps: any bone from the first on.
    const uint32_t r = GetRandom().Next();
    const uint32_t bone = static_cast<uint32_t>(record_->firstBone) + (span != 0 ? r % span : r);
    const float scale = record_->windScale;
    driver_->Push(static_cast<int32_t>(bone), Vector3(wind.x * scale, wind.y * scale, wind.z * scale));
  }
  float step = dt;
  owner->AdvanceAnimation(&step);
  return true;
}

// ---------------------------------------------------------------------------
// "regionkeeper"

void RegionKeeperBehavior::Initialise(const void* parameters) {
  parameters_ = parameters;
  Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->ForceProcessFrameDt();
  Region* region = owner->GetRegion();
  if (region == nullptr) return;
  const auto* params = static_cast<const RegionKeeperParams*>(parameters);
  if (params != nullptr && params->keeperFlag == 1) region->SetKeeperFlag(1);
  region->SetKeeperCreature(owner->GetWeakRef());
}

void RegionKeeperBehavior::Shutdown() {
  Creature* owner = GetOwner();
  if (Region* region = owner != nullptr ? owner->GetRegion() : nullptr) region->SetKeeperCreature(WeakRef());
}

bool RegionKeeperBehavior::HandleMessage(const CreatureMessage& message) { return message.GetId() == kMsgReset; }

int RegisterEngineBehaviors() {
  BehaviorRegistry* registry = BehaviorRegistry::Get();
  int registered = 0;
  for (const EngineBehavior& b : kEngineBehaviors) registered += RegisterBehaviorFactory(registry, Symbol(b.name), b.factory);
  return registered;
}

}  // namespace vrk
