// Behaviours: all per-creature logic lives in Behavior objects. A creature
// owns one main behaviour; every behaviour may own a chain of state
// behaviours behind it (next). Behaviours are made by factory functions;
// scripts start behaviours on their creature through latent natives and wait
// for them through a BehaviorTask.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "script/ScriptExec.h"
#include "world/creatures/CreatureMessage.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {

class Behavior;
class BehaviorTask;
class Creature;
class ScriptObject;
class StateReader;
class StateWriter;

// Allocates and constructs one behaviour of its type; the owner is passed
// but not used.
using BehaviorFactory = Behavior* (*)(Creature* owner);

class Behavior {
 public:
  static constexpr MemCategory kCategory = kMemBehaviors;
  // Flag bits: inactive (finished; ends message dispatch at this behaviour)
  // and dying (set just before Shutdown).
  static constexpr uint32_t kInactive = 1u << 0;
  static constexpr uint32_t kDying = 1u << 1;

  Behavior();
  Behavior(const Behavior&) = delete;
  Behavior& operator=(const Behavior&) = delete;

  // Virtual operations, in slot order.
  // The behaviour's type name; "NO NAME" unless a class names itself.
  virtual String GetTypeName() const;
  // Deletes the state chain behind this behaviour (normally emptied by
  // DestroyBehaviorChain already) and detaches a task still waiting on it.
  virtual ~Behavior();
  // Not handled by default.
  virtual bool HandleMessage(const CreatureMessage& message);
  virtual void Initialise(const void* parameters);
  virtual void RestoreState(const void* parameters, StateReader& reader);
  virtual void Shutdown();
  // A behaviour without state of its own writes nothing.
  virtual void SaveState(StateWriter& writer);

  // Replaces the state chain behind this behaviour with a new state made by
  // factory (links copied from this behaviour), then initialises and
  // restores it from the empty reader. Returns the new state.
  Behavior* SetState(BehaviorFactory factory, const void* parameters);
  // Tells the container (the script object that started it) that it goes,
  // then destroys the chain that starts here. The object is gone afterwards.
  void DestroyFromScript();
  // A creature of that name in the owner's region (FindCreatureByName).
  Creature* FindCreature(const Symbol& name) const;
  // The behaviour's script-side proxy: the task that waits on it, made on
  // first request and kept (one proxy per behaviour); null when memory runs
  // out.
  BehaviorTask* CreateScriptProxy();

  Creature* GetOwner() const { return owner_.get(); }
  BehaviorFactory GetFactory() const { return factory_; }
  const void* GetClassData() const { return classData_; }
  // Where the parameters the behaviour was made with, and its class data,
  // may reach: a record loaded as tune data reaches its blocks only; a
  // record made by code has no known extent.
  const RecordExtent& GetParametersExtent() const { return parametersExtent_; }
  const RecordExtent& GetClassDataExtent() const { return classDataExtent_; }
  Behavior* GetNext() const { return next_.get(); }
  ScriptObject* GetContainer() const { return container_.get(); }
  uint32_t GetFlags() const { return flags_; }
  bool IsInactive() const { return (flags_ & kInactive) != 0; }
  bool IsDying() const { return (flags_ & kDying) != 0; }
  // Marks the behaviour finished.
  void SetInactive() { flags_ |= kInactive; }
  BehaviorTask* GetTask() const { return task_.get(); }

  // Engine behaviours come from the default allocator in category Behaviors.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  friend class Creature;
  friend class BehaviorTask;
  friend class BehaviorDispatchScope;
  friend void DestroyBehaviorChain(console::Ptr32<Behavior>& link);
  friend bool DispatchMessageToBehaviors(Behavior* head, const CreatureMessage& message);

  void Link(Creature* owner, BehaviorFactory factory, const void* classData, ScriptObject* container);
  void SetExtents(const RecordExtent& parameters, const RecordExtent& classData) {
    parametersExtent_ = parameters;
    classDataExtent_ = classData;
  }
  // Parts the behaviour from its task: the task reads as finished.
  void DetachTask();

  console::Ptr32<Creature> owner_;
  BehaviorFactory factory_ = nullptr;
  const void* classData_ = nullptr;  // the caller's record (any memory)
  RecordExtent parametersExtent_;
  RecordExtent classDataExtent_;
  console::Ptr32<Behavior> next_;
  console::Ptr32<ScriptObject> container_;
  // The task that waits on this behaviour (its script-side proxy), or null.
  console::Ptr32<BehaviorTask> task_;
  uint32_t flags_ = 0;
};

// Destroys the behaviour in link and its state chain, deepest state first:
// each is marked dying, shut down and deleted; link is cleared. While a
// message is being delivered the objects are freed only when the outermost
// delivery returns, so that a handler may destroy behaviours (its own
// chain, or every behaviour through a reset) while the walk that called it
// still holds them: the walk skips dying behaviours.
void DestroyBehaviorChain(console::Ptr32<Behavior>& link);

// Marks a message delivery: behaviours destroyed while one is open are
// freed when the outermost closes.
class BehaviorDispatchScope {
 public:
  BehaviorDispatchScope();
  ~BehaviorDispatchScope();
  BehaviorDispatchScope(const BehaviorDispatchScope&) = delete;
  BehaviorDispatchScope& operator=(const BehaviorDispatchScope&) = delete;
};

// Offers message to the chain that starts at head: mode 1 gives it to every
// behaviour of the active run (head up to the first inactive one); mode 0
// offers it from the deepest member of that run back to the head until one
// handles it (at most 12 are collected). Any other mode delivers nothing.
bool DispatchMessageToBehaviors(Behavior* head, const CreatureMessage& message);

// A script task that waits on a behaviour: running while the behaviour
// exists and is not finished. Kill destroys the behaviour (through
// DestroyFromScript, which tells its script object); a behaviour destroyed
// first detaches the task, and a task collected first leaves its behaviour
// running. Collected object, category Script Type.
class BehaviorTask : public ScriptTask {
 public:
  explicit BehaviorTask(Behavior* behavior);
  ~BehaviorTask() override;
  Symbol GetClassName() const override;  // "BehaviorTask"

  bool IsRunning() override;
  void Kill() override;
  void Update(float dt) override;

  Behavior* GetBehavior() const { return behavior_.get(); }

  static void* operator new(size_t size) noexcept { return GCObject::operator new(size, kMemScriptType); }
  static void operator delete(void* p) noexcept { GCObject::operator delete(p); }

 private:
  friend class Behavior;
  console::Ptr32<Behavior> behavior_;
};

// The task of behavior (Behavior::CreateScriptProxy); null for a null
// behaviour (or when memory runs out).
BehaviorTask* MakeBehaviorTask(Behavior* behavior);

// The "wait" behaviour: finished once its duration (seconds, the first word
// of its parameters) has passed in process messages.
class WaitBehavior : public Behavior {
 public:
  String GetTypeName() const override;  // "wait"
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;
  float GetRemaining() const { return remaining_; }

 private:
  float remaining_ = 0.0f;
};

Behavior* WaitBehaviorFactory(Creature* owner);

}  // namespace vrk
