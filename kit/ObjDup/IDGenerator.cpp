#include "kit/ObjDup/IDGenerator.h"

#include <cstring>

#include "kit/Core/CriticalSection.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/Plugins/Message.h"

namespace Kit {

bool Range::FormatVariable(const char* variable, String& text) const {
  if (variable == nullptr) return false;
  if (std::strcmp(variable, "m_uiFirst") == 0) {
    text.Format("%d", static_cast<int>(m_uiFirst));
    return true;
  }
  if (std::strcmp(variable, "m_uiLast") == 0) {
    text.Format("%d", static_cast<int>(m_uiLast));
    return true;
  }
  return false;
}

uint32_t _DO_IDGenerator::s_uiClassID = 0;

void _DO_IDGenerator::RegisterClass(uint32_t classId) {
  s_uiClassID = classId;
  RegisterDescriptor<_DOC_IDGenerator>(classId);
}

bool _DO_IDGenerator::UpdateDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time) {
  auto* generator = static_cast<_DO_IDGenerator*>(object);
  if (dataset == nullptr || dataset == &generator->m_rngMaster) return true;
  return _DO_RootDO::UpdateDataSet(object, dataset, time);
}

// The range needs no bringing up to date.
bool _DO_IDGenerator::RefreshDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time) {
  auto* generator = static_cast<_DO_IDGenerator*>(object);
  if (dataset == &generator->m_rngMaster) return false;
  return _DO_RootDO::RefreshDataSet(object, dataset, time);
}

bool IDGenerator::TakeSerial(uint32_t& serial) {
  for (;;) {
    if (!current_.IsEmpty()) {
      serial = current_.m_uiFirst++;
      return true;
    }
    if (pending_.IsEmpty()) return false;
    // A block from the master counts only once its answer has come in whole.
    if (!IsADuplicationMaster() && request_.GetState() != CallContext::kCallSuccess) return false;
    current_ = pending_;
    pending_ = Range();
  }
}

Range IDGenerator::TakeBlock(uint32_t n) {
  Range block;
  if (m_rngMaster.IsEmpty() || m_rngMaster.m_uiLast - m_rngMaster.m_uiFirst < n) return block;
  block.m_uiFirst = m_rngMaster.m_uiFirst;
  block.m_uiLast = m_rngMaster.m_uiFirst + n;
  m_rngMaster.m_uiFirst += n;
  RequestUpdate(&m_rngMaster);
  return block;
}

// The master takes its next block itself; another station asks the master
// for one, and the answer fills the pending block.
void IDGenerator::RequestRange() {
  if (IsADuplicationMaster()) {
    if (pending_.IsEmpty()) pending_ = TakeBlock(batchSize_);
    return;
  }
  if (request_.GetState() == CallContext::kCallInProgress) return;
  if (CallContext::IsFinal(request_.GetState())) request_.Reset();
  auto* descriptor = dynamic_cast<_DOC_IDGenerator*>(DOClass::FindDOClass(s_uiClassID));
  if (descriptor == nullptr) return;
  if (GetHandle().GetSerial() == 0) {
    SystemError::SignalError(0xE000000Eu);
    return;
  }
  request_.ClearFlag(DOCallContext::kFlagBlocking);
  request_.SetTargetStation(GetMasterStation());
  if (!request_.PrepareCall(GetHandle(), descriptor->GetRequestIDRangeFromMasterID())) return;
  request_.GetCallMessage()->AddUInt32(batchSize_);
  pending_ = Range();
  request_.AddOutParameter(&pending_.m_uiFirst);
  request_.AddOutParameter(&pending_.m_uiLast);
  request_.Launch();
}

Range IDGenerator::GrantRange(uint32_t count) {
  ScopedSchedulerLock hold;
  // Only the master's range is the class's; a peer gets no more than a batch.
  if (!IsADuplicationMaster() || count > kBatchSize) return Range();
  return TakeBlock(count);
}

bool IDGenerator::GetID(uint32_t& serial, uint32_t timeoutMs) {
  uint32_t taken = 0;
  {
    ScopedSchedulerLock hold;
    if (!TakeSerial(taken)) {
      RequestRange();
      if (!TakeSerial(taken)) taken = 0;
    } else if (current_.GetSize() < batchSize_ / 4 && pending_.IsEmpty()) {
      RequestRange();
    }
  }
  Scheduler* scheduler = Scheduler::GetInstance();
  if (taken == 0 && timeoutMs != 0 && request_.GetState() == CallContext::kCallInProgress && scheduler != nullptr &&
      !scheduler->GetLock().IsOwnedByCurrentThread()) {
    request_.Wait(timeoutMs);
    ScopedSchedulerLock hold;
    if (!TakeSerial(taken)) taken = 0;
  }
  serial = taken;
  return taken != 0;
}

bool IDGenerator::SetRange(uint32_t a, uint32_t b) {
  ScopedSchedulerLock hold;
  if (!IsADuplicationMaster()) return false;
  m_rngMaster.m_uiFirst = a < b ? a : b;
  m_rngMaster.m_uiLast = a < b ? b : a;
  RequestUpdate(&m_rngMaster);
  return true;
}

void IDGenerator::Trace(uint32_t flags) {
  if (TraceLog::GetInstance()->IsEnabled(flags)) RootDO::Trace(flags);
}

void IDGenerator::OnOperationEnd(DOOperation* operation) {
  if (operation->GetType() == AddToStoreOperation::kType) {
    RequestRange();
  } else if (operation->GetType() == ChangeMasterStationOperation::kType &&
             static_cast<ChangeMasterStationOperation*>(operation)->GetNewMaster() == LocalStationHandle::Get()) {
    const uint32_t left = m_rngMaster.GetSize();
    m_rngMaster.m_uiFirst += left < kMigrationSkip ? left : kMigrationSkip;
  }
}

_DOC_IDGenerator::_DOC_IDGenerator(uint32_t classId)
    : DOClassTemplate(classId), requestIDRange_(MethodIDGenerator::GenerateID("RequestIDRangeFromMaster")) {}

DuplicatedObject* _DOC_IDGenerator::CreateDO() { return new ("IDGeneratorDDL", 11) IDGenerator; }

bool _DOC_IDGenerator::IsAKindOf(uint32_t classId) const {
  return classId == _DO_IDGenerator::s_uiClassID || _DOC_RootDO::IsAKindOf(classId);
}

void _DOC_IDGenerator::DeclareDataSets(bool release) {
  if (!release) GetOrCreateDataSetDescriptor(_DO_IDGenerator::kMasterRange);
}

bool _DOC_IDGenerator::DispatchCallMethod(CallMethodOperation* call) {
  if (call->GetMethodID() != requestIDRange_) return _DOC_RootDO::DispatchCallMethod(call);
  auto* generator = dynamic_cast<IDGenerator*>(call->GetTargetObject());
  uint32_t count = 0;
  if (generator == nullptr || !call->GetCallMessage()->ExtractUInt32(count)) return false;
  const Range block = generator->GrantRange(count);
  Message* reply = call->GetResponseMessage();
  return reply->AddUInt32(block.m_uiFirst) && reply->AddUInt32(block.m_uiLast);
}

bool _DOC_IDGenerator::ExtractRMCResponse(RMCContext* context) {
  if (context->GetMethodID() != requestIDRange_) return _DOC_RootDO::ExtractRMCResponse(context);
  Message* reply = context->GetResponseMessage();
  uint32_t first = 0;
  uint32_t last = 0;
  if (!reply->ExtractUInt32(first) || !reply->ExtractUInt32(last)) return false;
  // Serials the generators never hand out make no block, and a master
  // grants no more than the batch it is asked for (a larger block would
  // reach into the serials of other stations' blocks).
  const bool none = first == 0 && last == 0;
  if (!none && (first == 0 || first > last || last > IDGenerator::kSerialLimit ||
                last - first > IDGenerator::kBatchSize))
    return false;
  if (auto* out = static_cast<uint32_t*>(context->GetRegisteredOutParameter(0))) *out = first;
  if (auto* out = static_cast<uint32_t*>(context->GetRegisteredOutParameter(1))) *out = last;
  return true;
}

bool _DOC_IDGenerator::FormatDataSetVariable(DuplicatedObject* object, const char* dataSet, const char* variable,
                                             String& text) {
  if (dataSet != nullptr && std::strcmp(dataSet, "m_rngMaster") == 0)
    return static_cast<IDGenerator*>(object)->m_rngMaster.FormatVariable(variable, text);
  return _DOC_RootDO::FormatDataSetVariable(object, dataSet, variable, text);
}

// --- the serials of a class

DOHandle DOClass::GetIDGeneratorHandle() const { return DOHandle::Make(_DO_IDGenerator::s_uiClassID, classId_); }

namespace {

// The class's generator when it is in the local store.
IDGenerator* FindGenerator(DORef& ref, DOHandle handle) {
  ref = handle;
  return ref.As<IDGenerator>();
}

}  // namespace

bool DOClass::GetNewID(uint32_t& serial, uint32_t timeoutMs) {
  DORef ref;
  if (nextLocalSerial_ != kUsesGenerator) {
    if (FindGenerator(ref, GetIDGeneratorHandle()) == nullptr) {
      // Until the generator is here the class counts for itself, never
      // past the serials a generator may hand out.
      if (static_cast<uint32_t>(nextLocalSerial_) >= IDGenerator::kSerialLimit) return false;
      serial = static_cast<uint32_t>(nextLocalSerial_++);
      return true;
    }
    nextLocalSerial_ = kUsesGenerator;
  }
  IDGenerator* generator = FindGenerator(ref, GetIDGeneratorHandle());
  return generator != nullptr && generator->GetID(serial, timeoutMs);
}

bool DOClass::IsIDGeneratorRemote() const {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return false;
  ScopedSchedulerLock hold;
  DuplicatedObject* generator = store->Find(GetIDGeneratorHandle());
  return generator != nullptr && generator->IsA(_DO_IDGenerator::s_uiClassID) && generator->IsADuplica();
}

bool DOClass::CreateIDGenerator() {
  DuplicatedObject* object = DuplicatedObject::CreateWithID(_DO_IDGenerator::s_uiClassID, classId_);
  if (object == nullptr) return false;
  if (!object->Publish(0xFFFFFFFFu)) {
    ScopedSchedulerLock hold;
    object->Delete();
    return false;
  }
  auto* generator = dynamic_cast<IDGenerator*>(object);
  if (generator == nullptr) return false;
  const uint32_t first = nextLocalSerial_ == kUsesGenerator ? 1u : static_cast<uint32_t>(nextLocalSerial_);
  generator->SetRange(first, IDGenerator::kSerialLimit);
  generator->RequestUpdateAllDataSets();
  return true;
}

bool DOClass::SetIDGeneratorRange(uint32_t first) {
  DORef ref;
  IDGenerator* generator = FindGenerator(ref, GetIDGeneratorHandle());
  return generator != nullptr && generator->SetRange(first, IDGenerator::kSerialLimit);
}

bool DOClass::CreateIDGenerators() {
  DOClassesTable* table = DOClassesTable::Get(false);
  if (table == nullptr) return false;
  bool all = true;
  for (uint32_t id = 0; id < table->GetCapacity(); ++id) {
    if (DOClass* c = table->GetClass(id)) all = c->CreateIDGenerator() && all;
  }
  DOClass* generators = FindDOClass(_DO_IDGenerator::s_uiClassID);
  return generators != nullptr && generators->SetIDGeneratorRange(table->GetHighestClassID() + 1) && all;
}

}  // namespace Kit
