// The operation pipeline of a DO, the starters that run the DO's own
// operations, and what each operation type does to the DO.
#include <memory>

#include "kit/Core/CallContext.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/CallRegister.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOProtocol.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/Message.h"

namespace Kit {
namespace {

// Callback priority ranges around the steps of an operation; 0, -512 and
// 512 belong to none.
constexpr int kFirst = -1024, kBeforeHooksEnd = -513, kBeforeRunStart = -511, kBeforeRunEnd = -1;
constexpr int kAfterRunStart = 1, kAfterRunEnd = 511, kLastStart = 513, kLast = 1024;

uint32_t StationClassID() { return DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation); }

void RunCallbacks(OperationStack* stack, int lowest, int highest, Operation* operation) {
  if (stack != nullptr) stack->RunCallbacks(lowest, highest, operation);
}

}  // namespace

Operation* DuplicatedObject::GetCurrentOperation() {
  DOCore* core = DOCore::GetInstance();
  return core != nullptr ? core->GetOperationStack().GetTop() : nullptr;
}

bool DuplicatedObject::ExecuteOperation(DOOperation* operation) {
  SafetyExecutive* executive = SafetyExecutive::GetInstance();
  if (executive != nullptr && !executive->Approve(operation)) {
    SystemError::SignalError(kErrAccessDenied);
    return false;
  }
  CheckOperation(operation);
  if (operation->IsCancelled()) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  DOCore* core = DOCore::GetInstance();
  OperationStack* stack = core != nullptr ? &core->GetOperationStack() : nullptr;
  if (stack != nullptr) stack->Push(operation);
  RunCallbacks(stack, kFirst, kBeforeHooksEnd, operation);
  if (operation->IsADataSetOperation()) NotifyDataSetOperation(operation, false);
  OnOperationBegin(operation);
  operation->TraceEvent(Operation::kBegin);
  RunCallbacks(stack, kBeforeRunStart, kBeforeRunEnd, operation);
  const bool result = ExecuteByType(operation);
  RunCallbacks(stack, kAfterRunStart, kAfterRunEnd, operation);
  if (operation->IsADataSetOperation()) NotifyDataSetOperation(operation, true);
  OnOperationExecuted(operation);
  OnOperationEnd(operation);
  operation->TraceEvent(Operation::kEnd);
  RunCallbacks(stack, kLastStart, kLast, operation);
  if (stack != nullptr) stack->Pop(operation);
  return result;
}

bool DuplicatedObject::ExecuteByType(DOOperation* operation) {
  const DOHandle local = LocalStationHandle::Get();
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  switch (operation->GetType()) {
    case AddToStoreOperation::kType: {
      auto* op = static_cast<AddToStoreOperation*>(operation);
      if (op->GetDataSets() != nullptr) {
        if (DOClass* c = GetDOClass(m_hSelf.GetClassID())) c->ExtractDataSetsFromMessage(this, op->GetDataSets());
      }
      if (op->GetMasterFlag() != 1) RefreshDataSets();
      if (!HoldsSelfReference()) {
        // A deleted DO comes back.
        if (TakeCounts(true, false)) SetFlags(kSelfReference);
      } else {
        PrepareForStore();
        // A DO marked in the store that is not in it would, at its end, take
        // another DO's entry out.
        if (store == nullptr || !store->Insert(this)) return false;
      }
      if (GetMasterStation() == m_hSelf && IsAKindOf(StationClassID())) ResolveMasterStation();
      if (op->GetMasterFlag() != 1 && op->GetOrigin() != local.GetValue()) ClearFlags(kAwaitingMasterState);
      SetFlags(kInStore);
      return true;
    }
    case RemoveFromStoreOperation::kType: {
      auto* op = static_cast<RemoveFromStoreOperation*>(operation);
      if (op->GetNotifyDuplicas()) {
        // The duplicas go with their master.
        if (m_setDuplicationSet.GetCount() != 0) {
          if (ObjDupProtocol* protocol = ObjDupProtocol::GetInstance()) {
            Message* gone = protocol->CreateDelete(m_hSelf);
            SendToDuplicationSet(gone, true);
            protocol->DeleteMessage(gone);
          }
        }
        m_setDuplicationSet.RemoveAll();
      }
      if (HoldsSelfReference()) {
        ClearFlags(kSelfReference);
        // The operation's own reference keeps the DO until the starter ends.
        DropReference();
      }
      if (IsA(StationClassID())) ReleaseMasterStationReference();
      return true;
    }
    case ChangeDupSetOperation::kType: {
      auto* op = static_cast<ChangeDupSetOperation*>(operation);
      if (op->IsAdding()) return AddDuplicaStation(op);
      if (m_setDuplicationSet.Contains(op->GetStation())) {
        RemoveFromDuplicationSet(op->GetStation());
        if (op->GetNotify()) NotifyDuplicaRemoved(op->GetStation());
      }
      return true;
    }
    case ChangeMasterStationOperation::kType: {
      auto* op = static_cast<ChangeMasterStationOperation*>(operation);
      const DOHandle previous = op->GetPreviousMaster();
      const DOHandle next = op->GetNewMaster();
      const uint8_t v = op->GetSequence();
      const uint8_t c = m_byMigrationSequence;
      if (!IsNewerSequence(v, c)) return true;
      if (GetMasterStation() == next) {
        if (c != 1) Trace(1);
        m_byMigrationSequence = v;
        return true;
      }
      if (local == previous) {
        if (!IsADuplicationMaster()) {
          EventLog::Log(EventLog::kWarning, "System check occured during the migration from %x to %x",
                        previous.GetValue(), next.GetValue());
          Trace(1);
        }
        m_setDuplicationSet.RemoveAll();
        if (store != nullptr) store->DemoteToDuplica(this);
        SetMasterStation(next, v);
      } else if (local == next) {
        SetMasterStation(next, v);
        if (store != nullptr) store->PromoteToMaster(this);
        if (op->GetOriginWord() != 0) {
          DORef former(previous);
          DuplicatedObject* s = former.GetTypedObject(StationClassID());
          if (s != nullptr && s->HoldsSelfReference() && !m_setDuplicationSet.Contains(previous))
            AddToDuplicationSet(s);
        }
        if (const std::vector<uint32_t>* set = op->GetDuplicationSet()) {
          for (uint32_t h : *set) {
            if (DOHandle(h) == local || m_setDuplicationSet.Contains(h)) continue;
            DORef station{DOHandle(h)};
            if (DuplicatedObject* s = station.GetTypedObject(StationClassID())) AddToDuplicationSet(s);
          }
        }
        m_setCachedDuplicationSet.RemoveAll();
      } else {
        SetMasterStation(next, v);
        // A third station took over without telling this one: the new
        // master learns of this duplica by the fetch.
        if (op->GetOriginWord() == 0) {
          SetFlags(kAwaitingMasterState);
          FetchFromMaster(true);
        }
      }
      if (m_setDuplicationSet.Contains(next)) RemoveFromDuplicationSet(next);
      return true;
    }
    case UpdateDataSetOperation::kType: {
      auto* op = static_cast<UpdateDataSetOperation*>(operation);
      DOClass* c = GetDOClass(m_hSelf.GetClassID());
      if (c == nullptr || op->GetMessage() == nullptr) return false;
      if (op->IsAllDataSets()) {
        c->ExtractDataSetsFromMessage(this, op->GetMessage());
        return true;
      }
      if (c->ExtractDataSetUpdate(this, op->GetMessage(), op->GetDataSetIndex())) return true;
      TraceLog::Trace(TraceLog::kObjectDuplication, "Received an update message for an invalid DataSet (%d)",
                      op->GetDataSetIndex());
      return false;
    }
    case CallMethodOperation::kType: {
      // The class's dispatcher runs the method; an ID it does not know fails.
      DOClass* c = GetDOClass(m_hSelf.GetClassID());
      return c != nullptr && c->DispatchCallMethod(static_cast<CallMethodOperation*>(operation));
    }
    case FaultRecoveryOperation::kType: {
      auto* op = static_cast<FaultRecoveryOperation*>(operation);
      const DOHandle next = op->GetNewMaster();
      if (!StartChangeMasterStation(local, GetMasterStation(), next, op->GetSequence(), nullptr, 0)) return false;
      if (next != local) return true;
      if (GetMasterStation() != next) Trace(1);
      if (!CanRecoverFromFault()) Delete();
      return true;
    }
    default:
      return true;
  }
}

// The new member gets its duplica: a creation request with every dataset,
// which also hands it the master role when the operation carries a
// migration's call.
bool DuplicatedObject::AddDuplicaStation(DOOperation* operation) {
  auto* op = static_cast<ChangeDupSetOperation*>(operation);
  DORef ref(op->GetStation());
  DuplicatedObject* station = ref.GetTypedObject(StationClassID());
  StationLink* link = StationLink::Of(station);
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (station == nullptr || protocol == nullptr) return false;
  if (!m_setDuplicationSet.Contains(station->GetHandle())) AddToDuplicationSet(station);
  if (link == nullptr || station->GetHandle() == LocalStationHandle::Get()) return true;
  Message datasets;
  if (DOClass* c = GetDOClass(m_hSelf.GetClassID())) c->AddDataSetsToMessage(this, station->GetHandle(), &datasets);
  std::unique_ptr<Message> request(protocol->CreateDOProtocolMessage());
  CallContext call;
  bool written = false;
  if (op->GetMigrationCallID() != 0) {
    std::vector<uint32_t> set;
    CollectDuplicationSet(set);
    written = DOProtocolClient::CreateDuplicaAndMigrate(&call, *request, op->GetMigrationCallID(), m_hSelf,
                                                        GetMasterStation(), m_byMigrationSequence, datasets, set);
  } else {
    written = DOProtocolClient::CreateDuplica(&call, *request, m_hSelf, GetMasterStation(), m_byMigrationSequence,
                                              datasets);
  }
  // The answer is the duplica itself (or the new master's outcome), never a
  // protocol reply: the local context ends here.
  call.SetState(CallContext::kCallSuccess, Result(true));
  // The set has changed either way; a request that cannot go is traced.
  if (!written || !link->SendMessage(request.get(), true))
    TraceLog::Trace(0, "The duplica of %x could not be sent to station %x", m_hSelf.GetValue(),
                    station->GetHandle().GetValue());
  return true;
}

void DuplicatedObject::NotifyDuplicaRemoved(DOHandle station) {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol == nullptr || m_setDuplicationSet.GetCount() == 0) return;
  Message* action = CreateActionMessage(MethodIDGenerator::GetID("RemoveFromCachedDuplicationSet"));
  if (action == nullptr) return;
  station.AddToMessage(action);
  SendToDuplicationSet(action, true);
  protocol->DeleteMessage(action);
}

bool DuplicatedObject::StartAddToStore() {
  ScopedSchedulerLock hold;
  DOHandle self = m_hSelf;
  if (!self.IsValid()) {
    SystemError::SignalError(kErrInvalidOperation);
    self = 0;
  }
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store != nullptr && store->GetAllDOs().Contains(self)) {
    SystemError::SignalError(kErrAlreadyPublished);
    return false;
  }
  AddToStoreOperation op(LocalStationHandle::Get(), this, 1, nullptr);
  return ExecuteOperation(&op);
}

bool DuplicatedObject::StartAddDuplica(Message* dataSets, DOHandle origin) {
  ScopedSchedulerLock hold;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (HoldsSelfReference() && store != nullptr && store->GetAllDOs().Contains(m_hSelf)) {
    SystemError::SignalError(kErrAlreadyPublished);
    return false;
  }
  AddToStoreOperation op(origin, this, 0, dataSets);
  const bool added = ExecuteOperation(&op);
  // The fetches of the DO end with it: here, or denied.
  CallRegister* r = CallRegister::GetInstance();
  if (r != nullptr && added) {
    r->CompleteFetchCalls(m_hSelf, DOCallContext::kSuccess);
  } else if (r != nullptr && SystemError::GetLastError() == kErrAccessDenied) {
    r->CompleteFetchCalls(m_hSelf, DOCallContext::kErrorAccessDenied);
  }
  return added;
}

bool DuplicatedObject::Undelete() {
  ScopedSchedulerLock hold;
  if (HoldsSelfReference()) return false;
  if (IsInStore()) {
    AddToStoreOperation op(LocalStationHandle::Get(), this, IsADuplicationMaster() ? 1 : 0, nullptr);
    return ExecuteOperation(&op);
  }
  if (!TakeCounts(true, false)) return false;
  SetFlags(kSelfReference);
  return true;
}

bool DuplicatedObject::StartRemoveFromStore(DOHandle origin, bool first, bool notifyDuplicas) {
  ScopedSchedulerLock hold;
  if (!HoldsSelfReference()) return false;
  RemoveFromStoreOperation op(origin, this, first, notifyDuplicas);
  return ExecuteOperation(&op);
}

bool DuplicatedObject::StartChangeMasterStation(DOHandle origin, DOHandle previous, DOHandle next, uint8_t sequence,
                                                const std::vector<uint32_t>* duplicationSet, uint32_t originWord) {
  ScopedSchedulerLock hold;
  if (!HoldsSelfReference()) return false;
  ChangeMasterStationOperation op(origin, this, previous, next, sequence, duplicationSet, originWord);
  return ExecuteOperation(&op);
}

bool DuplicatedObject::StartFaultRecovery(DOHandle newMaster, uint8_t sequence) {
  if (!HoldsSelfReference()) return false;
  FaultRecoveryOperation op(this, newMaster, sequence);
  return ExecuteOperation(&op);
}

}  // namespace Kit
