// The station's whole login through Kit::BackEndServices against the back
// end as its own process on loopback: the steps in order (authentication
// connect, ticket-granting login, secure connection, URL registration,
// notification protocol), the logout in reverse, the refusals, tickets
// between two logged-in principals, and a notification from the back end
// reaching a listener.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Process.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Host/HostNetwork.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Product/RemoteLogDeviceServer.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/RootTransport.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Services/AuthenticationClient.h"
#include "kit/Services/BackEndServices.h"
#include "kit/Services/Credentials.h"
#include "kit/Services/Data.h"
#include "kit/Services/SecureConnectionClient.h"
#include "kit/Services/ServiceTransport.h"

namespace {

const std::string kBackend = "bin/backend";
using Kit::CallContext;

bool Ended(const CallContext& c) { return CallContext::IsFinal(c.GetState()); }

std::string Address(int n) { return "127.81." + std::to_string(::getpid() % 250 + 1) + "." + std::to_string(n); }

// The trace lines of the login and logout jobs: their step names.
struct Steps : Kit::LogDevice {
  void Output(const Kit::LogEntry& entry) override {
    std::lock_guard<std::mutex> hold(lock);
    const std::string text = entry.GetText();
    const size_t at = text.find("JobBackEndServices");
    if (at != std::string::npos && text.find("::", at) != std::string::npos) lines.push_back(text.substr(at));
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

// The station's kit for one test: a core, the network object on loopback,
// datagrams received inside this thread's dispatch, the jobs' steps traced.
class StationKit {
 public:
  StationKit() {
    core = Kit::Core::Acquire();
    Kit::RootTransport::UseThreads(false);
    Kit::Host::SetBindAddress(INADDR_LOOPBACK);
    network = Kit::Network::AcquireInstance();
    steps = new Steps;
    Kit::TraceLog::GetInstance()->SetDevice(steps);
    Kit::TraceLog::GetInstance()->SetFlags(Kit::TraceLog::kStationJobs);
  }
  ~StationKit() {
    Kit::TraceLog::GetInstance()->SetFlags(0);
    Kit::TraceLog::GetInstance()->SetDevice(new Kit::LogDeviceConsole);
    // The transports' periodic jobs, let go by the logouts, end at their next run.
    for (int i = 0; i < 10; ++i) Dispatch();
    Kit::Network::ReleaseInstance();
    Kit::Core::Release();
    Kit::RootTransport::UseThreads(true);
  }
  void Dispatch() { Kit::Scheduler::Dispatch(core->GetScheduler(), 10, 0); }
  // Serves the kit's jobs until done holds; false at the deadline, which
  // only guards the test (the kit's own time-outs end every call).
  template <typename Done>
  bool ServeUntil(Done done, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Dispatch();
    }
    return true;
  }

  Kit::Core* core;
  Kit::Network* network;
  Steps* steps;  // the trace log's
};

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

// One login's outcome.
struct Login {
  CallContext call;
  Kit::Result outcome;
  Kit::Credentials* credentials = nullptr;
  Kit::String extra;
  bool Start(Kit::BackEndServices& services, const char* name, const char* password, const std::string& address) {
    return services.Login(&call, &outcome, name, password, address.c_str(), 13015, &credentials, &extra);
  }
};

const std::vector<std::string> kLoginSteps = {
    "JobBackEndServicesLogin::ValidateArguments",
    "JobBackEndServicesLogin::ConnectToAuthenticationService",
    "JobBackEndServicesLogin::ProcessAuthConnectionResult",
    "JobBackEndServicesLogin::Authenticate",
    "JobBackEndServicesLogin::ProcessAuthenticationResult",
    "JobBackEndServicesLogin::ConnectToSecureConnectionService",
    "JobBackEndServicesLogin::ProcessSecConnConnectionResult",
    "JobBackEndServicesLogin::ConnectToSpecialConnection",
    "JobBackEndServicesLogin::RegisterURLs",
    "JobBackEndServicesLogin::CompleteLogin",
};

const std::vector<std::string> kLogoutSteps = {
    "JobBackEndServicesLogout::DisconnectFromAuthenticationService",
    "JobBackEndServicesLogout::ProcessAuthDisconnectionResult",
    "JobBackEndServicesLogout::DisconnectFromSpecialSecureConnection",
    "JobBackEndServicesLogout::DisconnectFromSecureConnectionService",
    "JobBackEndServicesLogout::ProcessSecConnDisconnectionResult",
    "JobBackEndServicesLogout::UnregisterAllProtocols",
    "JobBackEndServicesLogout::MarkCredentialsInvalid",
    "JobBackEndServicesLogout::TerminateServiceTransport",
    "JobBackEndServicesLogout::WaitForServiceTransportTermination",
    "JobBackEndServicesLogout::ReleaseCredentials",
    "JobBackEndServicesLogout::CompleteLogout",
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The steps without the repeats of a step that waited.
std::vector<std::string> Distinct(std::vector<std::string> steps) {
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  return steps;
}

TEST(BackEndServices, LoginRunsEveryStepInOrderAndLogoutUndoesIt) {
  const std::string address = Address(1);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  StationKit kit;
  {
    Kit::BackEndServices services;
    EXPECT_FALSE(services.IsConnected());
    EXPECT_EQ(services.GetServiceTransport(), nullptr);
    // Stands for a pointer the game kept from an earlier session.
    Kit::Credentials staleCredentials(0, nullptr);
    // As the game does: remote logging on, which waits for a transport.
    services.EnableRemoteLogDevice();
    EXPECT_EQ(services.GetRemoteLogDevice(), nullptr);
    Login login;
    ASSERT_TRUE(login.Start(services, "alice", "alice-pw", address));
    // One login at a time, through this context or another.
    Login second;
    EXPECT_FALSE(login.Start(services, "alice", "alice-pw", address));
    EXPECT_FALSE(second.Start(services, "bob", "bob-pw", address));
    EXPECT_EQ(second.call.GetState(), CallContext::kAvailable);
    ASSERT_TRUE(kit.ServeUntil([&] { return Ended(login.call); })) << Joined(kit.steps->Take());
    ASSERT_EQ(login.call.GetState(), CallContext::kCallSuccess)
        << std::hex << login.outcome.GetCode() << "\n" << backend.server->Error() << Joined(kit.steps->Take());
    EXPECT_EQ(login.outcome.GetCode(), 0x00010001u);
    EXPECT_EQ(Distinct(kit.steps->Take()), kLoginSteps);

    ASSERT_NE(login.credentials, nullptr);
    EXPECT_EQ(login.credentials, services.GetCredentials());
    EXPECT_TRUE(services.IsConnected());
    EXPECT_NE(login.credentials->GetPrincipalID(), 0u);
    EXPECT_NE(login.credentials->GetConnectionID(), 0u);
    ASSERT_NE(services.GetAuthenticationClient(), nullptr);
    EXPECT_EQ(services.GetAuthenticationClient()->GetPrincipalID(), login.credentials->GetPrincipalID());
    EXPECT_NE(services.GetSecureConnectionClient(), nullptr);
    EXPECT_TRUE(services.IsNotificationProtocolRegistered());
    Kit::ProtocolRequestBroker* broker = services.GetServiceTransport()->GetRequestBroker();
    EXPECT_EQ(broker->FindProtocol(14, Kit::Protocol::kServer), &services.GetNotificationEventManager());
    ASSERT_NE(services.GetRemoteLogDevice(), nullptr);
    EXPECT_EQ(broker->FindProtocol(1, Kit::Protocol::kServer), services.GetRemoteLogDevice());
    // The public URL leads the station's URLs, with its connection ID.
    Kit::StationURL first;
    ASSERT_TRUE(kit.network->GetLocalURL(0, first));
    EXPECT_EQ(first.GetServiceID(), login.credentials->GetConnectionID()) << first.GetURL();
    const uint32_t urls = kit.network->GetLocalURLCount();
    const uint32_t connection = login.credentials->GetConnectionID();
    EXPECT_FALSE(kit.network->GetRootTransport().PutLocalURLFirst(first)) << "the same URL first: no second copy";
    EXPECT_EQ(kit.network->GetLocalURLCount(), urls);
    // No special server: no special connection, no special protocols.
    EXPECT_EQ(login.credentials->GetSpecialEndPoint(), nullptr);
    EXPECT_TRUE(login.credentials->GetSpecialProtocols().empty());
    EXPECT_NE(login.credentials->GetSecureEndPoint(), nullptr);
    EXPECT_NE(login.credentials->GetAuthenticationEndPoint(), nullptr);

    // A login while logged in is refused and leaves the session up.
    Login again;
    ASSERT_TRUE(again.Start(services, "alice", "alice-pw", address));
    ASSERT_TRUE(kit.ServeUntil([&] { return Ended(again.call); }));
    EXPECT_EQ(again.call.GetState(), CallContext::kCallFailure);
    EXPECT_EQ(again.outcome.GetCode(), 0x80030001u);
    EXPECT_TRUE(services.IsConnected());
    EXPECT_EQ(kit.network->GetLocalURLCount(), urls);
    kit.steps->Take();

    CallContext logout, twice;
    ASSERT_TRUE(services.Logout(&logout, login.credentials));
    EXPECT_FALSE(services.Logout(&twice, login.credentials)) << "one logout at a time";
    ASSERT_TRUE(kit.ServeUntil([&] { return Ended(logout); }));
    EXPECT_EQ(logout.GetState(), CallContext::kCallSuccess);
    EXPECT_EQ(logout.GetOutcome().GetCode(), 0x00010001u);
    EXPECT_EQ(Distinct(kit.steps->Take()), kLogoutSteps);
    EXPECT_FALSE(services.IsConnected());
    EXPECT_EQ(services.GetCredentials(), nullptr);
    EXPECT_EQ(services.GetServiceTransport(), nullptr);
    EXPECT_FALSE(services.IsNotificationProtocolRegistered());
    EXPECT_EQ(services.GetRemoteLogDevice(), nullptr);
    EXPECT_FALSE(services.UpdateRemoteLogDevice()) << "the secure disconnect turned remote logging off";
    // The service transport's port and the public URL went with it.
    for (uint32_t i = 0; i < kit.network->GetLocalURLCount(); ++i) {
      Kit::StationURL url;
      ASSERT_TRUE(kit.network->GetLocalURL(i, url));
      EXPECT_NE(url.GetServiceID(), connection) << url.GetURL();
    }

    // Logged out, a logout completes at once; a new login works again.
    CallContext idle;
    ASSERT_TRUE(services.Logout(&idle, nullptr));
    EXPECT_EQ(idle.GetState(), CallContext::kCallSuccess);
    Login relogin;
    ASSERT_TRUE(relogin.Start(services, "alice", "alice-pw", address));
    ASSERT_TRUE(kit.ServeUntil([&] { return Ended(relogin.call); }));
    ASSERT_EQ(relogin.call.GetState(), CallContext::kCallSuccess) << backend.server->Error();
    EXPECT_TRUE(services.IsConnected());
    // The first session's credentials are gone: their logout is refused at
    // once and the session up now stays.
    CallContext stale;
    ASSERT_TRUE(services.Logout(&stale, &staleCredentials));
    EXPECT_EQ(stale.GetState(), CallContext::kCallFailure);
    EXPECT_EQ(stale.GetOutcome().GetCode(), 0x8001000Au);
    EXPECT_TRUE(services.IsConnected());
    // The destructor logs out and waits.
  }
  EXPECT_EQ(Distinct(kit.steps->Take()).back(), "JobBackEndServicesLogout::CompleteLogout");
}

TEST(BackEndServices, RefusedLoginsEndLoggedOut) {
  const std::string address = Address(2);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  StationKit kit;
  Kit::BackEndServices services;

  // An empty name or password ends at the first step, before any connect.
  for (const auto& [name, password] : {std::pair<const char*, const char*>{"", "alice-pw"}, {"alice", ""},
                                       {"alice", nullptr}}) {
    SCOPED_TRACE(std::string(name) + "/" + (password != nullptr ? password : "(none)"));
    Login login;
    ASSERT_TRUE(services.Login(&login.call, &login.outcome, name, password, address.c_str(), 13015,
                               &login.credentials, &login.extra));
    kit.Dispatch();
    ASSERT_TRUE(Ended(login.call)) << "at once";
    EXPECT_EQ(login.call.GetState(), CallContext::kCallFailure);
    EXPECT_EQ(login.outcome.GetCode(), 0x8001000Au);
    EXPECT_EQ(login.call.GetOutcome().GetCode(), 0x8001000Au);
    ASSERT_TRUE(kit.ServeUntil([&] { return services.GetCredentials() == nullptr; }));
    EXPECT_EQ(login.credentials, nullptr);
    const std::vector<std::string> steps = kit.steps->Take();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), kLoginSteps.front());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), kLoginSteps[1]), 0) << "no connect";
  }

  // The server's refusals and the failed proof, passed on unchanged.
  const struct {
    const char* name;
    const char* password;
    uint32_t code;
  } refusals[] = {
      {"alice", "alice-pW", 0x80030065u},  // wrong password: the key does not open the answer
      {"mallory", "any", 0x80030064u},     // unknown principal
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    Login login;
    ASSERT_TRUE(login.Start(services, r.name, r.password, address));
    ASSERT_TRUE(kit.ServeUntil([&] { return Ended(login.call); }));
    EXPECT_EQ(login.call.GetState(), CallContext::kCallFailure);
    EXPECT_EQ(login.outcome.GetCode(), r.code) << std::hex << login.outcome.GetCode();
    EXPECT_EQ(login.credentials, nullptr);
    EXPECT_FALSE(services.IsConnected());
    // The half-built session is logged out by itself.
    ASSERT_TRUE(kit.ServeUntil([&] { return services.GetCredentials() == nullptr; }));
    const std::vector<std::string> steps = Distinct(kit.steps->Take());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "JobBackEndServicesLogin::ConnectToSecureConnectionService"), 0);
    EXPECT_EQ(steps.back(), "JobBackEndServicesLogout::CompleteLogout");
  }
  EXPECT_EQ(backend.server->Error().find("alice-pW"), std::string::npos);
}

// A service transport whose peers are faulty after 2 s of silence, so that
// a disconnect from a server that stopped answering fails soon.
Kit::ServiceTransport* QuickFaultTransport(Kit::BackEndServices*) {
  auto* transport = new Kit::ClientServiceTransport();
  transport->GetRUDPTransport()->SetOption(Kit::RUDPTransport::kOptionFaultTimeout, 2000);
  return transport;
}

TEST(BackEndServices, LogoutsDuringALoginOrFromASilentServerLeaveNothingBehind) {
  const std::string address = Address(5);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  StationKit kit;
  {
    Kit::BackEndServices services(&QuickFaultTransport);
    services.EnableRemoteLogDevice();
    // A logout asked for while the login runs waits for it, then takes
    // down what it built; the login's own outcome stands.
    Login login;
    ASSERT_TRUE(login.Start(services, "alice", "alice-pw", address));
    CallContext logout;
    ASSERT_TRUE(services.Logout(&logout, services.GetCredentials()));
    Login meanwhile;
    EXPECT_FALSE(meanwhile.Start(services, "alice", "alice-pw", address));
    ASSERT_TRUE(kit.ServeUntil([&] { return Ended(login.call) && Ended(logout); }));
    EXPECT_EQ(login.call.GetState(), CallContext::kCallSuccess) << std::hex << login.outcome.GetCode();
    EXPECT_EQ(logout.GetState(), CallContext::kCallSuccess);
    EXPECT_EQ(services.GetCredentials(), nullptr);
    EXPECT_FALSE(services.IsConnected());

    // A server that stops answering: the disconnect fails, the logout says
    // so, and the session's transport is gone all the same.
    Login again;
    ASSERT_TRUE(again.Start(services, "alice", "alice-pw", address));
    ASSERT_TRUE(kit.ServeUntil([&] { return Ended(again.call); }));
    ASSERT_EQ(again.call.GetState(), CallContext::kCallSuccess) << std::hex << again.outcome.GetCode();
    services.EnableRemoteLogDevice();
    ASSERT_NE(services.GetRemoteLogDevice(), nullptr);
    const uint16_t port = services.GetServiceTransport()->GetLocalPort();
    ASSERT_TRUE(backend.server->Signal(SIGSTOP));
    CallContext failing;
    ASSERT_TRUE(services.Logout(&failing, again.credentials));
    const bool ended = kit.ServeUntil([&] { return Ended(failing); });
    ASSERT_TRUE(backend.server->Signal(SIGCONT));
    ASSERT_TRUE(ended);
    EXPECT_EQ(failing.GetState(), CallContext::kCallFailure);
    EXPECT_EQ(failing.GetOutcome().GetCode(), 0x80010001u);
    EXPECT_EQ(services.GetCredentials(), nullptr);
    EXPECT_FALSE(services.IsNotificationProtocolRegistered());
    EXPECT_EQ(services.GetRemoteLogDevice(), nullptr);
    EXPECT_FALSE(kit.network->GetRootTransport().IsListening(port)) << "the transport went with the session";
    const std::vector<std::string> steps = Distinct(kit.steps->Take());
    EXPECT_EQ(steps.back(), "JobBackEndServicesLogout::CompleteLogoutFailure");

    // The next login starts afresh, and the destructor waits for it and
    // logs it out.
    Login last;
    ASSERT_TRUE(last.Start(services, "alice", "alice-pw", address));
  }
  const std::vector<std::string> steps = Distinct(kit.steps->Take());
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "JobBackEndServicesLogin::CompleteLogin"), 1);
  EXPECT_EQ(steps.back(), "JobBackEndServicesLogout::CompleteLogout");
}

// What a listener of the notification manager heard (on the scheduler).
struct Heard : Kit::NotificationEventListener {
  void ProcessNotificationEvent(const Kit::NotificationEvent& e) override {
    std::lock_guard<std::mutex> hold(lock);
    events.push_back(std::to_string(e.values[0]) + " " + std::to_string(e.values[1]) + " " +
                     std::to_string(e.values[2]) + " " + std::to_string(e.values[3]) + " " + e.text.CStr());
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return events.size();
  }
  std::mutex lock;
  std::vector<std::string> events;
};

TEST(BackEndServices, NotificationsFromTheBackEndReachTheListeners) {
  const std::string address = Address(6);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  auto notify = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kBackend, "--data", backend.data, "notify"};
    argv.insert(argv.end(), args.begin(), args.end());
    return online_test::Run(argv, "", backend.scratch, "notify");
  };
  // One event waits while Alice is logged out.
  ASSERT_EQ(notify({"alice", "1", "2", "3", "4", "waiting"}), 0);
  StationKit kit;
  Kit::BackEndServices services;
  Heard heard;
  ASSERT_TRUE(services.GetNotificationEventManager().AddListener(&heard));
  Login login;
  ASSERT_TRUE(login.Start(services, "alice", "alice-pw", address));
  ASSERT_TRUE(kit.ServeUntil([&] { return Ended(login.call); }));
  ASSERT_EQ(login.call.GetState(), CallContext::kCallSuccess) << std::hex << login.outcome.GetCode();
  ASSERT_TRUE(kit.ServeUntil([&] { return heard.Count() >= 1; })) << backend.server->Error();

  // Sent while she is logged in: arrives once each, in order, an empty
  // text like any other.
  ASSERT_EQ(notify({"alice", "7", "0", "0", "4294967295", "Server restarts at 04:00"}), 0);
  ASSERT_EQ(notify({"alice", "8", "0", "0", "0", ""}), 0);
  ASSERT_EQ(notify({"bob", "9", "9", "9", "9", "for bob"}), 0);
  ASSERT_TRUE(kit.ServeUntil([&] { return heard.Count() >= 3; })) << backend.server->Error();
  // Long enough for a repeat or Bob's event to show up if they were sent.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  kit.ServeUntil([&] { return std::chrono::steady_clock::now() > settle; });
  EXPECT_EQ(heard.events, (std::vector<std::string>{"1 2 3 4 waiting", "7 0 0 4294967295 Server restarts at 04:00",
                                                    "8 0 0 0 "}));
  EXPECT_TRUE(services.GetNotificationEventManager().RemoveListener(&heard));
  EXPECT_TRUE(services.LogoutAndWait(login.credentials));
}

// The full form of the login carries extra login data: the ticket-granting
// login goes as LoginEx, which the back end reads past.
TEST(BackEndServices, ALoginWithExtraDataGoesAsLoginEx) {
  const std::string address = Address(7);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  StationKit kit;
  Kit::BackEndServices services;
  Kit::Data record;
  Kit::Buffer extra(1);
  ASSERT_TRUE(Kit::AuthenticationClient::ExtraLoginData(record, &extra));
  EXPECT_EQ(extra.GetSize(), 2u + 5u + 4u + 4u) << "type name \"Data\", its length 4 and an empty record";
  Login login;
  ASSERT_TRUE(services.Login(&login.call, &login.outcome, "alice", "alice-pw", address.c_str(), 13015,
                             &login.credentials, &login.extra, &extra));
  ASSERT_TRUE(kit.ServeUntil([&] { return Ended(login.call); }));
  ASSERT_EQ(login.call.GetState(), CallContext::kCallSuccess) << std::hex << login.outcome.GetCode();
  EXPECT_TRUE(services.IsConnected());
  EXPECT_NE(backend.server->Error().find("login with 4 bytes of extra data"), std::string::npos)
      << backend.server->Error();
  EXPECT_TRUE(services.LogoutAndWait(login.credentials));
}

TEST(BackEndServices, AnUnreachableServerFailsAtTheConnectTimeOut) {
  StationKit kit;
  Kit::BackEndServices services;
  Login login;
  // Nothing listens here: the authentication connect ends at its 5 s.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(login.Start(services, "alice", "alice-pw", Address(3)));
  ASSERT_TRUE(kit.ServeUntil([&] { return Ended(login.call); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
  EXPECT_EQ(login.call.GetState(), CallContext::kCallFailure);
  EXPECT_FALSE(login.outcome.IsSuccess());
  EXPECT_EQ(login.credentials, nullptr);
  ASSERT_TRUE(kit.ServeUntil([&] { return services.GetCredentials() == nullptr; }));
  EXPECT_FALSE(services.IsConnected());
}

// Bytes over a pipe: a u32 length, then the bytes.
bool WriteBlock(int fd, const std::vector<uint8_t>& bytes) {
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  return ::write(fd, &n, 4) == 4 && (n == 0 || ::write(fd, bytes.data(), n) == static_cast<ssize_t>(n));
}
bool ReadBlock(int fd, std::vector<uint8_t>& bytes) {
  uint32_t n = 0;
  size_t got = 0;
  while (got < 4) {
    const ssize_t r = ::read(fd, reinterpret_cast<uint8_t*>(&n) + got, 4 - got);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  if (n > (1u << 20)) return false;
  bytes.assign(n, 0);
  for (got = 0; got < n;) {
    const ssize_t r = ::read(fd, bytes.data() + got, n - got);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Bob's station, in a process of its own (one kit instance serves one
// service transport): logs in, sends its principal ID, opens the ticket
// it is sent with its own logged-in key and answers the source principal
// and the session key it found (nothing when the ticket did not open).
[[noreturn]] void BobStation(const std::string& address, int in, int out) {
  int status = 1;
  {
    StationKit kit;
    Kit::BackEndServices services;
    Login bob;
    if (bob.Start(services, "bob", "bob-pw", address) && kit.ServeUntil([&] { return Ended(bob.call); }) &&
        bob.call.GetState() == CallContext::kCallSuccess && WriteBlock(out, U32(bob.credentials->GetPrincipalID()))) {
      std::vector<uint8_t> data;
      if (ReadBlock(in, data)) {
        Kit::Buffer bytes(static_cast<uint32_t>(data.size() + 1));
        bytes.Write(data.data(), static_cast<uint32_t>(data.size()), 0);
        Kit::Ticket received(bytes, bob.credentials->GetPrincipalID());
        std::vector<uint8_t> answer;
        if (received.Validate(services.GetAuthenticationClient()->GetEncryption())) {
          answer = U32(received.GetSource());
          const Kit::Key& key = received.GetSessionKey();
          answer.insert(answer.end(), key.GetData(), key.GetData() + key.GetSize());
        }
        if (WriteBlock(out, answer)) status = 0;
      }
      services.LogoutAndWait(bob.credentials);
    }
  }
  ::_exit(status);
}

// Bob's station process and the two pipes to it; however the test ends,
// the pipes close (Bob's station then logs out and ends) and it is waited for.
struct BobProcess {
  explicit BobProcess(const std::string& address) {
    int toBob[2], fromBob[2];
    if (::pipe(toBob) != 0) return;
    if (::pipe(fromBob) != 0) {
      ::close(toBob[0]);
      ::close(toBob[1]);
      return;
    }
    pid = ::fork();
    if (pid == 0) {
      ::close(toBob[1]);
      ::close(fromBob[0]);
      BobStation(address, toBob[0], fromBob[1]);
    }
    ::close(toBob[0]);
    ::close(fromBob[1]);
    to = toBob[1];
    from = fromBob[0];
  }
  ~BobProcess() { Wait(); }
  // Bob's exit status (-1 when it did not exit normally).
  int Wait() {
    if (to >= 0) ::close(to);
    if (from >= 0) ::close(from);
    to = from = -1;
    if (pid > 0) {
      ::waitpid(pid, &status, 0);
      pid = 0;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid = -1;
  int to = -1, from = -1;
  int status = -1;
};

TEST(BackEndServices, ATicketForAnotherLoggedInPrincipalCarriesOneSessionKeyForBoth) {
  const std::string address = Address(4);
  Backend backend(address);
  ASSERT_TRUE(backend.listening) << backend.server->Error();
  BobProcess bobStation(address);
  ASSERT_GT(bobStation.pid, 0);
  {
    StationKit kit;
    Kit::BackEndServices services;
    Login alice;
    ASSERT_TRUE(alice.Start(services, "alice", "alice-pw", address));
    ASSERT_TRUE(kit.ServeUntil([&] { return Ended(alice.call); }));
    ASSERT_EQ(alice.call.GetState(), CallContext::kCallSuccess) << std::hex << alice.outcome.GetCode();
    std::vector<uint8_t> bobId;
    ASSERT_TRUE(ReadBlock(bobStation.from, bobId)) << backend.server->Error();
    ASSERT_EQ(bobId.size(), 4u);
    const uint32_t aliceId = alice.credentials->GetPrincipalID();
    const uint32_t bob = bobId[0] | bobId[1] << 8 | bobId[2] << 16 | uint32_t(bobId[3]) << 24;
    ASSERT_NE(bob, aliceId);

    Kit::TicketManager& tickets = services.GetAuthenticationClient()->GetTicketManager();
    CallContext call;
    Kit::Ticket* ticket = nullptr;
    ASSERT_TRUE(tickets.AcquireTicket(&call, aliceId, bob, &ticket));
    ASSERT_TRUE(kit.ServeUntil([&] { return Ended(call); }));
    ASSERT_EQ(call.GetState(), CallContext::kCallSuccess);
    ASSERT_NE(ticket, nullptr);
    const Kit::Buffer& data = ticket->GetData();
    ASSERT_TRUE(WriteBlock(bobStation.to, std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetSize())));
    std::vector<uint8_t> answer;
    ASSERT_TRUE(ReadBlock(bobStation.from, answer));
    const Kit::Key& key = ticket->GetSessionKey();
    std::vector<uint8_t> expected = U32(aliceId);
    expected.insert(expected.end(), key.GetData(), key.GetData() + key.GetSize());
    EXPECT_EQ(answer, expected) << "Bob's key opens the ticket and finds Alice and the same session key";
    // Alice's own key does not open it.
    EXPECT_FALSE(Kit::Ticket(data, bob).Validate(services.GetAuthenticationClient()->GetEncryption()));
    tickets.ReleaseTicket(ticket);
    EXPECT_TRUE(services.LogoutAndWait(alice.credentials));
    EXPECT_FALSE(services.IsConnected());
  }
  EXPECT_EQ(bobStation.Wait(), 0);
}

}  // namespace
