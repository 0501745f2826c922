// The session layer's remote methods received from outside: the promotion
// referee's "ElectNewMaster" and "ConfirmElection" and the session clock's
// "SyncRequest", "SyncResponse" and "AdjustTime", with argument bytes from
// the input, then the reply reader of the same method on the rest. The
// first byte chooses the method, the second's bit 0 whether the DO is the
// master here and bit 1 whether the caller is a station of the session;
// the third is the length of the call's arguments. The kit is started for
// each input and stopped after it.
#include <algorithm>

#include "../../tests/net/objdup/ObjDupTestSet.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/KitPayload.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/Plugins/Message.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/ProductFacade.h"
#include "kit/Session/PromotionReferee.h"
#include "kit/Session/SessionClock.h"
#include "kit/Session/SessionClockExtension.h"

namespace {

using Core = Kit::DOCoreDDLDeclarations;

Kit::DOHandle Station(uint32_t serial) { return Kit::DOHandle::Make(Core::Get().GetClassID(Core::kStation), serial); }

Kit::ProductFacade* Start() {
  auto* facade = objdup_test::StartKit(&objdup_test::RegisterTestDeclarations);
  if (!facade->IsValid()) return facade;
  for (uint32_t serial : {1u, 2u}) {
    Kit::DuplicatedObject* s = Kit::DOCore::CreateDuplicaInstance(Station(serial), Station(serial), 2);
    if (s == nullptr || !s->StartAddDuplica(nullptr, 0)) return facade;
  }
  Kit::LocalStationHandle::Set(Station(1));
  Kit::DuplicatedObject* session = Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession);
  if (session != nullptr) session->Publish(0);
  return facade;
}

void Stop(Kit::ProductFacade* facade) { objdup_test::StopKit(facade); }

// The referee or the clock, mastered here or by station 2.
Kit::DuplicatedObject* Target(bool referee, bool master) {
  Kit::WKHandle& handle = referee ? Kit::g_hPromotionReferee : Kit::g_hSessionClock;
  Kit::DuplicatedObject* o = nullptr;
  if (master) {
    o = Kit::DuplicatedObject::CreateWellKnownDO(handle);
    if (o != nullptr && !o->Publish(0)) return nullptr;
  } else {
    o = Kit::DOCore::CreateDuplicaInstance(handle.GetHandle(), Station(2), 2);
    if (o != nullptr && !o->StartAddDuplica(nullptr, Station(2))) return nullptr;
  }
  return o;
}

void Call(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const int method = data[0] % 5;
  const bool master = (data[1] & 1) != 0;
  const Kit::DOHandle caller = (data[1] & 2) != 0 ? Station(2) : Station(9);
  const size_t argBytes = std::min<size_t>(data[2], size - 3);
  Kit::DuplicatedObject* target = Target(method < 2, master);
  if (target == nullptr) __builtin_trap();
  Kit::DOClass* descriptor = Kit::DOClass::FindDOClass(target->GetHandle().GetClassID());
  if (descriptor == nullptr) __builtin_trap();
  uint32_t id = 0;
  if (method < 2) {
    auto* d = static_cast<Kit::_DOC_PromotionReferee*>(descriptor);
    id = d->GetMethodID(method == 0 ? Kit::_DOC_PromotionReferee::kElectNewMaster
                                    : Kit::_DOC_PromotionReferee::kConfirmElection);
  } else {
    auto* d = static_cast<Kit::_DOC_SessionClock*>(descriptor);
    id = d->GetMethodID(method == 2   ? Kit::_DOC_SessionClock::kSyncRequest
                        : method == 3 ? Kit::_DOC_SessionClock::kSyncResponse
                                      : Kit::_DOC_SessionClock::kAdjustTime);
  }
  Kit::Message in(fuzz::ReceivedPayload(data + 3, argBytes));
  Kit::CallMethodOperation op(1, 0, caller, target->GetHandle(), id, &in);
  descriptor->DispatchCallMethod(&op);
  // The reply of the same method, read into a caller's out-parameters.
  Kit::RMCContext reply;
  Kit::DOHandle elected;
  uint8_t generation = 0;
  reply.AddOutParameter(&elected);
  reply.AddOutParameter(&generation);
  if (reply.PrepareCall(target->GetHandle(), id)) {
    Kit::Message response(fuzz::ReceivedPayload(data + 3 + argBytes, size - 3 - argBytes));
    int state = 0;
    uint32_t outcome = 0;
    reply.ExtractOutcome(response, state, outcome);
    reply.Cancel();
  }
}

}  // namespace

VX_FUZZ_TARGET(session_rmc) {
  Kit::ProductFacade* facade = Start();
  if (!facade->IsValid()) __builtin_trap();
  Call(data, size);
  Stop(facade);
}
