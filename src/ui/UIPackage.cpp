#include "ui/UIPackage.h"

#include <cmath>
#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "platform/StreamManager.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/models/ModelSetInst.h"
#include "world/services/WorldLookups.h"

namespace {

// Bytes each table entry takes at least: how counts are capped against the
// data that is left before anything is reserved.
constexpr uint32_t kModelBytes = 2;
constexpr uint32_t kEntryBytes = 32;
constexpr uint32_t kRecordBytes = 8;

bool Fits(vrk::ResourceInput& input, uint32_t count, uint32_t bytes) {
  return static_cast<uint64_t>(count) * bytes <= input.GetLimitRemaining();
}

bool Finite(const vrk::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

UIPackage::~UIPackage() {
  if (UIPackageType* type = UIPackageType::Get()) type->Forget(this);
}

UIPackage* UIPackage::Read(vrk::ResourceInput& input, const vrk::Symbol& name) {
  auto* package = new (kCategory) UIPackage(name);
  if (package == nullptr) return nullptr;
  if (const char* why = package->ReadBody(input)) {
    vrk::ReportError("UIPackage %s: %s\n", name.GetText(), why);
    vrk::RefObject::Delete(package);
    return nullptr;
  }
  return package;
}

const char* UIPackage::ReadBody(vrk::ResourceInput& input) {
  if (static_cast<uint32_t>(input.ReadI32()) != kVersion) return "unknown version";
  const uint32_t modelCount = static_cast<uint32_t>(input.ReadI32());
  if (!Fits(input, modelCount, kModelBytes) || !models_.Reserve(static_cast<int>(modelCount))) {
    return "the model count does not fit the data";
  }
  for (uint32_t i = 0; i < modelCount; ++i) {
    const vrk::Symbol& modelName = input.ReadSymbolRaw();
    vrk::Model* model = vrk::ModelManager::Exists() ? vrk::ModelManager::GetModel(modelName) : nullptr;
    if (model == nullptr) return "it names a model that is not loaded";
    vrk::RefPtr<vrk::ModelSet> set(new (vrk::ModelSet::kCategory) vrk::ModelSet);
    if (!set || !set->AddModel({model})) return "out of memory";
    models_.Add(set);
  }
  const uint32_t entryCount = static_cast<uint32_t>(input.ReadI32());
  if (!Fits(input, entryCount, kEntryBytes) || !entries_.Reserve(static_cast<int>(entryCount))) {
    return "the locator count does not fit the data";
  }
  for (uint32_t i = 0; i < entryCount; ++i) {
    Entry entry;
    input.ReadSymbol(entry.name);
    entry.model = input.ReadI32();
    input.ReadVector3(entry.angles);
    input.ReadVector3(entry.position);
    if (entry.model < -1 || entry.model >= static_cast<int32_t>(modelCount)) return "a locator names no model";
    if (!Finite(entry.angles) || !Finite(entry.position)) return "a locator is not a number";
    vrk::Matrix::FromEuler(entry.transform, entry.angles);
    entry.transform.m[3][0] = entry.position.x;
    entry.transform.m[3][1] = entry.position.y;
    entry.transform.m[3][2] = entry.position.z;
    entry.transform.m[3][3] = 1.0f;
    entries_.Add(entry);
  }
  if (!records_.Read(input)) return "its records block is damaged";
  const uint32_t recordCount = static_cast<uint32_t>(input.ReadI32());
  if (!Fits(input, recordCount, kRecordBytes) || !named_.Reserve(static_cast<int>(recordCount))) {
    return "the record count does not fit the data";
  }
  for (uint32_t i = 0; i < recordCount; ++i) {
    NamedRecord record;
    input.ReadSymbol(record.name);
    record.offset = static_cast<uint32_t>(input.ReadI32());
    if (record.offset >= records_.GetSize()) return "a record lies outside the records block";
    named_.Add(record);
  }
  return nullptr;
}

const UIPackage::Entry* UIPackage::FindEntry(const vrk::Symbol& name) const {
  for (const Entry& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

const vrk::ModelSet* UIPackage::GetModelSet(int32_t i) const {
  return i >= 0 && i < models_.GetCount() ? models_[i].Get() : nullptr;
}

UIRecord UIPackage::FindRecord(const vrk::Symbol& name) const {
  for (const NamedRecord& record : named_) {
    if (record.name == name) {
      return UIRecord(records_.GetData(), records_.GetDataAddress(), records_.GetSize(), record.offset);
    }
  }
  return UIRecord();
}

UIPackage::Found UIPackage::Instantiate(const UIPackage* package, const Entry& entry) {
  Found found;
  const vrk::ModelSet* set = package->GetModelSet(entry.model);
  if (set == nullptr) return found;
  found.model = new vrk::ModelSetInst;
  if (found.model == nullptr) return found;
  found.model->Init(entry.transform, set, nullptr, nullptr, nullptr);
  found.owned = 1;
  return found;
}

UIPackage::Found UIPackage::FindLocator(const UIPackage* package, const vrk::Symbol& name,
                                        const vrk::Matrix** transform) {
  const Entry* entry = package ? package->FindEntry(name) : nullptr;
  if (transform != nullptr) *transform = entry ? &entry->transform : nullptr;
  return entry ? Instantiate(package, *entry) : Found();
}

UIPackage::Found UIPackage::FindModel(const UIPackage* package, const vrk::Symbol& name) {
  const Entry* entry = package ? package->FindEntry(name) : nullptr;
  return entry ? Instantiate(package, *entry) : Found();
}

bool UIPackage::FindLocatorPoint(const UIPackage* package, const vrk::Symbol& name, vrk::Vector3* position,
                                 vrk::Vector3* angles) {
  const Entry* entry = package ? package->FindEntry(name) : nullptr;
  if (entry == nullptr) return false;
  if (position != nullptr) *position = entry->position;
  if (angles != nullptr) *angles = entry->angles;
  return true;
}

// ---- the resource type ----

UIPackageType* UIPackageType::s_instance = nullptr;

UIPackageType::UIPackageType() : ::ResourceType(UIPackage::kTag) {}

UIPackageType::~UIPackageType() {
  // Packages may outlive the type; they no longer reach back.
  packages_.clear();
}

vrk::RefObject* UIPackageType::Read(vrk::ResourceInput& input, const vrk::Symbol& name) {
  if (vrk::RefObject* loaded = Find(name)) return loaded;
  UIPackage* package = UIPackage::Read(input, name);
  if (package != nullptr) packages_[name] = package;
  return package;
}

vrk::RefObject* UIPackageType::Find(const vrk::Symbol& name) {
  const auto it = packages_.find(name);
  return it == packages_.end() ? nullptr : it->second;
}

void UIPackageType::Forget(const UIPackage* package) {
  const auto it = packages_.find(package->GetName());
  if (it != packages_.end() && it->second == package) packages_.erase(it);
}

void UIPackageType::Create() {
  if (s_instance != nullptr) return;
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(UIPackageType), UIPackage::kCategory);
  if (p != nullptr) s_instance = ::new (p) UIPackageType();
}

void UIPackageType::Destroy() {
  UIPackageType* type = s_instance;
  if (type == nullptr) return;
  s_instance = nullptr;
  type->~UIPackageType();
  vrk::Alloc::s_defAllocator->Free(type);
}

UIPackage* LoadUIPackage(const char* name, UIPackageList* list) {
  if (name == nullptr || name[0] == 0 || UIPackageType::Get() == nullptr) return nullptr;
  vrk::RefPtr<vrk::RefObject> found;
  vrk::LookupResourceRef(found, UIPackageType::Get(), vrk::Symbol(name), 1);
  auto* package = static_cast<UIPackage*>(found.Get());
  if (package != nullptr && list != nullptr) list->Add(vrk::RefPtr<UIPackage>(package));
  return package;
}
