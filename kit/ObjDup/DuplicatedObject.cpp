#include "kit/ObjDup/DuplicatedObject.h"

#include "kit/Core/DataSetTimeSource.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SpinTest.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/ObjDup/CallRegister.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/Network.h"

namespace Kit {

CriticalSection DuplicatedObject::s_csRefCount;

namespace {

uint32_t StationClassID() { return DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation); }

}  // namespace

DuplicatedObject::DuplicatedObject() {
  ScopedSchedulerLock hold;
  ScopedCS counts(s_csRefCount);
  m_ui16RefCount = 1;  // the self reference
  m_ui16Flags |= kSelfReference;
}

DuplicatedObject::~DuplicatedObject() {
  m_refMasterStation = static_cast<DuplicatedObject*>(nullptr);
  m_setCachedDuplicationSet.RemoveAll();
  m_setDuplicationSet.RemoveAll();
}

bool DuplicatedObject::TakeCounts(bool reference, bool strong) {
  ScopedCS hold(s_csRefCount);
  if ((reference && m_ui16RefCount == 0xFFFF) || (strong && m_ui16StrongRefCount == 0xFFFF)) {
    SystemError::SignalError(kErrValueOutOfRange);
    return false;
  }
  if (reference) ++m_ui16RefCount;
  if (strong) ++m_ui16StrongRefCount;
  return true;
}

bool DuplicatedObject::DropCounts(bool reference, bool strong) {
  ScopedCS hold(s_csRefCount);
  if (strong && m_ui16StrongRefCount > 0) --m_ui16StrongRefCount;
  if (!reference) return false;
  if (m_ui16RefCount > 1) {
    --m_ui16RefCount;
    return false;
  }
  return true;  // the count stays 1 for the final release
}

void DuplicatedObject::ReleaseReference() {
  ScopedSchedulerLock hold;
  {
    ScopedCS counts(s_csRefCount);
    if (m_ui16RefCount > 0) --m_ui16RefCount;
    if (m_ui16RefCount != 0) return;
  }
  if (IsInStore()) {
    if (DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance()) store->Remove(this);
    ClearFlags(kInStore);
  }
  DOCore::DeleteInstance(this);
}

void DuplicatedObject::DropReference() {
  if (DropCounts(true, false)) ReleaseReference();
}

bool DuplicatedObject::IsAKindOf(uint32_t classId) const {
  if (IsA(classId)) return true;
  const DOClass* c = GetDOClass(m_hSelf.GetClassID());
  return c != nullptr && c->IsAKindOf(classId);
}

const char* DuplicatedObject::GetClassName() const {
  const DOClass* c = GetDOClass(m_hSelf.GetClassID());
  return c != nullptr ? c->GetClassName() : "Invalid DOClass";
}

bool DuplicatedObject::IsADuplicationMaster() const {
  const DOHandle master = m_refMasterStation.GetHandle();
  if (master.IsNull()) return false;
  const DOHandle local = LocalStationHandle::Get();
  return local.IsNull() || local == master;
}

bool DuplicatedObject::CanEmigrate(uint32_t reason) {
  if (IsAWellKnownDO() && reason == 0) return true;
  return ApproveEmigration(reason);
}

DOClass* DuplicatedObject::GetDOClass(uint32_t classId) {
  DOClassesTable::Get(true);
  DOClass* c = DOClass::FindDOClass(classId);
  if (c == nullptr) EventLog::Log(EventLog::kWarning, "DOClass for class ID %x cannot be found.", classId);
  return c;
}

bool DuplicatedObject::IsNewerSequence(uint8_t v, uint8_t c) {
  int d = static_cast<int>(c) - static_cast<int>(v);
  if (d >= 128) d -= 256;
  else if (d <= -128) d += 256;
  return v != c && d < 0;
}

void DuplicatedObject::SetMasterStation(DOHandle station, uint8_t sequence) {
  const uint8_t current = m_byMigrationSequence;
  if (!IsNewerSequence(sequence, current)) {
    Trace(1);
    EventLog::Log(EventLog::kWarning, "Incorrect call to SetMasterStation: %d (%x) is not higher than %d (%x)",
                  sequence, station.GetValue(), current, m_refMasterStation.GetHandle().GetValue());
  }
  m_refMasterStation = station;
  m_byMigrationSequence = sequence;
}

void DuplicatedObject::ResolveMasterStation() {
  if (!m_refMasterStation.IsResolved()) m_refMasterStation.Resolve();
}

void DuplicatedObject::UseWeakSystemReferences() {
  m_refMasterStation.MakeWeak();
  m_setDuplicationSet.SetFlags(Selection::kCountsReference);
}

bool DuplicatedObject::IsInDuplicationSet(DOHandle station) const {
  ScopedSchedulerLock hold;
  return IsADuplicationMaster() ? m_setDuplicationSet.Contains(station) : m_setCachedDuplicationSet.Contains(station);
}

void DuplicatedObject::CollectDuplicationSet(std::vector<uint32_t>& stations) const {
  for (DOHandle h = m_setDuplicationSet.FindNextHandle(0); !h.IsNull(); h = m_setDuplicationSet.FindNextHandle(h))
    stations.push_back(h);
}

void DuplicatedObject::SendToSelection(Selection& selection, Message* message, bool reliable) {
  if (message == nullptr) return;
  for (DOHandle h = selection.FindNextHandle(0); !h.IsNull(); h = selection.FindNextHandle(h)) {
    if (StationLink* link = StationLink::Of(selection.Peek(h))) link->SendMessage(message, reliable);
  }
}

Message* DuplicatedObject::CreateActionMessage(uint32_t methodId) {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  return protocol != nullptr ? protocol->CreateAction(m_hSelf, methodId) : nullptr;
}

bool DuplicatedObject::SendAction(bool toDuplicas, Message* message) {
  ScopedSchedulerLock hold;
  bool sent = false;
  if (message == nullptr) return false;
  if (toDuplicas) {
    if (IsADuplica()) {
      SystemError::SignalError(kErrOnDuplica);
    } else {
      SendToDuplicationSet(message, true);
      sent = true;
    }
  } else if (IsADuplicationMaster()) {
    SystemError::SignalError(kErrOnMaster);
  } else {
    DORef master(GetMasterStation());
    if (StationLink* link = StationLink::Of(master.GetTypedObject(StationClassID()))) link->SendMessage(message, true);
    sent = true;
  }
  delete message;
  return sent;
}

bool DuplicatedObject::IsMigrationInProgress() {
  CallRegister* r = CallRegister::GetInstance();
  return r != nullptr && r->IsMigrationInProgress(m_hSelf);
}

bool DuplicatedObject::StartMigration(DOHandle station) {
  auto* context = new ("DuplicatedObject", 1300) MigrationContext(false);
  context->SetFlag(CallContext::kReleaseOnCompletion);
  // Held across the start: a migration that fails at once ends (and lets
  // the context go) inside Migrate.
  context->AcquireRef();
  const bool started = context->Migrate(m_hSelf, station);
  // A migration that never started is not ended by anyone.
  if (context->GetState() == CallContext::kAvailable) context->ReleaseRef();
  context->ReleaseRef();
  return started;
}

bool DuplicatedObject::FetchFromMaster(bool removeOnFailure) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return false;
  StationLink* master = StationLink::Of(store->Find(GetMasterStation()));
  StationLink* local = StationLink::Of(store->Find(LocalStationHandle::Get()));
  if (master == nullptr || local == nullptr || master->GetState() == StationLink::kLeaving ||
      local->GetState() == StationLink::kLeaving)
    return false;
  auto* context = new ("DuplicatedObject", 1333) FetchContext(GetMasterStation(), false);
  context->SetTimeout(30000);
  context->SetFlag(CallContext::kReleaseOnCompletion);
  if (removeOnFailure) context->SetRemoveOnFailure();
  context->AcquireRef();
  const bool started = context->Fetch(m_hSelf);
  if (context->GetState() == CallContext::kAvailable) context->ReleaseRef();
  context->ReleaseRef();
  return started;
}

void DuplicatedObject::EmigrateOrDelete() {
  if (!Emigrate()) Delete();
}

bool DuplicatedObject::Emigrate() {
  bool wanted = false;
  {
    DORef session(g_hCoreSession.GetHandle());
    if (session.GetTypedObject(DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kSession)) != nullptr)
      wanted = CanEmigrate(0);
  }
  bool inProgress = IsMigrationInProgress();
  if (wanted && !inProgress) {
    // The first other station that takes part in the session and can be
    // reached.
    SelectionIteratorBase walk(SelectionIteratorBase::GetStoreSelection(false, true));
    auto* kind = new ("DuplicatedObject", 1320) IsAKindOfDOFilter(StationClassID());
    walk.SetFilter(kind);
    kind->ReleaseRef();
    DOHandle target;
    for (walk.GotoStart(); !walk.EndReached(); walk.Next()) {
      DuplicatedObject* s = walk.GetCurrent();
      StationLink* link = StationLink::Of(s);
      if (link == nullptr || s->GetHandle() == LocalStationHandle::Get() || !link->IsConnected()) continue;
      if (link->GetState() != StationLink::kParticipating) continue;
      target = s->GetHandle();
      break;
    }
    if (!target.IsNull()) inProgress = StartMigration(target);
  }
  return inProgress;
}

bool DuplicatedObject::StartUpdateDataSet(Message* message, DOHandle handle, uint8_t index) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* o = store != nullptr ? store->Find(handle) : nullptr;
  if (o == nullptr || o->IsADuplicationMaster() || message == nullptr) return false;
  const DOHandle source(message->GetSourceStation());
  // A DO's state comes from its master only.
  if (source != o->GetMasterStation()) {
    TraceLog::Trace(0, "An UPDATE of %x from station %x, which is not its master, dropped", handle.GetValue(),
                    source.GetValue());
    return false;
  }
  DORef hold(o);
  UpdateDataSetOperation op(source, o, index, message);
  return o->ExecuteOperation(&op);
}

// The base writes nothing; the kit's classes trace their own state.
void DuplicatedObject::Trace(uint32_t) {}

void DuplicatedObject::CheckOperation(DOOperation* operation) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr || !store->IsClearing()) return;
  switch (operation->GetType()) {
    case AddToStoreOperation::kType:
    case FaultRecoveryOperation::kType:
      operation->Cancel();
      break;
    case ChangeMasterStationOperation::kType:
      if (static_cast<ChangeMasterStationOperation*>(operation)->GetNewMaster() == LocalStationHandle::Get())
        operation->Cancel();
      break;
    default:
      break;
  }
}

// --- creation and publication

DuplicatedObject* DuplicatedObject::Create(uint32_t classId, uint32_t timeoutMs) {
  return CreateImpl(classId, 0, timeoutMs);
}

DuplicatedObject* DuplicatedObject::CreateWithID(uint32_t classId, uint32_t id) { return CreateImpl(classId, id, 0); }

bool DuplicatedObject::NeedsIDWait(uint32_t classId, uint32_t timeoutMs) {
  const DOClass* c = DOClass::FindDOClass(classId);
  return timeoutMs > 0 && c != nullptr && c->IsIDGeneratorRemote();
}

namespace {

// How the calling thread waits for an ID: it may block while worker threads
// deliver it; the thread that runs the scheduler itself spins, running it
// between tries; a worker is refused (0xE000001A) rather than deadlock the
// worker that would deliver the ID.
enum class Wait { kBlock, kSpin, kRefused };
Wait HowToWait() {
  Scheduler* s = Scheduler::GetInstance();
  if (s == nullptr || s->CanWaitInCurrentThread()) return Wait::kBlock;
  if (s->IsWorkerThread()) {
    SystemError::SignalError(kErrInvalidWait);
    return Wait::kRefused;
  }
  return Wait::kSpin;
}

// Repeats attempt in 10 ms steps until it succeeds, running the schedulers
// for the time left after each failure; false at the time-out (0xE000000C).
template <class Attempt>
bool SpinFor(uint32_t timeoutMs, int line, const char* condition, Attempt attempt) {
  SpinTest spin(10, timeoutMs);
  spin.SignalErrorOnTimeout();
  while (!attempt()) {
    if (!spin.Continue("DuplicatedObject", line, condition)) return false;
    Scheduler::DispatchAll(spin.GetRemainingTime());
  }
  return true;
}

}  // namespace

DuplicatedObject* DuplicatedObject::CreateImpl(uint32_t classId, uint32_t id, uint32_t timeoutMs) {
  if (id == 0 && NeedsIDWait(classId, timeoutMs)) {
    switch (HowToWait()) {
      case Wait::kRefused:
        return nullptr;
      case Wait::kSpin: {
        DuplicatedObject* result = nullptr;
        SpinFor(timeoutMs, 1457, "(vResult= CreateImpl(idDOClass, diDOID, 0))== __null",
                [&] { return (result = CreateImpl(classId, id, 0)) != nullptr; });
        return result;
      }
      case Wait::kBlock:
        break;
    }
  }
  DuplicatedObject* object;
  {
    ScopedSchedulerLock hold;
    object = DOCore::CreateMasterInstance(classId);
  }
  if (object == nullptr) return nullptr;
  if (GetLocalSessionRole() == 0) return object;  // no session: no serial, no master
  uint32_t serial = id;
  if (serial == 0) {
    DOClass* c = DOClass::FindDOClass(classId);
    if (c == nullptr || !c->GetNewID(serial, timeoutMs)) {
      ScopedSchedulerLock hold;
      object->Delete();
      SystemError::SignalError(kErrTimeout);
      return nullptr;
    }
  }
  ScopedSchedulerLock hold;
  object->m_hSelf.SetSerial(serial & DOHandle::kSerialMask);
  object->SetMasterStation(LocalStationHandle::Get(), kFirstMigrationSequence);
  return object;
}

DuplicatedObject* DuplicatedObject::CreateWellKnownDO(WKHandle& handle) {
  ScopedSchedulerLock hold;
  if (handle.IsCreated()) {
    SystemError::SignalError(kErrWellKnownCreated);
    return nullptr;
  }
  DuplicatedObject* object = DOCore::CreateWellKnownInstance(handle);
  if (object != nullptr) handle.SetCreated();
  return object;
}

bool DuplicatedObject::AssignID(uint32_t timeoutMs) {
  DOClass* c = DOClass::FindDOClass(m_hSelf.GetClassID());
  uint32_t serial = 0;
  if (c == nullptr || !c->GetNewID(serial, timeoutMs)) return false;
  m_hSelf.SetSerial(serial & DOHandle::kSerialMask);
  return true;
}

bool DuplicatedObject::Publish(uint32_t timeoutMs) {
  if (!m_hSelf.IsValid() && NeedsIDWait(m_hSelf.GetClassID(), timeoutMs)) {
    switch (HowToWait()) {
      case Wait::kRefused:
        return false;
      case Wait::kSpin:
        return SpinFor(timeoutMs, 1381, "(vResult= Publish(0))== false", [&] { return Publish(0); });
      case Wait::kBlock:
        break;
    }
  }
  ScopedSchedulerLock hold;
  if (!HoldsSelfReference()) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  if (!IsAWellKnownDO() && GetLocalSessionRole() == 0) {
    SystemError::SignalError(kErrNoSession);
    return false;
  }
  if ((m_ui16Flags & kCreatedByClass) == 0) {
    SystemError::SignalError(kErrInvalidConstruction);
    return false;
  }
  if (!m_hSelf.IsValid()) {
    if (!AssignID(timeoutMs)) {
      SystemError::SignalError(kErrTimeout);
      return false;
    }
    SetMasterStation(LocalStationHandle::Get(), kFirstMigrationSequence);
  }
  return StartAddToStore();
}

// --- deletion

bool DuplicatedObject::Delete() {
  ScopedSchedulerLock hold;
  if (IsADuplica()) {
    SystemError::SignalError(kErrOnDuplica);
    return false;
  }
  return PerformDelete();
}

bool DuplicatedObject::ForceDelete() {
  ScopedSchedulerLock hold;
  return PerformDelete();
}

bool DuplicatedObject::PerformDelete() {
  // A DO that already dropped its self reference has nothing left to give:
  // dropping again would take a count that another holder owns.
  if (!HoldsSelfReference()) return true;
  if (!TakeCounts(true, false)) return false;
  if (IsInStore()) {
    StartRemoveFromStore(LocalStationHandle::Get(), true, true);
  } else {
    ClearFlags(kSelfReference);
    DropReference();
    if (IsA(StationClassID())) ReleaseMasterStationReference();
  }
  DropReference();  // this call's own count; the DO may go here
  return true;
}

// --- datasets

bool DuplicatedObject::RequestUpdate(DataSetBase* dataset) {
  return SendDataSetUpdate(dataset, DataSetTimeSource::GetTime());
}

bool DuplicatedObject::SendDataSetUpdate(DataSetBase* dataset, const Time& time) {
  ScopedSchedulerLock hold;
  if (!IsADuplicationMaster()) {
    SystemError::SignalError(kErrOnDuplica);
    return false;
  }
  DOClass* c = GetDOClass(m_hSelf.GetClassID());
  if (c == nullptr || !c->UpdateDataSet(this, dataset, time)) {
    SystemError::SignalError(kErrInvalidParameter);
    return false;
  }
  return true;
}

bool DuplicatedObject::RefreshDataSets() { return RefreshDataSet(nullptr, DataSetTimeSource::GetTime()); }

bool DuplicatedObject::RefreshDataSet(DataSetBase* dataset, const Time& time) {
  ScopedSchedulerLock hold;
  if (IsADuplicationMaster()) {
    SystemError::SignalError(kErrOnMaster);
    return false;
  }
  DOClass* c = GetDOClass(m_hSelf.GetClassID());
  return c != nullptr && c->RefreshDataSet(this, dataset, time);
}

uint32_t DuplicatedObject::GetLocalSessionRole() {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return 0;
  ScopedSchedulerLock hold;
  const DOHandle handle = g_hCoreSession.GetHandle();
  DuplicatedObject* session = handle.IsNull() ? nullptr : store->Find(handle);
  if (session == nullptr) return 0;
  return session->IsADuplicationMaster() ? 1 : 2;
}

}  // namespace Kit
