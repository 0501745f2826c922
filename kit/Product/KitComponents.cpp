#include "kit/Product/KitComponents.h"

#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MessageBundle.h"
#include "kit/ObjDup/ObjDupJobs.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/TransportTable.h"
#include "kit/Session/JobClearTheStore.h"
#include "kit/Session/LANSessionDiscovery.h"
#include "kit/Session/Session.h"
#include "kit/Session/SessionDiscoveryTable.h"
#include "kit/Session/StationManager.h"

namespace Kit {
namespace {

SystemComponent* MakeStationManager() { return new ("DOCore", 33) StationManager; }

}  // namespace

void KitComponents::RegisterDOCoreDeclarations() {
  DOCoreDDLDeclarations& core = DOCoreDDLDeclarations::Get();
  if (core.GetRegistration(DOCoreDDLDeclarations::kSession) == nullptr)
    core.SetRegistration(DOCoreDDLDeclarations::kSession, &_DO_Session::RegisterClass);
  FacadeComponents::RegisterDOCoreDeclarations();
}

void KitComponents::CreateDOCore(SystemComponentGroup* group) {
  auto* core = new ("ProductFacade", 0) DOCore(&MakeStationManager);
  if (group != nullptr) group->Add(core);
  core->ReleaseRef();  // the group holds it
}

bool KitComponents::CreateBundlingPolicy() { return BundlingPolicy::Create() != nullptr; }

void KitComponents::RegisterErrorTexts() { ObjDupSubsystem::RegisterErrorTexts(); }

bool KitComponents::EnableBundling() {
  BundlingPolicy* policy = BundlingPolicy::GetInstance();
  return policy != nullptr && policy->Enable() >= 0;
}

void KitComponents::FlushBundles() { StationLink::FlushAllBundles(); }

bool KitComponents::DisableBundling() {
  BundlingPolicy* policy = BundlingPolicy::GetInstance();
  return policy != nullptr && (policy->Disable(), true);
}

void KitComponents::DestroyBundlingPolicy() { BundlingPolicy::Destroy(); }

void KitComponents::UnregisterErrorTexts() { ObjDupSubsystem::UnregisterErrorTexts(); }

TransportTable* KitComponents::GetTransportTable() {
  DOCore* core = DOCore::GetInstance();
  return core != nullptr ? core->GetTransportTable() : nullptr;
}

uint32_t KitComponents::GetLocalStation() { return LocalStationHandle::Get().GetValue(); }

void KitComponents::SetTerminating() {
  if (DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance()) store->SetTerminating();
}

bool KitComponents::ClearTheStore(CallContext* context) {
  if (DuplicatedObjectStore::GetInstance() == nullptr || context == nullptr || !context->Start()) return false;
  if (JobClearTheStore::Start(context)) return true;
  context->SetState(CallContext::kCallFailure);
  return false;
}

void KitComponents::StartCallChecks() { DuplicatedObjectStore::StartCallChecks(); }

void KitComponents::StopCallChecks() { DuplicatedObjectStore::StopCallChecks(); }

void KitComponents::RegisterLANDiscovery() {
  discovery_ = new ("DOCore", 0) SessionDiscoveryTable;
  TransportTable* table = GetTransportTable();
  discovery_->SetTransport(table != nullptr ? table->FindTransport("rudp") : nullptr);
  lan_ = new ("ProductFacade", 0) LANSessionDiscovery;
  Session::RegisterDiscoveryProtocol(lan_, false);
}

void KitComponents::UpdateLocalProductInfo() { Session::UpdateLocalProductInfo(); }

void KitComponents::DestroyLANDiscovery() {
  if (lan_ != nullptr) Session::UnregisterDiscoveryProtocol(lan_);
  delete lan_;
  lan_ = nullptr;
  delete discovery_;
  discovery_ = nullptr;
}

}  // namespace Kit
