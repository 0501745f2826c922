#include "world/Behavior.h"

#include "foundation/Alloc.h"
#include "world/Creature.h"
#include "world/ScriptObjects.h"
#include "world/StateStream.h"

namespace vrk {

namespace {
// The longest active run that a targeted message is offered along.
constexpr int kMaxTargetedRun = 12;
}  // namespace

void* Behavior::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void Behavior::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

Behavior::Behavior() = default;

Behavior::~Behavior() {
  DestroyBehaviorChain(next_);
  if (BehaviorTask* task = task_.get()) task->behavior_ = nullptr;
}

String Behavior::GetTypeName() const { return String("NO NAME"); }

bool Behavior::HandleMessage(const CreatureMessage&) { return false; }

void Behavior::Initialise(const void*) {}

void Behavior::RestoreState(const void*, StateReader&) {}

void Behavior::Shutdown() {}

void Behavior::SaveState(StateWriter&) {}

void Behavior::Link(Creature* owner, BehaviorFactory factory, const void* classData, ScriptObject* container) {
  owner_ = owner;
  factory_ = factory;
  classData_ = classData;
  container_ = container;
}

Behavior* Behavior::SetState(BehaviorFactory factory, const void* parameters) {
  DestroyBehaviorChain(next_);
  Behavior* state = factory ? factory(owner_.get()) : nullptr;
  if (state == nullptr) return nullptr;
  next_ = state;
  state->Link(owner_.get(), factory_, classData_, nullptr);
  state->Initialise(parameters);
  state->RestoreState(parameters, StateReader::Empty());
  return state;
}

void Behavior::DestroyFromScript() {
  if (auto* container = dynamic_cast<CreatureScriptObject*>(container_.get())) container->ForgetBehavior(this);
  if (BehaviorTask* task = task_.get()) {
    task->behavior_ = nullptr;
    task_ = nullptr;
  }
  console::Ptr32<Behavior> link = this;
  DestroyBehaviorChain(link);
}

Creature* Behavior::FindCreature(const Symbol& name) const {
  const Creature* owner = owner_.get();
  return FindCreatureByName(name, owner ? owner->GetRegion() : nullptr);
}

void DestroyBehaviorChain(console::Ptr32<Behavior>& link) {
  Behavior* behavior = link.get();
  if (behavior == nullptr) return;
  DestroyBehaviorChain(behavior->next_);
  behavior->flags_ |= Behavior::kDying;
  behavior->Shutdown();
  link = nullptr;
  delete behavior;
}

bool DispatchMessageToBehaviors(Behavior* head, const CreatureMessage& message) {
  if (message.mode == CreatureMessage::kModeAll) {
    bool handled = false;
    for (Behavior* b = head; b != nullptr && !b->IsInactive(); b = b->GetNext()) {
      if (b->HandleMessage(message)) handled = true;
    }
    return handled;
  }
  if (message.mode != CreatureMessage::kModeTargeted) return false;
  Behavior* run[kMaxTargetedRun];
  int n = 0;
  for (Behavior* b = head; b != nullptr && !b->IsInactive() && n < kMaxTargetedRun; b = b->GetNext()) run[n++] = b;
  while (n > 0) {
    if (run[--n]->HandleMessage(message)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Tasks that wait on behaviours

BehaviorTask::BehaviorTask(Behavior* behavior) : behavior_(behavior) {}

BehaviorTask::~BehaviorTask() {
  // Collected while its behaviour still runs: the behaviour goes with it.
  Kill();
}

Symbol BehaviorTask::GetClassName() const { return Symbol("BehaviorTask"); }

bool BehaviorTask::IsRunning() {
  const Behavior* behavior = behavior_.get();
  return behavior != nullptr && !behavior->IsInactive();
}

void BehaviorTask::Kill() {
  Behavior* behavior = behavior_.get();
  if (behavior == nullptr) return;
  behavior_ = nullptr;
  behavior->task_ = nullptr;
  behavior->DestroyFromScript();
}

void BehaviorTask::Update(float) {}

BehaviorTask* MakeBehaviorTask(Behavior* behavior) {
  if (behavior == nullptr) return nullptr;
  auto* task = new BehaviorTask(behavior);
  if (task != nullptr) behavior->task_ = task;
  return task;
}

// ---------------------------------------------------------------------------
// "wait"

String WaitBehavior::GetTypeName() const { return String("wait"); }

void WaitBehavior::Initialise(const void* parameters) {
  remaining_ = parameters ? *static_cast<const float*>(parameters) : 0.0f;
}

bool WaitBehavior::HandleMessage(const CreatureMessage& message) {
  if (message.GetId() != kMsgProcess) return false;
  remaining_ -= message.GetStep();
  if (remaining_ <= 0.0f) SetInactive();
  return true;
}

Behavior* WaitBehaviorFactory(Creature*) { return new WaitBehavior; }

}  // namespace vrk
