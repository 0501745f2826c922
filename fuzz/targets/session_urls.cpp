// The session master's answer to RetrieveURLs as a station's connection
// job reads it: the input is an RMC_RESPONSE's payload (outcome, URL
// count, URLs). A read that fails leaves the job's list empty; one that
// succeeds holds at most the station's URL slots.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/KitPayload.h"
#include "kit/Core/Log.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/Plugins/ConnectionInfo.h"
#include "kit/Plugins/Message.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/ProductFacade.h"
#include "kit/Session/Session.h"
#include "../../tests/net/objdup/ObjDupTestSet.h"

VX_FUZZ_TARGET(session_urls) {
  Kit::g_useThreads = 0;
  Kit::g_threadSafeOperation = 0;
  Kit::EventLog::GetInstance()->SetThreshold(Kit::EventLog::kCritical + 1);
  static Kit::KitComponents components;
  auto* facade = new Kit::ProductFacade(&components);
  if (!facade->IsValid()) __builtin_trap();
  auto* descriptor = dynamic_cast<Kit::_DOC_Session*>(Kit::DOClass::FindDOClass(Kit::_DO_Session::s_uiClassID));
  if (descriptor == nullptr) __builtin_trap();
  {
    Kit::RMCContext call;
    std::vector<Kit::StationURL> urls;
    if (!call.PrepareCall(Kit::g_hCoreSession.GetHandle(), descriptor->GetMethodID(Kit::_DOC_Session::kRetrieveURLs))) __builtin_trap();
    call.AddOutParameter(&urls);
    Kit::Message reply(fuzz::ReceivedPayload(data, size));
    int state = 0;
    uint32_t outcome = 0;
    call.ExtractOutcome(reply, state, outcome);
    if (state != Kit::CallContext::kCallSuccess && !urls.empty()) __builtin_trap();
    if (urls.size() > static_cast<size_t>(Kit::ConnectionInfo::kURLSlots)) __builtin_trap();
  }
  objdup_test::StopKit(facade);
}
