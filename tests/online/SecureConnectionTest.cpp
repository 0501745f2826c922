// Secure connections between two stations of this process on loopback,
// each with its own service transport: the connect job with a ticket held
// in the cache, the accepting side's check of the connection request, the
// reply check, and the secure transport's own answers. Then the same
// stations against the back end as its own process: the secure connection
// to its secure-connection service, the URL registration, the look-up of
// another principal, and a secure connection from one station to another
// that the back end's ticket and connection data open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Process.h"

#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Scheduler.h"
#include "kit/Host/HostNetwork.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Services/AuthenticationClient.h"
#include "kit/Services/Credentials.h"
#include "kit/Services/SecureConnectionClient.h"
#include "kit/Services/SecureTransport.h"
#include "kit/Services/ServiceTransport.h"

namespace {

using Kit::CallContext;

constexpr uint32_t kAlice = 1001, kBob = 1002;

Kit::Key MakeKey(uint8_t fill) {
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(fill + i * 7);
  return Kit::Key(bytes, 16);
}

template <typename Done>
bool ServeUntil(Kit::Core* core, Done done, int seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Kit::Scheduler::Dispatch(core->GetScheduler(), 5, 0);
  }
  return true;
}

// One station: a service transport on its own UDP port and stream port,
// with the secure transport over it, logged in as principal with key.
struct Station {
  Station(uint32_t principal, const Kit::Key& key, uint8_t streamPort) {
    transport = new Kit::ClientServiceTransport();
    started = transport->Start(0, streamPort, 0);
    authentication = new Kit::AuthenticationClient();
    secureClient = new Kit::SecureConnectionClient();
    secure = new Kit::SecureTransport(transport->GetRUDPTransport(), authentication, secureClient);
    transport->SetSecureTransport(secure, &Kit::SecureTransport::CheckConnectionRequest);
    credentials = new Kit::Credentials(principal, transport);
    authentication->Bind(credentials);
    authentication->GetEncryption().SetKey(key);
    secure->SetCredentials(credentials);
  }
  ~Station() {
    DropTicket();
    authentication->Unbind();
    credentials->ReleaseRef();
    delete transport;  // and with it the secure transport and both clients
  }
  // Where this station accepts secure connections as principal.
  std::string URL(uint32_t principal, uint32_t connection = 9) const {
    return "rudps:/address=127.0.0.1;port=" + std::to_string(transport->GetLocalPort()) +
           ";sid=" + std::to_string(transport->GetRUDPTransport()->GetStreamPort()) +
           ";PID=" + std::to_string(principal) + ";CID=" + std::to_string(connection);
  }
  // A ticket from this station's principal to target, sealed with the
  // target's key, put in the cache as an earlier acquisition would; the
  // station holds it (so it stays cached) until DropTicket.
  void HoldTicket(uint32_t target, const Kit::Key& targetKey) {
    DropTicket();
    const Kit::Key session = MakeKey(0x55);
    Kit::Buffer data(1);
    ASSERT_TRUE(Kit::Tickets::MakeTicketData(targetKey, credentials->GetPrincipalID(), session, data));
    held = new Kit::Ticket(data, credentials->GetPrincipalID(), target, session);
    authentication->GetTicketManager().StoreTicket(target, held);
  }
  void DropTicket() {
    if (held != nullptr) authentication->GetTicketManager().ReleaseTicket(held);
    held = nullptr;
  }
  Kit::Ticket* held = nullptr;
  Kit::ClientServiceTransport* transport;
  Kit::AuthenticationClient* authentication;
  Kit::SecureConnectionClient* secureClient;
  Kit::SecureTransport* secure;
  Kit::Credentials* credentials;
  bool started = false;
};

struct Outcome {
  bool called = false;
  Kit::EndPoint* endPoint = nullptr;
  uint32_t code = 0;
  static void Done(Kit::EndPoint* endPoint, uint64_t context, const Kit::Result& result) {
    auto* o = reinterpret_cast<Outcome*>(context);
    o->called = true;
    o->endPoint = endPoint;
    o->code = result.GetCode();
  }
};

// The accepting side's check as installed, recording what it saw.
struct Seen {
  std::vector<Kit::EndPoint*> accepted;
  std::vector<Kit::Buffer> requests;
  Kit::SecureTransport* secure = nullptr;
  bool wrongReply = false;
  static bool Check(void* context, Kit::EndPoint* endPoint, const Kit::Buffer& data, Kit::Buffer& reply) {
    auto* self = static_cast<Seen*>(context);
    self->requests.push_back(data);
    const bool ok = Kit::SecureTransport::CheckConnectionRequest(self->secure, endPoint, data, reply);
    if (ok && self->wrongReply) {
      reply.Clear();
      Kit::Tickets::MakeConnectionReply(12345, reply);
    }
    if (ok) self->accepted.push_back(endPoint);
    return ok;
  }
};

class SecureConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    core = Kit::Core::Acquire();
    Kit::RootTransport::UseThreads(false);
    Kit::Host::SetBindAddress(INADDR_LOOPBACK);
    alice = new Station(kAlice, aliceKey, 2);
    bob = new Station(kBob, bobKey, 4);
    ASSERT_TRUE(alice->started && bob->started);
    seen.secure = bob->secure;
    bob->transport->GetConnectionManager()->SetRequestCheck(&Seen::Check, &seen);
  }
  void TearDown() override {
    delete alice;
    delete bob;
    for (int i = 0; i < 10; ++i) Kit::Scheduler::Dispatch(core->GetScheduler(), 5, 0);
    Kit::Core::Release();
    Kit::RootTransport::UseThreads(true);
  }
  Outcome Connect(Kit::SecureEndPoint* endPoint, uint32_t timeoutMs = 5000) {
    Outcome o;
    EXPECT_EQ(endPoint->Connect(nullptr, nullptr, &Outcome::Done, reinterpret_cast<uint64_t>(&o), timeoutMs).GetCode(),
              0x00010001u);
    EXPECT_TRUE(ServeUntil(core, [&] { return o.called; }));
    return o;
  }

  Kit::Core* core = nullptr;
  const Kit::Key aliceKey = MakeKey(1), bobKey = MakeKey(2);
  Station* alice = nullptr;
  Station* bob = nullptr;
  Seen seen;
};

TEST_F(SecureConnection, ConnectsWithAHeldTicketAndChecksTheReply) {
  alice->HoldTicket(kBob, bobKey);
  Kit::SecureEndPoint* ep = alice->secure->CreateSecureEndPoint(Kit::StationURL(bob->URL(kBob).c_str()));
  ASSERT_NE(ep, nullptr);
  EXPECT_FALSE(ep->IsConnected());
  const Outcome o = Connect(ep);
  ASSERT_EQ(o.code, 0x00010001u);
  EXPECT_EQ(o.endPoint, ep);
  EXPECT_TRUE(ep->IsConnected());
  ASSERT_NE(ep->GetInnerEndPoint(), nullptr);
  EXPECT_EQ(ep->GetPrincipalID(), kBob);
  EXPECT_EQ(ep->GetInnerEndPoint()->GetPrincipalID(), kBob);
  EXPECT_EQ(ep->GetInnerEndPoint()->GetUserData(), reinterpret_cast<uint64_t>(ep));
  // The accepting side knows the connecting principal from the ticket.
  ASSERT_EQ(seen.accepted.size(), 1u);
  EXPECT_EQ(seen.accepted[0]->GetPrincipalID(), kAlice);
  // The ticket came from the cache, and the job gave its reference back:
  // the cache's and the station's are left.
  EXPECT_EQ(alice->authentication->GetTicketManager().FindTicket(kBob), alice->held);
  EXPECT_EQ(alice->held->GetRefCount(), 2);
  alice->DropTicket();
  EXPECT_EQ(alice->authentication->GetTicketManager().GetTicketCount(), 0u);

  // The handler reaches the real connection; a second one is refused.
  EXPECT_TRUE(ep->SetEventHandler(alice->transport).IsSuccess());
  EXPECT_EQ(ep->GetInnerEndPoint()->GetEventHandler(), alice->transport);
  EXPECT_EQ(ep->SetEventHandler(alice->transport).GetCode(), 0x8001000Eu);

  // The same request again, on another connection: refused.
  ASSERT_EQ(seen.requests.size(), 1u);
  Kit::Buffer reply(16);
  Kit::EndPoint other(nullptr, Kit::StationURL("rudp:/"));
  EXPECT_FALSE(Kit::SecureTransport::CheckConnectionRequest(bob->secure, &other, seen.requests[0], reply));

  // A disconnection with a callback detaches once the far side agreed.
  Outcome d;
  ASSERT_TRUE(ep->Disconnect(&Outcome::Done, reinterpret_cast<uint64_t>(&d)).IsSuccess());
  ASSERT_TRUE(ServeUntil(core, [&] { return d.called; }));
  EXPECT_EQ(d.endPoint, ep);
  EXPECT_TRUE(Kit::Result(d.code).IsSuccess());
  EXPECT_EQ(ep->GetInnerEndPoint(), nullptr);
  EXPECT_FALSE(ep->IsConnected());
  EXPECT_TRUE(ep->IsNotConnected());
  EXPECT_EQ(ep->GetPrincipalID(), 0u);
  alice->secure->ReleaseEndPoint(ep);
}

TEST_F(SecureConnection, ThroughTheConnectionManagerAsTheLoginConnects) {
  alice->HoldTicket(kBob, bobKey);
  CallContext call;
  Kit::EndPoint* out = nullptr;
  ASSERT_TRUE(alice->transport->GetConnectionManager()->Connect(
      &call, nullptr, nullptr, {Kit::StationURL(bob->URL(kBob).c_str())}, &out, 5000));
  ASSERT_TRUE(ServeUntil(core, [&] { return CallContext::IsFinal(call.GetState()); }));
  ASSERT_EQ(call.GetState(), CallContext::kCallSuccess);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetTransport(), alice->secure);
  EXPECT_TRUE(out->IsConnected());
  EXPECT_EQ(out->GetPrincipalID(), kBob);
  // One connection per peer stream: the first goes before the next.
  CallContext down;
  ASSERT_TRUE(alice->transport->GetConnectionManager()->Disconnect(&down, out));
  ASSERT_TRUE(ServeUntil(core, [&] { return CallContext::IsFinal(down.GetState()); }));
  EXPECT_EQ(down.GetState(), CallContext::kCallSuccess);
  EXPECT_FALSE(out->IsConnected());
  // Without a callback, off the scheduler, the connect waits for its job.
  auto* second = alice->secure->CreateSecureEndPoint(Kit::StationURL(bob->URL(kBob).c_str()));
  EXPECT_EQ(second->Connect(nullptr, nullptr, nullptr, 0, 5000).GetCode(), 0x00010001u);
  EXPECT_TRUE(second->IsConnected());
  EXPECT_EQ(seen.accepted.size(), 2u);
  EXPECT_TRUE(second->Disconnect().IsSuccess());
  EXPECT_FALSE(second->IsConnected());
  alice->secure->ReleaseEndPoint(second);
  alice->secure->ReleaseEndPoint(out);
}

TEST_F(SecureConnection, RefusalsAndFailures) {
  struct Case {
    const char* what;
    std::string url;
    bool ticket;        // a ticket for Bob in Alice's cache
    bool wrongKey;      // sealed with another key than Bob's
    bool wrongReply;    // Bob accepts but answers another value
    uint32_t code;
  };
  const Case cases[] = {
      {"no principal, no connection", "rudps:/address=127.0.0.1;port=1;sid=4", true, false, false, 0x80050003},
      // The ticket request goes nowhere: Alice is bound to no server.
      {"no ticket to be had", bob->URL(kBob), false, false, false, 0x8001000D},
      {"ticket Bob cannot open", bob->URL(kBob), true, true, false, 0x80050001},
      {"reply that does not answer", bob->URL(kBob), true, false, true, 0x8005000A},
  };
  const Kit::Key otherKey = MakeKey(9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alice->DropTicket();
    if (c.ticket) alice->HoldTicket(kBob, c.wrongKey ? otherKey : bobKey);
    seen.wrongReply = c.wrongReply;
    const size_t acceptedBefore = seen.accepted.size();
    auto* ep = alice->secure->CreateSecureEndPoint(Kit::StationURL(c.url.c_str()));
    const Outcome o = Connect(ep);
    EXPECT_EQ(o.code, c.code);
    EXPECT_FALSE(ep->IsConnected());
    EXPECT_EQ(ep->GetInnerEndPoint(), nullptr);
    EXPECT_EQ(seen.accepted.size(), acceptedBefore + (c.wrongReply ? 1 : 0));
    alice->secure->ReleaseEndPoint(ep);
  }
  // The connection Bob accepted for the unanswered reply was given up.
  ASSERT_TRUE(ServeUntil(core, [&] { return !seen.accepted.back()->IsConnected(); }));
}

// Connected, takes every message, answers none.
class SilentEndPoint : public Kit::EndPoint {
 public:
  SilentEndPoint() : EndPoint(nullptr, Kit::StationURL("rudp:/port=1")) { SetConnectionID(kConnection); }
  static constexpr uint32_t kConnection = 4242;
  int GetState() const override { return kConnected; }
  Kit::Result Send(const Kit::Buffer&, uint32_t) override {
    ++sent;
    return Kit::Result(Kit::Result::kSuccess);
  }
  int sent = 0;
};

TEST_F(SecureConnection, ACallThatIsNeverAnsweredEndsAtTheTimeOut) {
  // The ticket request goes to an authentication server that never answers.
  SilentEndPoint silent;
  alice->credentials->SetAuthenticationEndPoint(&silent);
  alice->authentication->Unbind();
  ASSERT_TRUE(alice->authentication->Bind(alice->credentials));
  auto* ep = alice->secure->CreateSecureEndPoint(Kit::StationURL(bob->URL(kBob).c_str()));
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = Connect(ep, 300);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(o.code, 0x80050008u);
  EXPECT_EQ(silent.sent, 1);
  EXPECT_FALSE(ep->IsConnected());
  EXPECT_TRUE(seen.accepted.empty());
  alice->secure->ReleaseEndPoint(ep);
  // The connection's fault, when it comes, ends the unanswered call and
  // lets go of the jobs that wait for it.
  Kit::CallContextRegister::GetInstance()->FailCallsOfConnection(SilentEndPoint::kConnection);
  for (int i = 0; i < 5; ++i) Kit::Scheduler::Dispatch(core->GetScheduler(), 5, 0);
  EXPECT_EQ(alice->authentication->GetTicketManager().GetTicketCount(), 0u);
  alice->authentication->Unbind();
  alice->credentials->SetAuthenticationEndPoint(nullptr);
}

TEST_F(SecureConnection, TheAcceptingCheckRefusesWhatItCannotTrust) {
  const Kit::Key session = MakeKey(0x33);
  Kit::Buffer ticket(1), forged(1);
  ASSERT_TRUE(Kit::Tickets::MakeTicketData(bobKey, kAlice, session, ticket));
  ASSERT_TRUE(Kit::Tickets::MakeTicketData(MakeKey(8), kAlice, session, forged));
  auto request = [&](const Kit::Buffer& t, const Kit::Key& k, uint32_t principal, uint32_t check) {
    Kit::Buffer out(1);
    EXPECT_TRUE(Kit::Tickets::MakeConnectionRequest(t, k, principal, 77, check, out));
    return out;
  };
  struct Case {
    const char* what;
    Kit::Buffer data;
    bool accepted;
  };
  const Case cases[] = {
      {"no data", Kit::Buffer(1), false},
      {"a ticket sealed with another key", request(forged, session, kAlice, 1), false},
      {"a request under another session key", request(ticket, MakeKey(0x44), kAlice, 2), false},
      {"a station that says it is someone else", request(ticket, session, kBob, 3), false},
      {"a good request", request(ticket, session, kAlice, 4), true},
      {"the good request replayed", request(ticket, session, kAlice, 4), false},
      {"a fresh check value", request(ticket, session, kAlice, 5), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kit::EndPoint endPoint(nullptr, Kit::StationURL("rudp:/"));
    Kit::Buffer reply(16);
    EXPECT_EQ(Kit::SecureTransport::CheckConnectionRequest(bob->secure, &endPoint, c.data, reply), c.accepted);
    uint32_t answer = 99;
    if (c.data.GetSize() == 0) continue;
    ASSERT_TRUE(Kit::Tickets::ReadConnectionReply(reply, &answer));
    if (c.accepted) {
      EXPECT_EQ(endPoint.GetPrincipalID(), kAlice);
      EXPECT_NE(answer, 0u);
    } else {
      EXPECT_EQ(answer, 0u);
      EXPECT_EQ(endPoint.GetPrincipalID(), 0u);
    }
  }
}

TEST_F(SecureConnection, TheSecureTransportsOwnAnswers) {
  Kit::SecureTransport& t = *alice->secure;
  EXPECT_STREQ(t.GetScheme(), "rudps");
  EXPECT_TRUE(t.IsURLOfScheme(Kit::StationURL("rudps:/PID=2;CID=1")));
  EXPECT_FALSE(t.IsURLOfScheme(Kit::StationURL("rudp:/PID=2;CID=1")));
  EXPECT_EQ(t.CreateEndPoint(Kit::StationURL("rudp:/port=1")), nullptr);
  uint32_t value = 0;
  EXPECT_EQ(t.SetOption(259, 1).GetCode(), 0x80050001u);
  EXPECT_EQ(t.GetOption(259, value).GetCode(), 0x80050001u);
  EXPECT_EQ(t.SendTo(Kit::StationURL("rudps:/"), Kit::Buffer(1)).GetCode(), 0x80050001u);
  EXPECT_EQ(t.Unsupported().GetCode(), 0x80050001u);
  EXPECT_FALSE(t.ProcessPacket(nullptr));
  EXPECT_EQ(t.AcquireEndPointByConnectionID(1), nullptr);

  // A local URL only once the secure service gave a connection ID.
  EXPECT_EQ(t.GetLocalURLCount(), 0u);
  alice->credentials->SetConnectionID(5);
  EXPECT_EQ(t.GetLocalURLCount(), 1u);
  Kit::StationURL* url = t.GetLocalURL(0);
  ASSERT_NE(url, nullptr);
  EXPECT_STREQ(url->GetURL(), "rudps:/CID=5;PID=1001");
  t.ReleaseLocalURL(url);
  t.SetCredentials(nullptr);
  EXPECT_EQ(t.GetLocalURLCount(), 0u);
  url = t.GetLocalURL(0);
  EXPECT_STREQ(url->GetURL(), "rudps:/CID=0;PID=0");
  t.ReleaseLocalURL(url);
  t.SetCredentials(alice->credentials);

  // An end point with no connection is not connected, and sends nothing.
  auto* ep = t.CreateSecureEndPoint(Kit::StationURL("rudps:/PID=2;CID=1"));
  EXPECT_TRUE(ep->IsNotConnected());
  EXPECT_FALSE(ep->IsConnected());
  EXPECT_FALSE(ep->Send(Kit::Buffer(1), 1).IsSuccess());
  EXPECT_FALSE(ep->SetOption(259, 1));
  EXPECT_EQ(ep->GetRoundTripTime(), 0u);
  t.ReleaseEndPoint(ep);
}

// --- against the back end

const std::string kBackend = "bin/backend";

struct Backend {
  explicit Backend(const std::string& address) : scratch(online_test::MakeScratch()), data(scratch + "/state") {
    for (const char* account : {"alice", "bob"}) {
      EXPECT_EQ(online_test::Run({kBackend, "--data", data, "add-account", account},
                                 std::string(account) + "-pw\n", scratch, "add"),
                0);
    }
    server = std::make_unique<online_test::Process>(
        std::vector<std::string>{kBackend, "--data", data, "--address", address}, "", scratch, "serve");
    listening = server->WaitForError("listening on UDP");
  }
  ~Backend() {
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(), 0) << server->Error();
    online_test::RemoveTree(scratch);
  }
  std::string scratch, data;
  std::unique_ptr<online_test::Process> server;
  bool listening = false;
};

// A station as the login leaves it: the authentication connection, the
// principal and key of a login, the secure connection to the back end's
// secure service and the secure-connection client bound on it.
class LoggedIn {
 public:
  LoggedIn(Kit::Core* core, const std::string& address, uint8_t streamPort)
      : core_(core), address_(address), station_(0, Kit::Key(), streamPort) {}
  ~LoggedIn() {
    station_.secureClient->Unbind();
    for (Kit::EndPoint* ep : open_) ep->GetTransport()->ReleaseEndPoint(ep);
  }
  Station& station() { return station_; }

  Kit::EndPoint* Connect(const std::string& url) {
    CallContext call;
    Kit::EndPoint* ep = nullptr;
    if (!station_.transport->GetConnectionManager()->Connect(&call, nullptr, nullptr, {Kit::StationURL(url.c_str())},
                                                             &ep, 5000) ||
        !ServeUntil(core_, [&] { return CallContext::IsFinal(call.GetState()); }) ||
        call.GetState() != CallContext::kCallSuccess) {
      return nullptr;
    }
    ep->SetEventHandler(station_.transport);
    open_.push_back(ep);
    return ep;
  }
  std::string ServiceURL(uint16_t port, const char* keys) const {
    return std::string(port == 13015 ? "rudp" : "rudps") + ":/address=" + address_ + ";port=" + std::to_string(port) +
           ";sid=1" + keys;
  }
  // The login's steps up to the URL registration; false at the first that fails.
  bool LogIn(const char* name, const char* password) {
    Kit::Credentials* c = station_.credentials;
    Kit::EndPoint* auth = Connect(ServiceURL(13015, ""));
    if (auth == nullptr) return false;
    c->SetAuthenticationEndPoint(auth);
    if (!station_.authentication->Bind(c)) return false;
    CallContext login;
    Kit::Result result;
    Kit::String extra;
    if (!station_.authentication->Login(&login, &result, name, password, &loginData, &extra) ||
        !ServeUntil(core_, [&] { return CallContext::IsFinal(login.GetState()); }) || !result.IsSuccess())
      return false;
    c->SetPrincipalID(station_.authentication->GetPrincipalID());
    station_.secure->SetCredentials(c);
    // The secure service as the back end's principal 2, connection 1.
    Kit::EndPoint* secure = Connect(ServiceURL(13016, ";PID=2;CID=1"));
    if (secure == nullptr) return false;
    c->SetSecureEndPoint(secure);
    if (!station_.secureClient->Bind(c)) return false;
    Kit::ProtocolCallContext registration;
    if (!station_.secureClient->RegisterURLs(&registration, &registered, &publicUrl) ||
        !ServeUntil(core_, [&] { return CallContext::IsFinal(registration.GetState()); }))
      return false;
    return registration.GetState() == CallContext::kCallSuccess;
  }
  uint32_t principal() const { return station_.credentials->GetPrincipalID(); }
  uint32_t connection() const { return station_.credentials->GetConnectionID(); }

  Kit::SvcConnectionData loginData;
  Kit::Result registered;
  Kit::String publicUrl;

 private:
  Kit::Core* core_;
  std::string address_;
  Station station_;
  std::vector<Kit::EndPoint*> open_;
};

std::string Address(int n) { return "127.81." + std::to_string(::getpid() % 250 + 1) + "." + std::to_string(n); }

class SecureBackEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    core = Kit::Core::Acquire();
    Kit::RootTransport::UseThreads(false);
    Kit::Host::SetBindAddress(INADDR_LOOPBACK);
  }
  void TearDown() override {
    for (int i = 0; i < 10; ++i) Kit::Scheduler::Dispatch(core->GetScheduler(), 5, 0);
    Kit::Core::Release();
    Kit::RootTransport::UseThreads(true);
  }
  Kit::Core* core = nullptr;
};

TEST_F(SecureBackEnd, LoginSecureConnectionAndURLRegistration) {
  const std::string address = Address(1);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  {
    LoggedIn alice(core, address, 2);
    ASSERT_TRUE(alice.LogIn("alice", "alice-pw")) << backend.server->Error();
    Kit::EndPoint* secure = alice.station().credentials->GetSecureEndPoint();
    EXPECT_EQ(secure->GetTransport(), alice.station().secure);
    EXPECT_EQ(secure->GetPrincipalID(), 2u);
    EXPECT_TRUE(alice.station().secureClient->IsConnected());
    EXPECT_TRUE(alice.registered.IsSuccess());
    EXPECT_NE(alice.connection(), 0u);
    EXPECT_STRNE(alice.publicUrl.CStr(), "");
    // The secure transport now offers the station's own "rudps" URL.
    ASSERT_EQ(alice.station().secure->GetLocalURLCount(), 1u);
    Kit::StationURL* own = alice.station().secure->GetLocalURL(0);
    EXPECT_EQ(own->GetConnectionID(), alice.connection());
    EXPECT_EQ(own->GetPrincipalID(), alice.principal());
    alice.station().secure->ReleaseLocalURL(own);

    // Its own URLs, as the back end has them.
    std::vector<Kit::String> urls;
    Kit::ProtocolCallContext ask;
    ASSERT_TRUE(alice.station().secureClient->RequestURLs(&ask, alice.principal(), &urls));
    ASSERT_TRUE(ServeUntil(core, [&] { return CallContext::IsFinal(ask.GetState()); }));
    EXPECT_EQ(ask.GetState(), CallContext::kCallSuccess);
    EXPECT_FALSE(urls.empty());
  }
  EXPECT_EQ(backend.server->Error().find("alice-pw"), std::string::npos);
}

TEST_F(SecureBackEnd, OneStationConnectsToAnotherByPrincipalAndConnection) {
  const std::string address = Address(2);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  LoggedIn alice(core, address, 2), bob(core, address, 4);
  ASSERT_TRUE(bob.LogIn("bob", "bob-pw")) << backend.server->Error();
  ASSERT_TRUE(alice.LogIn("alice", "alice-pw")) << backend.server->Error();
  ASSERT_NE(alice.connection(), bob.connection());

  // Where Bob is, as the back end tells it: his registered URLs, each with
  // his connection ID.
  std::vector<Kit::ConnectionData> places;
  Kit::ProtocolCallContext ask;
  ASSERT_TRUE(alice.station().secureClient->RequestConnectionData(&ask, bob.connection(), bob.principal(), &places));
  ASSERT_TRUE(ServeUntil(core, [&] { return CallContext::IsFinal(ask.GetState()); }));
  ASSERT_FALSE(places.empty());
  for (const Kit::ConnectionData& d : places) EXPECT_EQ(d.connectionId, bob.connection());

  // A URL with only Bob's principal and connection: the job asks for a
  // ticket and for those places, and Bob's station opens the ticket with
  // the key of his login.
  Seen atBob;
  atBob.secure = bob.station().secure;
  bob.station().transport->GetConnectionManager()->SetRequestCheck(&Seen::Check, &atBob);
  const std::string target =
      "rudps:/PID=" + std::to_string(bob.principal()) + ";CID=" + std::to_string(bob.connection());
  Kit::SecureEndPoint* ep = alice.station().secure->CreateSecureEndPoint(Kit::StationURL(target.c_str()));
  Outcome o;
  ASSERT_TRUE(ep->Connect(nullptr, nullptr, &Outcome::Done, reinterpret_cast<uint64_t>(&o), 5000).IsSuccess());
  ASSERT_TRUE(ServeUntil(core, [&] { return o.called; }));
  ASSERT_EQ(o.code, 0x00010001u) << backend.server->Error();
  EXPECT_TRUE(ep->IsConnected());
  EXPECT_EQ(ep->GetPrincipalID(), bob.principal());
  ASSERT_EQ(atBob.accepted.size(), 1u);
  EXPECT_EQ(atBob.accepted[0]->GetPrincipalID(), alice.principal());
  // The ticket to Bob is the back end's: both sides hold its session key.
  Kit::Ticket* ticket = alice.station().authentication->GetTicketManager().FindTicket(bob.principal());
  EXPECT_EQ(ticket, nullptr);  // released with the job, nobody else held it
  ASSERT_TRUE(ep->Disconnect().IsSuccess());
  alice.station().secure->ReleaseEndPoint(ep);
  bob.station().transport->GetConnectionManager()->SetRequestCheck(&Kit::SecureTransport::CheckConnectionRequest,
                                                                    bob.station().secure);
}

}  // namespace
