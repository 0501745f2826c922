// The authentication service's answers, read as a station reads them: a
// login whose data opens only with the right password's key, tickets that
// give both principals one session key, and every bad request refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <string>

#include "Process.h"
#include "kit/Core/String.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/PasswordKey.h"
#include "server/Accounts.h"
#include "server/Database.h"
#include "server/TicketGranting.h"
#include "server/TicketGrantingProtocol.h"
#include "kit/Plugins/EndPoint.h"

namespace {

using backend::tgs::Request;

struct LoginAnswer {
  uint32_t result = 0, principal = 0;
  Kit::Buffer data;
  std::string secureUrl, specialUrl, extra;
  uint32_t specialCount = 99;
};

bool ReadLogin(Kit::Message& m, LoginAnswer* a) {
  Kit::String url, special, extra;
  m.Rewind();
  return m.ExtractUInt32(a->result) && m.ExtractUInt32(a->principal) && m.ExtractBuffer(a->data) &&
         m.ExtractString(url) && m.ExtractUInt32(a->specialCount) && m.ExtractString(special) &&
         (m.ExtractString(extra) || m.GetBytesLeft() == 0) && (a->secureUrl = url.CStr(), a->specialUrl = special.CStr(), true);
}

bool KeyFor(const std::string& password, uint32_t principal, Kit::KerberosEncryption* e) {
  Kit::Key k;
  return Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                                  Kit::PasswordKey::LoginRounds(principal), k) &&
         e->SetKey(k);
}

class TicketGrantingService : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = online_test::MakeScratch();
    std::string error;
    db_ = backend::Database::OpenSqlite(scratch_ + "/state", &error);
    ASSERT_TRUE(db_) << error;
    ASSERT_TRUE(backend::Migrate(*db_, &error)) << error;
    for (auto [name, pw, id] : {std::tuple{"alice", "alice-pw", &alice_}, std::tuple{"bob", "bob-pw", &bob_}}) {
      ASSERT_EQ(backend::AddPrincipal(*db_, name, reinterpret_cast<const uint8_t*>(pw), std::strlen(pw), id, &error),
                backend::AddResult::kAdded)
          << error;
    }
    service_ = std::make_unique<backend::TicketGranting>(*db_, "rudps:/address=127.0.0.1;port=13016");
    ASSERT_TRUE(service_->Start(&error)) << error;
  }
  void TearDown() override {
    service_.reset();
    db_.reset();
    online_test::RemoveTree(scratch_);
  }

  bool Call(uint32_t method, Kit::Message& request, uint32_t caller, Kit::Message& reply) {
    request.Rewind();
    return service_->Handle(method, request, caller, reply);
  }
  LoginAnswer Login(const std::string& name) {
    Kit::Message request, reply;
    request.AddString(name.c_str());
    LoginAnswer a;
    EXPECT_TRUE(Call(backend::tgs::kLogin, request, 0, reply));
    EXPECT_TRUE(ReadLogin(reply, &a));
    return a;
  }

  std::string scratch_;
  std::unique_ptr<backend::Database> db_;
  std::unique_ptr<backend::TicketGranting> service_;
  uint32_t alice_ = 0, bob_ = 0;
};

TEST_F(TicketGrantingService, ALoginOpensOnlyWithThePasswordOfItsPrincipal) {
  const LoginAnswer a = Login("alice");
  ASSERT_EQ(a.result, backend::tgs::kSuccess);
  EXPECT_EQ(a.principal, alice_);
  EXPECT_EQ(a.secureUrl, "rudps:/address=127.0.0.1;port=13016");
  EXPECT_EQ(a.specialCount, 0u);

  // The login data is a ticket to the secure service under alice's key.
  Kit::KerberosEncryption right, wrong, otherId;
  ASSERT_TRUE(KeyFor("alice-pw", a.principal, &right));
  ASSERT_TRUE(KeyFor("alice-PW", a.principal, &wrong));
  ASSERT_TRUE(KeyFor("alice-pw", a.principal + 1, &otherId));
  Kit::Key session;
  uint32_t target = 0;
  Kit::Buffer ticket;
  ASSERT_TRUE(Kit::Tickets::ReadTicketAnswer(a.data, right, &session, &target, &ticket));
  EXPECT_EQ(target, service_->GetSecurePrincipal());
  EXPECT_FALSE(Kit::Tickets::ReadTicketAnswer(a.data, wrong, &session, &target, &ticket)) << "a wrong password";
  EXPECT_FALSE(Kit::Tickets::ReadTicketAnswer(a.data, otherId, &session, &target, &ticket))
      << "the rounds follow the principal ID";

  // Refusals: unknown, empty, a service's name, an oversize name.
  const struct {
    std::string name;
    uint32_t result;
  } refused[] = {{"mallory", backend::tgs::kUnknownPrincipal},
                 {"", backend::tgs::kInvalidArgument},
                 {backend::tgs::kSecureServiceName, backend::tgs::kUnknownPrincipal},
                 {std::string(5000, 'a'), backend::tgs::kUnknownPrincipal}};
  for (const auto& r : refused) {
    const LoginAnswer x = Login(r.name);
    EXPECT_EQ(x.result, r.result) << r.name.substr(0, 20);
    EXPECT_EQ(x.principal, 0u);
  }
}

TEST_F(TicketGrantingService, LoginExReadsPastItsExtraDataAndCapsIt) {
  Kit::Message request, reply;
  request.AddString("bob");
  request.AddString("ExtraLoginData");
  request.AddUInt32(3);
  request.AddUInt8(1);
  request.AddUInt8(2);
  request.AddUInt8(3);
  ASSERT_TRUE(Call(backend::tgs::kLoginEx, request, 0, reply));
  LoginAnswer a;
  ASSERT_TRUE(ReadLogin(reply, &a));
  EXPECT_EQ(a.result, backend::tgs::kSuccess);
  EXPECT_EQ(a.principal, bob_);

  // Claims beyond the cap, or beyond the bytes sent, are refused unread.
  for (uint32_t claim : {backend::tgs::kMaxExtraDataBytes + 1, 4u, 0xFFFFFFFFu}) {
    Kit::Message bad, out;
    bad.AddString("bob");
    bad.AddString("ExtraLoginData");
    bad.AddUInt32(claim);
    bad.AddUInt8(1);
    EXPECT_FALSE(Call(backend::tgs::kLoginEx, bad, 0, out)) << claim;
  }
}

TEST_F(TicketGrantingService, ATicketGivesBothPrincipalsOneSessionKeyAndAKnownCallerAsksOnlyForItself) {
  Kit::Message request, reply;
  request.AddUInt32(alice_);
  request.AddUInt32(bob_);
  // Asked on the authentication connection, which names no caller.
  ASSERT_TRUE(Call(backend::tgs::kRequestTicket, request, 0, reply));
  reply.Rewind();
  uint32_t result = 0;
  Kit::Buffer answer;
  ASSERT_TRUE(reply.ExtractUInt32(result) && reply.ExtractBuffer(answer));
  ASSERT_EQ(result, backend::tgs::kSuccess);

  Kit::KerberosEncryption asAlice, asBob;
  ASSERT_TRUE(KeyFor("alice-pw", alice_, &asAlice));
  ASSERT_TRUE(KeyFor("bob-pw", bob_, &asBob));
  Kit::Key aliceSession, bobSession;
  uint32_t target = 0, source = 0;
  Kit::Buffer ticket;
  ASSERT_TRUE(Kit::Tickets::ReadTicketAnswer(answer, asAlice, &aliceSession, &target, &ticket));
  EXPECT_EQ(target, bob_);
  ASSERT_TRUE(Kit::Tickets::ReadTicketData(ticket, asBob, &source, &bobSession));
  EXPECT_EQ(source, alice_);
  EXPECT_TRUE(aliceSession == bobSession);

  // The issued session key is on record for the connection check.
  std::vector<backend::Row> rows;
  std::string error;
  ASSERT_EQ(db_->Execute("SELECT session_key FROM tickets WHERE source_principal = $1 AND target_principal = $2",
                         {int64_t{alice_}, int64_t{bob_}}, &rows, &error),
            backend::Outcome::kOk);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<backend::Blob>(rows[0][0]),
            backend::Blob(bobSession.GetData(), bobSession.GetData() + bobSession.GetSize()));

  const struct {
    uint32_t caller, source, target, result;
  } refused[] = {{bob_, alice_, bob_, backend::tgs::kAccessDenied},
                 {alice_, alice_, 777, backend::tgs::kUnknownPrincipal},
                 {0, 777, bob_, backend::tgs::kUnknownPrincipal}};
  for (const auto& r : refused) {
    Kit::Message q, a;
    q.AddUInt32(r.source);
    q.AddUInt32(r.target);
    ASSERT_TRUE(Call(backend::tgs::kRequestTicket, q, r.caller, a));
    a.Rewind();
    ASSERT_TRUE(a.ExtractUInt32(result));
    EXPECT_EQ(result, r.result);
  }
}

TEST_F(TicketGrantingService, RequestsThatDoNotReadWholeAndUnknownMethodsAreRefused) {
  Kit::Message full;
  full.AddUInt32(alice_);
  full.AddUInt32(bob_);
  const Kit::Buffer& bytes = *full.GetBuffer();
  for (uint32_t cut = Kit::Message::GetHeaderSize(); cut < bytes.GetSize(); ++cut) {
    auto* b = new Kit::Buffer(bytes);
    b->SetSize(cut);
    Kit::Message shortened(b), reply;
    EXPECT_FALSE(service_->Handle(backend::tgs::kRequestTicket, shortened, alice_, reply)) << cut;
    EXPECT_EQ(reply.GetPayloadSize(), 0u) << "nothing is answered";
  }
  Kit::Message login, reply;
  login.AddString("alice");
  for (uint32_t method : {0u, 4u, 5u, 0x7FFFu}) {
    EXPECT_FALSE(Call(method, login, 0, reply)) << method;
  }
}

TEST_F(TicketGrantingService, EveryBackEndOfOneDatabaseSharesTheSecureServicePrincipal) {
  backend::TicketGranting second(*db_, "rudps:/address=127.0.0.1;port=13018");
  std::string error;
  ASSERT_TRUE(second.Start(&error)) << error;
  EXPECT_EQ(second.GetSecurePrincipal(), service_->GetSecurePrincipal());
  EXPECT_NE(service_->GetSecurePrincipal(), 0u);
}

// The broker's reply packet to a request packet, as the remote-call layer
// answers a call that came on `from`.
Kit::Buffer Answer(Kit::ProtocolRequestBroker& broker, Kit::Message& request, Kit::EndPoint* from) {
  Kit::Message m;
  m.AddUInt8Array(request.GetBuffer()->GetData() + Kit::Message::kHeaderSize, request.GetPayloadSize());
  uint8_t key = 0;
  m.ExtractUInt8(key);
  Kit::CallProtocolMethodOperation operation;
  operation.BeginCall();
  broker.GetOperationStack().Push(&operation);
  Kit::Message reply;
  broker.DispatchRequest(key, m, reply, operation, from);
  broker.GetOperationStack().Pop(&operation);
  return Kit::Buffer(*reply.GetBuffer());
}

// Through the kit's request broker: a login call of protocol 10 is answered
// in the remote-call layer's reply form, under the caller's identity; a
// call that does not read gets the call's failure and no values.
TEST_F(TicketGrantingService, TheBrokerAnswersProtocolTenInTheRemoteCallForm) {
  Kit::ProtocolRequestBroker broker;
  backend::TicketGrantingProtocol protocol(*service_);
  ASSERT_TRUE(broker.RegisterProtocol(&protocol, backend::tgs::kProtocolId));
  Kit::EndPoint caller(nullptr, Kit::StationURL("rudp:/"));

  Kit::Message login;
  login.AddUInt8(0x8A);  // the server protocol of ID 10
  login.AddUInt32(55);   // call ID
  login.AddUInt32(backend::tgs::kLogin);
  login.AddString("alice");
  Kit::Buffer answer = Answer(broker, login, &caller);
  const uint8_t* a = answer.GetData() + Kit::Message::kHeaderSize;
  ASSERT_GE(answer.GetSize(), Kit::Message::kHeaderSize + 14);
  EXPECT_EQ(a[0], 0x0A) << "the reply goes to the client protocol of ID 10";
  EXPECT_EQ(a[1], 1) << "the call succeeded";
  EXPECT_EQ(a[2] | a[3] << 8, 55);
  EXPECT_EQ(a[6] | a[7] << 8 | a[8] << 16 | a[9] << 24, static_cast<int>(backend::tgs::kLogin | 0x8000));
  // The values follow: the login's result and principal ID.
  EXPECT_EQ(a[10] | a[11] << 8 | a[12] << 16 | static_cast<uint32_t>(a[13]) << 24, backend::tgs::kSuccess);
  EXPECT_EQ(a[14] | a[15] << 8 | a[16] << 16 | a[17] << 24, static_cast<int>(alice_));

  Kit::Message bad;
  bad.AddUInt8(0x8A);
  bad.AddUInt32(56);
  bad.AddUInt32(backend::tgs::kRequestTicket);
  bad.AddUInt32(alice_);  // the target is missing
  answer = Answer(broker, bad, &caller);
  const uint8_t* b = answer.GetData() + Kit::Message::kHeaderSize;
  ASSERT_EQ(answer.GetSize(), Kit::Message::kHeaderSize + 10);
  EXPECT_EQ(b[1], 0) << "a failure";
  EXPECT_EQ(b[2] | b[3] << 8 | b[4] << 16 | static_cast<uint32_t>(b[5]) << 24, backend::tgs::kMalformedRequest);
  EXPECT_EQ(b[6], 56);
  broker.UnregisterProtocol(&protocol);
}

}  // namespace
