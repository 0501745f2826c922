#include "kit/ObjDup/DOOperation.h"

#include "kit/Core/Log.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"

namespace Kit {
namespace {

uint32_t OriginOrLocal(DOHandle origin) {
  return origin.IsNull() ? LocalStationHandle::Get().GetValue() : origin.GetValue();
}

}  // namespace

DOOperation::DOOperation(DOHandle origin, DuplicatedObject* object)
    : Operation(OriginOrLocal(origin)), m_refAssociatedDO(object) {}

DOOperation::DOOperation(DOHandle origin, DOHandle target) : Operation(origin.GetValue()), m_refAssociatedDO(target) {}

FaultRecoveryOperation::FaultRecoveryOperation(DuplicatedObject* object, DOHandle newMaster, uint8_t sequence)
    : DOOperation(LocalStationHandle::Get(), object), newMaster_(newMaster), sequence_(sequence) {}

AddToStoreOperation::AddToStoreOperation(DOHandle origin, DuplicatedObject* object, int32_t master,
                                         Message* dataSets)
    : DOOperation(origin, object), master_(master), dataSets_(dataSets) {}

RemoveFromStoreOperation::RemoveFromStoreOperation(DOHandle origin, DuplicatedObject* object, bool first,
                                                   bool notifyDuplicas)
    : DOOperation(origin, object), first_(first ? 1 : 0), notify_(notifyDuplicas ? 1 : 0) {}

ChangeMasterStationOperation::ChangeMasterStationOperation(DOHandle origin, DuplicatedObject* object,
                                                           DOHandle previous, DOHandle next, uint8_t sequence,
                                                           const std::vector<uint32_t>* duplicationSet,
                                                           uint32_t originWord)
    : DOOperation(origin, object),
      previous_(previous),
      next_(next),
      sequence_(sequence),
      hasSet_(duplicationSet != nullptr),
      set_(duplicationSet != nullptr ? *duplicationSet : std::vector<uint32_t>()),
      originWord_(originWord) {}

DOHandle ChangeMasterStationOperation::GetTargetStation() const {
  return GetNewMaster() == LocalStationHandle::Get() ? DOHandle(0) : GetNewMaster();
}

DOOperation* ChangeMasterStationOperation::Clone() const {
  return new ChangeMasterStationOperation(GetOrigin(), GetAssociatedDO(), GetPreviousMaster(), GetNewMaster(),
                                          sequence_, GetDuplicationSet(), originWord_);
}

ChangeDupSetOperation::ChangeDupSetOperation(DOHandle origin, DuplicatedObject* object, DOHandle station, bool add,
                                             bool notify)
    : DOOperation(origin, object), station_(station), add_(add ? 1 : 0), notify_(notify ? 1 : 0) {}

DOOperation* ChangeDupSetOperation::Clone() const {
  auto* copy = new ChangeDupSetOperation(GetOrigin(), GetAssociatedDO(), GetStation(), add_ == 1, notify_ != 0);
  copy->migrationCallId_ = migrationCallId_;
  copy->marker_ = marker_;
  return copy;
}

SafetyExecutive::SafetyExecutive() : InstanceControl(kSlot) {}

SafetyExecutive* SafetyExecutive::GetInstance() {
  return static_cast<SafetyExecutive*>(InstanceControl::GetInstance(kSlot));
}

void SafetyExecutive::SetApprovalCallback(ApprovalCallback callback) {
  callback_ = callback;
  approveLocal_ = 1;
}

bool SafetyExecutive::IsApproved(Operation* operation) const {
  if (approveLocal_ && operation->GetOrigin() == LocalStationHandle::Get().GetValue()) return true;
  return callback_ == nullptr || callback_(operation);
}

bool SafetyExecutive::Approve(Operation* operation) const {
  if (IsApproved(operation)) return true;
  EventLog::Log(EventLog::kNotice, "An operation has been denied.");
  operation->TraceEvent(Operation::kDenied);
  return false;
}

}  // namespace Kit
