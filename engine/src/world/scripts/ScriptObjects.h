// The script objects of engine objects: the native part of a script class's
// instances, chosen by the class's native type.
//  - BaseScriptObject: scripts that no engine object owns ("basescript").
//  - CreatureScriptObject: the script of a Creature ("basecreaturescript"):
//    knows its creature, starts engine behaviours on it for latent natives,
//    forwards creature messages to them, and binds the script's
//    object-reference variables to the script objects of named creatures.
//  - ScriptedObject: a CreatureScriptObject with a lazily made
//    model-animation queue ("creaturescript"); the game's script classes
//    derive from it.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Containers.h"
#include "script/ScriptObject.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/CreatureMessage.h"

namespace vrk {

class Creature;
class StateReader;

class BaseScriptObject : public ScriptObject {
 public:
  explicit BaseScriptObject(ScriptClass* cls);
  ~BaseScriptObject() override;

  // A new state's code first runs at the owner's next tick, not at once.
  void ContinueExecB() override;
};

class CreatureScriptObject : public BaseScriptObject {
 public:
  // No owner until Creature::BindScriptObject sets it.
  explicit CreatureScriptObject(ScriptClass* cls);
  // Frees the started-behaviour list (the behaviours are the creature's).
  ~CreatureScriptObject() override;

  // Calls Initialise with the empty state reader.
  void Start() override;
  // ScriptObject::StopExec, then OnExecStopped.
  void StopExec() override;

  // Virtual operations of the creature script family.
  // Binds the object-reference variables to the script objects of the
  // creatures their types name (both ways, through the region's wanted
  // names), then PreStart and ScriptObject::Start.
  virtual void Initialise(StateReader& reader);
  // When the owner is marked to rejoin processing (flag bit 61) and is off
  // the process list (bit 37 clear), enables its "process_msg" hook first;
  // then changes state. True when k named a state of the class.
  virtual bool ChangeState(int32_t k);
  // Offers the message to every started behaviour in start order; true
  // when any handled it.
  virtual bool HandleMessage(const CreatureMessage& message);
  // Removes the first entry of the behaviour from the started list.
  virtual void ForgetBehavior(Behavior* behavior);
  // Asks the owner to recompute its lighting, lit requested.
  virtual void PreStart(int32_t, StateReader& reader);
  // A hook after StopExec; nothing here.
  virtual void OnExecStopped();
  // Nothing; no class replaces it.
  virtual void EmptyHook();
  // Adds a behaviour made by factory to the owner (with the owner's class
  // data and this object as its container) and remembers it; null without
  // an owner or when the factory makes nothing.
  virtual Behavior* StartBehavior(BehaviorFactory factory, const void* descriptor);

  // FindCreatureByName restricted to the owner's region.
  Creature* FindCreature(const Symbol& name) const;

  Creature* GetOwner() const { return owner_.get(); }
  void SetOwner(Creature* owner) { owner_ = owner; }
  const List<Behavior*>& GetStartedBehaviors() const { return startedBehaviors_; }
  // Destroys every behaviour this object started (each tells this object
  // through ForgetBehavior as it goes).
  void DestroyStartedBehaviors();

 private:
  // Stores value with the write barrier in every object-reference variable
  // of this object whose type is named typeName.
  void StoreInVariablesOfType(const Symbol& typeName, ScriptObject* value);

  console::Ptr32<Creature> owner_;
  List<Behavior*> startedBehaviors_{kMemScriptInst};
};

class ScriptedObject : public CreatureScriptObject {
 public:
  explicit ScriptedObject(ScriptClass* cls);
  // Destroys the animation queue when there is one.
  ~ScriptedObject() override;

  // Steps the animation queue by the process message's step, then the
  // CreatureScriptObject handling.
  bool HandleMessage(const CreatureMessage& message) override;

  // Read by one native; nothing sets it.
  uint8_t GetFlag() const { return flag_; }

  // The model-animation queue, made by the natives that first need it and
  // owned by this object (any queue type with Update(float)).
  template <class Q>
  Q* GetAnimQueue() const {
    return static_cast<Q*>(animQueue_.get());
  }
  bool HasAnimQueue() const { return animQueue_.get() != nullptr; }
  template <class Q>
  void SetAnimQueue(Q* queue) {
    DestroyAnimQueue();
    animQueue_ = queue;
    stepQueue_ = [](void* q, float dt) { static_cast<Q*>(q)->Update(dt); };
    deleteQueue_ = [](void* q) { delete static_cast<Q*>(q); };
  }
  void DestroyAnimQueue();

 private:
  uint8_t flag_ = 0;
  console::Ptr32<void> animQueue_;
  void (*stepQueue_)(void*, float) = nullptr;
  void (*deleteQueue_)(void*) = nullptr;
};

// Calls the creaturescript class's cached event without an argument (the
// engine's animation end) or with one (the script timer's countdown end) on
// object: the handler for the object's state (state 0 without instance
// data; the table's first entry when the state is beyond it). 0 and nothing
// called when there is no handler.
int32_t FireScriptEvent(ScriptObject* object);
int32_t FireScriptEvent(ScriptObject* object, int32_t argument);

}  // namespace vrk
