// The client side of protocol calls: sending a request, and replies that
// succeed, fail, name an unknown call or are cut short, written with the
// kit's bit stream and read through the message reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Core/BitStream.h"
#include "kit/Core/Buffer.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/ClientProtocol.h"
#include "kit/Core/MessageReader.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;
using Kit::CallContext;

namespace {

// A protocol whose one method returns a u32: the results are the method ID
// (with bit 0x8000) and the value.
class EchoProtocol : public Kit::ClientProtocol {
 public:
  EchoProtocol() : ClientProtocol("Echo") {}
  uint32_t method = 0;
  uint32_t value = 0;

 protected:
  bool ExtractCallResults(Kit::MessageReader& reply, CallContext*) override {
    return reply.ReadUInt32(method) && reply.ReadUInt32(value);
  }
};

struct EndPoint : Kit::ProtocolEndPoint {
  Kit::Result answer{Kit::Result::kSuccess};
  std::vector<uint32_t> options;
  uint32_t sentBytes = 0;
  Kit::Result Send(const Kit::Buffer& packet, uint32_t o) override {
    options.push_back(o);
    sentBytes = packet.GetSize();
    return answer;
  }
  uint32_t GetConnectionId() const override { return 0x51; }
};

struct Broker : Kit::ProtocolBroker {
  int local = 0;
  bool CallLocal(Kit::ClientProtocol*, CallContext* c, const Kit::Buffer&) override {
    ++local;
    return c->SetState(CallContext::kCallSuccess, Kit::Result(0x00010001u));
  }
};

// Reply bytes after the protocol byte.
std::vector<uint8_t> SuccessReply(uint32_t callId, uint32_t method, uint32_t value) {
  Kit::Buffer b;
  Kit::BitStream s(&b);
  s.Write(uint8_t{1});
  s.Write(callId);
  s.Write(method | 0x8000u);
  s.Write(value);
  return {b.GetData(), b.GetData() + b.GetSize()};
}

std::vector<uint8_t> ErrorReply(uint32_t error, uint32_t callId) {
  Kit::Buffer b;
  Kit::BitStream s(&b);
  s.Write(uint8_t{0});
  s.Write(error);
  s.Write(callId);
  return {b.GetData(), b.GetData() + b.GetSize()};
}

bool Process(EchoProtocol* p, const std::vector<uint8_t>& bytes, EndPoint* from) {
  Kit::Buffer b;
  if (!bytes.empty()) b.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Kit::BitStream s(&b);
  Kit::BitStreamMessageReader reader(&s);
  return Kit::ClientProtocol::ProcessResponse(p, reader, from);
}

// A call in progress, sent through connection.
CallContext* StartCall(uint32_t connection = 0) {
  auto* c = new CallContext;
  c->SetConnectionId(connection);
  c->RegisterCall();
  c->Start();
  return c;
}

TEST(KitClientProtocol, SuccessAndErrorRepliesEndTheirCalls) {
  RunOnEe([] {
    kittest::CoreScope scope;
    auto* p = new EchoProtocol;
    EndPoint from;
    CallContext* ok = StartCall(0x51);
    CallContext* failed = StartCall(0x51);
    CallContext* elsewhere = StartCall(0x52);
    ASSERT_TRUE(Process(p, SuccessReply(ok->GetCallId(), 3, 0xCAFE), &from));
    EXPECT_EQ(ok->GetState(), CallContext::kCallSuccess);
    EXPECT_EQ(ok->GetOutcome().GetCode(), 0x00010001u);
    EXPECT_EQ(p->method, 0x8003u);
    EXPECT_EQ(p->value, 0xCAFEu);
    EXPECT_EQ(p->GetCurrentCaller(), &from);
    ASSERT_TRUE(Process(p, ErrorReply(0x8068000Bu, failed->GetCallId()), &from));
    EXPECT_EQ(failed->GetState(), CallContext::kCallFailure);
    EXPECT_EQ(failed->GetOutcome().GetCode(), 0x8068000Bu);
    // A repeated reply and an unknown call ID find no call.
    EXPECT_FALSE(Process(p, SuccessReply(ok->GetCallId(), 3, 1), &from));
    EXPECT_EQ(p->value, 0xCAFEu);
    EXPECT_FALSE(Process(p, ErrorReply(0x80010001u, 999), &from));
    // Only the connection a call went out on answers it.
    EXPECT_FALSE(Process(p, ErrorReply(0x80010001u, elsewhere->GetCallId()), &from));
    EXPECT_FALSE(Process(p, ErrorReply(0x80010001u, elsewhere->GetCallId()), nullptr));
    EXPECT_EQ(elsewhere->GetState(), CallContext::kCallInProgress);
    elsewhere->ReleaseRef();
    ok->ReleaseRef();
    failed->ReleaseRef();
    p->ReleaseRef();
  });
}

TEST(KitClientProtocol, MalformedRepliesAreDroppedAndTheCallKeepsWaiting) {
  RunOnEe([] {
    kittest::CoreScope scope;
    kittest::Captured lines(Kit::EventLog::GetInstance());
    auto* p = new EchoProtocol;
    CallContext* c = StartCall();
    const uint32_t id = c->GetCallId();
    const std::vector<uint8_t> good = SuccessReply(id, 1, 2);
    const std::vector<uint8_t> bad = ErrorReply(0x80010009u, id);
    struct Case {
      const char* what;
      std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"only the success byte", {1}},
        {"half a call ID", {good.begin(), good.begin() + 3}},
        {"an error without its call ID", {bad.begin(), bad.begin() + 5}},
        {"half an error", {bad.begin(), bad.begin() + 3}},
        {"an unknown success byte", {2, good[1], good[2], good[3], good[4]}},
    };
    for (const Case& k : cases) {
      lines.lines.clear();
      EXPECT_FALSE(Process(p, k.bytes, nullptr)) << k.what;
      EXPECT_EQ(c->GetState(), CallContext::kCallInProgress) << k.what;
      EXPECT_EQ(lines.lines.size(), 1u) << k.what;
    }
    // Results that do not read end the call as a failure.
    ASSERT_TRUE(Process(p, {good.begin(), good.begin() + 7}, nullptr));
    EXPECT_EQ(c->GetState(), CallContext::kCallFailure);
    EXPECT_EQ(c->GetOutcome().GetCode(), 0x80010001u);
    c->ReleaseRef();
    p->ReleaseRef();
  });
}

TEST(KitClientProtocol, SendingARequest) {
  RunOnEe([] {
    kittest::CoreScope scope;
    auto* p = new EchoProtocol;
    EndPoint to;
    Broker broker;
    Kit::Buffer request;
    request.Write("\x85\x01\x00\x00\x00", 5);
    EXPECT_FALSE(Kit::ClientProtocol::SendRMCMessage(p, nullptr, request));
    // Without a broker or an end point the call fails with 0x80010001.
    for (int missing = 0; missing < 2; ++missing) {
      p->SetRequestBroker(missing == 0 ? nullptr : &broker);
      p->SetEndPoint(missing == 1 ? nullptr : &to);
      CallContext* c = StartCall();
      EXPECT_FALSE(Kit::ClientProtocol::SendRMCMessage(p, c, request));
      EXPECT_EQ(c->GetState(), CallContext::kCallFailure);
      EXPECT_EQ(c->GetOutcome().GetCode(), 0x80010001u);
      c->ReleaseRef();
    }
    p->SetRequestBroker(&broker);
    p->SetEndPoint(&to);
    // Sent reliably; the call records the connection.
    CallContext* sent = StartCall();
    EXPECT_TRUE(Kit::ClientProtocol::SendRMCMessage(p, sent, request));
    EXPECT_EQ(sent->GetState(), CallContext::kCallInProgress);
    EXPECT_EQ(sent->GetConnectionId(), 0x51u);
    EXPECT_EQ(to.options, std::vector<uint32_t>{Kit::ProtocolEndPoint::kReliable});
    EXPECT_EQ(to.sentBytes, 5u);
    // A failed send ends the call with the send's result.
    to.answer = Kit::Result(0x80030010u);
    CallContext* lost = StartCall();
    EXPECT_FALSE(Kit::ClientProtocol::SendRMCMessage(p, lost, request));
    EXPECT_EQ(lost->GetState(), CallContext::kCallFailure);
    EXPECT_EQ(lost->GetOutcome().GetCode(), 0x80030010u);
    // A local protocol's calls go through the broker.
    p->SetLoopbackCaller(0, 0);
    CallContext* local = StartCall();
    EXPECT_TRUE(Kit::ClientProtocol::SendRMCMessage(p, local, request));
    EXPECT_EQ(broker.local, 1);
    EXPECT_EQ(local->GetState(), CallContext::kCallSuccess);
    EXPECT_EQ(to.options.size(), 2u);
    for (CallContext* c : {sent, lost, local}) c->ReleaseRef();
    p->ReleaseRef();
  });
}

}  // namespace
