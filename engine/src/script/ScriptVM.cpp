#include "script/ScriptVM.h"

#include <cstdint>
#include <utility>

#include "script/ScriptGroup.h"
#include "script/ScriptPackage.h"

namespace vrk {

ScriptVM* ScriptVM::s_instance = nullptr;

ScriptVM::ScriptVM() : updaters_(kStlMiscCategory) {
  groupType_ = new ScriptGroupType();
  ownsGroupType_ = groupType_ != nullptr;
  packageType_ = new ScriptPackageType();
  ownsPackageType_ = packageType_ != nullptr;
  if (s_instance == nullptr) s_instance = this;
}

ScriptVM::~ScriptVM() {
  // Updaters hold script state: they stop before the VM goes.
  ScriptManager::KillAll(this);
  natives_.Clear();
  if (s_instance == this) s_instance = nullptr;
}

void ScriptVM::Delete() {
  if (ownsPackageType_) delete packageType_;
  packageType_ = nullptr;
  if (ownsGroupType_) delete groupType_;
  groupType_ = nullptr;
  RefObject::Delete();
}

ScriptPackage* ScriptVM::FindPackage(const Symbol& name) { return ScriptPackage::FindPackage(name); }

ScriptClass* ScriptVM::FindClass(const Symbol& package, const Symbol& cls) {
  return ScriptPackage::FindClass(package, cls);
}

void ScriptVM::AddUpdater(ScriptUpdater* updater) {
  if (updater == nullptr) return;
  int at = 0;
  while (at < updaters_.GetCount() && updaters_[at].Get() < updater) ++at;
  if (at < updaters_.GetCount() && updaters_[at].Get() == updater) return;  // a set: once only
  updaters_.Add(RefPtr<ScriptUpdater>(updater));
  for (int i = updaters_.GetCount() - 1; i > at; --i) std::swap(updaters_[i], updaters_[i - 1]);
}

int ScriptVM::RemoveUpdater(ScriptUpdater* updater) {
  for (int i = 0; i < updaters_.GetCount(); ++i) {
    if (updaters_[i].Get() == updater) {
      updaters_.Erase(&updaters_[i]);
      return 1;
    }
  }
  return 0;
}

namespace ScriptManager {

void Update(ScriptVM* vm, float dt) {
  if (vm == nullptr) return;
  // An updater may add or remove updaters while it runs: after each one, go
  // on with the first updater above it in the set's (address) order.
  uintptr_t last = 0;
  for (;;) {
    int i = 0;
    while (i < vm->GetUpdaterCount() && reinterpret_cast<uintptr_t>(vm->GetUpdater(i)) <= last) ++i;
    if (i == vm->GetUpdaterCount()) break;
    RefPtr<ScriptUpdater> updater(vm->GetUpdater(i));
    last = reinterpret_cast<uintptr_t>(updater.Get());
    updater->Update(dt);
    if (!updater->IsActive()) {
      updater->Stop();
      vm->RemoveUpdater(updater.Get());
    }
  }
}

void KillAll(ScriptVM* vm) {
  if (vm == nullptr) return;
  while (vm->GetUpdaterCount() > 0) {
    RefPtr<ScriptUpdater> updater(vm->GetUpdater(0));
    updater->Stop();
    vm->RemoveUpdater(updater.Get());
  }
}

}  // namespace ScriptManager

}  // namespace vrk
