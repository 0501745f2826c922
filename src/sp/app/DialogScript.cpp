#include "sp/app/DialogScript.h"

#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "game/scripting/GameScriptTypes.h"
#include "platform/StreamManager.h"
#include "sp/scripting/DialogScriptStepReader.h"
#include "vrkSound/SoundManager.h"

namespace sp {

// ---- steps ----

void* DialogScriptStep::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void DialogScriptStep::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

DialogSoundStep::DialogSoundStep(const vrk::Symbol& name) : DialogScriptStep(kKind) {
  if (!name.IsEmpty()) sound_ = vrk::SoundManager::FindDefinition(vrk::GetSoundManager(), name);
}

// ---- scripts ----

DialogScript::~DialogScript() {
  for (console::Ptr32<DialogScriptStep>& step : steps) delete step.get();
  steps.Clear();
}

void DialogScript::Delete() {
  // Whatever its name, a script filed in the map leaves it (Remove takes
  // out only this script's own entry).
  DialogScriptType* type = DialogScriptType::Get();
  if (type != nullptr) type->Remove(this);
  vrk::RefObject::Delete();
}

// ---- the type ----

DialogScriptType* DialogScriptType::s_instance = nullptr;

void DialogScriptType::Create() {
  if (s_instance == nullptr) s_instance = new DialogScriptType();
}

void DialogScriptType::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

DialogScript* DialogScriptType::Lookup(const vrk::Symbol& name) {
  StreamManager* streams = GetStreamManager();
  if (s_instance == nullptr || streams == nullptr || name.IsEmpty()) return nullptr;
  return static_cast<DialogScript*>(streams->DemandLoad(name, s_instance));
}

DialogScriptType::~DialogScriptType() {
  // Take the map first: a script deleted here must not look itself up in it.
  vrk::Map<vrk::Symbol, DialogScript*, vrk::SymbolIndexLess> scripts{kDialogCategory};
  scripts.swap(scripts_);
  for (auto& [name, script] : scripts) {
    if (script->GetRefCount() == 0) {
      vrk::RefObject::Delete(script);
    } else {
      vrk::GetDebugStream().Printf("dlgscrpt %s wasn't released\n", name.GetText());
    }
  }
}

vrk::RefObject* DialogScriptType::Read(vrk::ResourceInput& input, const vrk::Symbol& name) {
  // A chunk whose name reads as nothing (its index outside the file's list)
  // is damaged: no reference could ever look the script up.
  if (name.IsEmpty()) {
    vrk::ReportError("Dialog script without a name (a damaged chunk); not loaded\n");
    return nullptr;
  }
  auto it = scripts_.find(name);
  if (it != scripts_.end()) return it->second;
  auto* script = new (kDialogCategory) DialogScript(name);
  if (script == nullptr) return nullptr;
  scripts_.emplace(name, script);
  const char* why = nullptr;
  if (!DialogScriptStepReader(*script, input, &why)) {
    vrk::ReportError("Dialog script \"%s\": %s; not loaded\n", name.GetText(), why);
    // Its release takes it out of the map again.
    vrk::RefObject::Delete(script);
    return nullptr;
  }
  return script;
}

vrk::RefObject* DialogScriptType::Find(const vrk::Symbol& name) {
  auto it = scripts_.find(name);
  return it != scripts_.end() ? it->second : nullptr;
}

void DialogScriptType::Remove(DialogScript* script) {
  auto it = scripts_.find(script->name);
  if (it != scripts_.end() && it->second == script) scripts_.erase(it);
}

// ---- references ----

DialogScriptRef::DialogScriptRef(const char* text) {
  if (text != nullptr) script_ = DialogScriptType::Lookup(vrk::Symbol(text));
}

DialogScriptRef::DialogScriptRef(const vrk::Symbol& name) : script_(DialogScriptType::Lookup(name)) {}

static_assert(sizeof(DialogScriptRef) == game::kDialogScriptValueSize, "a dialog script value is one reference");

namespace {

void MakeValue(void* at, const vrk::Symbol& name) { ::new (at) DialogScriptRef(name); }
void CopyConstructValue(void* at, const void* source) {
  if (source != nullptr) {
    ::new (at) DialogScriptRef(*static_cast<const DialogScriptRef*>(source));
  } else {
    ::new (at) DialogScriptRef();
  }
}
void AssignValue(void* destination, const void* source) {
  *static_cast<DialogScriptRef*>(destination) = *static_cast<const DialogScriptRef*>(source);
}
void DestroyValue(void* value) { static_cast<DialogScriptRef*>(value)->~DialogScriptRef(); }

const game::DialogScriptValueOps kValueOps{&MakeValue, &CopyConstructValue, &AssignValue, &DestroyValue};

}  // namespace

void InstallDialogScriptValues() { game::SetDialogScriptValueOps(&kValueOps); }
void RemoveDialogScriptValues() { game::SetDialogScriptValueOps(nullptr); }

}  // namespace sp
