#include "game/objects/NetObjects.h"

#include <map>

#include "kit/Core/SystemError.h"

namespace game {
namespace {

constexpr uint32_t kClassLimit = Kit::DOHandle::kClassLimit;
const NetObjectClass* g_classes[kClassLimit] = {};
NetObjectTable* g_table = nullptr;

}  // namespace

NetObjectClass::NetObjectClass(uint32_t id, const char* name, const NetObjectClass* parent)
    : id_(id), name_(name), parent_(parent) {
  if (id_ > 0 && id_ < kClassLimit) g_classes[id_] = this;
}

NetObjectClass::~NetObjectClass() {
  if (id_ > 0 && id_ < kClassLimit && g_classes[id_] == this) g_classes[id_] = nullptr;
}

const NetObjectClass* NetObjectClass::Find(uint32_t classId) {
  return classId < kClassLimit ? g_classes[classId] : nullptr;
}

bool NetObjectClass::IsAKindOf(const NetObjectClass& base) const {
  for (const NetObjectClass* c = this; c != nullptr; c = c->parent_) {
    if (c == &base) return true;
  }
  return false;
}

struct NetObjectTable::Impl {
  std::map<uint32_t, NetObject*> objects;
  uint32_t nextSerial[kClassLimit] = {};
};

NetObjectTable* NetObjectTable::Create() {
  if (g_table == nullptr) {
    g_table = new NetObjectTable;
    g_table->impl_ = new Impl;
  }
  return g_table;
}

void NetObjectTable::Destroy() {
  delete g_table;
  g_table = nullptr;
}

NetObjectTable* NetObjectTable::Get() { return g_table; }

NetObjectTable::~NetObjectTable() {
  for (auto& entry : impl_->objects) delete entry.second;
  delete impl_;
}

Kit::DOHandle NetObjectTable::Publish(NetObject* object) {
  if (object == nullptr) return 0;
  const uint32_t classId = object->GetClass().GetID();
  uint32_t& serial = impl_->nextSerial[classId < kClassLimit ? classId : 0];
  if (classId == 0 || classId >= kClassLimit || serial >= Kit::DOHandle::kMaxSerial) {
    delete object;
    return 0;
  }
  const Kit::DOHandle handle = Kit::DOHandle::Make(classId, ++serial);
  object->handle_ = handle;
  object->master_ = true;
  impl_->objects[handle] = object;
  return handle;
}

NetObject* NetObjectTable::Find(Kit::DOHandle handle) const {
  auto it = impl_->objects.find(handle);
  return it != impl_->objects.end() ? it->second : nullptr;
}

bool NetObjectTable::Delete(Kit::DOHandle handle) {
  auto it = impl_->objects.find(handle);
  if (it == impl_->objects.end()) return false;
  delete it->second;
  impl_->objects.erase(it);
  return true;
}

bool NetObjectTable::SetDuplica(Kit::DOHandle handle) {
  NetObject* object = Find(handle);
  if (object == nullptr) return false;
  object->master_ = false;
  return true;
}

bool NetObjectTable::SetMaster(Kit::DOHandle handle) {
  NetObject* object = Find(handle);
  if (object == nullptr) return false;
  object->master_ = true;
  return true;
}

uint32_t NetObjectTable::GetCount() const { return static_cast<uint32_t>(impl_->objects.size()); }

NetObject* NetObjectRef::Resolve(const NetObjectClass& objectClass) const {
  NetObject* object = g_table != nullptr ? g_table->Find(handle_) : nullptr;
  if (object == nullptr) {
    Kit::SystemError::SignalError(Kit::DORef::kErrNotFound, __FILE__, __LINE__);
    return nullptr;
  }
  if (!object->GetClass().IsAKindOf(objectClass)) {
    Kit::SystemError::SignalError(Kit::DORef::kErrMismatchedType, __FILE__, __LINE__);
    return nullptr;
  }
  return object;
}

}  // namespace game
