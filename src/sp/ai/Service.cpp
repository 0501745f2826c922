#include "sp/ai/Service.h"

#include "foundation/DebugOutput.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/ai/TopLevelAI.h"
#include "sp/scripting/MonsterScriptObject.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"

namespace sp {

namespace {

constexpr float kLongest = 100000.0f;

bool IsGone(const vrk::Creature* c) {
  constexpr uint32_t kGone =
      vrk::Creature::kQueuedForDeletion | vrk::Creature::kOutOfWorld | vrk::Creature::kUnbirthed;
  if (c == nullptr || (c->GetStateWord() & kGone) != 0) return true;
  TopLevelAI* brain = TopLevelAI::Of(c);
  return brain != nullptr && brain->IsReady() && brain->GetAICore().aiState == kAIDead;
}

int32_t ServiceTypeOf(const AICore& core) {
  return core.tune.I(ServiceTune::kSettings + ServiceTune::kType);
}

}  // namespace

vrk::String Service::GetTypeName() const { return vrk::String("service"); }

const char* Service::StateName(int32_t state) {
  static constexpr const char* kNames[] = {"START", "SERVICE", "COMPLETE", "ABORT", "FINISH"};
  return state >= 0 && state < 5 ? kNames[state] : "ERROR";
}

bool NeedsService(vrk::Creature* target, vrk::Creature* server) {
  TopLevelAI* brain = TopLevelAI::Of(server);
  if (target == nullptr || brain == nullptr || !brain->IsReady()) return false;
  switch (ServiceTypeOf(brain->GetAICore())) {
    case Service::kPoolA: {
      game::HealthQuery query;
      return game::SendGameMessage(target, query) && Service::HasRoom(query.maximum, query.health);
    }
    case Service::kPoolB: {
      game::BioEnergyQuery query;
      return game::SendGameMessage(target, query) && Service::HasRoom(query.maximum, query.energy);
    }
    default:
      return false;
  }
}

void Service::Initialise(const void* parameters) {
  const auto* p = static_cast<const ServiceParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (p == nullptr || core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  if (p->target != nullptr) target_ = p->target->GetWeakRef();
  type_ = ServiceTypeOf(*core);
  rate_ = core->tune.Bounded(ServiceTune::kSettings + ServiceTune::kRate, 0.0f, kLongest);
  turnRate_ = core->tune.Bounded(ServiceTune::kSettings + ServiceTune::kTurnRate, 0.0f, kLongest);
  soundName_ = core->tune.Name(ServiceTune::kSettings + ServiceTune::kLoopSound);
  loopSound_ = nullptr;
  Enter(kStart);
}

void Service::SetLoopSound(const char* name) {
  const vrk::Vector4& at = GetOwner()->GetPosition();
  AICore::PlaySoundAt(&loopSound_, &loopSoundName_, name, vrk::Vector3(at.x, at.y, at.z));
}

void Service::Enter(int32_t state) {
  AICore* core = GetCore();
  ActorPlayanimParams play;
  play.core = core;
  state_ = state;
  switch (state) {
    case kStart:
      play.name = vrk::Symbol("use_start");
      play.loops = 1;
      SetState(&ActorPlayanimFactory, &play);
      core->Bark("start", false);
      break;
    case kService:
      play.name = vrk::Symbol("use_loop");
      play.loops = 0;
      SetState(&ActorPlayanimFactory, &play);
      SetLoopSound(soundName_);
      break;
    case kComplete:
      SetLoopSound(nullptr);
      core->Bark("complete", false);
      break;
    case kAbort:
      SetLoopSound(nullptr);
      core->Bark("abort", false);
      break;
    case kFinish:
      play.name = vrk::Symbol("use_finish");
      play.loops = 1;
      SetState(&ActorPlayanimFactory, &play);
      break;
    default:
      break;
  }
  const vrk::Creature* target = target_.Get<vrk::Creature>();
  vrk::GetDebugStream().Printf("AI %s: service %s for %s\n", GetOwner()->GetName().GetText(), StateName(state),
                               target != nullptr ? target->GetName().GetText() : "nobody");
}

void Service::Process(float dt) {
  vrk::Creature* target = target_.Get<vrk::Creature>();
  if (IsGone(target)) {
    SetLoopSound(nullptr);
    SetInactive();
    return;
  }
  const vrk::Vector4& at = target->GetPosition();
  TurnTowardsPoint(GetOwner(), vrk::Vector3(at.x, at.y, at.z), dt, turnRate_);
  if (state_ == kService) {
    bool accepted = false;
    if (type_ == kPoolA) {
      game::Heal heal;
      heal.amount = dt * rate_;
      accepted = game::SendGameMessage(target, heal) && heal.healed != 0;
    } else if (type_ == kPoolB) {
      game::AddBioEnergy energy;
      energy.amount = dt * rate_;
      accepted = game::SendGameMessage(target, energy) && energy.raised != 0;
    }
    if (!accepted) Enter(kComplete);
  }
  if (state_ == kStart || state_ == kService) {
    auto* script = dynamic_cast<MonsterScriptObject*>(GetOwner()->GetScriptObject());
    const PerceptionSensor* sensor = script != nullptr ? script->GetSensor() : nullptr;
    const PerceptionSensor::Entry* entry = sensor != nullptr ? sensor->FindEntry(target->GetName()) : nullptr;
    if (entry != nullptr && entry->stale != 0) Enter(kAbort);
  }
  const vrk::Behavior* child = GetNext();
  const bool childDone = state_ == kComplete || state_ == kAbort || child == nullptr || child->IsInactive();
  if (!childDone) return;
  switch (state_) {
    case kStart:
      Enter(kService);
      break;
    case kComplete:
    case kAbort:
      Enter(kFinish);
      break;
    case kFinish:
      SetInactive();
      break;
    default:
      break;
  }
}

bool Service::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kBusyNotice: {
      const auto* words = static_cast<const int32_t*>(message.payload);
      if (words != nullptr && words[1] == 0) GetCore()->Bark("busy", false);
      return true;
    }
    default:
      return false;
  }
}

void Service::Shutdown() {
  if (loopSound_ != nullptr) vrk::StopSoundHandle(&loopSound_);
  loopSound_ = nullptr;
}

vrk::Behavior* ServiceFactory(vrk::Creature*) { return new Service; }

}  // namespace sp
