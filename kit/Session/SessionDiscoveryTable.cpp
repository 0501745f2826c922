#include "kit/Session/SessionDiscoveryTable.h"

#include <algorithm>
#include <cstring>

#include "kit/Core/CallContext.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/ObjDupJobs.h"

namespace Kit {
namespace {

SessionDiscoveryTable* s_instance = nullptr;

// The search's callbacks find the table anew: the kit may have let it go
// while the wait or the call was still queued.
void CompleteSearch(uint32_t callId) {
  if (s_instance != nullptr) s_instance->CompleteFindSession(callId);
}
void CancelSearch(int) {
  if (s_instance != nullptr) s_instance->ClearSearchTarget();
}

}  // namespace

SessionDiscoveryTable::SessionDiscoveryTable() {
  local_.SetOwner(this);
  if (s_instance == nullptr) s_instance = this;
}

SessionDiscoveryTable::~SessionDiscoveryTable() {
  for (SessionDiscoveryProtocol* p : protocols_) p->Detach();
  if (s_instance == this) s_instance = nullptr;
}

SessionDiscoveryTable* SessionDiscoveryTable::GetInstance() { return s_instance; }

bool SessionDiscoveryTable::RegisterProtocol(SessionDiscoveryProtocol* protocol, bool select) {
  ScopedCS lock(protocolLock_);
  protocol->SetTransport(transport_);
  protocol->SetOwner(this);
  protocols_.push_back(protocol);
  if (select) selected_ = protocol;
  return true;
}

bool SessionDiscoveryTable::UnregisterProtocol(SessionDiscoveryProtocol* protocol) {
  ScopedCS lock(protocolLock_);
  protocols_.erase(std::remove(protocols_.begin(), protocols_.end(), protocol), protocols_.end());
  return true;
}

bool SessionDiscoveryTable::SelectProtocol(SessionDiscoveryProtocol* protocol) {
  ScopedCS lock(protocolLock_);
  selected_ = protocol;
  return true;
}

SessionDiscoveryProtocol* SessionDiscoveryTable::FindProtocol(const char* name) {
  ScopedCS lock(protocolLock_);
  for (SessionDiscoveryProtocol* p : protocols_) {
    if (name != nullptr && std::strcmp(p->GetName(), name) == 0) return p;
  }
  return nullptr;
}

bool SessionDiscoveryTable::SelectProtocolByName(const char* name) {
  ScopedCS lock(protocolLock_);
  SessionDiscoveryProtocol* p = FindProtocol(name);
  if (p == nullptr) return false;
  selected_ = p;
  return true;
}

void SessionDiscoveryTable::StartAnnouncing() {
  ScopedCS lock(protocolLock_);
  if (selected_ == nullptr) return;
  local_.SetDiscoveryProtocol(selected_->GetName());
  selected_->StartAnnouncement(local_);
}

void SessionDiscoveryTable::StopAnnouncing() {
  ScopedCS lock(protocolLock_);
  if (selected_ == nullptr) return;
  local_.SetDiscoveryProtocol(selected_->GetName());
  selected_->StopAnnouncement(local_);
}

void SessionDiscoveryTable::Reannounce() {
  ScopedCS lock(protocolLock_);
  SelectProtocolByName(local_.GetDiscoveryProtocol());
  if (selected_ != nullptr) selected_->UpdateAnnouncement(local_);
}

bool SessionDiscoveryTable::FindSessions(CallContext* context, DescriptionList* list, Filter filter,
                                         uint32_t timeoutMs) {
  if (context == nullptr || list == nullptr) return false;
  ScopedSchedulerLock schedulerLock;
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr || !context->Start()) return false;
  context->RegisterCall();
  context->SetCancellationCallback(new FunctionCallback<int>(&CancelSearch, 0));
  {
    ScopedCS lock(searchLock_);
    target_ = list;
    filter_ = filter;
    dropped_ = 0;
  }
  std::vector<SessionDiscoveryProtocol*> protocols;
  {
    ScopedCS lock(protocolLock_);
    protocols = protocols_;
  }
  for (SessionDiscoveryProtocol* p : protocols) p->StartSearch();
  auto* wait = new JobWait("CompleteFindSession", timeoutMs);
  wait->AddCompletionCallback(new FunctionCallback<uint32_t>(&CompleteSearch, context->GetCallId()));
  scheduler->Queue(wait);
  wait->ReleaseRef();
  return true;
}

void SessionDiscoveryTable::CompleteFindSession(uint32_t callId) {
  ScopedSchedulerLock schedulerLock;
  CallContextRegister* calls = CallContextRegister::GetInstance();
  CallContext* context = calls != nullptr ? calls->Find(callId) : nullptr;
  if (context == nullptr || context->GetState() == CallContext::kCallCancelled) return;
  std::vector<SessionDiscoveryProtocol*> protocols;
  {
    ScopedCS lock(protocolLock_);
    protocols = protocols_;
  }
  for (SessionDiscoveryProtocol* p : protocols) p->StopSearch();
  ClearSearchTarget();
  context->SetState(CallContext::kCallSuccess, Result(true));
}

void SessionDiscoveryTable::ClearSearchTarget() {
  ScopedCS lock(searchLock_);
  if (dropped_ != 0) {
    TraceLog::Trace(0, "SessionDiscoveryTable: %u found sessions dropped: a search lists at most %u", dropped_,
                    kMaxFoundSessions);
  }
  dropped_ = 0;
  target_ = nullptr;
  filter_ = nullptr;
}

bool SessionDiscoveryTable::IsSearching() {
  ScopedCS lock(searchLock_);
  return target_ != nullptr;
}

void SessionDiscoveryTable::AddFoundSession(const SessionDescription& description) {
  ScopedCS lock(searchLock_);
  if (target_ == nullptr || (filter_ != nullptr && !filter_(description))) return;
  if (target_->size() >= kMaxFoundSessions) {
    ++dropped_;
    return;
  }
  description.TraceAttributes();
  target_->push_back(description);
}

bool SessionDiscoveryTable::RouteDatagram(uint32_t unused, const Buffer& payload, const StationURL& source) {
  ScopedCS lock(protocolLock_);
  bool handled = false;
  SessionDiscoveryProtocol* lan = FindProtocol("LAN");
  if (lan != nullptr) handled = lan->ProcessDatagram(unused, payload, source);
  if (selected_ != nullptr && selected_ != lan) handled = selected_->ProcessDatagram(unused, payload, source) || handled;
  return handled;
}

}  // namespace Kit
