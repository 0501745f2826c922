#include "script/ScriptClass.h"

#include <vector>

#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "foundation/GarbageCollector.h"
#include "script/ScriptDecode.h"
#include "script/ScriptGroup.h"
#include "script/ScriptObject.h"

namespace vrk {

ScriptClass::ScriptClass(const Symbol& name) : name_(name) {}

ScriptClass::~ScriptClass() {
  // A type still bound to this class must not keep a dangling pointer.
  if (NativeType* type = nativeType_.Get(); type != nullptr && type->GetBoundClass() == this) type->Unbind();
}

void ScriptClass::Delete() {
  if (ScriptGroup* group = group_.get()) {
    // The group lives while its first class is referenced; its other
    // classes live and die with it (Destroy deletes them).
    if (!group->destroying && !group->classes.IsEmpty() && group->classes[0].get() == this) {
      ScriptGroup::Destroy(group);
    }
    return;
  }
  RefObject::Delete();
}

void ScriptClass::HoldSymbol(const Symbol& symbol) {
  if (symbol.IsEmpty()) return;
  for (const Symbol& held : heldSymbols_) {
    if (held == symbol) return;
  }
  heldSymbols_.Add(symbol);
}

void ScriptClass::AddObject(ScriptObject* object) {
  if (object == nullptr) return;
  for (const auto& listed : objects_) {
    if (listed.get() == object) return;
  }
  // The head of the list is the array's last element.
  objects_.Add(console::Ptr32<ScriptObject>(object));
}

void ScriptClass::RemoveObject(ScriptObject* object) {
  for (int i = objects_.GetCount() - 1; i >= 0; --i) {
    if (objects_[i].get() == object) {
      objects_.Erase(&objects_[i]);
      return;
    }
  }
}

ScriptFunction* ScriptClass::GetFunction(int32_t index) {
  if (index < 0 || index >= functions_.GetCount()) return nullptr;
  return &functions_[index];
}

bool ScriptClass::DerivesFrom(const ScriptClass* cls, const Symbol& name) {
  if (name.IsEmpty()) return false;
  for (int depth = 0; cls != nullptr && depth < kMaxChainDepth; ++depth, cls = cls->GetParent()) {
    if (cls->GetName().first == name) return true;
  }
  return false;
}

ScriptObject* ScriptClass::CreateObject() {
  NativeType* type = nativeType_.Get();
  return type ? type->CreateObject(this) : nullptr;
}

bool ScriptClass::StopObjects() {
  bool any = false;
  // A copy: stopping an exec may change the list.
  std::vector<ScriptObject*> live;
  for (const auto& listed : objects_) live.push_back(listed.get());
  for (ScriptObject* object : live) {
    if (object == nullptr || object->GetInstanceData() == nullptr) continue;
    object->StopExec();
    object->FreeData();
    any = true;
  }
  return any;
}

void ScriptClass::Unbind() {
  // Live objects stop running and drop their data before the records their
  // code and variables point into go away.
  if (StopObjects()) {
    if (GarbageCollector* collector = GarbageCollector::Get()) collector->Collect();
  }

  parent_ = nullptr;
  for (const ScriptConstant& constant : constants_) {
    if (NativeType* type = constant.type.get(); type != nullptr && constant.constant) {
      type->DeleteConstant(constant.constant.get());
    }
  }
  constants_.Clear();
  flags_ = 0;
  instanceSize_ = 0;

  if ((ownership_ & kOwnsStateEntries) != 0 && stateEntries_) Alloc::s_defAllocator->Free(stateEntries_.get());
  if ((ownership_ & kOwnsDispatch) != 0 && dispatchBlock_) Alloc::s_defAllocator->Free(dispatchBlock_.get());
  stateEntries_ = nullptr;
  dispatchTable_ = nullptr;
  dispatchBlock_ = nullptr;
  dispatchWords_ = 0;
  stateEntryCount_ = 0;
  slotCount_ = 0;
  ownership_ = 0;

  for (ScriptFunction& function : functions_) {
    ScriptDecodedCode::Forget(function.code.get());
    if (function.code) Alloc::s_defAllocator->Free(function.code.get());
    function.code = nullptr;
    function.codeWords = 0;
  }
  states_.Clear();
  enums_.Clear();
  variables_.Clear();
  attachList_.Clear();
  declarations_.Clear();
  functions_.Clear();
  heldSymbols_.Clear();
  boundState_ = kLoading;
}

}  // namespace vrk
