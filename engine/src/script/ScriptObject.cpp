#include "script/ScriptObject.h"

#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "foundation/SymbolManager.h"
#include "script/ScriptExec.h"
#include "script/ScriptValue.h"

namespace vrk {

namespace {

// Every variable of the class chain at a distinct offset, most derived
// first, that lies inside the instance data; others are reported.
template <class Op>
void ForEachInstanceVariable(const ScriptClass* cls, Op op) {
  const uint32_t size = cls->GetInstanceSize();
  FilteredVariableIterator it(cls);
  while (it.Next()) {
    const ScriptVariable* variable = it.Get();
    if (!variable->FitsIn(size)) {
      ReportError("Script: variable '%s' of class '%s' (offset %u, %u bytes) lies outside the %u bytes of "
                  "instance data; left out\n",
                  SymbolManager::s_instance ? SymbolManager::s_instance->GetName(variable->GetNameIndex()) : "",
                  it.GetClass()->GetName().GetKey().GetText(), variable->GetOffset(),
                  variable->GetType().GetSize(), size);
      continue;
    }
    op(*variable);
  }
}

}  // namespace

ScriptObject::ScriptObject(ScriptClass* cls) : class_(cls) {
  GarbageCollector::SetObjectFlags(this, GarbageCollector::kHasReferences | GarbageCollector::kWantsCollect);
  if (cls == nullptr) return;
  const uint32_t size = cls->GetInstanceSize();
  if (size != 0) {
    Alloc::EnsureInit();
    void* block = Alloc::s_defAllocator->Alloc(size, kScriptInstCategory);
    if (block == nullptr) {
      ReportError("Script: no memory for the %u bytes of instance data of class '%s'\n", size,
                  cls->GetName().GetKey().GetText());
      cls->AddObject(this);
      return;
    }
    std::memset(block, 0, size);
    data_ = static_cast<uint8_t*>(block);
  }
  ConstructVariables();
  cls->AddObject(this);
}

ScriptObject::~ScriptObject() {
  // Deleted without the collector: nothing may keep pointing here.
  if (exec_.get() != nullptr) ReleaseExec();
  if (ScriptClass* cls = class_.Get()) cls->RemoveObject(this);
  FreeData();
}

void ScriptObject::ConstructVariables() {
  uint8_t* data = data_.get();
  if (data == nullptr) return;
  ForEachInstanceVariable(class_.Get(), [data](const ScriptVariable& v) { ScriptValue::ConstructFrom(v, data + v.GetOffset()); });
}

void ScriptObject::FreeData() {
  uint8_t* data = data_.get();
  if (data == nullptr) return;
  ForEachInstanceVariable(class_.Get(), [data](const ScriptVariable& v) {
    if (ScriptValue::NeedsDestroy(v.GetType())) ScriptValue::Destroy(v.GetType(), data + v.GetOffset());
  });
  data_ = nullptr;
  Alloc::s_defAllocator->Free(data);
}

void ScriptObject::MarkReferences() {
  GarbageCollector::Shade(exec_.get());
  uint8_t* data = data_.get();
  if (data == nullptr) return;
  ForEachInstanceVariable(class_.Get(), [data](const ScriptVariable& v) {
    if (ScriptValue::NeedsMark(v.GetType())) ScriptValue::Mark(v.GetType(), data + v.GetOffset());
  });
}

void ScriptObject::OnCollect() {
  if (exec_.get() != nullptr) ReleaseExec();
  if (ScriptClass* cls = class_.Get()) cls->RemoveObject(this);
}

Symbol ScriptObject::GetClassName() const {
  String name("Script: ");
  if (const ScriptClass* cls = class_.Get()) name += cls->GetName().GetKey().GetText();
  return Symbol(name);
}

void ScriptObject::SetExec(ScriptTask* exec) {
  exec_ = exec;
  GarbageCollector::Shade(exec);
}

void ScriptObject::ReleaseExec() {
  ScriptTask* exec = exec_.get();
  exec_ = nullptr;
  if (exec == nullptr) return;
  exec->Kill();
  ReleaseCollected(exec);
}

void ScriptObject::Start() {
  uint8_t* data = data_.get();
  if (data == nullptr || data[0] != 0) return;
  const ScriptClass* cls = class_.Get();
  for (const ScriptAttachEntry& entry : cls->AttachList()) {
    NativeType* type = entry.type.get();
    if (type == nullptr) continue;
    if (uint32_t{entry.offset} + static_cast<uint32_t>(type->GetValueSize() > 0 ? type->GetValueSize() : 0) >
        cls->GetInstanceSize()) {
      ReportError("Script: attached value at offset %u lies outside the instance data of class '%s'\n",
                  entry.offset, cls->GetName().GetKey().GetText());
      continue;
    }
    type->AttachValue(data + entry.offset, this, nullptr);
  }
  EnterState();
  if (exec_.get() != nullptr) RunExec(0.0f);
}

void ScriptObject::StopExec() {
  if (exec_.get() != nullptr) ReleaseExec();
  if (uint8_t* data = data_.get()) data[0] = 0;
}

void ScriptObject::ContinueExec(float dt) {
  if (exec_.get() != nullptr) RunExec(dt);
}

void ScriptObject::ContinueExecB() {
  if (exec_.get() != nullptr) RunExec(0.0f);
}

void ScriptObject::EnterState() {
  const uint8_t* data = data_.get();
  const ScriptClass* cls = class_.Get();
  if (data == nullptr || cls == nullptr) return;
  ScriptFunction* entry = cls->GetStateEntry(data[0]);
  if (entry == nullptr) return;
  ScriptTask* task = nullptr;
  if (entry->IsNative()) {
    if (entry->nativeCallback != nullptr && entry->IsLatent()) {
      task = AsLatent(entry->nativeCallback)(this, 0, nullptr);
    } else if (entry->nativeCallback != nullptr) {
      ReportError("Script: the entry function of state %u of class '%s' is an ordinary native; it is not run\n",
                  data[0], cls->GetName().GetKey().GetText());
    }
  } else {
    task = new ScriptExec(this, entry, 0, nullptr, nullptr);
    if (task == nullptr) ReportError("Script: no memory for an exec of class '%s'\n", cls->GetName().GetKey().GetText());
  }
  SetExec(task);
}

void ScriptObject::RunExec(float dt) {
  ScriptTask* exec = exec_.get();
  if (exec != nullptr) {
    exec->Update(dt);
    if (exec_.get() == exec && !exec->IsRunning()) ReleaseExec();
  }
  DrainPendingReleases();
}

void ScriptObject::SetState(int32_t k) {
  const ScriptClass* cls = class_.Get();
  // The state lives in one byte.
  if (cls == nullptr || k <= 0 || k >= cls->States().GetCount() || k > 0xFF) return;
  GotoState(k);
}

void ScriptObject::GotoState(int32_t k) {
  // Frames running on this object end when control returns to them.
  for (int32_t i = 0;; ++i) {
    ScriptExec* active = GetActiveExec(i);
    if (active == nullptr) break;
    for (ScriptFrame* f = active->GetTopFrame(); f != nullptr; f = f->next.get()) {
      if (f->object.get() == this) f->stopped = 1;
    }
  }
  if (exec_.get() != nullptr) ReleaseExec();
  // Stopping the old exec may have started another one.
  if (exec_.get() != nullptr) return;
  uint8_t* data = data_.get();
  if (data == nullptr) return;
  data[0] = static_cast<uint8_t>(k);
  EnterState();
  ContinueExecB();
}

ScriptFunction* ScriptObject::GetFunction(uint32_t state, uint32_t slot) const {
  const ScriptClass* cls = class_.Get();
  return cls ? cls->GetImplementation(slot, state) : nullptr;
}

bool ScriptObject::FindMember(const Symbol& name, uint32_t* slot) const {
  if (name.IsEmpty()) return false;
  int depth = 0;
  for (const ScriptClass* cls = class_.Get(); cls != nullptr && depth < ScriptClass::kMaxChainDepth;
       cls = cls->GetParent(), ++depth) {
    for (const ScriptFunctionDecl& decl : cls->Declarations()) {
      if (decl.name.GetKey() == name) {
        if (slot != nullptr) *slot = decl.slot;
        return true;
      }
    }
  }
  return false;
}

bool ScriptObject::HasEventHandler(const Symbol& event, bool firstStateOnly) const {
  uint32_t slot = 0;
  if (!FindMember(event, &slot)) return false;
  const ScriptClass* cls = class_.Get();
  const uint32_t* table = cls ? cls->GetDispatchTable() : nullptr;
  if (table == nullptr || slot >= cls->GetSlotCount()) return false;
  const uint32_t* states = console::FromAddr<uint32_t>(table[slot]);
  if (states == nullptr) return false;
  // The slot count bounds the walk, not the number of states.
  uint32_t n = states[0] & 0xFFFF;
  const uint32_t limit = firstStateOnly ? 1u : cls->GetSlotCount();
  if (n > limit) n = limit;
  for (uint32_t i = 0; i < n; ++i) {
    const ScriptFunction* entry = console::FromAddr<ScriptFunction>(states[1 + i]);
    if (entry != nullptr && !entry->IsNative()) return true;
  }
  return false;
}

bool ScriptObject::IsA(const Symbol& name) const { return ScriptClass::DerivesFrom(GetClass(), name); }

}  // namespace vrk
