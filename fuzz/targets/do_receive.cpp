// Received DO messages on a running kit instance: the input is one whole DO
// message (length header, type, fields), made into a packet by the DO
// transport and handed to the object-duplication protocol's receive path
// as if it came from station 2, then processed by the kit's scheduler. The
// instance holds a session mastered by station 1 (the local station), the
// DO of station 2 and a duplica that station 2 masters. DOs an input made
// The kit is started for each input and stopped after it, so that one input
// leaves nothing for the next, nor for another target in the process.
#include <memory>
#include <vector>

#include "kit/Core/CallContext.h"
#include "../../tests/net/objdup/ObjDupTestSet.h"

#include "fuzz/FuzzTarget.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/ProductFacade.h"

namespace {

using Core = Kit::DOCoreDDLDeclarations;

class _DOC_Named : public Kit::_DOC_RootDO {
 public:
  _DOC_Named(uint32_t classId, const char* name) : _DOC_RootDO(classId), name_(name) {}
  bool IsAKindOf(uint32_t classId) const override { return classId == GetClassID() || _DOC_RootDO::IsAKindOf(classId); }
  const char* GetClassName() const override { return name_; }

 private:
  const char* name_;
};

void Register(uint32_t classId, const char* name) {
  auto* d = new _DOC_Named(classId, name);
  if (Kit::DOClass::FindDOClass(classId) == d) d->Initialize();
}

Kit::DOHandle Station(uint32_t serial) { return Kit::DOHandle::Make(Core::Get().GetClassID(Core::kStation), serial); }

bool Start(Kit::ProductFacade*& facade) {
  Kit::g_useThreads = 0;
  Kit::g_threadSafeOperation = 0;
  Kit::EventLog::GetInstance()->SetThreshold(Kit::EventLog::kCritical + 1);
  Core::Get().SetRegistration(Core::kStation, [](uint32_t id) { Register(id, "Station"); });
  Core::Get().SetRegistration(Core::kSession, [](uint32_t id) { Register(id, "Session"); });
  static Kit::KitComponents components;
  facade = new Kit::ProductFacade(&components);
  if (!facade->IsValid()) return false;
  for (uint32_t serial : {1u, 2u}) {
    Kit::DuplicatedObject* s = Kit::DOCore::CreateDuplicaInstance(Station(serial), Station(serial), 2);
    if (s == nullptr || !s->StartAddDuplica(nullptr, 0)) return false;
  }
  Kit::LocalStationHandle::Set(Station(1));
  Kit::DuplicatedObject* session = Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession);
  if (session == nullptr || !session->Publish(0)) return false;
  Kit::DuplicatedObject* duplica = Kit::DOCore::CreateDuplicaInstance(
      Kit::DOHandle::Make(Core::Get().GetClassID(Core::kRootDO), 40), Station(2), 2);
  return duplica != nullptr && duplica->StartAddDuplica(nullptr, Station(2));
}

// Deletes every DO, stops the kit and puts the process's settings back.
void Stop(Kit::ProductFacade* facade) { objdup_test::StopKit(facade); }

void RunJobs() {
  for (int i = 0; i < 16; ++i)
    if (Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 0) == 0) break;
}

void Receive(const uint8_t* data, size_t size) {
  Kit::ObjDupProtocol* protocol = Kit::ObjDupProtocol::GetInstance();
  auto* buffer = new Kit::Buffer(64);
  if (!buffer->Write(data, static_cast<uint32_t>(size), 0)) {
    delete buffer;
    return;
  }
  const Kit::Message message(buffer);
  std::unique_ptr<Kit::Buffer> packet(protocol->GetTransportProtocol()->MessageToBuffer(message));
  if (!packet) return;  // not a whole message
  protocol->ReceiveBuffer(nullptr, *packet);
  // ReceiveBuffer names the local station without an end point; the same
  // message once more from station 2.
  if (Kit::Message* again = protocol->GetTransportProtocol()->BufferToMessage(*packet))
    protocol->QueueReceivedMessage(again, Station(2), nullptr, false);
  RunJobs();
}

}  // namespace

VX_FUZZ_TARGET(do_receive) {
  Kit::ProductFacade* facade = nullptr;
  if (!Start(facade)) __builtin_trap();
  Receive(data, size);
  Stop(facade);
}
