// Received remote method calls and their replies on a running kit instance
// with the test DO classes (whose TestPlayer has the methods "RMCTestHit"
// and "RMCTestMove"): the input is one whole DO message (length header,
// type, fields) whose type is made RMC_CALL (even) or RMC_RESPONSE (odd),
// received from station 2 and processed by the kit's scheduler. The
// instance holds a session mastered by station 1 (the local station), the
// well-known TestLeader mastered here, a TestPlayer duplica (serial 40)
// mastered by station 2, and two calls waiting for their replies: call 1
// to station 2 ("RMCTestHit" on the duplica, one out-parameter) and call 2
// with no target station ("RMCTestMove" on TestLeader). The kit is
// started for each input and stopped after it.
#include <memory>
#include <vector>

#include "../../tests/net/objdup/ObjDupTestSet.h"
#include "fuzz/FuzzTarget.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/ProductFacade.h"

namespace {

using Core = Kit::DOCoreDDLDeclarations;
using objdup_test::TestPlayer;

Kit::DOHandle Station(uint32_t serial) { return Kit::DOHandle::Make(Core::Get().GetClassID(Core::kStation), serial); }

struct Pending {
  Kit::RMCContext toStation2{Station(2)};
  Kit::RMCContext toLeader;
  int32_t health = 0;
};

bool Start(Kit::ProductFacade*& facade, std::unique_ptr<Pending>& pending) {
  facade = objdup_test::StartKit(&objdup_test::RegisterTestDeclarations);
  if (!facade->IsValid()) return false;
  for (uint32_t serial : {1u, 2u}) {
    Kit::DuplicatedObject* s = Kit::DOCore::CreateDuplicaInstance(Station(serial), Station(serial), 2);
    if (s == nullptr || !s->StartAddDuplica(nullptr, 0)) return false;
  }
  Kit::LocalStationHandle::Set(Station(1));
  Kit::DuplicatedObject* session = Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession);
  if (session == nullptr || !session->Publish(0)) return false;
  Kit::DuplicatedObject* leader = Kit::DuplicatedObject::CreateWellKnownDO(objdup_test::g_hTestLeader);
  if (leader == nullptr || !leader->Publish(0)) return false;
  const Kit::DOHandle duplica = Kit::DOHandle::Make(TestPlayer::s_uiClassID, 40);
  Kit::DuplicatedObject* d = Kit::DOCore::CreateDuplicaInstance(duplica, Station(2), 2);
  if (d == nullptr || !d->StartAddDuplica(nullptr, Station(2))) return false;
  pending = std::make_unique<Pending>();
  pending->toStation2.AddOutParameter(&pending->health);
  return pending->toStation2.PrepareCall(duplica, Kit::MethodIDGenerator::GetID("RMCTestHit")) &&
         pending->toLeader.PrepareCall(leader->GetHandle(), Kit::MethodIDGenerator::GetID("RMCTestMove"));
}

// Ends the calls, deletes every DO, stops the kit and puts the process's
// settings back.
void Stop(Kit::ProductFacade* facade, std::unique_ptr<Pending>& pending) {
  pending.reset();
  objdup_test::StopKit(facade);
}

void RunJobs() {
  for (int i = 0; i < 16; ++i)
    if (Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 0) == 0) break;
}

void Receive(const uint8_t* data, size_t size) {
  if (size < 8) return;
  std::vector<uint8_t> bytes(data, data + size);
  // The type: RMC_CALL or RMC_RESPONSE.
  const uint8_t type = (bytes[4] & 1) != 0 ? Kit::kDORMCResponse : Kit::kDORMCCall;
  bytes[4] = type;
  bytes[5] = bytes[6] = bytes[7] = 0;
  Kit::ObjDupProtocol* protocol = Kit::ObjDupProtocol::GetInstance();
  auto* buffer = new Kit::Buffer(64);
  if (!buffer->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), 0)) {
    delete buffer;
    return;
  }
  const Kit::Message message(buffer);
  std::unique_ptr<Kit::Buffer> packet(protocol->GetTransportProtocol()->MessageToBuffer(message));
  if (!packet) return;  // not a whole message
  if (Kit::Message* received = protocol->GetTransportProtocol()->BufferToMessage(*packet))
    protocol->QueueReceivedMessage(received, Station(2), nullptr, false);
  RunJobs();
}

}  // namespace

VX_FUZZ_TARGET(rmc_receive) {
  Kit::ProductFacade* facade = nullptr;
  std::unique_ptr<Pending> pending;
  if (!Start(facade, pending)) __builtin_trap();
  Receive(data, size);
  Stop(facade, pending);
}
