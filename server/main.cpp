// backend: the game's online back end. It opens its database (migrating the
// schema), then either runs an operator command or serves until SIGTERM.
#include <arpa/inet.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Host/HostNetwork.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/PasswordKey.h"
#include "server/Accounts.h"
#include "server/Database.h"
#include "server/Log.h"
#include "server/Notifications.h"
#include "server/Options.h"
#include "server/SecureConnectionProtocol.h"
#include "server/TicketGrantingProtocol.h"

namespace backend {
namespace {

// One line of standard input into buf (without its line end), echo off on a
// terminal. The size read, or -1 when the line is too long or input fails.
long ReadPassword(uint8_t* buf, size_t capacity) {
  const bool tty = isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (tty && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fputs("password: ", stderr);
  }
  size_t size = 0;
  bool tooLong = false, failed = false;
  for (;;) {
    uint8_t c;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0 || c == '\n') break;
    if (size < capacity) {
      buf[size++] = c;
    } else {
      tooLong = true;
    }
  }
  if (size > 0 && buf[size - 1] == '\r') --size;
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
  }
  return failed || tooLong ? -1 : static_cast<long>(size);
}

int AddAccount(Database& db, const std::string& name) {
  if (std::string why = CheckName(name); !why.empty()) {
    Log(kError, "add-account: %s", why.c_str());
    return 2;
  }
  uint8_t password[kMaxPasswordBytes];
  const long size = ReadPassword(password, sizeof password);
  if (size < 0) {
    Kit::PasswordKey::Wipe(password, sizeof password);
    Log(kError, "add-account: the password could not be read or is longer than %zu bytes", kMaxPasswordBytes);
    return 2;
  }
  uint32_t id = 0;
  std::string error;
  const AddResult r = AddPrincipal(db, name, password, static_cast<size_t>(size), &id, &error);
  Kit::PasswordKey::Wipe(password, sizeof password);
  switch (r) {
    case AddResult::kAdded: Log(kInfo, "added principal %u '%s'", id, name.c_str()); return 0;
    case AddResult::kNameTaken: Log(kError, "add-account: the name '%s' is taken", name.c_str()); return 1;
    case AddResult::kRefused: Log(kError, "add-account: %s", error.c_str()); return 2;
    case AddResult::kFailed: break;
  }
  Log(kError, "add-account: the database failed: %s", error.c_str());
  return 1;
}

int Notify(Database& db, const Options& options) {
  // Only accounts have stations to notify, not the back end's own services.
  if (std::string why = CheckName(options.commandArgument); !why.empty()) {
    Log(kError, "notify: %s", why.c_str());
    return 2;
  }
  Principal p;
  std::string error;
  if (!FindPrincipal(db, options.commandArgument, &p, &error)) {
    if (!error.empty()) {
      Log(kError, "notify: the database failed: %s", error.c_str());
      return 1;
    }
    Log(kError, "notify: there is no principal '%s'", options.commandArgument.c_str());
    return 1;
  }
  Kit::NotificationEvent event;
  for (int i = 0; i < 4; ++i) event.values[i] = options.notifyValues[i];
  event.text = Kit::String(options.notifyText.c_str());
  if (!QueueNotification(db, p.id, event, &error)) {
    Log(kError, "notify: the database failed: %s", error.c_str());
    return 1;
  }
  Log(kInfo, "queued a notification for principal %u '%s'", p.id, options.commandArgument.c_str());
  return 0;
}

// The access key's seed from the file: false, with error set, when the file
// cannot be read or its contents are refused.
bool ReadAccessKey(const std::string& path, uint8_t* seed, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = "--access-key-file: cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  // One byte more than any acceptable file, so that a longer one is seen.
  std::string contents(kMaxAccessKeyBytes + 3, '\0');
  const size_t n = std::fread(contents.data(), 1, contents.size(), f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  contents.resize(n);
  if (failed) {
    *error = "--access-key-file: cannot read '" + path + "'";
    return false;
  }
  if (!AccessKeySeed(contents, seed, error)) {
    *error = "--access-key-file: '" + path + "' " + *error;
    return false;
  }
  return true;
}

// The kit's own log lines (a dropped datagram, a refused port) join the back
// end's on standard error.
class KitLogDevice : public Kit::LogDevice {
 public:
  void Output(const Kit::LogEntry& entry) override { Log(kNotice, "kit: %s", entry.GetText()); }
};

std::string AddressText(uint32_t address) {
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// The connections' listener: every message and event goes to the broker,
// which runs the calls as scheduler jobs.
class BrokerListener : public Kit::EndPointEventHandler {
 public:
  explicit BrokerListener(Kit::ProtocolRequestBroker* broker) : broker_(broker) {}
  void OnMessageReceived(Kit::EndPoint* endPoint, Kit::PacketIn* packet) override {
    broker_->OnMessageReceived(endPoint, packet);
  }
  void OnEndPointEvent(Kit::EndPoint* endPoint, uint32_t code) override { broker_->OnEndPointEvent(endPoint, code); }

 private:
  Kit::ProtocolRequestBroker* broker_;
};

// The service stream: RUDP stream type 3; the back end's services answer on
// stream port 1 of their UDP ports.
constexpr uint8_t kServiceStreamType = 3;
constexpr uint8_t kServiceStreamPort = 1;

int Serve(Database& db, const Options& options, uint8_t accessSeed) {
  // Every thread the kit starts inherits the blocked signals; this one
  // takes them with sigwait.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  const uint16_t auth = options.basePort, secure = static_cast<uint16_t>(options.basePort + 1);
  const std::string address = AddressText(options.address == 0 ? 0x7F000001 : options.address);
  // The secure service's URL in every login's answer, in the form stations
  // connect: it names the service's principal (2) and connection (1), which
  // the secure connect asks a ticket for. A back end on every interface
  // cannot know which address a station reached it at: it leaves the URL
  // empty, and the station builds the same URL from the address it logged
  // in at.
  const std::string secureUrl = options.address == 0 ? std::string()
                                                     : "rudps:/address=" + address + ";port=" + std::to_string(secure) +
                                                           ";stream=3;sid=1;PID=2;CID=1;type=2";
  TicketGranting service(db, secureUrl);
  std::string error;
  if (!service.Start(&error)) {
    Log(kError, "the authentication service cannot start: %s", error.c_str());
    return 1;
  }
  // This back end's name in the database: one host serves one UDP port of an
  // address once, so that a restarted back end finds what it left.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "localhost");
  SecureConnections connections(db, std::string(host) + "/" + AddressText(options.address) + ":" + std::to_string(secure),
                                "rudp:/address=" + address + ";port=" + std::to_string(secure) + ";sid=1");
  if (!connections.Start(&error)) {
    Log(kError, "the secure-connection service cannot start: %s", error.c_str());
    return 1;
  }
  Kit::Core* core = Kit::Core::Acquire();
  // Datagrams are received inside the scheduler's dispatch, on the one
  // thread that runs the calls: a receive thread would take the transport's
  // lock and then the scheduler's, while a call answering takes them the
  // other way round.
  Kit::RootTransport::UseThreads(false);
  Kit::Host::SetBindAddress(options.address);
  Kit::Network* network = Kit::Network::AcquireInstance();
  network->GetChecksumSeeds().Set(kServiceStreamType, accessSeed);
  Kit::RootTransport& root = network->GetRootTransport();
  int status = 0;
  {
    Kit::ProtocolRequestBroker broker;
    TicketGrantingProtocol protocol(service);
    broker.RegisterProtocol(&protocol, tgs::kProtocolId);
    BrokerListener listener(&broker);
    Kit::RUDPTransport transport(kServiceStreamType);
    Kit::ConnectionManager manager(&listener);
    manager.AddTransport(&transport, true);
    // The secure connections: their own transport and broker, where every
    // call runs as the connection's principal.
    Kit::ProtocolRequestBroker secureBroker;
    SecureConnectionProtocol secureProtocol(connections);
    TicketGrantingProtocol secureTickets(service);
    secureBroker.RegisterProtocol(&secureProtocol, scp::kProtocolId);
    secureBroker.RegisterProtocol(&secureTickets, tgs::kProtocolId);
    SecureListener secureListener(&secureBroker, &connections);
    Notifier notifier(db, connections, secureBroker);
    if (!notifier.Start(&error)) {
      Log(kError, "notifications cannot start: %s", error.c_str());
      status = 1;
    }
    // A root transport routes by stream byte whatever port a datagram came
    // on, and both services answer on stream 3:1: the secure port has a
    // root of its own, with the same checksum seeds.
    Kit::RootTransport secureRoot(network->GetChecksumSeeds());
    Kit::RUDPTransport secureTransport(kServiceStreamType);
    SecureConnectionManager secureManager(connections, &secureListener);
    secureManager.AddTransport(&secureTransport, true);
    if (status != 0) {
    } else if (!transport.Open(root, auth, kServiceStreamPort) || !secureTransport.Open(secureRoot, secure, kServiceStreamPort) ||
        !root.StartListen(auth) || !secureRoot.StartListen(secure)) {
      Log(kError, "cannot listen on UDP %s:%u and :%u (is another back end running?)",
          AddressText(options.address).c_str(), auth, secure);
      status = 1;
    } else {
      Log(kInfo, "listening on UDP %s:%u (authentication) and :%u (secure connections)",
          AddressText(options.address).c_str(), auth, secure);
      // The calls run here, one at a time: the database is this thread's.
      std::atomic<bool> stopping{false};
      std::thread dispatcher([&] {
        while (!stopping) {
          Kit::Scheduler::Dispatch(core->GetScheduler(), 20, 0);
          notifier.Service();
        }
      });
      int signal = 0;
      while (sigwait(&stop, &signal) != 0) {
      }
      Log(kInfo, "%s: stopping", signal == SIGTERM ? "SIGTERM" : "SIGINT");
      stopping = true;
      dispatcher.join();
    }
    secureManager.SetAcceptRequests(false);
    secureTransport.Close();
    transport.Close();
    secureRoot.StopListen(secure);
    root.StopListen(auth);
    secureBroker.UnregisterProtocol(&secureTickets);
    secureBroker.UnregisterProtocol(&secureProtocol);
    broker.UnregisterProtocol(&protocol);
    // The transports' periodic jobs, let go above, end at their next run.
    for (int i = 0; i < 10; ++i) Kit::Scheduler::Dispatch(core->GetScheduler(), 10, 0);
  }
  Kit::Network::ReleaseInstance();
  Kit::Core::Release();
  if (status == 0) Log(kInfo, "stopped");
  return status;
}

int Run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "backend: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Kit::EventLog::GetInstance()->SetDevice(new KitLogDevice);
  Kit::TraceLog::GetInstance()->SetDevice(new KitLogDevice);
  const char* const levels[] = {"debug", "info", "notice", "warning", "error"};
  for (int i = 0; i < 5; ++i) {
    if (options.logLevel == levels[i]) SetLogLevel(static_cast<LogLevel>(i));
  }
  std::unique_ptr<Database> db = options.dataDir.empty() ? Database::OpenPostgres(options.databaseUrl, &error)
                                                         : Database::OpenSqlite(options.dataDir, &error);
  if (!db) {
    Log(kError, "%s", error.c_str());
    return 1;
  }
  std::string ignored;  // a new database has no version table yet
  const int before = SchemaVersion(*db, &ignored);
  if (!Migrate(*db, &error)) {
    Log(kError, "the schema could not be brought up to date: %s", error.c_str());
    return 1;
  }
  // The URL may carry a password: it is never logged, only which database.
  Log(kInfo, "database: %s, schema version %d%s",
      options.dataDir.empty() ? "PostgreSQL" : (options.dataDir + "/backend.sqlite3").c_str(), kSchemaVersion,
      before == kSchemaVersion ? "" : " (migrated)");
  if (options.command == "add-account") return AddAccount(*db, options.commandArgument);
  if (options.command == "notify") return Notify(*db, options);
  uint8_t accessSeed = 0;
  if (!options.accessKeyFile.empty() && !ReadAccessKey(options.accessKeyFile, &accessSeed, &error)) {
    Log(kError, "%s", error.c_str());
    return 2;
  }
  return Serve(*db, options, accessSeed);
}

}  // namespace
}  // namespace backend

int main(int argc, char** argv) { return backend::Run(argc, argv); }
