// The station's authentication client against the back end as its own
// process on loopback: the login's proof of the password, its refusals,
// and tickets to another principal that open only with that principal's key.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "Process.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Scheduler.h"
#include "kit/Host/HostNetwork.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Services/AuthenticationClient.h"
#include "kit/Services/Credentials.h"
#include "kit/Services/ServiceTransport.h"

namespace {

const std::string kBackend = "bin/backend";
using Kit::CallContext;

template <typename Done>
bool ServeUntil(Kit::Core* core, Done done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Kit::Scheduler::Dispatch(core->GetScheduler(), 10, 0);
  }
  return true;
}

bool Ended(const CallContext& c) { return CallContext::IsFinal(c.GetState()); }

// A station: its kit, the service transport (its RUDP transport on the
// service stream, its broker and connection manager), the connection to
// the authentication port, and the authentication client bound to
// credentials that hold that connection.
class Station {
 public:
  Station() {
    core_ = Kit::Core::Acquire();
    Kit::RootTransport::UseThreads(false);
    Kit::Host::SetBindAddress(INADDR_LOOPBACK);
    transport_ = new Kit::ClientServiceTransport();
    started_ = transport_->Start(0, 2, 0);
    credentials_ = new Kit::Credentials(0, transport_);
    client_ = new Kit::AuthenticationClient();
  }
  ~Station() {
    delete client_;
    credentials_->ReleaseRef();
    if (endPoint_ != nullptr) transport_->GetRUDPTransport()->ReleaseEndPoint(endPoint_);
    delete transport_;
    for (int i = 0; i < 10; ++i) Kit::Scheduler::Dispatch(core_->GetScheduler(), 10, 0);
    Kit::Core::Release();
    Kit::RootTransport::UseThreads(true);
  }

  // Connects to the authentication service at address; the connect call's
  // state (CallSuccess or CallFailure) once it has ended.
  int Connect(const std::string& address, uint32_t timeoutMs = 5000) {
    if (!started_) return -1;
    Kit::StationURL url("rudp:/");
    in_addr a{};
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1) return -1;
    url.SetInetAddress(ntohl(a.s_addr), 13015);
    url.SetStreamID(1);
    CallContext call;
    if (!transport_->GetConnectionManager()->Connect(&call, nullptr, nullptr, {url}, &endPoint_, timeoutMs))
      return -1;
    // The connect's own time-out ends it; the deadline here only guards the test.
    if (!ServeUntil(core_, [&] { return Ended(call); })) return -1;
    if (call.GetState() == CallContext::kCallSuccess) {
      endPoint_->SetEventHandler(transport_);
      credentials_->SetAuthenticationEndPoint(endPoint_);
      if (!client_->Bind(credentials_)) return -1;
    }
    return call.GetState();
  }

  struct Outcome {
    int state = -1;
    uint32_t code = 0;
    uint32_t loginResult = 0;
    uint32_t principal = 0;
    Kit::SvcConnectionData connection;
  };
  Outcome Login(const char* name, const char* password) {
    Outcome out;
    CallContext call;
    Kit::Result result;
    Kit::String extra;
    if (!client_->Login(&call, &result, name, password, &out.connection, &extra)) return out;
    if (!ServeUntil(core_, [&] { return Ended(call); })) return out;
    out.state = call.GetState();
    out.code = call.GetOutcome().GetCode();
    out.loginResult = result.GetCode();
    out.principal = client_->GetPrincipalID();
    return out;
  }

  Kit::Core* core_;
  Kit::ClientServiceTransport* transport_;
  Kit::Credentials* credentials_;
  Kit::EndPoint* endPoint_ = nullptr;
  Kit::AuthenticationClient* client_;
  bool started_ = false;
};

std::string Address(int n) { return "127.80." + std::to_string(::getpid() % 250 + 1) + "." + std::to_string(n); }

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
    EXPECT_EQ(server->Error().find("-pw"), std::string::npos) << "a password reached the log";
    online_test::RemoveTree(scratch);
  }
  std::string scratch, data;
  std::unique_ptr<online_test::Process> server;
  bool listening = false;
};

TEST(AuthenticationClient, LoginOutcomes) {
  const std::string address = Address(1);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  Station station;
  ASSERT_EQ(station.Connect(address), CallContext::kCallSuccess) << backend.server->Error();

  struct Case {
    const char* name;
    const char* password;
    int state;
    uint32_t code;
    uint32_t loginResult;
  };
  // A refusal by the server leaves the call a success with the server's
  // answer in the login result; a failed proof says so in both.
  const Case cases[] = {
      {"alice", "alice-pW", CallContext::kCallSuccess, 0x8003006A, 0x80030065},
      {"alice", "", CallContext::kCallSuccess, 0x8003006A, 0x80030065},
      {"mallory", "x", CallContext::kCallSuccess, 0x00010001, 0x80030064},
      {"", "x", CallContext::kCallSuccess, 0x00010001, 0x8001000A},
      {"alice", nullptr, CallContext::kCallFailure, 0x8001000A, 0x8001000A},
      {"alice", "alice-pw", CallContext::kCallSuccess, 0x00010001, 0x00010001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + (c.password ? c.password : "(none)"));
    station.client_->ClearPrincipal();
    const Station::Outcome o = station.Login(c.name, c.password);
    EXPECT_EQ(o.state, c.state);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.loginResult, c.loginResult);
    if (c.loginResult == 0x00010001) {
      EXPECT_NE(o.principal, 0u);
      EXPECT_STRNE(o.connection.regularUrl.CStr(), "");
    } else if (c.loginResult != 0x80030065) {
      EXPECT_EQ(o.principal, 0u);
    }
  }
  // A password beyond any account's is refused without a call.
  const std::string longPassword(300, 'p');
  const Station::Outcome o = station.Login("alice", longPassword.c_str());
  EXPECT_EQ(o.state, CallContext::kCallFailure);
  EXPECT_EQ(o.code, 0x8001000Au);
}

TEST(AuthenticationClient, TicketsOpenOnlyForTheirTarget) {
  const std::string address = Address(2);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  Station station;
  ASSERT_EQ(station.Connect(address), CallContext::kCallSuccess) << backend.server->Error();

  const Station::Outcome bob = station.Login("bob", "bob-pw");
  ASSERT_EQ(bob.loginResult, 0x00010001u);
  const Station::Outcome alice = station.Login("alice", "alice-pw");
  ASSERT_EQ(alice.loginResult, 0x00010001u);
  ASSERT_NE(alice.principal, bob.principal);

  Kit::TicketManager& tickets = station.client_->GetTicketManager();
  CallContext call;
  Kit::Ticket* ticket = nullptr;
  ASSERT_TRUE(tickets.AcquireTicket(&call, alice.principal, bob.principal, &ticket));
  ASSERT_TRUE(ServeUntil(station.core_, [&] { return Ended(call); }));
  ASSERT_EQ(call.GetState(), CallContext::kCallSuccess);
  ASSERT_NE(ticket, nullptr);
  EXPECT_TRUE(ticket->IsValid());
  EXPECT_EQ(ticket->GetTarget(), bob.principal);
  EXPECT_EQ(ticket->GetSessionKey().GetSize(), Kit::Tickets::kSessionKeySize);

  // Bob's key opens the ticket data and finds Alice and the same session
  // key; Alice's own key does not.
  Kit::Key bobKey;
  ASSERT_TRUE(Kit::PasswordKey::Derive(reinterpret_cast<const uint8_t*>("bob-pw"), 6,
                                       Kit::PasswordKey::LoginRounds(bob.principal), bobKey));
  Kit::KerberosEncryption bobs;
  ASSERT_TRUE(bobs.SetKey(bobKey));
  Kit::Ticket received(ticket->GetData(), bob.principal);
  EXPECT_FALSE(received.IsValid());
  EXPECT_FALSE(received.Validate(station.client_->GetEncryption()));
  ASSERT_TRUE(received.Validate(bobs));
  EXPECT_EQ(received.GetSource(), alice.principal);
  EXPECT_TRUE(received.GetSessionKey() == ticket->GetSessionKey());

  // A second acquisition is answered from the cache, with one more
  // reference; the last release empties it.
  CallContext again;
  Kit::Ticket* cached = nullptr;
  ASSERT_TRUE(tickets.AcquireTicket(&again, alice.principal, bob.principal, &cached));
  ASSERT_TRUE(ServeUntil(station.core_, [&] { return Ended(again); }));
  EXPECT_EQ(cached, ticket);
  EXPECT_EQ(ticket->GetRefCount(), 3);
  tickets.ReleaseTicket(cached);
  EXPECT_EQ(tickets.FindTicket(bob.principal), ticket);
  tickets.ReleaseTicket(ticket);
  EXPECT_EQ(tickets.FindTicket(bob.principal), nullptr);
  EXPECT_EQ(tickets.GetTicketCount(), 0u);

  // A ticket for a principal that does not exist is refused by the server:
  // its answer does not open, and nothing is cached.
  CallContext none;
  Kit::Ticket* missing = nullptr;
  ASSERT_TRUE(tickets.AcquireTicket(&none, alice.principal, 0x7FFFFFF0u, &missing));
  ASSERT_TRUE(ServeUntil(station.core_, [&] { return Ended(none); }));
  EXPECT_EQ(none.GetState(), CallContext::kCallFailure);
  EXPECT_EQ(none.GetOutcome().GetCode(), 0x80010001u);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(tickets.GetTicketCount(), 0u);
}

// A server that stops answering after the connection is made: the
// connection's fault time-out (10 s) fails the login's call, and the login
// with it; nothing is taken for a principal.
TEST(AuthenticationClient, ServerSilentDuringTheLogin) {
  const std::string address = Address(4);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  Station station;
  ASSERT_EQ(station.Connect(address), CallContext::kCallSuccess) << backend.server->Error();
  // The service stream waits a minute for a silent peer; this connection
  // ten seconds, to keep the test short.
  ASSERT_TRUE(station.endPoint_->SetOption(Kit::EndPoint::kOptionFaultTimeout, 10000));
  ASSERT_TRUE(backend.server->Signal(SIGSTOP));
  CallContext call;
  Kit::Result result;
  Kit::SvcConnectionData connection;
  Kit::String extra;
  ASSERT_TRUE(station.client_->Login(&call, &result, "alice", "alice-pw", &connection, &extra));
  // Waits for the fault, on a deadline that holds four times slower.
  const bool ended = ServeUntil(station.core_, [&] { return Ended(call); }, 90);
  ASSERT_TRUE(backend.server->Signal(SIGCONT));
  ASSERT_TRUE(ended);
  EXPECT_EQ(call.GetState(), CallContext::kCallFailure);
  EXPECT_EQ(call.GetOutcome().GetCode(), 0x80010004u);  // the connection's failure, passed on
  EXPECT_FALSE(result.IsSuccess());
  EXPECT_EQ(station.client_->GetPrincipalID(), 0u);
}

TEST(AuthenticationClient, UnreachableServer) {
  Station station;
  // Nothing listens here: the connect ends at its own time-out of 5 s.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(station.Connect(Address(3), 5000), CallContext::kCallFailure);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
  // Without a connection there is no login to start, bound or not.
  CallContext call;
  Kit::Result result;
  EXPECT_FALSE(station.client_->Login(&call, &result, "alice", "alice-pw", nullptr, nullptr));
  ASSERT_TRUE(station.client_->Bind(station.credentials_));
  EXPECT_FALSE(station.client_->IsConnected());
  EXPECT_FALSE(station.client_->Login(&call, &result, "alice", "alice-pw", nullptr, nullptr));
  EXPECT_EQ(call.GetState(), CallContext::kAvailable);
}

}  // namespace
