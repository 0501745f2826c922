#include "world/creatures/Behavior.h"

#include "foundation/Alloc.h"
#include "world/creatures/Creature.h"
#include "world/scripts/ScriptObjects.h"
#include "world/creatures/StateStream.h"

namespace vrk {

namespace {
// The longest active run that a targeted message is offered along.
constexpr int kMaxTargetedRun = 12;

// Open message deliveries, and the behaviours destroyed during them in the
// order of their destruction, linked through their (emptied) next links
// until the outermost delivery closes.
int g_dispatchDepth = 0;
console::Ptr32<Behavior> g_retired;
console::Ptr32<Behavior> g_retiredTail;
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
  DetachTask();
}

void Behavior::DetachTask() {
  if (BehaviorTask* task = task_.get()) task->behavior_ = nullptr;
  task_ = nullptr;
}

BehaviorTask* Behavior::CreateScriptProxy() {
  if (BehaviorTask* task = task_.get()) return task;
  auto* task = new BehaviorTask(this);
  if (task != nullptr) task_ = task;
  return task;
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
  // The state's parameters come from code; the class data is this one's.
  state->SetExtents(RecordExtent(), classDataExtent_);
  state->Initialise(parameters);
  state->RestoreState(parameters, StateReader::Empty());
  return state;
}

void Behavior::DestroyFromScript() {
  if (auto* container = dynamic_cast<CreatureScriptObject*>(container_.get())) container->ForgetBehavior(this);
  DetachTask();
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
  if (behavior->IsDying()) {
    link = nullptr;  // already on its way out
    return;
  }
  DestroyBehaviorChain(behavior->next_);
  behavior->flags_ |= Behavior::kDying;
  behavior->Shutdown();
  link = nullptr;
  // A state its shutdown made goes with it.
  DestroyBehaviorChain(behavior->next_);
  // A waiting script sees the behaviour end now, even when it is freed later.
  behavior->DetachTask();
  if (g_dispatchDepth > 0) {
    if (Behavior* tail = g_retiredTail.get()) tail->next_ = behavior;
    else g_retired = behavior;
    g_retiredTail = behavior;
    return;
  }
  delete behavior;
}

BehaviorDispatchScope::BehaviorDispatchScope() { ++g_dispatchDepth; }

BehaviorDispatchScope::~BehaviorDispatchScope() {
  if (--g_dispatchDepth > 0) return;
  while (Behavior* behavior = g_retired.get()) {
    g_retired = behavior->next_.get();
    if (g_retired.get() == nullptr) g_retiredTail = nullptr;
    behavior->next_ = nullptr;
    delete behavior;
  }
}

bool DispatchMessageToBehaviors(Behavior* head, const CreatureMessage& message) {
  constexpr uint32_t kStops = Behavior::kInactive | Behavior::kDying;
  BehaviorDispatchScope scope;
  if (message.mode == CreatureMessage::kModeAll) {
    bool handled = false;
    for (Behavior* b = head; b != nullptr && (b->flags_ & kStops) == 0;) {
      if (b->HandleMessage(message)) handled = true;
      // A handler that destroyed its own behaviour ends the walk there.
      if (b->IsDying()) break;
      b = b->next_.get();
    }
    return handled;
  }
  if (message.mode != CreatureMessage::kModeTargeted) return false;
  Behavior* run[kMaxTargetedRun];
  int n = 0;
  for (Behavior* b = head; b != nullptr && (b->flags_ & kStops) == 0 && n < kMaxTargetedRun; b = b->next_.get()) {
    run[n++] = b;
  }
  while (n > 0) {
    Behavior* b = run[--n];
    if (b->IsDying()) continue;  // destroyed by a deeper state's handler
    if (b->HandleMessage(message)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Tasks that wait on behaviours

BehaviorTask::BehaviorTask(Behavior* behavior) : behavior_(behavior) {}

BehaviorTask::~BehaviorTask() {
  // Collected while its behaviour still runs: the behaviour runs on, it only
  // loses its handle (a script may start one without keeping the handle).
  if (Behavior* behavior = behavior_.get()) behavior->task_ = nullptr;
  behavior_ = nullptr;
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

BehaviorTask* MakeBehaviorTask(Behavior* behavior) { return behavior ? behavior->CreateScriptProxy() : nullptr; }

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
