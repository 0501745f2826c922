#include "kit/ObjDup/DOCore.h"

#include <cstring>

#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DOProtocol.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/TransportTable.h"

namespace Kit {

DOCore::DOCore(ComponentFactory makeStationManager) : SystemComponent("DOCore"), InstanceControl(kSlot) {
  network_ = Network::AcquireInstance();
  if (IsRegistered()) {
    Operation::s_fnTraceFilter = &DOCore::FilterOperationTrace;
    ObserverDistanceCache::GetInstance().SetSource(&distances_);
  }
  executive_ = new ("DOCore", 32) SafetyExecutive;
  if (makeStationManager != nullptr) stationManager_ = makeStationManager();
  store_ = new ("DOCore", 34) DuplicatedObjectStore;
  transports_ = new ("DOCore", 35) TransportTable;
  transports_->Initialize();
  joinProcessing_ = new ("DOCore", 56) SystemComponent("Join processing");
  transportProtocol_ = new ("DOCore", 40) DOTransportProtocol;
  objDupProtocol_ = new ("DOCore", 41) ObjDupProtocol(transportProtocol_);
  broker_ = new ("DOCore", 42) ProtocolRequestBroker;
  doProtocolServer_ = new ("DOCore", 43) DOProtocolServer;
  broker_->RegisterProtocol(doProtocolServer_);
}

DOCore::~DOCore() {
  // The stream goes first, so that nothing arrives for a protocol that is
  // gone; admissions still under way give back their joiners' end points
  // while the transport that owns them is there.
  if (objDupProtocol_ != nullptr) {
    if (JoinProcessing* admission = objDupProtocol_->GetJoinProcessing()) admission->ReleaseEndPoints();
    objDupProtocol_->Stop();
  }
  broker_->UnregisterProtocol(doProtocolServer_);
  delete doProtocolServer_;
  delete broker_;
  delete objDupProtocol_;
  objDupProtocol_ = nullptr;  // the station manager, released below, asks for it
  delete transportProtocol_;
  if (joinProcessing_ != nullptr) joinProcessing_->ReleaseRef();
  delete store_;
  if (stationManager_ != nullptr) stationManager_->ReleaseRef();
  delete executive_;
  transports_->Shutdown();
  delete transports_;
  if (IsRegistered()) {
    Operation::s_fnTraceFilter = nullptr;
    ObserverDistanceCache::GetInstance().SetSource(nullptr);
    ObserverDistanceCache::GetInstance().Clear();
  }
  if (network_ != nullptr) Network::ReleaseInstance();
}

bool DODistanceSource::GetDistanceTo(uint32_t observer, uint32_t object, float& distance) {
  DORef from{DOHandle(observer)}, to{DOHandle(object)};
  DuplicatedObject* a = from.GetTypedObject(_DO_RootDO::s_uiClassID);
  DuplicatedObject* b = to.GetTypedObject(_DO_RootDO::s_uiClassID);
  if (a == nullptr || b == nullptr) return false;
  distance = a->GetDistanceTo(b);
  return true;
}

DOCore* DOCore::GetInstance() { return static_cast<DOCore*>(InstanceControl::GetInstance(kSlot)); }

bool DOCore::IsAKindOf(const char* type) const {
  return (type != nullptr && std::strcmp(type, "DOCore") == 0) || SystemComponent::IsAKindOf(type);
}

void DOCore::Trace(uint32_t flags) {
  SystemComponent::Trace(flags);
  TraceAllDOs(flags, nullptr);
  if (Scheduler* s = Scheduler::GetInstance()) s->Trace(flags);
}

bool DOCore::FilterOperationTrace(Operation* operation) {
  switch (operation->GetType()) {
    case 1: case 2: case 3: case 4: case 5: case 9: case 10: {
      DuplicatedObject* object = static_cast<DOOperation*>(operation)->GetAssociatedDO();
      return object == nullptr || !object->IsACoreDO();
    }
    default:
      return true;
  }
}

DuplicatedObject* DOCore::CreateInstance(uint32_t classId) {
  DOClass* c = DuplicatedObject::GetDOClass(classId);
  DuplicatedObject* object = c != nullptr ? c->CreateDO() : nullptr;
  if (object != nullptr) object->SetFlags(DuplicatedObject::kCreatedByClass);
  return object;
}

DuplicatedObject* DOCore::CreateDuplicaInstance(DOHandle handle, DOHandle master, uint8_t version) {
  DuplicatedObject* object = CreateInstance(handle.GetClassID());
  if (object == nullptr) return nullptr;
  object->m_hSelf = handle;
  object->SetMasterStation(master, version);
  return object;
}

DuplicatedObject* DOCore::CreateWellKnownInstance(const WKHandle& handle) {
  const uint32_t stationClass = DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation);
  return CreateDuplicaInstance(handle.GetHandle(), DOHandle::Make(stationClass, 1),
                               DuplicatedObject::kFirstMigrationSequence);
}

DuplicatedObject* DOCore::CreateMasterInstance(uint32_t classId) {
  DuplicatedObject* object = CreateInstance(classId);
  if (object != nullptr) object->SetClassID(classId);
  return object;
}

void DOCore::DeleteInstance(DuplicatedObject* object) {
  if (object == nullptr) return;
  object->SetFlags(DuplicatedObject::kBeingDestroyed);
  DOClass* c = DOClass::FindDOClass(object->GetHandle().GetClassID());
  if (c != nullptr) {
    c->DeleteDO(object);
  } else {
    delete object;  // its class is gone (the kit stopped): the object's own destructor
  }
}

}  // namespace Kit
