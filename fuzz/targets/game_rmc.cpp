// The game's remote methods received from outside: every method of every
// game DO class, run by its class's dispatch with argument bytes from the
// input. The first byte chooses the method (in class order, then method
// order), the second whether it runs on a published master or on a copy
// that is no master; the rest are the call's arguments. The kit is started
// with the game's classes for each input and stopped after it.
#include <memory>

#include "../../tests/net/objdup/ObjDupTestSet.h"
#include "fuzz/FuzzTarget.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/Plugins/Message.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/ProductFacade.h"
#include "net/ddl/GameDDL.h"

namespace {

using Core = Kit::DOCoreDDLDeclarations;

Kit::DOHandle Station(uint32_t serial) { return Kit::DOHandle::Make(Core::Get().GetClassID(Core::kStation), serial); }

void RegisterGame() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

Kit::ProductFacade* Start() {
  auto* facade = objdup_test::StartKit(&RegisterGame);
  if (!facade->IsValid()) return facade;
  Kit::DuplicatedObject* s = Kit::DOCore::CreateDuplicaInstance(Station(1), Station(1), 2);
  if (s == nullptr || !s->StartAddDuplica(nullptr, 0)) return facade;
  Kit::LocalStationHandle::Set(Station(1));
  Kit::DuplicatedObject* session = Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession);
  if (session != nullptr) session->Publish(0);
  return facade;
}

void Stop(Kit::ProductFacade* facade) { objdup_test::StopKit(facade); }

// The class and method that byte n names among all the game's methods.
bool Choose(uint8_t n, const ddl::ClassInfo*& cls, size_t& method) {
  size_t total = 0;
  for (size_t i = 0; i < kGameDDLClassCount; ++i) total += kGameDDLClasses[i].methodCount;
  if (total == 0) return false;
  size_t k = n % total;
  for (size_t i = 0; i < kGameDDLClassCount; ++i) {
    if (k < kGameDDLClasses[i].methodCount) {
      cls = &kGameDDLClasses[i];
      method = k;
      return true;
    }
    k -= kGameDDLClasses[i].methodCount;
  }
  return false;
}

void Call(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const ddl::ClassInfo* cls = nullptr;
  size_t method = 0;
  if (!Choose(data[0], cls, method)) return;
  Kit::DOClass* descriptor = Kit::DOClass::FindDOClass(*cls->classId);
  if (descriptor == nullptr) __builtin_trap();
  const bool onMaster = (data[1] & 1) != 0;
  Kit::DuplicatedObject* target = nullptr;
  if (onMaster) {
    target = Kit::DuplicatedObject::Create(*cls->classId, 0);
    if (target == nullptr || !target->Publish(0)) __builtin_trap();
  } else {
    target = descriptor->CreateDO();
  }
  Kit::Message args;
  args.AddUInt8Array(data + 2, static_cast<uint32_t>(size - 2));
  Kit::Message in(new Kit::Buffer(*args.GetBuffer()));
  Kit::CallMethodOperation op(1, 0, Station(2), target->GetHandle(), cls->methodId(method), &in);
  descriptor->DispatchCallMethod(&op);
  if (!onMaster) descriptor->DeleteDO(target);
}

}  // namespace

VX_FUZZ_TARGET(game_rmc) {
  Kit::ProductFacade* facade = Start();
  if (!facade->IsValid()) __builtin_trap();
  Call(data, size);
  Stop(facade);
}
