#include "kit/ObjDup/DOClass.h"

#include <cstring>

#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DataSet.h"

namespace Kit {
namespace {

DOClassesTable* s_table = nullptr;

}  // namespace

DOClass::DOClass(uint32_t classId) : classId_(classId) { DOClassesTable::Get(true)->Register(classId, this); }

DOClass::~DOClass() {
  for (auto& entry : dataSets_) delete entry.second;
  dataSets_.clear();
  if (DOClassesTable* table = DOClassesTable::Get(false)) table->Unregister(classId_, this);
}

void DOClass::AddDataSetsToMessage(DuplicatedObject*, DOHandle, Message*) {}
void DOClass::ExtractDataSetsFromMessage(DuplicatedObject*, Message*) {}
bool DOClass::ExtractDataSetUpdate(DuplicatedObject*, Message*, uint8_t) { return false; }

bool DOClass::UpdateDataSet(DuplicatedObject*, DataSetBase* dataset, const Time&) {
  if (dataset == nullptr) return true;
  SystemError::SignalError(kErrInvalidParameter);
  return false;
}

bool DOClass::RefreshDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time) {
  return DOClass::UpdateDataSet(object, dataset, time);
}

bool DOClass::FormatDataSetVariable(DuplicatedObject*, const char*, const char*, String&) { return false; }
bool DOClass::DispatchCoreMethod(DuplicatedObject*, uint32_t, Message*) { return false; }
bool DOClass::DispatchCallMethod(CallMethodOperation*) { return false; }
bool DOClass::ExtractRMCResponse(RMCContext*) { return false; }

void DOClass::GetOrCreateDataSetDescriptor(uint8_t index) {
  if (dataSets_.find(index) == dataSets_.end()) dataSets_.emplace(index, new ("DOClass", 161) DataSetDescriptor);
}

DataSetDescriptor* DOClass::GetDataSetDescriptor(uint8_t index) const {
  auto it = dataSets_.find(index);
  return it != dataSets_.end() ? it->second : nullptr;
}

DOClass* DOClass::FindDOClass(uint32_t classId) {
  return s_table != nullptr ? s_table->GetClass(classId) : nullptr;
}

uint32_t DOClass::GetClassPolicy(uint32_t classId) {
  const DOClass* c = FindDOClass(classId);
  return c != nullptr ? c->GetClassPolicy() : kNoClassPolicy;
}

DOClassesTable* DOClassesTable::Get(bool create) {
  if (s_table == nullptr && create) s_table = new ("../ObjDup/DOClassesTable", 36) DOClassesTable;
  return s_table;
}

void DOClassesTable::Destroy() {
  DOClassesTable* table = s_table;
  if (table == nullptr) return;
  for (uint32_t id = 0; id < table->capacity_; ++id) {
    if (table->entries_[id] != nullptr) table->entries_[id]->DeclareDataSets(true);
  }
  // Entries are cleared before each delete, so a descriptor's destructor
  // finds nothing of its own to unregister.
  for (uint32_t id = 0; id < table->capacity_; ++id) {
    DOClass* c = table->entries_[id];
    table->entries_[id] = nullptr;
    delete c;
  }
  s_table = nullptr;
  delete table;
}

DOClassesTable::~DOClassesTable() { MemoryManager::Free(nullptr, entries_, kAllocArrayLegacy); }

bool DOClassesTable::Register(uint32_t classId, DOClass* descriptor) {
  if (classId >= DOHandle::kClassLimit) {
    SystemError::SignalError(kErrIndexOutOfBound);
    return false;
  }
  while (capacity_ <= classId) {
    const uint32_t grown = capacity_ + kGrowth;
    auto** entries = static_cast<DOClass**>(
        MemoryManager::Allocate(nullptr, grown * sizeof(DOClass*), "DOClassesTable", 100, kAllocArrayLegacy));
    if (entries == nullptr) return false;
    std::memset(entries, 0, grown * sizeof(DOClass*));
    if (entries_ != nullptr) std::memcpy(entries, entries_, capacity_ * sizeof(DOClass*));
    MemoryManager::Free(nullptr, entries_, kAllocArrayLegacy);
    entries_ = entries;
    capacity_ = grown;
  }
  DOClass* old = entries_[classId];
  entries_[classId] = descriptor;
  // A class registered again (a second start without a teardown) keeps one
  // descriptor: objects name their class by ID only.
  if (old != nullptr && old != descriptor) delete old;
  return true;
}

void DOClassesTable::Unregister(uint32_t classId, const DOClass* descriptor) {
  if (classId < capacity_ && entries_[classId] == descriptor) entries_[classId] = nullptr;
}

uint32_t DOClassesTable::GetHighestClassID() const {
  for (uint32_t id = capacity_; id-- > 0;) {
    if (entries_[id] != nullptr) return id;
  }
  return 0;
}

}  // namespace Kit
