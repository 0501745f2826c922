// UI packages: what a screen is built from. A package holds the models its
// elements show (looked up by name among the loaded models), named locators
// (three angles and a position in the 640 x 480 layout space, optionally
// naming one of the models) and the elements' description records: one
// tune-record block whose pointers sit in 32-bit slots, with a directory of
// named records in it.
//
// Package resources ("uipackag" chunks), each value aligned to its size:
//   uint32 version (1)
//   uint32 M, M x uint16 model name (symbol index)
//   uint32 E, E x {uint16 name, int32 model index (-1: none),
//                  float angles[3], float position[3]}
//   tune-record body: the records block (platform/TuneData.h)
//   uint32 R, R x {uint16 name, uint32 offset into the block}
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "platform/ResourceType.h"
#include "platform/TuneData.h"
#include "ui/UIRecord.h"
#include "world/models/Model.h"

namespace vrk {
class ModelSetInst;
}  // namespace vrk

class UIPackage : public vrk::RefObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;
  static constexpr uint32_t kVersion = 1;
  static constexpr const char* kTag = "uipackag";

  struct Entry {
    vrk::Symbol name;
    int32_t model = -1;
    vrk::Vector3 angles;
    vrk::Vector3 position;
    vrk::Matrix transform;  // built from the angles and the position
  };
  // What the model finders give: a new instance owned by the caller, or
  // none.
  struct Found {
    uint8_t owned = 0;
    vrk::ModelSetInst* model = nullptr;
  };

  explicit UIPackage(const vrk::Symbol& name) : name_(name) {}
  ~UIPackage() override;

  // A package read from its body, or null with a report naming the package
  // (a count that does not fit, a model that is not loaded, a model index
  // or record offset outside its table or block, a bad records block).
  static UIPackage* Read(vrk::ResourceInput& input, const vrk::Symbol& name);

  const vrk::Symbol& GetName() const { return name_; }
  int32_t GetEntryCount() const { return entries_.GetCount(); }
  const Entry* FindEntry(const vrk::Symbol& name) const;
  int32_t GetModelCount() const { return models_.GetCount(); }
  const vrk::ModelSet* GetModelSet(int32_t i) const;
  // The named description record (an invalid view when none).
  UIRecord FindRecord(const vrk::Symbol& name) const;
  const vrk::TuneData& GetRecords() const { return records_; }

  // The entry's transform in *transform (null without the entry), and a
  // new instance of its model placed there when it names one.
  static Found FindLocator(const UIPackage* package, const vrk::Symbol& name, const vrk::Matrix** transform);
  // The entry's model placed at its transform; none without entry or model.
  static Found FindModel(const UIPackage* package, const vrk::Symbol& name);
  // The entry's position and angles (either out may be null).
  static bool FindLocatorPoint(const UIPackage* package, const vrk::Symbol& name, vrk::Vector3* position,
                               vrk::Vector3* angles);

 private:
  struct NamedRecord {
    vrk::Symbol name;
    uint32_t offset = 0;
  };
  const char* ReadBody(vrk::ResourceInput& input);
  static Found Instantiate(const UIPackage* package, const Entry& entry);

  vrk::Symbol name_;
  vrk::Array<vrk::RefPtr<vrk::ModelSet>> models_{kCategory};
  vrk::Array<Entry> entries_{kCategory};
  vrk::TuneData records_;
  vrk::Array<NamedRecord> named_{kCategory};
};

// The resource type of UI packages; one instance while the UI is up.
class UIPackageType : public ::ResourceType {
 public:
  UIPackageType();
  ~UIPackageType() override;
  vrk::RefObject* Read(vrk::ResourceInput& input, const vrk::Symbol& name) override;
  vrk::RefObject* Find(const vrk::Symbol& name) override;

  static UIPackageType* Get() { return s_instance; }
  static void Create();
  static void Destroy();
  // A package leaves the map when it dies.
  void Forget(const UIPackage* package);

 private:
  static UIPackageType* s_instance;
  vrk::Map<vrk::Symbol, UIPackage*, vrk::SymbolIndexLess> packages_{vrk::kMemStlMap};
};

// The list of counted packages a screen set keeps.
using UIPackageList = vrk::Array<vrk::RefPtr<UIPackage>>;
// Looks the package up by name (loading it now when it is not loaded) and
// appends it to list; nothing for a null or empty name. The package, or
// null when there is none of that name.
UIPackage* LoadUIPackage(const char* name, UIPackageList* list);
