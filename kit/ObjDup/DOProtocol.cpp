#include "kit/ObjDup/DOProtocol.h"

#include <memory>

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/CallRegister.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/Message.h"

namespace Kit {
namespace {

bool ReadSet(Message& m, std::vector<uint32_t>& set) {
  uint32_t count = 0;
  if (!m.ExtractUInt32(count)) return false;
  if (count > m.GetBytesLeft() / 4) return m.RefuseRead();
  set.resize(count);
  return count == 0 || m.ExtractUInt32Array(set.data(), count);
}

void WriteSet(Message& m, const std::vector<uint32_t>& set) {
  m.AddUInt32(static_cast<uint32_t>(set.size()));
  for (uint32_t h : set) m.AddUInt32(h);
}

// The datasets field: its size and bytes, as a message of their own.
bool ReadDataSets(Message& m, Message& datasets) {
  uint32_t size = 0;
  if (!m.ExtractUInt32(size) || size > m.GetBytesLeft()) return false;
  if (size == 0) return true;
  const uint8_t* bytes = m.GetBuffer()->GetData() + m.GetReadPosition();
  if (!datasets.AddUInt8Array(bytes, size)) return false;
  m.SetReadPosition(m.GetReadPosition() + size);
  return true;
}

void WriteDataSets(Message& m, const Message& datasets) {
  m.AddUInt32(datasets.GetPayloadSize());
  m.AddMessage(datasets);
}

void Refused(const char* what, DOHandle caller) {
  TraceLog::Trace(0, "DOProtocolServer: %s from station %x refused", what, caller.GetValue());
}

// The history of the station DOs, for the station jobs' trace.
bool IsStation(DOHandle h) {
  return h.IsA(DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation));
}

}  // namespace

void _Proto_DOProtocolServer::Dispatch(Message& request, Message& reply, bool& replyWritten) {
  uint32_t method = 0;
  replyWritten = true;
  if (!request.ExtractUInt32(method)) {
    SetReturnValue(Result(Protocol::kErrUnknownMethod));
    return;
  }
  uint32_t callId = 0;
  DOHandle previous, object, next, master;
  uint8_t sequence = 0;
  std::vector<uint32_t> set;
  Message datasets;
  bool read = false;
  switch (method & 0xFFFF) {
    case kMigration:
      read = request.ExtractUInt32(callId) && previous.ExtractFromMessage(&request) &&
             object.ExtractFromMessage(&request) && next.ExtractFromMessage(&request) &&
             request.ExtractUInt8(sequence) && ReadSet(request, set);
      if (read) ProcessMigration(callId, previous, object, next, sequence, set);
      break;
    case kCreation:
      read = object.ExtractFromMessage(&request) && master.ExtractFromMessage(&request) &&
             request.ExtractUInt8(sequence) && ReadDataSets(request, datasets);
      if (read) CreateDuplica(object, master, sequence, datasets);
      break;
    case kCreationAndMigration:
      read = request.ExtractUInt32(callId) && object.ExtractFromMessage(&request) &&
             master.ExtractFromMessage(&request) && request.ExtractUInt8(sequence) &&
             ReadDataSets(request, datasets) && ReadSet(request, set);
      if (read) CreateDuplicaAndMigrate(callId, object, master, sequence, datasets, set);
      break;
    default:
      SetReturnValue(Result(Protocol::kErrUnknownMethod));
      return;
  }
  if (!read) {
    TraceLog::Trace(0, "DOProtocolServer: a request of method %u cut short", method & 0xFFFF);
    SetReturnValue(Result(Protocol::kErrUnknownMethod));
    return;
  }
  reply.AddUInt32((method & 0xFFFF) | Protocol::kReplyMethodBit);
}

DOHandle DOProtocolServer::GetCallerStation() const {
  if (current_ == nullptr) return LocalStationHandle::Get();
  return DOHandle(current_->GetSourceStation());
}

bool DOProtocolServer::ApplyDuplica(DOHandle handle, DOHandle master, uint8_t sequence, const Message& datasets) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr || store->IsClearing()) return false;
  if (!handle.IsValid() || DOClass::FindDOClass(handle.GetClassID()) == nullptr) return false;
  const DOHandle caller = GetCallerStation();
  // Only a DO's master sends its state: a request from another station, or
  // from one not yet known, changes nothing.
  if (caller.IsNull() || (caller != LocalStationHandle::Get() && caller != master)) {
    Refused("a duplica's state not sent by its master", caller);
    return false;
  }
  ScopedSchedulerLock hold;
  DORef ref(handle);
  auto copy = std::make_unique<Message>();
  copy->AddMessage(datasets);
  if (DuplicatedObject* o = ref.GetObject()) {
    if (IsStation(handle))
      TraceLog::Trace(TraceLog::kStationJobs, "Station %x: state from %x (master %x, sequence %u); held master %x, sequence %u, flags %x",
                      handle.GetValue(), caller.GetValue(), master.GetValue(), sequence,
                      o->GetMasterStation().GetValue(), o->GetMigrationSequence(), o->GetFlags());
    // A master's own state is its own: another station's copy does not
    // overwrite it.
    if (o->IsADuplicationMaster() && caller != LocalStationHandle::Get() &&
        !DuplicatedObject::IsNewerSequence(sequence, o->GetMigrationSequence())) {
      Refused("a duplica's state for a DO mastered here", caller);
      return false;
    }
    // A copy older than the master held here (a former master's, overtaken
    // on another connection by the new master's) is stale: it neither
    // overwrites the state nor ends the wait for the master's own.
    if (caller != LocalStationHandle::Get() &&
        DuplicatedObject::IsNewerSequence(o->GetMigrationSequence(), sequence)) {
      Refused("a duplica's state older than the one held", caller);
      return false;
    }
    if (o->GetMigrationSequence() != sequence)
      o->StartChangeMasterStation(LocalStationHandle::Get(), o->GetMasterStation(), master, sequence, nullptr,
                                  ChangeMasterStationOperation::kFromProtocol);
    if (o->HoldsSelfReference()) {
      UpdateDataSetOperation update(caller, o, copy.get());
      o->ExecuteOperation(&update);
      o->ClearFlags(DuplicatedObject::kAwaitingMasterState);
      if (CallRegister* r = CallRegister::GetInstance()) r->CompleteFetchCalls(handle, DOCallContext::kSuccess);
      return true;
    }
    AddToStoreOperation add(caller, o, 0, copy.get());
    return o->ExecuteOperation(&add);
  }
  if (IsStation(handle))
    TraceLog::Trace(TraceLog::kStationJobs, "Station %x: new duplica from %x (master %x, sequence %u)",
                    handle.GetValue(), caller.GetValue(), master.GetValue(), sequence);
  DuplicatedObject* created = DOCore::CreateDuplicaInstance(handle, master, sequence);
  if (created == nullptr) return false;
  ref = created;
  if (created->StartAddDuplica(copy.get(), caller)) return true;
  created->ForceDelete();
  return false;
}

void DOProtocolServer::CreateDuplica(DOHandle object, DOHandle master, uint8_t sequence, const Message& datasets) {
  ApplyDuplica(object, master, sequence, datasets);
}

void DOProtocolServer::CreateDuplicaAndMigrate(uint32_t callId, DOHandle object, DOHandle master, uint8_t sequence,
                                               const Message& datasets, const std::vector<uint32_t>& set) {
  if (ApplyDuplica(object, master, sequence, datasets))
    ProcessMigration(callId, master, object, LocalStationHandle::Get(), static_cast<uint8_t>(sequence + 1), set);
}

void DOProtocolServer::ProcessMigration(uint32_t callId, DOHandle previous, DOHandle object, DOHandle next,
                                        uint8_t sequence, const std::vector<uint32_t>& set) {
  const DOHandle local = LocalStationHandle::Get();
  const DOHandle caller = GetCallerStation();
  // The master role is handed over by the station that holds it.
  if (caller.IsNull() || (caller != local && caller != previous)) {
    Refused("a migration not sent by the DO's master", caller);
    return;
  }
  uint32_t outcome = DOCallContext::kErrorObjectNotFound;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (IsStation(object))
    TraceLog::Trace(TraceLog::kStationJobs, "Station %x: migration from %x to %x (sequence %u) told by %x",
                    object.GetValue(), previous.GetValue(), next.GetValue(), sequence, caller.GetValue());
  {
    ScopedSchedulerLock hold;
    DuplicatedObject* o = store != nullptr ? store->Find(object) : nullptr;
    if (o != nullptr && DOClass::GetClassPolicy(object.GetClassID()) != DOClass::kNoClassPolicy) {
      outcome = DOCallContext::kErrorInvalidRole;
      if (o->HoldsSelfReference() &&
          o->StartChangeMasterStation(previous, previous, next, sequence, &set,
                                      ChangeMasterStationOperation::kFromProtocol))
        outcome = DOCallContext::kSuccess;
    }
  }
  if (next != local) return;
  ScopedSchedulerLock hold;
  DuplicatedObject* station = store != nullptr ? store->Find(previous) : nullptr;
  StationLink* link = StationLink::Of(station);
  if (link == nullptr) {
    EventLog::Log(EventLog::kWarning, "About to systemcheck, processing the following migration:");
    EventLog::Log(EventLog::kWarning, "Processing MIGRATION message for %s %x: Migrating from station %x to %x.",
                  object.GetClassName(), object.GetValue(), previous.GetValue(), next.GetValue());
    return;
  }
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol == nullptr) return;
  std::unique_ptr<Message> answer(protocol->CreateCallOutcome(callId, outcome));
  link->SendMessage(answer.get(), true);
}

// --- the sending side

bool DOProtocolClient::ProcessMigration(CallContext* context, Message& message, uint32_t callId, DOHandle previous,
                                        DOHandle object, DOHandle next, uint8_t sequence,
                                        const std::vector<uint32_t>& set) {
  ScopedSchedulerLock hold;
  if (!Protocol::AddCallContext(message, context)) return false;
  Protocol::AddMethodID(message, _Proto_DOProtocolServer::kMigration);
  message.AddUInt32(callId);
  previous.AddToMessage(&message);
  object.AddToMessage(&message);
  next.AddToMessage(&message);
  message.AddUInt8(sequence);
  WriteSet(message, set);
  return true;
}

bool DOProtocolClient::CreateDuplica(CallContext* context, Message& message, DOHandle object, DOHandle master,
                                     uint8_t sequence, const Message& datasets) {
  ScopedSchedulerLock hold;
  if (!Protocol::AddCallContext(message, context)) return false;
  Protocol::AddMethodID(message, _Proto_DOProtocolServer::kCreation);
  object.AddToMessage(&message);
  master.AddToMessage(&message);
  message.AddUInt8(sequence);
  WriteDataSets(message, datasets);
  return true;
}

bool DOProtocolClient::CreateDuplicaAndMigrate(CallContext* context, Message& message, uint32_t callId,
                                               DOHandle object, DOHandle master, uint8_t sequence,
                                               const Message& datasets, const std::vector<uint32_t>& set) {
  ScopedSchedulerLock hold;
  if (!Protocol::AddCallContext(message, context)) return false;
  Protocol::AddMethodID(message, _Proto_DOProtocolServer::kCreationAndMigration);
  message.AddUInt32(callId);
  object.AddToMessage(&message);
  master.AddToMessage(&message);
  message.AddUInt8(sequence);
  WriteDataSets(message, datasets);
  WriteSet(message, set);
  return true;
}

}  // namespace Kit
