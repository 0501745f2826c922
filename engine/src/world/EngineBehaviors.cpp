#include "world/EngineBehaviors.h"

#include "anim/AnimController.h"
#include "anim/AnimationInst.h"
#include "world/BehaviorRegistry.h"
#include "world/Creature.h"
#include "world/EmitterBehaviors.h"
// lights: sound group volume behaviour
#include "world/SoundGroupHelper.h"
// end lights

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

// The engine's types in registration order. The environment, highlight,
// effect, vision, animation, flag, region-keeper and camera types join this
// table with their classes.
constexpr EngineBehavior kEngineBehaviors[] = {
    {"donothing", &Make<DoNothingBehavior>},
    {"donothing_lit", &Make<DoNothingLitBehavior>},
    {"donothing_nosimcull", &Make<DoNothingNoSimCullBehavior>},
    {"donothing_process_lit", &Make<DoNothingProcessLitBehavior>},
    {"dumbanimated", &Make<DumbAnimatedBehavior>},
    // Placed effect sources.
    {"settableeffect", &Make<SettableParticleEmitter>},
    {"fixedeffect", &Make<FixedParticleEmitter>},
    {"settablelodeffect", &Make<SettableParticleLODEmitter>},
    {"fixedlodeffect", &Make<FixedParticleLODEmitter>},
    // lights: sound group volumes
    {"soundgrouphelper", &CreateSoundGroupHelper},
    // end lights
};

}  // namespace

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

int RegisterEngineBehaviors() {
  BehaviorRegistry* registry = BehaviorRegistry::Get();
  int registered = 0;
  for (const EngineBehavior& b : kEngineBehaviors) registered += RegisterBehaviorFactory(registry, Symbol(b.name), b.factory);
  return registered;
}

}  // namespace vrk
