#include "kit/ObjDup/RootDO.h"

#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/Plugins/Message.h"

namespace Kit {

uint32_t _DO_RootDO::s_uiClassID = 0;

void _DO_RootDO::RegisterClass(uint32_t classId) {
  s_uiClassID = classId;
  RegisterDescriptor<_DOC_RootDO>(classId);
}

bool _DO_RootDO::UpdateDataSet(DuplicatedObject*, DataSetBase* dataset, const Time&) {
  if (dataset == nullptr) return true;
  SystemError::SignalError(kErrInvalidParameter);
  return false;
}

bool _DO_RootDO::RefreshDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time) {
  return UpdateDataSet(object, dataset, time);
}

bool RootDO::AddDuplicaLocation(DOHandle origin, DOHandle station, bool remember, DOHandle requester) {
  (void)requester;
  ScopedSchedulerLock hold;
  // A duplica hands the request to its master, which is reached through DO
  // messages; until the request can travel it is refused here.
  if (!IsADuplicationMaster()) return false;
  if (station == LocalStationHandle::Get()) return false;
  const uint32_t stationClass = DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation);
  if (remember && !IsInCachedDuplicationSet(station)) {
    DORef ref(station);
    if (DuplicatedObject* s = ref.GetTypedObject(stationClass)) GetCachedDuplicationSet().Add(s);
  }
  if (DuplicationSetContains(station)) return true;
  ChangeDupSetOperation op(origin, this, station, true, true);
  return ExecuteOperation(&op);
}

void RootDO::DeleteDuplica(DOHandle station) {
  ScopedSchedulerLock hold;
  if (!IsADuplicationMaster()) return;
  ChangeDupSetOperation op(station, this, station, false, true);
  ExecuteOperation(&op);
}

void RootDO::RemoveFromCachedDuplicationSet(DOHandle station) {
  ScopedSchedulerLock hold;
  if (IsInCachedDuplicationSet(station)) RemoveFromCachedSet(station);
}

_DOC_RootDO::_DOC_RootDO(uint32_t classId)
    : DOClassTemplate(classId),
      addDuplicaLocation_(MethodIDGenerator::GenerateID("AddDuplicaLocation")),
      deleteDuplica_(MethodIDGenerator::GenerateID("DeleteDuplica")),
      removeFromCachedSet_(MethodIDGenerator::GenerateID("RemoveFromCachedDuplicationSet")) {}

DuplicatedObject* _DOC_RootDO::CreateDO() { return new ("RootDODDL", 11) RootDO; }

void _DOC_RootDO::DeleteDO(DuplicatedObject* object) { delete object; }

bool _DOC_RootDO::ApproveFaultRecovery(DuplicatedObject* object) { return object->ApproveFaultRecovery(); }

bool _DOC_RootDO::ApproveEmigration(DuplicatedObject* object, uint32_t reason) {
  return object->ApproveEmigration(reason);
}

void _DOC_RootDO::Trace(DuplicatedObject* object, uint32_t flags) { object->Trace(flags); }

// Derived descriptors ask this as their parent's answer: RootDO's own ID,
// not the asking descriptor's.
bool _DOC_RootDO::IsAKindOf(uint32_t classId) const {
  return classId == _DO_RootDO::s_uiClassID || classId == kAnyClass;
}

bool _DOC_RootDO::DispatchCoreMethod(DuplicatedObject* object, uint32_t methodId, Message* message) {
  auto* root = dynamic_cast<RootDO*>(object);
  if (root == nullptr || message == nullptr) return false;
  DOHandle origin, station, requester;
  if (methodId == addDuplicaLocation_) {
    bool remember = false;
    if (!origin.ExtractFromMessage(message) || !station.ExtractFromMessage(message) ||
        !message->ExtractBool(remember) || !requester.ExtractFromMessage(message))
      return false;
    root->AddDuplicaLocation(origin, station, remember, requester);
    return true;
  }
  if (methodId == deleteDuplica_) {
    if (!station.ExtractFromMessage(message)) return false;
    root->DeleteDuplica(station);
    return true;
  }
  if (methodId == removeFromCachedSet_) {
    if (!station.ExtractFromMessage(message)) return false;
    root->RemoveFromCachedDuplicationSet(station);
    return true;
  }
  return false;
}

}  // namespace Kit
