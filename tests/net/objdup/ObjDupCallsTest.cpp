// Calls on DOs in one kit instance: remote method calls through the local
// station (sent, received, run and answered as between stations), the flag
// rules, the receiving side's checks, postponed calls and deadlines, fetches,
// and the call register's IDs, station cancellations and bound. Then
// service protocol requests routed by the request broker, and the
// security contexts they run under.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

#include "ObjDupFixture.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Time.h"
#include "kit/Session/JobChangeConnection.h"
#include "kit/Session/StationManager.h"
#include "kit/ObjDup/CallRegister.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Core/ClientProtocol.h"
#include "kit/Core/MessageReader.h"
#include "kit/Core/PerfCounter.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Plugins/Message.h"
#include "support/EeRunner.h"
#include "tools/net/DOMessageWriter.h"

namespace objdup_test {
namespace {

using console::test::RunOnEe;
using Kit::CallContext;
using Kit::DOCallContext;
using W = tools::DOMessageWriter;

Kit::ObjDupProtocol& Protocol() { return *Kit::ObjDupProtocol::GetInstance(); }
Kit::CallRegister& Register() { return Protocol().GetCallRegister(); }
_DOC_TestPlayer& PlayerClass() {
  return *static_cast<_DOC_TestPlayer*>(Kit::DOClass::FindDOClass(TestPlayer::s_uiClassID));
}

void RunJobs() {
  for (int i = 0; i < 8; ++i) Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 0);
}

// Runs the scheduler until context's call ended or ms passed.
bool RunUntilEnded(const CallContext& context, uint32_t ms) {
  const Kit::Time end = Kit::Time::GetTime() + ms;
  while (context.GetState() == CallContext::kCallInProgress && Kit::Time::GetTime() < end)
    Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), 10, 0);
  return context.GetState() != CallContext::kCallInProgress;
}

W::Bytes I32(int32_t v) {
  W::Bytes b;
  W::U32(b, static_cast<uint32_t>(v));
  return b;
}

Kit::Message* MessageOf(const W::Bytes& bytes) {
  auto* buffer = new Kit::Buffer(static_cast<uint32_t>(bytes.size()));
  buffer->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  return new Kit::Message(buffer);
}

class ObjDupCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    TestPlayer::s_hits = 0;
    TestPlayer::s_moves = 0;
  }
};

// A call through the local station: one recipient by the flags, the
// method run by the receiving side's dispatcher, the reply read into the
// out-parameter; the register holds nothing afterwards and no packet left
// the station.
TEST_F(ObjDupCalls, CallsToTheLocalMasterByTheirFlags) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    const uint32_t hit = PlayerClass().hitId;
    const struct {
      const char* name;
      uint32_t flags;
      uint32_t method;
      bool argument;
      bool launched;
      int state;
      uint32_t outcome;
      int hits;
    } cases[] = {
        {"to the master", 0x400, hit, true, true, CallContext::kCallSuccess, DOCallContext::kSuccess, 1},
        {"master only", 0x400 | 0x40, hit, true, true, CallContext::kCallSuccess, DOCallContext::kSuccess, 1},
        {"authority", 0x400 | 0x80, hit, true, true, CallContext::kCallSuccess, DOCallContext::kSuccess, 1},
        {"to the local station", 0x2000, hit, true, true, CallContext::kCallSuccess, DOCallContext::kSuccess, 1},
        {"method of no class", 0x400, 0x7FFF, true, true, CallContext::kCallFailure,
         DOCallContext::kErrorRMCDispatchFailed, 0},
        {"argument missing", 0x400, hit, false, true, CallContext::kCallFailure,
         DOCallContext::kErrorRMCDispatchFailed, 0},
        {"no recipient", 0, hit, true, false, CallContext::kCallFailure, DOCallContext::kErrorStationNotReached, 0},
        {"two recipients, two-way", 0x400 | 0x2000, hit, true, false, CallContext::kCallFailure,
         DOCallContext::kErrorStationNotReached, 0},
        {"unreliable, two-way", 0x400 | 0x8, hit, true, false, CallContext::kCallFailure,
         DOCallContext::kErrorStationNotReached, 0},
        {"master only without the master", 0x2000 | 0x40, hit, true, false, CallContext::kCallFailure,
         DOCallContext::kErrorStationNotReached, 0},
    };
    const uint64_t sent = Protocol().GetCounters().sent;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      TestPlayer::s_hits = 0;
      p->ds_state.health = 100;
      Kit::RMCContext call;
      call.SetFlag(c.flags);
      ASSERT_TRUE(call.PrepareCall(p->GetHandle(), c.method));
      EXPECT_NE(call.GetCallID(), 0u);
      if (c.argument) call.GetCallMessage()->AddInt32(30);
      int32_t health = -1;
      call.AddOutParameter(&health);
      EXPECT_EQ(call.Launch(), c.launched);
      EXPECT_TRUE(RunUntilEnded(call, 1000));
      EXPECT_EQ(call.GetState(), c.state);
      EXPECT_EQ(call.GetOutcomeCode(), c.outcome) << DOCallContext::GetOutcomeName(call.GetOutcomeCode());
      EXPECT_EQ(TestPlayer::s_hits, c.hits);
      if (c.state == CallContext::kCallSuccess) EXPECT_EQ(health, 70);
      EXPECT_EQ(call.GetCallID(), 0u);
      EXPECT_EQ(Register().GetCount(), 0u);
    }
    EXPECT_EQ(Protocol().GetCounters().sent, sent) << "a call to this station sends no packet";
    // A context used again goes where its flags say, not to the station the
    // last reply came from as well.
    Kit::RMCContext again;
    again.SetFlag(0x400);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(again.PrepareCall(p->GetHandle(), hit)) << i;
      again.GetCallMessage()->AddInt32(1);
      EXPECT_TRUE(again.Launch()) << i;
      EXPECT_TRUE(RunUntilEnded(again, 1000));
      EXPECT_EQ(again.GetOutcomeCode(), DOCallContext::kSuccess) << i;
    }
  });
}

// A one-way call ends as CallSuccess inside Launch, before anything ran;
// the method then runs once and nothing answers.
TEST_F(ObjDupCalls, OneWayCallEndsWhenSent) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    Kit::RMCContext call;
    call.SetFlag(0x400 | 0x4);
    ASSERT_TRUE(call.PrepareCall(p->GetHandle(), PlayerClass().moveId));
    Kit::Message* m = call.GetCallMessage();
    m->AddInt16(1), m->AddInt16(2), m->AddInt16(3);
    EXPECT_TRUE(call.Launch());
    EXPECT_EQ(call.GetState(), CallContext::kCallSuccess);
    EXPECT_EQ(TestPlayer::s_moves, 0);
    EXPECT_EQ(Register().GetCount(), 0u);
    const uint64_t processed = Protocol().GetCounters().processed;
    RunJobs();
    EXPECT_EQ(TestPlayer::s_moves, 1);
    EXPECT_EQ(p->ds_position.z, 3);
    EXPECT_EQ(Protocol().GetCounters().processed, processed + 1) << "the call only: no RMC_RESPONSE";
    // A context in progress refuses another start.
    Kit::RMCContext busy;
    busy.SetFlag(0x400);
    ASSERT_TRUE(busy.PrepareCall(p->GetHandle(), PlayerClass().moveId));
    EXPECT_FALSE(busy.PrepareCall(p->GetHandle(), PlayerClass().moveId));
  });
}

// What the receiving side answers to a call as it arrives, whatever the
// caller's own checks: the role flags against the DO's role here, a DO it
// does not hold, a reply longer than the method returns.
TEST_F(ObjDupCalls, ReceivingSideChecks) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    TestPlayer* master = NewPlayer();
    TestPlayer* duplica = NewDuplica(40, 2);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(duplica, nullptr);
    const uint32_t hit = PlayerClass().hitId;
    const uint32_t missing = Kit::DOHandle::Make(TestPlayer::s_uiClassID, 77).GetValue();
    const struct {
      const char* name;
      uint32_t wireFlags;
      uint32_t target;
      uint32_t outcome;
    } cases[] = {
        {"master only, on the master", 0x40, master->GetHandle().GetValue(), DOCallContext::kSuccess},
        {"master only, on a duplica", 0x40, duplica->GetHandle().GetValue(), DOCallContext::kErrorInvalidRole},
        {"authority, on a duplica", 0x80, duplica->GetHandle().GetValue(), DOCallContext::kErrorNoAuthority},
        {"no such DO", 0, missing, DOCallContext::kErrorObjectNotFound},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      TestPlayer::s_hits = 0;
      Kit::RMCContext call;
      call.SetFlag(0x2000);
      ASSERT_TRUE(call.PrepareCall(c.target, hit));
      const W::Bytes bytes = W::RMCCall(call.GetCallID(), c.wireFlags, Station(1).GetValue(), c.target, hit, I32(1));
      Protocol().QueueReceivedMessage(MessageOf(bytes), Station(1), nullptr, false);
      EXPECT_TRUE(RunUntilEnded(call, 1000));
      EXPECT_EQ(call.GetOutcomeCode(), c.outcome) << DOCallContext::GetOutcomeName(call.GetOutcomeCode());
      EXPECT_EQ(TestPlayer::s_hits, c.outcome == DOCallContext::kSuccess ? 1 : 0);
    }
    // A call from a station that is not in the session does not run: it
    // waits for a connection to that station, which the station manager
    // starts.
    const W::Bytes stranger = W::RMCCall(1, 0x4, Station(9).GetValue(), master->GetHandle().GetValue(), hit, I32(1));
    Protocol().QueueReceivedMessage(MessageOf(stranger), Station(9), nullptr, false);
    TestPlayer::s_hits = 0;
    RunJobs();
    EXPECT_EQ(TestPlayer::s_hits, 0);
    Kit::JobChangeConnection* connecting = Kit::StationManager::GetInstance()->FindJob(Station(9));
    ASSERT_NE(connecting, nullptr);
    EXPECT_EQ(connecting->GetWaitingJobCount(), 1u);
    // A reply with more than the method returns is refused.
    Kit::RMCContext call;
    call.SetFlag(0x2000);
    ASSERT_TRUE(call.PrepareCall(master->GetHandle(), hit));
    W::Bytes reply;
    W::U32(reply, DOCallContext::kSuccess);
    W::U32(reply, 5);
    W::U32(reply, 6);
    int32_t health = 0;
    call.AddOutParameter(&health);
    Protocol().QueueReceivedMessage(MessageOf(W::RMCResponse(call.GetCallID(), reply)), Station(1), nullptr, false);
    EXPECT_TRUE(RunUntilEnded(call, 1000));
    EXPECT_EQ(call.GetOutcomeCode(), DOCallContext::kErrorInvalidParameters);
    // A reply for no pending call changes nothing.
    Protocol().QueueReceivedMessage(MessageOf(W::RMCResponse(12345, reply)), Station(1), nullptr, false);
    RunJobs();
    EXPECT_EQ(Register().GetCount(), 0u);
  });
}

// A method that postpones twice runs three times and answers from the last
// run only; a call to a station that never answers ends at its deadline,
// not before; without a deadline it waits, and the context's end cancels
// it.
TEST_F(ObjDupCalls, PostponedCallsAndDeadlines) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    auto* silent = static_cast<LinkedStation*>(kit.AddStation(3));
    ASSERT_NE(silent, nullptr);
    silent->silent = true;
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    const uint64_t processed = Protocol().GetCounters().processed;
    TestPlayer::s_postponeRuns = 2;
    Kit::RMCContext twice;
    twice.SetFlag(0x400);
    ASSERT_TRUE(twice.PrepareCall(p->GetHandle(), PlayerClass().hitId));
    twice.GetCallMessage()->AddInt32(10);
    int32_t health = 0;
    twice.AddOutParameter(&health);
    ASSERT_TRUE(twice.Launch());
    EXPECT_TRUE(RunUntilEnded(twice, 1000));
    EXPECT_EQ(twice.GetOutcomeCode(), DOCallContext::kSuccess);
    EXPECT_EQ(health, 90);
    EXPECT_EQ(TestPlayer::s_hits, 3);
    EXPECT_EQ(Protocol().GetCounters().processed, processed + 2) << "one call, one reply";

    Kit::RMCContext call(Station(3));
    call.SetTimeout(300);
    const Kit::Time start = Kit::Time::GetTime();
    ASSERT_TRUE(call.PrepareCall(p->GetHandle(), PlayerClass().hitId));
    call.GetCallMessage()->AddInt32(1);
    ASSERT_TRUE(call.Launch());
    EXPECT_TRUE(RunUntilEnded(call, 3000));
    EXPECT_EQ(call.GetOutcomeCode(), DOCallContext::kErrorCallTimeout);
    EXPECT_GE(Kit::Time::GetTime().Difference(start), 300);
    EXPECT_EQ(Register().GetCount(), 0u);
    {
      Kit::RMCContext waiting(Station(3));
      ASSERT_TRUE(waiting.PrepareCall(p->GetHandle(), PlayerClass().hitId));
      ASSERT_TRUE(waiting.Launch());
      EXPECT_FALSE(RunUntilEnded(waiting, 400));
      EXPECT_EQ(Register().GetCount(), 1u);
    }
    EXPECT_EQ(Register().GetCount(), 0u);
  });
}

// Fetches: a DO held here ends at once without a message; one to a station
// that cannot be reached fails with StationNotReached.
TEST_F(ObjDupCalls, Fetches) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    TestPlayer* held = NewDuplica(41, 2);
    ASSERT_NE(held, nullptr);
    const uint64_t sent = Protocol().GetCounters().sent;
    Kit::FetchContext here(Station(2));
    EXPECT_TRUE(here.Fetch(held->GetHandle()));
    EXPECT_EQ(here.GetState(), CallContext::kCallSuccess);
    EXPECT_EQ(Protocol().GetCounters().sent, sent);

    Kit::FetchContext away(Station(2));
    EXPECT_FALSE(away.Fetch(Kit::DOHandle::Make(TestPlayer::s_uiClassID, 42)));
    EXPECT_EQ(away.GetOutcomeCode(), DOCallContext::kErrorStationNotReached);
    EXPECT_EQ(Register().GetCount(), 0u);

    // The DO layer's fetch of a copy whose master moved: a master that
    // never answers fails it after 30 s, and the waiting copy leaves the
    // store.
    auto* silent = static_cast<LinkedStation*>(kit.AddStation(3));
    ASSERT_NE(silent, nullptr);
    silent->silent = true;
    TestPlayer* waiting = NewDuplica(43, 3);
    ASSERT_NE(waiting, nullptr);
    waiting->SetFlags(Kit::DuplicatedObject::kAwaitingMasterState);
    const Kit::DOHandle handle = waiting->GetHandle();
    const Kit::Time start = Kit::Time::GetTime();
    EXPECT_TRUE(waiting->FetchFromMaster(true));
    EXPECT_EQ(Register().GetCount(), 1u);
    const Kit::Time end = start + 40000;
    while (Register().GetCount() > 0 && Kit::Time::GetTime() < end)
      Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), 100, 0);
    EXPECT_GE(Kit::Time::GetTime().Difference(start), 30000);
    RunJobs();
    EXPECT_EQ(kit.Store()->Find(handle), nullptr);
    // A migration refused at once (to this station) leaves nothing behind.
    TestPlayer* mine = NewPlayer();
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->StartMigration(Station(1)));
    EXPECT_EQ(Register().GetCount(), 0u);
  });
}

// A call's answer, a CALL_OUTCOME or an RMC_RESPONSE, is taken only from
// the station the call went to: another station of the session that sends
// one for the call's ID changes nothing, and the call still ends with the
// called station's answer.
TEST_F(ObjDupCalls, AnswersAreTakenOnlyFromTheCalledStation) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    for (uint32_t s : {2u, 3u}) {
      auto* station = static_cast<LinkedStation*>(kit.AddStation(s));
      ASSERT_NE(station, nullptr);
      station->silent = true;
    }
    constexpr uint32_t kNotFound = DOCallContext::kErrorObjectNotFound;
    for (const bool outcome : {true, false}) {
      SCOPED_TRACE(outcome ? "CALL_OUTCOME" : "RMC_RESPONSE");
      Kit::RMCContext call(Station(2));
      ASSERT_TRUE(call.PrepareCall(p->GetHandle(), PlayerClass().hitId));
      call.GetCallMessage()->AddInt32(1);
      ASSERT_TRUE(call.Launch());
      const uint32_t id = call.GetCallID();
      const W::Bytes answer = outcome ? W::CallOutcome(id, kNotFound) : W::RMCResponse(id, I32(static_cast<int32_t>(kNotFound)));
      Protocol().QueueReceivedMessage(MessageOf(answer), Station(3), nullptr, false);
      RunJobs();
      EXPECT_EQ(call.GetState(), CallContext::kCallInProgress) << "from a station not called";
      Protocol().QueueReceivedMessage(MessageOf(answer), Station(2), nullptr, false);
      RunJobs();
      EXPECT_EQ(call.GetState(), CallContext::kCallFailure);
      EXPECT_EQ(call.GetOutcomeCode(), kNotFound);
    }
  });
}

// Call IDs count from 1, skip 0 at the wrap and every ID still pending; a
// station that leaves ends exactly the calls to it, once the scheduled job
// has run; the ends of many calls that never get an answer empty the
// register.
TEST_F(ObjDupCalls, RegisterIdsStationsAndBound) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    TestPlayer* p = NewPlayer();
    ASSERT_NE(p, nullptr);
    Kit::CallRegister& r = Register();
    std::vector<std::unique_ptr<Kit::RMCContext>> calls;
    auto prepare = [&](uint32_t station) {
      calls.push_back(std::make_unique<Kit::RMCContext>(Kit::DOHandle(station)));
      Kit::RMCContext& c = *calls.back();
      c.PrepareCall(p->GetHandle(), PlayerClass().hitId);
      return c.GetCallID();
    };
    EXPECT_EQ(prepare(Station(2).GetValue()), 1u);
    EXPECT_EQ(prepare(Station(2).GetValue()), 2u);
    r.SetNextCallID(0xFFFFFFFEu);
    EXPECT_EQ(prepare(Station(3).GetValue()), 0xFFFFFFFEu);
    EXPECT_EQ(prepare(Station(3).GetValue()), 0xFFFFFFFFu);
    EXPECT_EQ(prepare(Station(3).GetValue()), 3u) << "0 and the pending 1 and 2 skipped";

    r.ScheduleCancelCallToStation(Station(2));
    EXPECT_EQ(calls[0]->GetState(), CallContext::kCallInProgress) << "not before the job ran";
    RunJobs();
    for (size_t i = 0; i < calls.size(); ++i) {
      const bool toTwo = i < 2;
      EXPECT_EQ(calls[i]->GetState(), toTwo ? CallContext::kCallFailure : CallContext::kCallInProgress) << i;
      if (toTwo) EXPECT_EQ(calls[i]->GetOutcomeCode(), DOCallContext::kErrorTargetStationDisconnect);
    }
    EXPECT_EQ(r.GetCount(), 3u);
    calls.clear();
    EXPECT_EQ(r.GetCount(), 0u);

    // A flood of calls to a station that never answers, left to the kit
    // with a deadline each.
    auto* silent = static_cast<LinkedStation*>(kit.AddStation(3));
    ASSERT_NE(silent, nullptr);
    silent->silent = true;
    constexpr int kFlood = 5000;
    for (int i = 0; i < kFlood; ++i) {
      auto* c = new Kit::RMCContext(Station(3));
      c->SetFlag(CallContext::kReleaseOnCompletion);
      c->SetTimeout(200);
      ASSERT_TRUE(c->PrepareCall(p->GetHandle(), PlayerClass().hitId));
      c->GetCallMessage()->AddInt32(1);
      ASSERT_TRUE(c->Launch());
    }
    EXPECT_EQ(r.GetCount(), static_cast<uint32_t>(kFlood));
    const Kit::Time end = Kit::Time::GetTime() + 5000;
    while (r.GetCount() > 0 && Kit::Time::GetTime() < end)
      Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), 10, 0);
    EXPECT_EQ(r.GetCount(), 0u);
  });
}

}  // namespace
}  // namespace objdup_test

namespace objdup_test {
namespace {

// A server protocol of ID 20: method 3 answers its argument plus one, and
// every call records the security context it ran under.
class CountingServer : public Kit::ServerProtocol {
 public:
  CountingServer() : ServerProtocol(20) {}
  void Dispatch(Kit::Message& request, Kit::Message& reply, bool& written) override {
    uint32_t method = 0, value = 0;
    pid = Kit::SecurityContext::GetCurrentPID();
    cid = Kit::SecurityContext::GetCurrentCID();
    written = true;
    if (!request.ExtractUInt32(method) || method != 3 || !request.ExtractUInt32(value)) {
      SetReturnValue(Kit::Result(Kit::Protocol::kErrUnknownMethod));
      return;
    }
    reply.AddUInt32(method | Kit::Protocol::kReplyMethodBit);
    reply.AddUInt32(value + 1);
  }
  void OnEndPointEventWithCode(Kit::ProtocolEndPoint*, uint32_t) override { ++events; }
  uint32_t pid = 0, cid = 0;
  int events = 0;
};

W::Bytes Payload(const Kit::Message& m) {
  const uint8_t* at = m.GetBuffer()->GetData() + Kit::Message::kHeaderSize;
  return W::Bytes(at, at + m.GetPayloadSize());
}

// Requests routed by their protocol byte: a known protocol's method, its
// unknown method, an unknown protocol (answered with a failure) and the DO
// protocol's ID outside a DOPROTOCOL message (not answered); the server
// runs under its caller's principal and connection IDs.
TEST(ObjDupProtocols, RequestsByProtocolByteAndTheirReplies) {
  RunOnEe([] {
    KitScope kit;
    Kit::ProtocolRequestBroker broker;
    CountingServer server;
    ASSERT_TRUE(broker.RegisterProtocol(&server));
    CountingServer again;
    EXPECT_FALSE(broker.RegisterProtocol(&again)) << "one protocol per ID and kind";
    Kit::EndPoint caller(nullptr, Kit::StationURL("rudp:/"));
    caller.SetPrincipalID(1234);
    caller.SetConnectionID(77);
    auto request = [](uint8_t key, uint32_t callId, std::vector<uint32_t> words) {
      auto m = std::make_unique<Kit::Message>();
      m->AddUInt8(key);
      m->AddUInt32(callId);
      for (uint32_t w : words) m->AddUInt32(w);
      return m;
    };
    const struct {
      const char* name;
      uint8_t key;
      std::vector<uint32_t> words;
      bool answered;
      W::Bytes reply;
    } cases[] = {
        {"method 3 of protocol 20", 0x94, {3, 41}, true,
         {0x14, 1, 9, 0, 0, 0, 0x03, 0x80, 0, 0, 42, 0, 0, 0}},
        {"an unknown method", 0x94, {8, 41}, true, {0x14, 0, 0x02, 0, 0x01, 0x80, 9, 0, 0, 0}},
        {"unknown protocol 40", 0xA8, {3}, true, {0x28, 0, 0x02, 0, 0x01, 0x80, 9, 0, 0, 0}},
        {"the DO protocol's ID", 0x81, {3}, false, {}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::unique_ptr<Kit::Message> m = request(c.key, 9, c.words);
      uint8_t key = 0;
      ASSERT_TRUE(m->ExtractUInt8(key));
      Kit::CallProtocolMethodOperation operation;
      operation.BeginCall();
      broker.GetOperationStack().Push(&operation);
      Kit::Message reply;
      EXPECT_EQ(broker.DispatchRequest(key, *m, reply, operation, &caller), c.answered);
      broker.GetOperationStack().Pop(&operation);
      if (c.answered) EXPECT_EQ(Payload(reply), c.reply);
    }
    EXPECT_EQ(server.pid, 1234u);
    EXPECT_EQ(server.cid, 77u);
    EXPECT_EQ(Kit::SecurityContext::GetCurrentPID(), 0u) << "popped after the call";

    // An event of an end point with both IDs: each protocol hears it once,
    // and only the calls sent through that connection fail.
    Kit::CallContext through, other;
    through.RegisterCall(), other.RegisterCall();
    through.Start(), other.Start();
    through.SetConnectionId(77);
    other.SetConnectionId(78);
    broker.OnEndPointEvent(&caller, Kit::EndPoint::kEventFaulty);
    EXPECT_EQ(server.events, 1);
    EXPECT_EQ(through.GetState(), CallContext::kCallFailure);
    EXPECT_EQ(through.GetOutcome().GetCode(), 0x80010004u);
    EXPECT_EQ(other.GetState(), CallContext::kCallInProgress);
    Kit::EndPoint anonymous(nullptr, Kit::StationURL("rudp:/"));
    broker.OnEndPointEvent(&anonymous, Kit::EndPoint::kEventFaulty);
    EXPECT_EQ(server.events, 1) << "an end point without IDs changes nothing";
    broker.UnregisterProtocol(&server);
  });
}

// The client side of protocol 20: the results of method 3 are the method ID
// and one value, which also goes to a protocol call's first out-parameter.
class EchoClient : public Kit::ClientProtocol {
 public:
  EchoClient() : ClientProtocol("EchoClient") {}
  uint32_t method = 0, value = 0;

 protected:
  bool ExtractCallResults(Kit::MessageReader& reply, CallContext* context) override {
    if (!reply.ReadUInt32(method) || !reply.ReadUInt32(value)) return false;
    auto* call = dynamic_cast<Kit::ProtocolCallContext*>(context);
    if (auto* out = call != nullptr ? static_cast<uint32_t*>(call->GetOutParameter(0)) : nullptr) *out = value;
    return true;
  }
};

// A server that a child broker may copy.
class CloneableServer : public CountingServer {
 public:
  // The copy takes its original's ID from the broker.
  Kit::Protocol* Clone() const override {
    auto* copy = new CloneableServer;
    copy->SetProtocolID(0);
    return copy;
  }
};

// Counts the messages it is asked about and told of.
struct Hook : Kit::ProtocolMessageHook {
  int answer = 1, before = 0, after = 0;
  int BeforeMessage(Kit::EndPoint*, const Kit::Buffer&) override { return ++before, answer; }
  void AfterMessage(Kit::EndPoint*, const Kit::Buffer&) override { ++after; }
};

Kit::Buffer PacketOf(const Kit::Message& m) {
  const W::Bytes bytes = Payload(m);
  Kit::Buffer b(static_cast<uint32_t>(bytes.size()));
  b.Write(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  return b;
}

// The client stub of method on protocol 20: false when the call is in
// progress already.
bool Stub(CallContext& call, uint32_t method, uint32_t value, Kit::Buffer& packet) {
  Kit::Message m;
  Kit::Protocol::AddProtocolID(m, 20, Kit::Protocol::kServer);
  if (!Kit::Protocol::AddCallContext(m, &call)) return false;
  Kit::Protocol::AddMethodID(m, method);
  m.AddUInt32(value);
  packet = PacketOf(m);
  return true;
}

// The server broker's reply to a request packet.
Kit::Buffer Answer(Kit::ProtocolRequestBroker& broker, const Kit::Buffer& request, Kit::EndPoint* from) {
  Kit::Message m;
  m.AddUInt8Array(request.GetData(), request.GetSize());
  uint8_t key = 0;
  m.ExtractUInt8(key);
  Kit::CallProtocolMethodOperation operation;
  operation.BeginCall();
  broker.GetOperationStack().Push(&operation);
  Kit::Message reply;
  broker.DispatchRequest(key, m, reply, operation, from);
  broker.GetOperationStack().Pop(&operation);
  return PacketOf(reply);
}

// A registered client protocol: numbered requests reach the server, their
// replies reach the client through the broker and end each call with the
// reply's outcome (once); a reply for a client protocol that is not there
// is dropped. A local client protocol is served by the server of its ID
// without the wire, under its loopback identity; the server counts every
// call under its protocol's name.
TEST(ObjDupProtocols, ClientProtocolsGetTheirRepliesAndLocalCallsNeedNoWire) {
  RunOnEe([] {
    KitScope kit;
    CapturedLog log(Kit::EventLog::GetInstance());
    Kit::ProtocolRequestBroker broker;
    CountingServer server;
    EchoClient client;
    ASSERT_TRUE(broker.RegisterProtocol(&server));
    ASSERT_TRUE(broker.RegisterProtocol(&client, 20));
    EXPECT_EQ(broker.FindProtocol(20, Kit::Protocol::kClient), &client);
    EXPECT_EQ(broker.FindProtocolByKey(0x94), &server);
    Kit::EndPoint caller(nullptr, Kit::StationURL("rudp:/"));
    caller.SetPrincipalID(1234);
    caller.SetConnectionID(77);

    Kit::ProtocolCallContext ok;
    CallContext failed;
    uint32_t result = 0;
    Kit::Buffer request;
    ASSERT_TRUE(Stub(ok, 3, 41, request));
    ok.AddOutParameter(&result);
    ok.SetConnectionId(77);  // sent through the caller's connection
    Kit::Buffer again;
    EXPECT_FALSE(Stub(ok, 3, 41, again)) << "a call in progress is not sent twice";
    const Kit::Buffer reply = Answer(broker, request, &caller);
    Kit::CallProtocolMethodOperation operation;
    broker.ProcessMessage(operation, &caller, reply);
    EXPECT_EQ(ok.GetState(), CallContext::kCallSuccess);
    EXPECT_EQ(ok.GetOutcome().GetCode(), 0x00010001u);
    EXPECT_EQ(result, 42u);
    EXPECT_EQ(client.GetCurrentCaller(), &caller);
    EXPECT_EQ(ok.GetOutParameter(1), nullptr);
    ok.Reset();
    EXPECT_EQ(ok.GetOutParameterCount(), 0u) << "Available again: the places are forgotten";
    client.value = 0;
    broker.ProcessMessage(operation, &caller, reply);
    EXPECT_EQ(client.value, 0u) << "a repeated reply finds no call";

    ASSERT_TRUE(Stub(failed, 8, 41, request));
    failed.SetConnectionId(77);
    broker.ProcessMessage(operation, &caller, Answer(broker, request, &caller));
    EXPECT_EQ(failed.GetState(), CallContext::kCallFailure);
    EXPECT_EQ(failed.GetOutcome().GetCode(), Kit::Protocol::kErrUnknownMethod);

    CallContext orphan;
    ASSERT_TRUE(Stub(orphan, 3, 1, request));
    orphan.SetConnectionId(77);
    broker.UnregisterProtocol(&client);
    broker.ProcessMessage(operation, &caller, Answer(broker, request, &caller));
    EXPECT_EQ(orphan.GetState(), CallContext::kCallInProgress);
    EXPECT_TRUE(log.Has("Received a message sent to an unknown client protocol (ID 20)"));
    broker.UnregisterProtocol(&client);
    EXPECT_TRUE(log.Has("Protocol EchoClient (ID 20): not registered"));

    // Local calls: served at once, under the loopback identity, which the
    // server keeps.
    EchoClient local;
    local.SetLoopbackCaller(555, 66);
    local.SetProtocolID(20);
    local.SetRequestBroker(&broker);
    const struct {
      uint32_t method;
      int state;
      uint32_t outcome;
    } calls[] = {{3, CallContext::kCallSuccess, 0x00010001u},
                 {8, CallContext::kCallFailure, Kit::Protocol::kErrUnknownMethod}};
    for (const auto& c : calls) {
      SCOPED_TRACE(c.method);
      CallContext call;
      ASSERT_TRUE(Stub(call, c.method, 99, request));
      EXPECT_EQ(Kit::ClientProtocol::SendRMCMessage(&local, &call, request), c.state == CallContext::kCallSuccess);
      EXPECT_EQ(call.GetState(), c.state);
      EXPECT_EQ(call.GetOutcome().GetCode(), c.outcome);
      EXPECT_EQ(server.pid, 555u);
      EXPECT_EQ(server.cid, 66u);
    }
    EXPECT_EQ(local.value, 100u);
    EXPECT_EQ(server.GetCallerPID(), 555u) << "a loopback caller stays";
    EXPECT_EQ(Kit::SecurityContext::GetCurrentPID(), 0u);
    EXPECT_EQ(server.GetCallCounter()->GetName(), Kit::String("Protocol 20"));
    EXPECT_EQ(server.GetCallCounter()->GetCount(), 5u) << "three requests through the broker, two local";
    broker.UnregisterProtocol(&server);
  });
}

// A child broker copies a protocol of its parent the first time it meets
// its key, and sends replies to the parent's client protocols; a message
// hook that answers 1 hears of each message before and after it; a
// protocol with the registered flag enters its broker when it starts and
// leaves it when it stops, and a second one under the same key does not
// start.
TEST(ObjDupProtocols, ChildBrokersHooksAndStartingProtocols) {
  RunOnEe([] {
    KitScope kit;
    CapturedLog log(Kit::EventLog::GetInstance());
    Kit::ProtocolRequestBroker parent;
    Kit::ProtocolRequestBroker child(&parent);
    CloneableServer cloneable;
    CountingServer plain;
    EchoClient client;
    ASSERT_TRUE(parent.RegisterProtocol(&cloneable, 21));
    ASSERT_TRUE(parent.RegisterProtocol(&plain, 22));
    ASSERT_TRUE(parent.RegisterProtocol(&client, 20));
    Kit::Protocol* clone = child.FindProtocol(21, Kit::Protocol::kServer);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, &cloneable);
    EXPECT_EQ(clone->GetProtocolID(), 21u);
    EXPECT_EQ(clone->GetRequestBroker(), &child);
    EXPECT_EQ(child.FindProtocol(21, Kit::Protocol::kServer), clone) << "copied once";
    EXPECT_EQ(child.FindProtocol(22, Kit::Protocol::kServer), nullptr) << "a protocol that cannot be copied";
    EXPECT_TRUE(log.Has("cannot be cloned"));

    // A request to the child runs on its copy; the reply, received by the
    // child, ends the call of the parent's client.
    CallContext call;
    Kit::Buffer request;
    ASSERT_TRUE(Stub(call, 3, 7, request));
    request.GetData()[0] = 0x95;  // protocol 21
    Kit::Buffer reply = Answer(child, request, nullptr);
    EXPECT_EQ(static_cast<CountingServer*>(clone)->GetCallCounter()->GetCount(), 1u);
    EXPECT_EQ(cloneable.GetCallCounter()->GetCount(), 0u);
    reply.GetData()[0] = 0x14;  // back to the client protocol 20
    Hook hook;
    child.SetMessageHook(&hook);
    Kit::CallProtocolMethodOperation operation;
    child.ProcessMessage(operation, nullptr, reply);
    EXPECT_EQ(call.GetState(), CallContext::kCallSuccess);
    EXPECT_EQ(client.value, 8u);
    hook.answer = 0;
    child.ProcessMessage(operation, nullptr, reply);
    EXPECT_EQ(hook.before, 2);
    EXPECT_EQ(hook.after, 1) << "told after only when it answered 1";

    EchoClient started, twin;
    for (EchoClient* p : {&started, &twin}) {
      p->SetProtocolID(30);
      p->SetFlag(Kit::Protocol::kRegistered);
      p->SetRequestBroker(&parent);
    }
    EXPECT_TRUE(started.Start());
    EXPECT_EQ(parent.FindProtocol(30, Kit::Protocol::kClient), &started);
    EXPECT_FALSE(twin.Start()) << "the key is taken";
    started.Stop();
    EXPECT_EQ(started.GetState(), Kit::SystemComponent::kTerminated);
    EXPECT_EQ(parent.FindProtocol(30, Kit::Protocol::kClient), nullptr);
    EXPECT_TRUE(twin.Start());
    twin.Stop();
    for (Kit::Protocol* p : std::initializer_list<Kit::Protocol*>{&cloneable, &plain, &client})
      parent.UnregisterProtocol(p);
  });
}

// Each thread sees the identity it pushed, not another's.
TEST(ObjDupProtocols, SecurityContextsArePerThread) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  uint32_t seen[2][2] = {};
  auto run = [&](int i) {
    Kit::SecurityContext::Push(100 + i, 200 + i);
    ++ready;
    while (!go) std::this_thread::yield();
    seen[i][0] = Kit::SecurityContext::GetCurrentPID();
    seen[i][1] = Kit::SecurityContext::GetCurrentCID();
    Kit::SecurityContext::Pop();
    Kit::SecurityContext::ReleaseCurrentThread();
  };
  std::thread a(run, 0), b(run, 1);
  while (ready < 2) std::this_thread::yield();
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(seen[0][0], 100u);
  EXPECT_EQ(seen[0][1], 200u);
  EXPECT_EQ(seen[1][0], 101u);
  EXPECT_EQ(seen[1][1], 201u);
  EXPECT_EQ(Kit::SecurityContext::GetCurrentPID(), 0u);
}

}  // namespace
}  // namespace objdup_test
