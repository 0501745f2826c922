#include "kit/Product/ProductFacade.h"

#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Plugins/Network.h"
#include "kit/Session/PromotionReferee.h"
#include "kit/Session/SessionClock.h"
#include "kit/Session/SessionClockExtension.h"
#include "kit/Session/Station.h"

namespace Kit {
namespace {

FacadeComponents s_noSession;
ProductFacade::StartupHook s_startupHook = nullptr;
bool s_startupHookRan = false;
ProductFacade* s_instance = nullptr;
// Facades whose teardown has not finished: the last one resets the IDs.
int s_liveFacades = 0;

}  // namespace

void FacadeComponents::RegisterSessionClockDeclarations() {
  SessionClock::InstallHooks();
  SessionClockExtension::Register();
}
void FacadeComponents::RegisterDOCoreDeclarations() {
  // The kit's own station class, unless the product put another in its place.
  DOCoreDDLDeclarations& core = DOCoreDDLDeclarations::Get();
  if (core.GetRegistration(DOCoreDDLDeclarations::kStation) == nullptr)
    core.SetRegistration(DOCoreDDLDeclarations::kStation, &_DO_Station::RegisterClass);
  if (core.GetRegistration(DOCoreDDLDeclarations::kPromotionReferee) == nullptr)
    core.SetRegistration(DOCoreDDLDeclarations::kPromotionReferee, &_DO_PromotionReferee::RegisterClass);
  core.Register();
}
void FacadeComponents::InitializeAllDeclarations() { DDLDeclarations::InitializeAll(); }

void FacadeComponents::ResetAfterLastFacade() {
  WKHandle::ResetAll();
  DOClassesTable::Destroy();
  DDLDeclarations::ResetClassIDs();
  MethodIDGenerator::Reset();
}

void FacadeComponents::ReleaseAllDeclarations() { DDLDeclarations::ReleaseAll(); }

// A hook set anew runs again with the next facade.
void ProductFacade::SetNetworkStartupHook(StartupHook hook) {
  s_startupHook = hook;
  s_startupHookRan = false;
}

ProductFacade* ProductFacade::GetInstance() { return s_instance; }

uint32_t ProductFacade::LocalStation() { return s_instance ? s_instance->components_->GetLocalStation() : 0; }

ProductFacade::ProductFacade(FacadeComponents* components)
    : components_(components ? components : &s_noSession) {
  RootTransport::UseThreads(g_useThreads != 0);
  // Threads without locks would race on every kit structure: refused before
  // the lock bypass is touched, so the kit stays as it was.
  if (g_useThreads && !g_threadSafeOperation) {
    EventLog::Log(EventLog::kWarning, "Non thread safe operation has been selected, but the system is using threads");
    SystemError::SignalError(kErrNotThreadSafe);
    return;
  }
  if (!g_threadSafeOperation && !g_lockBypass) {
    g_lockBypass = 1;
    setBypass_ = true;
  }
  core_ = Core::Acquire();
  network_ = Network::AcquireInstance();
  ++s_liveFacades;
  s_instance = this;
  LogLineFormatter::SetStationIdSource(&ProductFacade::LocalStation);
  Start();
  if (g_useThreads) workersStarted_ = core_->GetScheduler()->GetWorkerThreads()->Start(1);
  valid_ = true;
}

void ProductFacade::Start() {
  if (s_startupHook && !s_startupHookRan) {
    s_startupHookRan = true;
    s_startupHook();
  }
  components_->RegisterSessionClockDeclarations();
  components_->RegisterDOCoreDeclarations();
  components_->InitializeAllDeclarations();
  doCore_ = new SystemComponentGroup("DOCore");
  session_ = new SystemComponentGroup("Session");
  core_->Add(doCore_);
  core_->Add(session_);
  components_->CreateDOCore(doCore_);
  madeBundlingPolicy_ = components_->CreateBundlingPolicy();
  components_->RegisterErrorTexts();
  components_->RegisterLANDiscovery();
  components_->UpdateLocalProductInfo();
  components_->StartCallChecks();
}

bool ProductFacade::Terminate(CallContext* context) {
  if (!valid_ || terminating_ || context == nullptr || !context->Start()) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  terminating_ = true;
  auto* job = new JobTerminateFacade(this, context);
  core_->GetScheduler()->Queue(job);
  job->ReleaseRef();
  return true;
}

ProductFacade::~ProductFacade() {
  if (valid_) {
    if (!terminating_) {
      CallContext done;
      if (Terminate(&done)) done.Wait(Scheduler::kNoTimeout);
    }
    if (workersStarted_) core_->GetScheduler()->GetWorkerThreads()->Stop();
    core_->Remove(doCore_);
    core_->Remove(session_);
    doCore_->ReleaseRef();
    session_->ReleaseRef();
    LogLineFormatter::SetStationIdSource(nullptr);
    Network::ReleaseInstance();
    Core::Release();
    s_instance = nullptr;
  }
  // The kit is gone: a later facade with thread-safe operation takes its
  // locks again.
  if (setBypass_) g_lockBypass = 0;
}

JobTerminateFacade::JobTerminateFacade(ProductFacade* facade, CallContext* context)
    : StepSequenceJob("JobTerminateFacade"), facade_(facade), context_(context) {
  SetStep(KIT_STEP(JobTerminateFacade, Begin));
}

void JobTerminateFacade::Begin() {
  facade_->components_->SetTerminating();
  SetStep(KIT_STEP(JobTerminateFacade, ClearTheStore));
}

void JobTerminateFacade::ClearTheStore() {
  if (facade_->components_->ClearTheStore(&storeCall_)) {
    AddCompletionCallback(&storeCall_, KIT_STEP(JobTerminateFacade, Finish));
  } else {
    SetStep(KIT_STEP(JobTerminateFacade, Finish));
  }
}

void JobTerminateFacade::Finish() {
  FacadeComponents* c = facade_->components_;
  // A kit that never made a policy has nothing to miss.
  if (!c->DisableBundling() && facade_->madeBundlingPolicy_) {
    EventLog::Log(EventLog::kWarning, "Destroying Facade: BundlingPolicy object doesn't exist");
  }
  c->DestroyBundlingPolicy();
  c->UnregisterErrorTexts();
  c->StopCallChecks();
  c->DestroyLANDiscovery();
  if (--s_liveFacades == 0) c->ResetAfterLastFacade();
  c->ReleaseAllDeclarations();
  SetState(kComplete);
  context_->SetState(CallContext::kCallSuccess, Result(true));
}

}  // namespace Kit
