#include "kit/ObjDup/DuplicatedObject.h"

#include <map>

#include "kit/Core/SystemError.h"

namespace Kit {

namespace {

constexpr uint32_t kClassLimit = 1024;
const DOClass* g_classes[kClassLimit] = {};
DOTable* g_table = nullptr;

}  // namespace

DOClass::DOClass(uint32_t id, const char* name, const DOClass* parent) : id_(id), name_(name), parent_(parent) {
  if (id_ > 0 && id_ < kClassLimit) g_classes[id_] = this;
}

DOClass::~DOClass() {
  if (id_ > 0 && id_ < kClassLimit && g_classes[id_] == this) g_classes[id_] = nullptr;
}

bool DOClass::IsAKindOf(const DOClass& base) const {
  for (const DOClass* c = this; c != nullptr; c = c->parent_) {
    if (c == &base) return true;
  }
  return false;
}

const DOClass* DuplicatedObject::GetDOClass(uint32_t classId) {
  return classId < kClassLimit ? g_classes[classId] : nullptr;
}

struct DOTable::Impl {
  std::map<DOHandle, DuplicatedObject*> objects;
  uint32_t nextSerial[kClassLimit] = {};
};

DOTable* DOTable::Create() {
  if (g_table == nullptr) {
    g_table = new DOTable;
    g_table->impl_ = new Impl;
  }
  return g_table;
}

void DOTable::Destroy() {
  delete g_table;
  g_table = nullptr;
}

DOTable* DOTable::Get() { return g_table; }

DOTable::~DOTable() {
  for (auto& entry : impl_->objects) delete entry.second;
  delete impl_;
}

DOHandle DOTable::Publish(DuplicatedObject* object) {
  if (object == nullptr) return 0;
  const uint32_t classId = object->GetClass().GetID();
  uint32_t& serial = impl_->nextSerial[classId < kClassLimit ? classId : 0];
  if (classId == 0 || classId >= kClassLimit || serial >= kDOSerialMask) {
    delete object;
    return 0;
  }
  const DOHandle handle = (classId << kDOClassShift) | ++serial;
  object->handle_ = handle;
  object->master_ = true;
  impl_->objects[handle] = object;
  return handle;
}

DuplicatedObject* DOTable::Find(DOHandle handle) const {
  auto it = impl_->objects.find(handle);
  return it != impl_->objects.end() ? it->second : nullptr;
}

bool DOTable::Delete(DOHandle handle) {
  auto it = impl_->objects.find(handle);
  if (it == impl_->objects.end()) return false;
  delete it->second;
  impl_->objects.erase(it);
  return true;
}

bool DOTable::SetDuplica(DOHandle handle) {
  DuplicatedObject* object = Find(handle);
  if (object == nullptr) return false;
  object->master_ = false;
  return true;
}

uint32_t DOTable::GetCount() const { return static_cast<uint32_t>(impl_->objects.size()); }

DORef::DORef(DOHandle handle) : handle_(handle) {}

DORef::~DORef() = default;

DuplicatedObject* DORef::Resolve(const DOClass& doClass) const {
  DuplicatedObject* object = g_table != nullptr ? g_table->Find(handle_) : nullptr;
  if (object == nullptr) {
    SystemError::SignalError(kErrDOHandleUnresolved, __FILE__, __LINE__);
    return nullptr;
  }
  if (!object->GetClass().IsAKindOf(doClass)) {
    SystemError::SignalError(kErrDOWrongClass, __FILE__, __LINE__);
    return nullptr;
  }
  return object;
}

}  // namespace Kit
