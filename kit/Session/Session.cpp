#include "kit/Session/Session.h"

#include <cstring>

#include "kit/Core/CallContext.h"
#include "kit/Core/ProductInfo.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Session/AuthenticationInfo.h"

namespace Kit {
namespace {

// A search that had to start the protocol stops it when it ends.
void StopProtocol(CallContext*) {
  if (ObjDupProtocol* protocol = ObjDupProtocol::GetInstance()) protocol->Stop();
}

}  // namespace

uint32_t Session::GetRole() { return DuplicatedObject::GetLocalSessionRole(); }

bool Session::MatchesLocalProduct(const SessionDescription& description) {
  const SessionDescription* local = GetLocalDescription();
  if (local == nullptr) return false;
  return std::strcmp(description.GetAccessKey(), local->GetAccessKey()) == 0 &&
         (description.GetBuild() >> 16) == (local->GetBuild() >> 16);
}

bool Session::FindSessions(CallContext* context, SessionDiscoveryTable::DescriptionList* list, bool filter,
                           uint32_t timeoutMs) {
  if (GetRole() != 0) {
    SystemError::SignalError(kErrClusterAlreadyInitialized);
    return false;
  }
  SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
  if (list == nullptr || context == nullptr || table == nullptr) {
    SystemError::SignalError(kErrInvalidParameter);
    return false;
  }
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  const bool started = protocol != nullptr && !protocol->IsListening();
  if (started) protocol->Start();  // the search goes on without it
  if (!table->FindSessions(context, list, filter ? &MatchesLocalProduct : nullptr, timeoutMs)) {
    if (started) protocol->Stop();
    return false;
  }
  if (started) context->AddCompletionCallback(&StopProtocol);
  return true;
}

uint32_t Session::FindSessions(SessionDiscoveryTable::DescriptionList* list, bool filter, uint32_t timeoutMs) {
  CallContext context;
  if (!FindSessions(&context, list, filter, timeoutMs)) return 0;
  context.Wait(CallContext::kInfinite);
  return static_cast<uint32_t>(list->size());
}

SessionDescription* Session::GetLocalDescription() {
  SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
  return table != nullptr ? &table->GetLocalDescription() : nullptr;
}

bool Session::RegisterDiscoveryProtocol(SessionDiscoveryProtocol* protocol, bool select) {
  SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
  return table != nullptr && protocol != nullptr && table->RegisterProtocol(protocol, select);
}

bool Session::UnregisterDiscoveryProtocol(SessionDiscoveryProtocol* protocol) {
  SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
  return table != nullptr && table->UnregisterProtocol(protocol);
}

void Session::UpdateLocalProductInfo() {
  SessionDescription* local = GetLocalDescription();
  if (local == nullptr) return;
  local->SetAccessKey(AuthenticationInfo::GetAccessKey());
  local->SetVersion(ProductInfo::GetVersion(), ProductInfo::GetBuild());
}

}  // namespace Kit
