// The secure-connection service: its connection check on a ticket (in the
// process, with the reply read as a station reads it, and over the network
// against the back end as its own process), protocol 11 between two
// stations, and the schema migration that puts its principal at ID 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "Process.h"
#include "SecureStation.h"
#include "kit/Core/Platform.h"
#include "kit/Core/String.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "server/Accounts.h"
#include "server/Database.h"
#include "server/SecureConnection.h"
#include "server/TicketGranting.h"

namespace {

const std::string kBackend = "bin/backend";


// The ticket answer of an in-process login or ticket request, opened.
bool OpenAnswer(const Kit::Buffer& answer, const std::string& password, uint32_t principal,
                online_test::LoginTicket* t) {
  Kit::KerberosEncryption own;
  Kit::Key k;
  t->principal = principal;
  return Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                                  Kit::PasswordKey::LoginRounds(principal), k) &&
         own.SetKey(k) &&
         Kit::Tickets::ReadTicketAnswer(answer, own, &t->session, &t->target, &t->ticket);
}

class SecureCheck : public testing::Test {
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
    tickets_ = std::make_unique<backend::TicketGranting>(*db_, "rudps:/address=127.0.0.1;port=13016;sid=1");
    ASSERT_TRUE(tickets_->Start(&error)) << error;
    service_ = std::make_unique<backend::SecureConnections>(*db_, "test/127.0.0.1:13016", "rudp:/own");
    ASSERT_TRUE(service_->Start(&error)) << error;
  }
  void TearDown() override {
    service_.reset();
    tickets_.reset();
    db_.reset();
    online_test::RemoveTree(scratch_);
  }

  // source's ticket to target, as RequestTicket gives it.
  online_test::LoginTicket Ticket(uint32_t source, const std::string& password, uint32_t target) {
    Kit::Message request, reply;
    request.AddUInt32(source);
    request.AddUInt32(target);
    request.Rewind();
    online_test::LoginTicket t;
    uint32_t result = 0;
    Kit::Buffer answer;
    EXPECT_TRUE(tickets_->Handle(backend::tgs::kRequestTicket, request, 0, reply));
    reply.Rewind();
    EXPECT_TRUE(reply.ExtractUInt32(result) && reply.ExtractBuffer(answer));
    EXPECT_TRUE(OpenAnswer(answer, password, source, &t));
    return t;
  }
  backend::SecureConnections::Verdict Check(const Kit::Buffer& data, Kit::Buffer* reply = nullptr) {
    Kit::Tickets::ConnectionRequest r;
    Kit::Buffer out(8);
    const auto v = service_->Check(data, &r, out);
    if (reply) *reply = out;
    return v;
  }

  std::string scratch_;
  std::unique_ptr<backend::Database> db_;
  std::unique_ptr<backend::TicketGranting> tickets_;
  std::unique_ptr<backend::SecureConnections> service_;
  uint32_t alice_ = 0, bob_ = 0;
};

using Verdict = backend::SecureConnections::Verdict;

TEST_F(SecureCheck, AValidTicketIsAnsweredOnceAndEveryOtherRequestRefused) {
  EXPECT_EQ(tickets_->GetSecurePrincipal(), Kit::SecureConnection::kServerPrincipal);
  const online_test::LoginTicket good = Ticket(alice_, "alice-pw", Kit::SecureConnection::kServerPrincipal);
  const Kit::Buffer request = online_test::Station::Request(good, 0xFFFFFFFFu);
  Kit::Buffer reply;
  ASSERT_EQ(Check(request, &reply), Verdict::kAccepted);
  uint32_t answer = 0;
  ASSERT_TRUE(Kit::Tickets::ReadConnectionReply(reply, &answer));
  EXPECT_EQ(answer, Kit::Tickets::CheckAnswer(0xFFFFFFFFu)) << "the check value, answered (and wrapped)";
  EXPECT_EQ(Check(request), Verdict::kNoTicket) << "the same request again: a replay";

  // Fresh tickets for each refusal.
  const online_test::LoginTicket stale = Ticket(bob_, "bob-pw", Kit::SecureConnection::kServerPrincipal);
  std::string error;
  ASSERT_EQ(db_->Execute("UPDATE tickets SET expires_at = 1 WHERE source_principal = $1", {int64_t{bob_}}, nullptr,
                         &error),
            backend::Outcome::kOk);
  const online_test::LoginTicket toBob = Ticket(alice_, "alice-pw", bob_);
  online_test::LoginTicket claimsBob = Ticket(alice_, "alice-pw", Kit::SecureConnection::kServerPrincipal);
  claimsBob.principal = bob_;  // alice's ticket, the sealed part naming bob
  Kit::Buffer forged(64);
  uint8_t noise[64];
  Kit::Platform::RandomBytes(noise, sizeof noise);
  forged.Write(noise, sizeof noise);
  Kit::Buffer truncated(request);
  truncated.SetSize(request.GetSize() - 5);
  const struct {
    const char* what;
    Kit::Buffer data;
    Verdict verdict;
  } refused[] = {
      {"no data", Kit::Buffer(1), Verdict::kUnreadable},
      {"forged bytes", forged, Verdict::kUnreadable},
      {"a ticket for another principal", online_test::Station::Request(toBob, 7), Verdict::kUnreadable},
      {"a stale key", online_test::Station::Request(stale, 7), Verdict::kNoTicket},
      {"another principal in the sealed part", online_test::Station::Request(claimsBob, 7), Verdict::kUnreadable},
      {"cut short", truncated, Verdict::kUnreadable},
  };
  for (const auto& r : refused) {
    Kit::Buffer out(8);
    Kit::Tickets::ConnectionRequest read;
    EXPECT_EQ(service_->Check(r.data, &read, out), r.verdict) << r.what;
    EXPECT_EQ(out.GetSize(), 0u) << r.what << ": nothing is answered";
  }
}

// A database as the first schema left it: its first start made the secure
// service's principal at ID 1, and an account took ID 2.
TEST(SecureSchema, TheMigrationPutsTheSecurePrincipalAtTwoAndKeepsTheMovedAccountsPassword) {
  const std::string scratch = online_test::MakeScratch();
  std::string error;
  {
    auto db = backend::Database::OpenSqlite(scratch + "/old", &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(backend::Migrate(*db, &error, 1)) << error;
    ASSERT_EQ(backend::SchemaVersion(*db, &error), 1);
    ASSERT_EQ(db->Execute("INSERT INTO principals (id, name, password_key, created_at) VALUES (1, $1, $2, 0)",
                          {std::string(backend::tgs::kSecureServiceName), backend::Blob(16, 7)}, nullptr, &error),
              backend::Outcome::kOk)
        << error;
    uint32_t carol = 0;
    ASSERT_EQ(backend::AddPrincipal(*db, "carol", reinterpret_cast<const uint8_t*>("carol-pw"), 8, &carol, &error),
              backend::AddResult::kAdded);
    ASSERT_EQ(carol, 2u);
    ASSERT_EQ(db->Execute("INSERT INTO tickets (source_principal, target_principal, session_key, issued_at, expires_at)"
                          " VALUES (2, 1, $1, 0, 99999999999)",
                          {backend::Blob(16, 1)}, nullptr, &error),
              backend::Outcome::kOk);
    ASSERT_TRUE(backend::Migrate(*db, &error)) << error;
    EXPECT_EQ(backend::SchemaVersion(*db, &error), backend::kSchemaVersion);

    backend::TicketGranting service(*db, "rudps:/");
    ASSERT_TRUE(service.Start(&error)) << error;
    EXPECT_EQ(service.GetSecurePrincipal(), 2u);
    backend::Principal moved;
    ASSERT_TRUE(backend::FindPrincipal(*db, "carol", &moved, &error));
    EXPECT_GT(moved.id, 2u);
    EXPECT_EQ(moved.id & Kit::PasswordKey::kRoundMask, 2u);
    // Her login still opens with her password under her new ID.
    Kit::Message login, reply;
    login.AddString("carol");
    login.Rewind();
    ASSERT_TRUE(service.Handle(backend::tgs::kLogin, login, 0, reply));
    reply.Rewind();
    uint32_t result = 0, id = 0;
    Kit::Buffer data;
    ASSERT_TRUE(reply.ExtractUInt32(result) && reply.ExtractUInt32(id) && reply.ExtractBuffer(data));
    EXPECT_EQ(result, backend::tgs::kSuccess);
    EXPECT_EQ(id, moved.id);
    online_test::LoginTicket t;
    EXPECT_TRUE(OpenAnswer(data, "carol-pw", id, &t));
    EXPECT_EQ(t.target, 2u);
    // A new account goes past both.
    uint32_t dave = 0;
    ASSERT_EQ(backend::AddPrincipal(*db, "dave", reinterpret_cast<const uint8_t*>("d"), 1, &dave, &error),
              backend::AddResult::kAdded);
    EXPECT_GT(dave, moved.id);
  }
  {
    // A new database: the secure principal first, at 2; accounts after it.
    auto db = backend::Database::OpenSqlite(scratch + "/new", &error);
    ASSERT_TRUE(db && backend::Migrate(*db, &error)) << error;
    uint32_t erin = 0;
    ASSERT_EQ(backend::AddPrincipal(*db, "erin", reinterpret_cast<const uint8_t*>("e"), 1, &erin, &error),
              backend::AddResult::kAdded);
    EXPECT_EQ(erin, 3u);
    backend::TicketGranting service(*db, "rudps:/");
    ASSERT_TRUE(service.Start(&error)) << error;
    EXPECT_EQ(service.GetSecurePrincipal(), 2u);
  }
  online_test::RemoveTree(scratch);
}

// Over the network, against the back end as its own process.
class SecureBackend : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = online_test::MakeScratch();
    data_ = scratch_ + "/state";
    const unsigned pid = static_cast<unsigned>(::getpid());
    address_ = "127.81." + std::to_string(pid % 250 + 1) + "." + std::to_string(pid / 250 % 250 + 1);
    for (const char* name : {"alice", "bob"}) {
      ASSERT_EQ(online_test::Run({kBackend, "--data", data_, "add-account", name}, std::string(name) + "-pw\n",
                                 scratch_, std::string("add_") + name),
                0);
    }
    Start();
  }
  void Start() {
    server_ = std::make_unique<online_test::Process>(
        std::vector<std::string>{kBackend, "--data", data_, "--address", address_, "--log-level", "debug"}, "",
        scratch_, "serve" + std::to_string(++starts_));
    ASSERT_TRUE(server_->WaitForError("listening on UDP")) << server_->Error();
  }
  void TearDown() override {
    if (server_) {
      server_->Signal(SIGTERM);
      EXPECT_EQ(server_->Wait(), 0) << server_->Error();
      EXPECT_EQ(server_->Error().find("-pw"), std::string::npos) << "no password in the log";
    }
    server_.reset();
    online_test::RemoveTree(scratch_);
  }
  size_t Rows(const std::string& table) {
    std::string error;
    auto db = backend::Database::OpenSqlite(data_, &error);
    std::vector<backend::Row> rows;
    EXPECT_TRUE(db && db->Execute("SELECT COUNT(*) FROM " + table, {}, &rows, &error) == backend::Outcome::kOk)
        << error;
    return rows.empty() ? 0 : static_cast<size_t>(std::get<int64_t>(rows[0][0]));
  }

  std::string scratch_, data_, address_;
  std::unique_ptr<online_test::Process> server_;
  int starts_ = 0;
};

struct Registered {
  uint32_t result = 0, connection = 0;
  std::string publicUrl;
};

Registered Register(online_test::Station& s, Kit::EndPoint* e, const std::vector<std::string>& urls) {
  std::unique_ptr<Kit::Message> a;
  Registered r;
  uint32_t error = 1;
  EXPECT_TRUE(s.Call(
      e, Kit::SecureConnection::kProtocolId, Kit::SecureConnection::kRegisterURLs,
      [&](Kit::Message& m) {
        std::vector<Kit::String> list;
        for (const auto& u : urls) list.emplace_back(u.c_str());
        Kit::SecureConnection::AddUrlList(m, list);
      },
      &a, &error));
  EXPECT_EQ(error, 0u);
  Kit::String url;
  EXPECT_TRUE(a && a->ExtractUInt32(r.result) && a->ExtractUInt32(r.connection) && a->ExtractString(url));
  r.publicUrl = url.CStr();
  return r;
}

std::vector<std::string> Urls(online_test::Station& s, Kit::EndPoint* e, uint32_t principal) {
  std::unique_ptr<Kit::Message> a;
  uint32_t error = 1;
  EXPECT_TRUE(s.Call(
      e, Kit::SecureConnection::kProtocolId, Kit::SecureConnection::kRequestURLs,
      [&](Kit::Message& m) {
        m.AddUInt32(0);
        m.AddUInt32(principal);
      },
      &a, &error));
  EXPECT_EQ(error, 0u);
  bool found = false;
  std::vector<Kit::String> list;
  EXPECT_TRUE(a && a->ExtractBool(found) && Kit::SecureConnection::ExtractUrlList(*a, &list));
  EXPECT_EQ(found, !list.empty());
  std::vector<std::string> out;
  for (const auto& u : list) out.emplace_back(u.CStr());
  return out;
}

std::vector<Kit::ConnectionData> Data(online_test::Station& s, Kit::EndPoint* e, uint32_t connection,
                                      uint32_t principal) {
  std::unique_ptr<Kit::Message> a;
  uint32_t error = 1;
  EXPECT_TRUE(s.Call(
      e, Kit::SecureConnection::kProtocolId, Kit::SecureConnection::kRequestConnectionData,
      [&](Kit::Message& m) {
        m.AddUInt32(connection);
        m.AddUInt32(principal);
      },
      &a, &error));
  bool found = false;
  std::vector<Kit::ConnectionData> list;
  EXPECT_TRUE(a && a->ExtractBool(found) && Kit::SecureConnection::ExtractConnectionDataList(*a, &list));
  return list;
}

TEST_F(SecureBackend, OnlyAValidUnusedTicketToTheSecureServiceOpensAConnection) {
  online_test::StationKit kit;
  online_test::Station alice(kit, address_), bob(kit, address_);
  online_test::LoginTicket a, b, stale;
  ASSERT_TRUE(alice.Login(13015, "alice", "alice-pw", &a)) << server_->Error();
  ASSERT_TRUE(bob.Login(13015, "bob", "bob-pw", &b)) << server_->Error();
  ASSERT_TRUE(bob.Login(13015, "bob", "bob-pw", &stale)) << server_->Error();
  EXPECT_EQ(a.target, Kit::SecureConnection::kServerPrincipal);
  // The login names the secure service the way stations connect it.
  EXPECT_EQ(a.secureUrl, "rudps:/address=" + address_ + ";port=13016;stream=3;sid=1;PID=2;CID=1;type=2");
  {
    // bob's second ticket is made stale in the database.
    std::string error;
    auto db = backend::Database::OpenSqlite(data_, &error);
    ASSERT_TRUE(db) << error;
    const backend::Blob key(stale.session.GetData(), stale.session.GetData() + stale.session.GetSize());
    ASSERT_EQ(db->Execute("UPDATE tickets SET expires_at = 1 WHERE session_key = $1", {key}, nullptr, &error),
              backend::Outcome::kOk);
  }
  // alice's ticket to bob (sealed with bob's key, not the service's).
  online_test::LoginTicket toBob, mixed = a;
  ASSERT_TRUE(alice.RequestTicket(13015, a, "alice-pw", b.principal, &toBob)) << server_->Error();
  EXPECT_EQ(toBob.target, b.principal);
  mixed.ticket = b.ticket;  // bob's ticket, the sealed part under alice's session key

  Kit::Buffer forged(32);
  for (int i = 0; i < 32; ++i) forged.Write(reinterpret_cast<const uint8_t*>("forged-forged-forged-forged-forg") + i, 1);
  const Kit::Buffer good = online_test::Station::Request(a, 42);
  const Kit::Buffer staleRequest = online_test::Station::Request(stale, 42);
  const Kit::Buffer wrongTicket = online_test::Station::Request(toBob, 42);
  const Kit::Buffer mixedTicket = online_test::Station::Request(mixed, 42);
  const struct {
    const char* what;
    const Kit::Buffer* data;
  } refused[] = {{"no connection request", nullptr},
                 {"forged bytes", &forged},
                 {"a ticket for another principal", &wrongTicket},
                 {"a sealed part that does not open with the ticket's session key", &mixedTicket},
                 {"a stale key", &staleRequest}};
  for (const auto& r : refused) {
    EXPECT_EQ(bob.Connect(13016, r.data), nullptr) << r.what;
  }
  Kit::EndPoint* e = alice.Connect(13016, &good);
  ASSERT_NE(e, nullptr) << server_->Error();
  EXPECT_EQ(bob.Connect(13016, &good), nullptr) << "alice's request replayed on another connection";
  EXPECT_NE(bob.ConnectSecure(13016, b), nullptr) << "bob's own ticket";
  EXPECT_TRUE(server_->WaitForError("a secure connection from rudp:/address=127.0.0.1;"));
}

TEST_F(SecureBackend, StationsRegisterTheirURLsAndFindEachOther) {
  online_test::StationKit kit;
  online_test::Station alice(kit, address_), bob(kit, address_);
  online_test::LoginTicket a, b;
  ASSERT_TRUE(alice.Login(13015, "alice", "alice-pw", &a)) << server_->Error();
  ASSERT_TRUE(bob.Login(13015, "bob", "bob-pw", &b)) << server_->Error();
  Kit::EndPoint* ea = alice.ConnectSecure(13016, a);
  Kit::EndPoint* eb = bob.ConnectSecure(13016, b);
  ASSERT_TRUE(ea && eb) << server_->Error();

  const std::vector<std::string> aliceUrls = {"rudp:/address=10.1.2.3;port=3074;sid=2;type=2",
                                              "rudp:/address=192.168.0.9;port=3074;sid=2"};
  const Registered ra = Register(alice, ea, aliceUrls);
  EXPECT_EQ(ra.result, backend::tgs::kSuccess);
  EXPECT_GT(ra.connection, Kit::SecureConnection::kServerConnectionId);
  EXPECT_EQ(ra.publicUrl.rfind("rudp:/address=127.0.0.1;port=", 0), 0u) << ra.publicUrl;
  EXPECT_NE(ra.publicUrl.find(";sid=2"), std::string::npos) << ra.publicUrl;
  const Registered rb = Register(bob, eb, {"rudp:/address=10.9.9.9;port=1;sid=2"});
  EXPECT_NE(rb.connection, ra.connection);
  // Registering again on one connection keeps its ID and replaces its URLs.
  EXPECT_EQ(Register(alice, ea, aliceUrls).connection, ra.connection);

  EXPECT_EQ(Urls(bob, eb, a.principal), aliceUrls);
  EXPECT_EQ(Urls(alice, ea, b.principal), std::vector<std::string>{"rudp:/address=10.9.9.9;port=1;sid=2"});
  EXPECT_TRUE(Urls(bob, eb, 777).empty()) << "an unknown principal";
  const auto data = Data(bob, eb, 0, a.principal);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(std::string(data[0].url.CStr()), aliceUrls[0]);
  EXPECT_EQ(data[0].connectionId, ra.connection);
  EXPECT_TRUE(Data(bob, eb, ra.connection + 100, a.principal).empty()) << "another connection of hers";
  const auto server = Data(bob, eb, 0, Kit::SecureConnection::kServerPrincipal);
  ASSERT_EQ(server.size(), 1u);
  EXPECT_EQ(server[0].connectionId, Kit::SecureConnection::kServerConnectionId);

  // Requests that do not read, and unknown methods, get the call's failure.
  std::unique_ptr<Kit::Message> answer;
  uint32_t error = 0;
  ASSERT_TRUE(bob.Call(eb, Kit::SecureConnection::kProtocolId, Kit::SecureConnection::kRegisterURLs,
                       [](Kit::Message& m) { m.AddUInt32(Kit::SecureConnection::kMaxUrls + 1); }, &answer, &error));
  EXPECT_EQ(error, backend::tgs::kMalformedRequest);
  ASSERT_TRUE(bob.Call(eb, Kit::SecureConnection::kProtocolId, 9, nullptr, &answer, &error));
  EXPECT_EQ(error, backend::tgs::kMalformedRequest);
  ASSERT_TRUE(bob.Call(
      eb, Kit::SecureConnection::kProtocolId, Kit::SecureConnection::kRegisterURLs,
      [](Kit::Message& m) { Kit::SecureConnection::AddUrlList(m, {Kit::String("rudp:/address=\xC3\x28;port=1")}); },
      &answer, &error));
  EXPECT_EQ(error, backend::tgs::kMalformedRequest) << "not a URL's bytes";

  // Her registrations go with her connection.
  ASSERT_TRUE(alice.Disconnect(ea));
  ASSERT_TRUE(kit.ServeUntil([&] { return Urls(bob, eb, a.principal).empty(); })) << server_->Error();
}

TEST_F(SecureBackend, ARestartedBackEndClearsTheRegistrationsItLeft) {
  {
    online_test::StationKit kit;
    online_test::Station alice(kit, address_);
    online_test::LoginTicket a;
    ASSERT_TRUE(alice.Login(13015, "alice", "alice-pw", &a));
    Kit::EndPoint* e = alice.ConnectSecure(13016, a);
    ASSERT_NE(e, nullptr) << server_->Error();
    EXPECT_EQ(Register(alice, e, {"rudp:/address=10.0.0.1;port=5;sid=2"}).result, backend::tgs::kSuccess);
    ASSERT_EQ(Rows("url_registrations"), 1u);
    // The back end dies with the connection open.
    ASSERT_TRUE(server_->Signal(SIGKILL));
    server_->Wait();
  }
  ASSERT_EQ(Rows("url_registrations"), 1u);
  Start();
  EXPECT_EQ(Rows("url_registrations"), 0u);
  EXPECT_EQ(Rows("connections"), 1u) << "only the secure service's own";
}

}  // namespace

namespace {

bool HasEvent(const online_test::Station& s, uint32_t v1, const std::string& text) {
  for (const auto& e : s.Events()) {
    if (e.values[0] == v1 && text == e.text.CStr()) return true;
  }
  return false;
}

TEST_F(SecureBackend, AnOperatorsNotificationReachesThePrincipalsConnectionAndLeavesTheOutbox) {
  online_test::StationKit kit;
  online_test::Station alice(kit, address_), bob(kit, address_);
  online_test::LoginTicket a, b;
  ASSERT_TRUE(alice.Login(13015, "alice", "alice-pw", &a));
  ASSERT_TRUE(bob.Login(13015, "bob", "bob-pw", &b));
  Kit::EndPoint* ea = alice.ConnectSecure(13016, a);
  ASSERT_NE(ea, nullptr);
  ASSERT_EQ(Register(alice, ea, {"rudp:/address=10.0.0.1;port=3074;sid=2"}).result, 0x00010001u);

  std::string err;
  ASSERT_EQ(online_test::Run({kBackend, "--data", data_, "notify", "alice", "7", "0", "4294967295", "1", "gg, well played"},
                             "", scratch_, "notify_a", nullptr, &err),
            0)
      << err;
  // bob is not connected yet: his waits in the outbox.
  ASSERT_EQ(online_test::Run({kBackend, "--data", data_, "notify", "bob", "8", "1", "2", "3", "for later"}, "",
                             scratch_, "notify_b", nullptr, &err),
            0)
      << err;
  ASSERT_TRUE(kit.ServeUntil([&] { return !alice.Events().empty(); })) << server_->Error();
  ASSERT_EQ(alice.Events().size(), 1u);
  const Kit::NotificationEvent& e = alice.Events()[0];
  EXPECT_EQ(e.values[0], 7u);
  EXPECT_EQ(e.values[1], 0u);
  EXPECT_EQ(e.values[2], 4294967295u);
  EXPECT_EQ(e.values[3], 1u);
  EXPECT_STREQ(e.text.CStr(), "gg, well played");
  ASSERT_TRUE(kit.ServeUntil([&] { return Rows("notifications") == 1; })) << "alice's went once answered";

  Kit::EndPoint* eb = bob.ConnectSecure(13016, b);
  ASSERT_NE(eb, nullptr);
  // Connected but not yet registered: a station's login is not done, and
  // its event waits on.
  kit.ServeUntil([] { return false; }, 1);
  EXPECT_TRUE(bob.Events().empty());
  ASSERT_EQ(Register(bob, eb, {"rudp:/address=10.0.0.2;port=3074;sid=2"}).result, 0x00010001u);
  ASSERT_TRUE(kit.ServeUntil([&] { return HasEvent(bob, 8, "for later"); })) << server_->Error();
  ASSERT_TRUE(kit.ServeUntil([&] { return Rows("notifications") == 0; }));
  EXPECT_EQ(alice.Events().size(), 1u) << "each event once";

  // The command's refusals.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } refused[] = {
      {{"notify", "mallory", "1", "2", "3", "4", "x"}, 1, "there is no principal 'mallory'"},
      {{"notify", "$secure-connection", "1", "2", "3", "4", "x"}, 2, "belong to the back end's own services"},
      {{"notify", "alice", "1", "2", "3", "x"}, 2, "notify takes NAME V1 V2 V3 V4 TEXT"},
      {{"notify", "alice", "1", "2", "4294967296", "4", "x"}, 2, "V3 takes a number"},
      {{"notify", "alice", "+1", "2", "3", "4", "x"}, 2, "V1 takes a number"},
      {{"notify", "alice", "1", "2", "3", "4", std::string(1025, 't')}, 2, "longer than 1024 bytes"},
  };
  for (const auto& r : refused) {
    std::vector<std::string> argv = {kBackend, "--data", data_};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    EXPECT_EQ(online_test::Run(argv, "", scratch_, "notify_bad", nullptr, &err), r.status) << r.says;
    EXPECT_NE(err.find(r.says), std::string::npos) << err;
  }
  EXPECT_EQ(Rows("notifications"), 0u);
}

// A station that answers an event with an error gets it again, a bounded
// number of times, and then no more: the outbox does not fill with events
// nobody takes.
TEST_F(SecureBackend, AnEventTheStationKeepsRefusingIsDroppedAfterItsTries) {
  online_test::StationKit kit;
  online_test::Station bob(kit, address_);
  online_test::LoginTicket b;
  ASSERT_TRUE(bob.Login(13015, "bob", "bob-pw", &b));
  Kit::EndPoint* eb = bob.ConnectSecure(13016, b);
  ASSERT_NE(eb, nullptr);
  ASSERT_EQ(Register(bob, eb, {"rudp:/address=10.0.0.2;port=3074;sid=2"}).result, 0x00010001u);
  bob.RefuseNotifications();
  ASSERT_EQ(online_test::Run({kBackend, "--data", data_, "notify", "bob", "1", "2", "3", "4", "no thanks"}, "",
                             scratch_, "notify"),
            0);
  ASSERT_TRUE(kit.ServeUntil([&] { return server_->Error().find("did not take it in 5 tries") != std::string::npos; }))
      << server_->Error();
  EXPECT_EQ(bob.Refused(), 5);
  EXPECT_TRUE(bob.Events().empty());
  EXPECT_EQ(Rows("notifications"), 0u);
}

// On every interface the back end cannot name the address a station
// reaches it at: the login's secure URL is empty, and the station builds it.
TEST_F(SecureBackend, OnEveryInterfaceTheLoginLeavesTheSecureURLToTheStation) {
  const uint16_t port = static_cast<uint16_t>(20000 + ::getpid() % 20000 * 2);
  online_test::Process any({kBackend, "--data", data_ + "-any", "--address", "0.0.0.0", "--port", std::to_string(port)},
                           "", scratch_, "serve_any");
  ASSERT_TRUE(any.WaitForError("listening on UDP")) << any.Error();
  ASSERT_EQ(online_test::Run({kBackend, "--data", data_ + "-any", "add-account", "carol"}, "carol-pw\n", scratch_,
                             "add_any"),
            0);
  online_test::StationKit kit;
  online_test::Station carol(kit, "127.0.0.1");
  online_test::LoginTicket c;
  c.secureUrl = "unset";
  ASSERT_TRUE(carol.Login(port, "carol", "carol-pw", &c)) << any.Error();
  EXPECT_EQ(c.secureUrl, "");
  EXPECT_NE(carol.ConnectSecure(static_cast<uint16_t>(port + 1), c), nullptr) << any.Error();
  ASSERT_TRUE(any.Signal(SIGTERM));
  EXPECT_EQ(any.Wait(), 0) << any.Error();
}

TEST_F(SecureBackend, TheAccessKeySeedsTheServiceStreamsChecksum) {
  server_->Signal(SIGTERM);
  ASSERT_EQ(server_->Wait(), 0);
  const std::string keyFile = scratch_ + "/access.key";
  const std::string key = "Game-Access-Key-9";
  {
    FILE* f = std::fopen(keyFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs((key + "\n").c_str(), f);
    std::fclose(f);
  }
  server_ = std::make_unique<online_test::Process>(
      std::vector<std::string>{kBackend, "--data", data_, "--address", address_, "--access-key-file", keyFile}, "",
      scratch_, "serve_keyed");
  ASSERT_TRUE(server_->WaitForError("listening on UDP")) << server_->Error();
  uint8_t seed = 0;
  for (unsigned char c : key) seed = static_cast<uint8_t>(seed + c);
  ASSERT_NE(seed, 0);

  online_test::StationKit kit;
  online_test::LoginTicket a;
  {
    online_test::Station withoutKey(kit, address_);
    EXPECT_FALSE(withoutKey.Login(13015, "alice", "alice-pw", &a)) << "datagrams sealed with seed 0 are dropped";
  }
  kit.network->GetChecksumSeeds().Set(3, seed);
  online_test::Station alice(kit, address_);
  ASSERT_TRUE(alice.Login(13015, "alice", "alice-pw", &a)) << server_->Error();
  EXPECT_NE(alice.ConnectSecure(13016, a), nullptr);
  kit.network->GetChecksumSeeds().Set(3, 0);
  EXPECT_EQ(server_->Error().find(key), std::string::npos) << "the key is not logged";

  std::string err;
  EXPECT_EQ(online_test::Run({kBackend, "--data", data_, "--port", "13115", "--access-key-file", scratch_ + "/none"},
                             "", scratch_, "nokey", nullptr, &err),
            2);
  EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
}

}  // namespace
