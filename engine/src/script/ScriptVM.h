// The script virtual machine's global object: it owns the "bscripts" and
// "bpackage" resource types, the native-type registries and the default
// native types, and the set of native updaters that ScriptManager::Update
// steps each frame. Packages register themselves in one package table, which
// the VM's package lookups search.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "script/NativeType.h"
#include "script/ScriptType.h"

namespace vrk {

class ScriptClass;
class ScriptPackage;
class ScriptPackageType;
class ScriptGroupType;

// A native updater that runs for many frames (started by script natives).
class ScriptUpdater : public RefObject {
 public:
  virtual bool IsActive() = 0;
  virtual void Stop() = 0;
  virtual void Update(float dt) = 0;
};

class ScriptVM : public RefObject {
 public:
  // Creates both resource types and the registries; becomes the global VM
  // when there is none.
  ScriptVM();
  ~ScriptVM() override;
  // Deletes the "bpackage" type, then the "bscripts" type, then the VM.
  void Delete() override;

  // The global VM, or null.
  static ScriptVM* Get() { return s_instance; }

  ScriptGroupType* GetGroupType() const { return groupType_; }
  ScriptPackageType* GetPackageType() const { return packageType_; }

  // Native types (the registries hold references).
  void AddNativeType(NativeType* type) { natives_.AddNativeType(type); }
  NativeType* FindNativeType(const Symbol& package, const Symbol& className) const {
    return natives_.FindNativeType(package, className);
  }
  NativeType* FindValueType(const Symbol& name) const { return natives_.FindValueType(name); }
  NativeTypeRegistry& Natives() { return natives_; }
  const NativeTypeRegistry& Natives() const { return natives_; }

  // Packages and classes by name.
  static ScriptPackage* FindPackage(const Symbol& name);
  static ScriptClass* FindClass(const Symbol& package, const Symbol& cls);

  // The updater set, ordered by address; each entry holds a reference.
  void AddUpdater(ScriptUpdater* updater);
  int RemoveUpdater(ScriptUpdater* updater);
  int GetUpdaterCount() const { return updaters_.GetCount(); }
  ScriptUpdater* GetUpdater(int i) const { return updaters_[i].Get(); }

  static void* operator new(size_t size) noexcept { return RefObject::operator new(size, kVrkScriptCategory); }
  static void operator delete(void* p) noexcept { RefObject::operator delete(p); }

 private:
  static ScriptVM* s_instance;

  ScriptGroupType* groupType_ = nullptr;
  uint8_t ownsGroupType_ = 0;
  ScriptPackageType* packageType_ = nullptr;
  uint8_t ownsPackageType_ = 0;
  NativeTypeRegistry natives_;
  Array<RefPtr<ScriptUpdater>> updaters_;
};

namespace ScriptManager {
// Updates every updater in set order; one no longer active is stopped and
// removed.
void Update(ScriptVM* vm, float dt);
// Stops and removes every updater.
void KillAll(ScriptVM* vm);
}  // namespace ScriptManager

}  // namespace vrk
