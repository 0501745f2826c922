// A script object: one instance of a ScriptClass, a collected object with its
// own instance data, whose first byte is the object's current state. The
// object holds its class; its instance variables are built from their
// initial values when it is made and released when it dies.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/GarbageCollector.h"
#include "foundation/RefObject.h"
#include "script/ScriptClass.h"

namespace vrk {

class ScriptTask;

class ScriptObject : public GCObject {
 public:
  // Registers with the collector, holds the class, allocates the instance
  // data (memory category Script Inst; state byte 0), constructs every
  // instance offset once, from its most derived variable, and joins the
  // class's object list. Variables that do not fit the class's instance size
  // are reported and left out.
  explicit ScriptObject(ScriptClass* cls);
  // Frees the instance data and releases the class.
  ~ScriptObject() override;

  // Shades the running exec and the collected objects the instance data
  // references.
  void MarkReferences() override;
  // Stops and releases the running exec (the state stays) and leaves the
  // class's object list.
  void OnCollect() override;
  // "Script: " followed by the class name.
  Symbol GetClassName() const override;

  // Virtual operations of script objects.
  // When the state byte is 0: attaches the class's listed native values to
  // this object, enters state 0 and runs the new exec once.
  virtual void Start();
  // Stops and releases the running exec; the state byte becomes 0.
  virtual void StopExec();
  // Runs the exec, when there is one, for a time step of dt.
  virtual void ContinueExec(float dt);
  // Runs the exec, when there is one, for a time step of 0.
  virtual void ContinueExecB();

  // Changes to state k when 0 < k < the class's state count; else nothing.
  void SetState(int32_t k);
  // Ends what runs on this object (frames on running execs end through
  // their stopped flags), then enters state k and runs its exec once.
  void GotoState(int32_t k);
  // Starts the current state's entry function as the running exec: a
  // native entry's task, or a new ScriptExec.
  void EnterState();
  // Updates the exec; when it stopped running, it is released. Then frees
  // what was released while scripts ran, unless one still runs.
  void RunExec(float dt);

  // The implementation of dispatch slot for an object in state (that of
  // state 0 when the slot has fewer states); null when the slot is out of
  // range or not implemented.
  ScriptFunction* GetFunction(uint32_t state, uint32_t slot) const;
  // Searches the declarations of the class and then of each parent for name
  // and gives the first match's dispatch slot.
  bool FindMember(const Symbol& name, uint32_t* slot) const;
  // True when the class chain declares event and its state table holds a
  // script function (not a native placeholder) among the first n entries:
  // n = 1 with firstStateOnly, else the class's dispatch slot count, never
  // more than the table's count.
  bool HasEventHandler(const Symbol& event, bool firstStateOnly) const;

  ScriptClass* GetClass() const { return class_.Get(); }
  // True when the object's class is name or derives from it.
  bool IsA(const Symbol& name) const;
  uint8_t* GetInstanceData() const { return data_.get(); }
  uint8_t GetState() const { return data_ ? data_.get()[0] : 0; }
  ScriptTask* GetExec() const { return exec_.get(); }
  // Sets the running exec (shaded) without stopping the old one.
  void SetExec(ScriptTask* exec);

  // Destroys the reference-holding variables and frees the instance data.
  void FreeData();

  // Objects come from the default allocator in memory category Script Inst.
  static void* operator new(size_t size) noexcept { return GCObject::operator new(size, kScriptInstCategory); }
  static void* operator new(size_t size, const MemCategory& category) noexcept {
    return GCObject::operator new(size, category);
  }
  static void operator delete(void* p) noexcept { GCObject::operator delete(p); }
  static void operator delete(void* p, const MemCategory& category) noexcept {
    GCObject::operator delete(p, category);
  }

 private:
  void ConstructVariables();

  // Drops the running exec: cleared, killed and released.
  void ReleaseExec();

  RefPtr<ScriptClass> class_;
  console::Ptr32<uint8_t> data_;
  console::Ptr32<ScriptTask> exec_;
};

}  // namespace vrk
