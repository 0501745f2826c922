#include "world/EngineBehaviors.h"

#include "world/BehaviorRegistry.h"
#include "world/Creature.h"
#include "world/EmitterBehaviors.h"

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
    // Placed effect sources.
    {"settableeffect", &Make<SettableParticleEmitter>},
    {"fixedeffect", &Make<FixedParticleEmitter>},
    {"settablelodeffect", &Make<SettableParticleLODEmitter>},
    {"fixedlodeffect", &Make<FixedParticleLODEmitter>},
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

int RegisterEngineBehaviors() {
  BehaviorRegistry* registry = BehaviorRegistry::Get();
  int registered = 0;
  for (const EngineBehavior& b : kEngineBehaviors) registered += RegisterBehaviorFactory(registry, Symbol(b.name), b.factory);
  return registered;
}

}  // namespace vrk
