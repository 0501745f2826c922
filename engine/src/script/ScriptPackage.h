// Script packages: the namespaces compiled scripts live in. A package has a
// name, the packages it imports (in search order), a map from class names to
// the classes its groups define (null placeholders until a group fills them)
// and a persistent-data layout stamp. Every live package is entered in one
// package table, sorted by the index of its name; the table does not hold
// references, so a package leaves it when its last reference goes.
//
// ScriptPackageType reads "bpackage" chunk bodies into packages.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"
#include "script/ScriptType.h"

namespace vrk {

class ScriptClass;

class ScriptPackage : public RefObject {
 public:
  struct ClassEntry {
    Symbol name;
    ScriptClass* cls = nullptr;
  };

  // Registers the package in the package table. A second package of a name
  // already in the table stays out of it (FindPackage keeps the first).
  explicit ScriptPackage(const Symbol& name);
  // Leaves the table and releases the imports.
  ~ScriptPackage() override;

  const Symbol& GetName() const { return name_; }
  bool IsRegistered() const { return registered_; }
  uint32_t GetStamp() const { return stamp_; }
  void SetStamp(uint32_t stamp) { stamp_ = stamp; }

  // Imports in search order; an entry may be empty (a package that was not
  // loaded when this one was read).
  const Array<RefPtr<ScriptPackage>>& Imports() const { return imports_; }
  void AddImport(ScriptPackage* package);

  // The class map, sorted by name index.
  const Array<ClassEntry>& Classes() const { return classes_; }
  // Enters name with cls (null for a placeholder), replacing an earlier entry
  // of that name. False when memory runs out.
  bool SetClass(const Symbol& name, ScriptClass* cls);
  // True when this package's own map has name; *out gets its class.
  bool FindOwnClass(const Symbol& name, ScriptClass** out) const;
  // Breadth-first search of this package and its imports: the class stored
  // under name in the first package whose map has the name (null while its
  // group is not loaded), or null when no package has it. Each package is
  // searched once, so import cycles end the search.
  ScriptClass* FindClass(const Symbol& name) const;

  // The live package of that name, or null.
  static ScriptPackage* FindPackage(const Symbol& name);
  // The same as a counted reference.
  static RefPtr<ScriptPackage> FindPackageCounted(const Symbol& name);
  static int GetPackageCount();
  // FindPackage(package), then its FindClass(cls); null when either is
  // missing.
  static ScriptClass* FindClass(const Symbol& package, const Symbol& cls);

 private:
  int LowerBound(uint16_t index) const;

  Symbol name_;
  Array<ClassEntry> classes_{kScriptTypeCategory};
  Array<RefPtr<ScriptPackage>> imports_{kScriptTypeCategory};
  uint32_t stamp_ = 0;
  bool registered_ = false;
};

// The resource type of "bpackage" chunks. A body is read in one go once it is
// buffered (the base BeginLoad waits for that, then calls Read).
class ScriptPackageType : public ::ResourceType {
 public:
  static constexpr uint16_t kVersion = 8;

  ScriptPackageType();

  // The package the body describes, named like the chunk: the live package of
  // that name when there is one (its body is not read further), else a new
  // package. Null, with a report, for a wrong version or a damaged body
  // (nothing is created then).
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  // The live package of that name.
  RefObject* Find(const Symbol& name) override;

  // Read without a type object. A "bpackage" chunk's body ends with its
  // class list, and one that goes on is damaged; a package embedded in other
  // data (restFollows) is followed by that data.
  static ScriptPackage* ReadPackage(ResourceInput& input, const Symbol& name, bool restFollows = false);
};

}  // namespace vrk
