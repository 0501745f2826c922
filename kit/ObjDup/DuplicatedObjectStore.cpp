#include "kit/ObjDup/DuplicatedObjectStore.h"

#include "kit/Core/ThreadVariable.h"
#include "kit/ObjDup/CallRegister.h"
#include "kit/ObjDup/DuplicatedObject.h"

namespace Kit {
namespace {

PseudoGlobalVariable<uint32_t> s_localStation(0);

}  // namespace

DOHandle LocalStationHandle::Get() { return s_localStation.Get(); }
void LocalStationHandle::Set(DOHandle station) { s_localStation.Set(station); }

// A store that another holds the slot against changes nothing of the
// instance.
DuplicatedObjectStore::DuplicatedObjectStore() : InstanceControl(kSlot) {
  if (IsRegistered()) LocalStationHandle::Set(0);
}

DuplicatedObjectStore::~DuplicatedObjectStore() {
  for (DOHandle h = m_setAllDOs.FindNextHandle(0); !h.IsNull(); h = m_setAllDOs.FindNextHandle(h)) {
    if (DuplicatedObject* o = m_setAllDOs.Peek(h)) o->ClearFlags(DuplicatedObject::kInStore);
  }
}

DuplicatedObjectStore* DuplicatedObjectStore::GetInstance() {
  return static_cast<DuplicatedObjectStore*>(InstanceControl::GetInstance(kSlot));
}

bool DuplicatedObjectStore::Insert(DuplicatedObject* object) {
  if (!m_setAllDOs.Add(object)) return false;
  if (object->IsADuplicationMaster()) {
    m_setMasters.Add(object);
  } else {
    m_setDuplicas.Add(object);
  }
  return true;
}

void DuplicatedObjectStore::Remove(DuplicatedObject* object) {
  const DOHandle h = object->GetHandle();
  m_setAllDOs.Remove(h);
  m_setMasters.Remove(h);
  m_setDuplicas.Remove(h);
}

// Only a DO of the store moves, so that masters and duplicas stay a
// partition of all DOs.
void DuplicatedObjectStore::PromoteToMaster(DuplicatedObject* object) {
  if (m_setAllDOs.Peek(object->GetHandle()) != object) return;
  if (!m_setMasters.Contains(object->GetHandle())) m_setMasters.Add(object);
  if (m_setDuplicas.Contains(object->GetHandle())) m_setDuplicas.Remove(object->GetHandle());
}

void DuplicatedObjectStore::DemoteToDuplica(DuplicatedObject* object) {
  if (m_setAllDOs.Peek(object->GetHandle()) != object) return;
  if (!m_setDuplicas.Contains(object->GetHandle())) m_setDuplicas.Add(object);
  if (m_setMasters.Contains(object->GetHandle())) m_setMasters.Remove(object->GetHandle());
}

Selection* DuplicatedObjectStore::GetSelection(int kind) {
  if (kind == kMasters) return &m_setMasters;
  if (kind == kDuplicas) return &m_setDuplicas;
  return nullptr;
}

void DuplicatedObjectStore::StartCallChecks() {
  if (CallRegister* r = CallRegister::GetInstance()) r->StartExpiryJob();
}

void DuplicatedObjectStore::StopCallChecks() {
  if (CallRegister* r = CallRegister::GetInstance()) r->StopExpiryJob();
}

}  // namespace Kit
