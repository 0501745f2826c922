// Round trips of an empty remote method call ("RMCTestPing": no arguments,
// nothing returned) on the EE, as skirmish runs the kit (one thread, no
// locks). The kit runs one instance per process, so both ends are the one
// kit's: the call goes to the DO's master station, which is the local
// station; it is built, registered, delivered as a received message, run as
// a job through the DO's operation pipeline and dispatcher, answered, and
// the reply is received and ends the call: every step of a call between
// stations but the transport. Against the reference: the same call and
// reply bytes written to and read from a plain queue of byte vectors with a
// switch on the method.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <vector>

#include "../tests/net/objdup/ObjDupTestSet.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/Product/ProductFacade.h"
#include "support/EeRunner.h"

namespace {

using Core = Kit::DOCoreDDLDeclarations;
using objdup_test::TestPlayer;

Kit::DOHandle Station(uint32_t serial) { return Kit::DOHandle::Make(Core::Get().GetClassID(Core::kStation), serial); }

// A started kit: station 1 (local) masters a session and a TestPlayer.
class Kit1 {
 public:
  Kit1() {
    facade_ = objdup_test::StartKit(&objdup_test::RegisterTestDeclarations);
    Kit::DuplicatedObject* s = Kit::DOCore::CreateDuplicaInstance(Station(1), Station(1), 2);
    s->StartAddDuplica(nullptr, 0);
    Kit::LocalStationHandle::Set(Station(1));
    Kit::DuplicatedObject* session = Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession);
    session->Publish(0);
    player = Kit::DuplicatedObject::CreateWellKnownDO(objdup_test::g_hTestLeader);
    player->Publish(0);
  }
  ~Kit1() { objdup_test::StopKit(facade_); }
  Kit::DuplicatedObject* player = nullptr;

 private:
  Kit::ProductFacade* facade_ = nullptr;
};

void BM_EmptyRMCRoundTrip(benchmark::State& state) {
  console::test::RunOnEe([&] {
    Kit1 kit;
    const uint32_t ping = Kit::MethodIDGenerator::GetID("RMCTestPing");
    Kit::Scheduler* scheduler = Kit::Scheduler::GetInstance();
    Kit::RMCContext call;
    call.SetFlag(Kit::DOCallContext::kFlagToMaster);
    int failed = 0;
    for (auto _ : state) {
      call.PrepareCall(kit.player->GetHandle(), ping);
      call.Launch();
      while (call.GetState() == Kit::CallContext::kCallInProgress)
        Kit::Scheduler::Dispatch(scheduler, Kit::Scheduler::kNoTimeout, 0);
      failed += call.GetState() != Kit::CallContext::kCallSuccess;
    }
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations());
  });
}
BENCHMARK(BM_EmptyRMCRoundTrip);

// The reference: the call's fields and the reply's into byte vectors,
// through a queue, read back, the method chosen by a switch.
struct Player {
  int pings = 0;
  void Ping() { ++pings; }
};

void Put(std::vector<uint8_t>& v, uint32_t x) {
  const size_t at = v.size();
  v.resize(at + 4);
  std::memcpy(v.data() + at, &x, 4);
}
uint32_t Get(const std::vector<uint8_t>& v, size_t& at) {
  uint32_t x = 0;
  if (at + 4 <= v.size()) std::memcpy(&x, v.data() + at, 4);
  at += 4;
  return x;
}

void BM_EmptyCallReference(benchmark::State& state) {
  Player player;
  std::deque<std::vector<uint8_t>> queue;
  uint32_t callId = 0;
  int failed = 0;
  for (auto _ : state) {
    std::vector<uint8_t> request;
    for (uint32_t v : {10u, ++callId, 0x400u, 0x00C00001u, 0x08C00005u, 7u}) Put(request, v);
    queue.push_back(std::move(request));
    std::vector<uint8_t> in = std::move(queue.front());
    queue.pop_front();
    size_t at = 4;
    const uint32_t id = Get(in, at);
    at += 12;
    switch (Get(in, at)) {
      case 7: player.Ping(); break;
      default: break;
    }
    std::vector<uint8_t> reply;
    for (uint32_t v : {11u, id, 0x00060001u}) Put(reply, v);
    queue.push_back(std::move(reply));
    std::vector<uint8_t> back = std::move(queue.front());
    queue.pop_front();
    size_t r = 4;
    failed += Get(back, r) != callId || Get(back, r) != 0x00060001u;
    benchmark::DoNotOptimize(player.pings);
  }
  state.counters["failed"] = failed;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyCallReference);

}  // namespace

BENCHMARK_MAIN();
