// Logins against the back end as its own process: N simulated stations,
// each on a loopback address of its own, log in and out again and again for
// a fixed time, as a station does against the back end today: the RUDP
// connect to the authentication service, the ticket-granting Login with the
// proof (opening the login data with the password key), the disconnect.
// Each account's key is derived once before the timed run: the derivation
// is the station's cost, not the server's.
//
// Cases: one back end on SQLite pinned to one CPU; one, and two, back ends
// on one PostgreSQL database, each pinned to a CPU of its own (skipped when
// PostgreSQL's server is not installed); and, as the reference, the same N
// stations exchanging the same datagrams with a plain UDP echo pinned the
// same way: the client datagrams of one real login, captured through a
// relay, sent flight by flight (a flight: the datagrams a station sends
// before its peer's next answer), each flight waiting for its echoes.
//
// CPUs: the first CPU this process may use runs the (first) back end and
// the echo, the second the second back end; the rest run the stations and
// PostgreSQL. Run it pinned, e.g. `taskset -c 2-14 bin/bench_backend`.
// Counters: logins_per_s, p50_ms, p99_ms, failed (logins that did not end
// in success: a refused connect or login, a failed proof or time-out).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <glob.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/online/Process.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Host/HostNetwork.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Services/AuthenticationClient.h"
#include "server/Accounts.h"
#include "server/Database.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kAuthPort = 13015;
// Stations of one worker process: each RUDP transport of a process takes a
// stream port of its own (1 to 15) on the kit's root transport.
constexpr int kStationsPerWorker = 15;
constexpr int kMaxSamples = 200000;
constexpr double kWarmSeconds = 0.5;
constexpr double kMeasureSeconds = 3.0;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &set)) cpus.push_back(c);
    }
  }
  return cpus;
}

void PinTo(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

std::string CpuList(const std::vector<int>& cpus) {
  std::string s;
  for (int c : cpus) s += (s.empty() ? "" : ",") + std::to_string(c);
  return s;
}

// Which CPUs run what.
struct CpuPlan {
  int server[2];
  std::vector<int> clients;
};

CpuPlan PlanCpus() {
  const std::vector<int> all = AllowedCpus();
  CpuPlan p{};
  p.server[0] = all.empty() ? 0 : all[0];
  p.server[1] = all.size() > 1 ? all[1] : p.server[0];
  if (all.size() > 2) p.clients.assign(all.begin() + 2, all.end());
  if (p.clients.empty()) p.clients = all;
  return p;
}

uint32_t Ip(int a, int b, int c, int d) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
         static_cast<uint32_t>(d);
}

std::string IpText(uint32_t address) {
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// Loopback addresses of this run: the servers' and the stations', apart
// from other runs and tests by the process ID.
uint32_t ServerAddress(int server) { return Ip(127, 90, getpid() % 250 + 1, server + 1); }
uint32_t StationAddress(int worker, int station) { return Ip(127, 91 + worker, getpid() % 250 + 1, station + 1); }

// --- what the workers share with the parent

struct Schedule {
  std::atomic<int> ready{0};
  std::atomic<int> go{0};
  int64_t begin = 0, measureFrom = 0, end = 0;
};

struct WorkerResult {
  std::atomic<int> finished{0};
  uint64_t logins = 0;  // ended in success within the measured window
  uint64_t failed = 0;
  double phaseMs[4] = {};  // connect, login, disconnects, secure connect: sums over the logins measured
  uint32_t samples = 0;
  float ms[kMaxSamples];
  char error[200] = {};
};

template <typename T>
T* SharedArray(size_t n) {
  void* p = mmap(nullptr, sizeof(T) * n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  for (size_t i = 0; i < n; ++i) new (static_cast<T*>(p) + i) T();
  return static_cast<T*>(p);
}

template <typename T>
void FreeShared(T* p, size_t n) {
  if (p != nullptr) munmap(p, sizeof(T) * n);
}

void WaitForGo(Schedule* s) {
  s->ready.fetch_add(1);
  while (s->go.load() == 0) usleep(1000);
}

// Phase sums: the authentication connect, the login, the disconnects,
// the secure connect.
constexpr int kSlots = 4;

void Record(WorkerResult* out, int64_t started, int64_t ended, const Schedule* s, const int64_t* phases = nullptr) {
  if (ended < s->measureFrom || ended > s->end) return;
  ++out->logins;
  if (started >= s->measureFrom && out->samples < kMaxSamples) {
    out->ms[out->samples++] = static_cast<float>(static_cast<double>(ended - started) / 1e6);
    if (phases != nullptr) {
      // connected, logged in, disconnected, secure connected (0: not taken)
      auto ms = [](int64_t a, int64_t b) { return static_cast<double>(b - a) / 1e6; };
      out->phaseMs[0] += ms(started, phases[0]);
      out->phaseMs[1] += ms(phases[0], phases[1]);
      if (phases[3] == 0) {
        out->phaseMs[2] += ms(phases[1], ended);
      } else {
        out->phaseMs[2] += ms(phases[1], phases[2]) + ms(phases[3], ended);
        out->phaseMs[3] += ms(phases[2], phases[3]);
      }
    }
  }
}

// --- accounts

struct Account {
  std::string name;
  uint8_t key[Kit::PasswordKey::kKeySize];
};

// Adds one account per station and derives each one's login key.
bool AddAccounts(backend::Database& db, int n, std::vector<Account>* out, std::string* error) {
  if (!backend::Migrate(db, error)) return false;
  for (int i = 0; i < n; ++i) {
    Account a;
    a.name = "station" + std::to_string(i);
    const std::string password = "bench-pw-" + std::to_string(i);
    uint32_t id = 0;
    const auto* pw = reinterpret_cast<const uint8_t*>(password.data());
    if (backend::AddPrincipal(db, a.name, pw, password.size(), &id, error) != backend::AddResult::kAdded) {
      if (error->empty()) *error = "cannot add " + a.name;
      return false;
    }
    Kit::Key key;
    if (!Kit::PasswordKey::Derive(pw, password.size(), Kit::PasswordKey::LoginRounds(id), key) ||
        key.GetSize() != sizeof a.key) {
      *error = "no key for " + a.name;
      return false;
    }
    std::memcpy(a.key, key.GetData(), sizeof a.key);
    out->push_back(a);
  }
  return true;
}

// The tickets one lifetime of logins at the mark's rate leaves (1,000 a
// second for the hour a ticket lives), none of them expired yet: the table
// as a back end that has served an hour finds it.
constexpr int64_t kTicketsAfterAnHour = 3'600'000;

bool FillTickets(backend::Database& db, int64_t count, std::string* error) {
  backend::Principal p;
  if (!backend::FindPrincipal(db, "station0", &p, error)) return false;
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const bool pg = db.GetDialect() == backend::Database::Dialect::kPostgres;
  const std::string rows =
      pg ? "SELECT $1::BIGINT, $1::BIGINT, '\\x00112233445566778899aabbccddeeff'::BYTEA, $2::BIGINT, "
           "$2::BIGINT + 3600 + i / 1000 FROM generate_series(1, $3::BIGINT) AS i"
         : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $3) "
           "SELECT $1, $1, x'00112233445566778899aabbccddeeff', $2, $2 + 3600 + i / 1000 FROM n";
  return db.Execute(
             "INSERT INTO tickets (source_principal, target_principal, session_key, issued_at, expires_at) " + rows,
             {int64_t{p.id}, now, count}, nullptr, error) == backend::Outcome::kOk;
}

// --- the stations: the kit's side of a login, many to a process

class Station {
 public:
  // With secure, a login goes on as a station's does once the back end
  // serves secure connections: the authentication connection closed, the
  // secure connection made with the login's ticket, and closed again.
  Station(Kit::RootTransport& root, uint32_t address, uint8_t streamPort, uint32_t server, const Account& account,
          bool secure)
      : account_(account),
        key_(account.key, sizeof account.key),
        manager_(static_cast<Kit::EndPointEventHandler*>(nullptr)),
        secure_(secure) {
    manager_.AddTransport(&transport_, true);
    Kit::Host::SetBindAddress(address);
    ok_ = root.StartListen(0, &port_) && transport_.Open(root, port_, streamPort) && own_.SetKey(key_);
    client_.SetEndPoint(nullptr);
    ok_ = ok_ && broker_.RegisterProtocol(&client_, Kit::TicketGranting::kProtocolId);
    url_ = Kit::StationURL("rudp:/");
    url_.SetInetAddress(server, kAuthPort);
    url_.SetStreamID(1);
    secureUrl_ = Kit::StationURL("rudp:/");
    secureUrl_.SetInetAddress(server, kAuthPort + 1);
    secureUrl_.SetStreamID(1);
  }
  bool IsOk() const { return ok_; }

  // One step of the login's state machine: true when a login ended now
  // (*success says how).
  bool Step(bool* success) {
    switch (state_) {
      case kIdle:
        started_ = NowNs();
        std::fill(std::begin(phases_), std::end(phases_), 0);
        connect_ = new Kit::CallContext;
        if (!manager_.Connect(connect_, nullptr, nullptr, {url_}, &endPoint_, 5000)) return Fail(success);
        state_ = kConnecting;
        return false;
      case kConnecting: {
        if (!Kit::CallContext::IsFinal(connect_->GetState())) return false;
        const bool connected = connect_->GetState() == Kit::CallContext::kCallSuccess && endPoint_ != nullptr;
        Drop(connect_);
        if (!connected) return Fail(success);
        phases_[kConnected] = NowNs();
        endPoint_->SetEventHandler(&broker_);
        client_.SetEndPoint(endPoint_);
        login_ = new Kit::ProtocolCallContext;
        if (!client_.CallLogin(login_, Kit::String(account_.name.c_str()), &result_, &principal_, &loginData_,
                               &connection_, &extra_)) {
          return Disconnect(false, kDisconnecting);
        }
        state_ = kLoggingIn;
        return false;
      }
      case kLoggingIn: {
        if (!Kit::CallContext::IsFinal(login_->GetState())) return false;
        bool proved = login_->GetState() == Kit::CallContext::kCallSuccess && result_.IsSuccess();
        Drop(login_);
        phases_[kLoggedIn] = NowNs();
        // The proof: the login data opens with the password key (and, for
        // the secure connection, holds the ticket and its session key).
        if (proved) proved = Kit::Tickets::ReadTicketAnswer(loginData_, own_, &session_, &target_, &ticket_);
        return Disconnect(proved, kDisconnecting);
      }
      case kDisconnecting: {
        if (!Kit::CallContext::IsFinal(disconnect_->GetState())) return false;
        const bool done = disconnect_->GetState() == Kit::CallContext::kCallSuccess;
        Drop(disconnect_);
        Release();
        phases_[kDisconnected] = NowNs();
        if (!secure_ || !done || !proved_) {
          state_ = kIdle;
          *success = done && proved_;
          return true;
        }
        request_ = Kit::Buffer(256);
        connect_ = new Kit::CallContext;
        if (!Kit::Tickets::MakeConnectionRequest(ticket_, session_, principal_, 0, ++check_, request_) ||
            !manager_.Connect(connect_, &request_, nullptr, {secureUrl_}, &endPoint_, 5000)) {
          return Fail(success);
        }
        state_ = kSecureConnecting;
        return false;
      }
      case kSecureConnecting: {
        if (!Kit::CallContext::IsFinal(connect_->GetState())) return false;
        const bool connected = connect_->GetState() == Kit::CallContext::kCallSuccess && endPoint_ != nullptr;
        Drop(connect_);
        if (!connected) return Fail(success);
        phases_[kSecureConnected] = NowNs();
        return Disconnect(true, kSecureDisconnecting);
      }
      case kSecureDisconnecting: {
        if (!Kit::CallContext::IsFinal(disconnect_->GetState())) return false;
        const bool done = disconnect_->GetState() == Kit::CallContext::kCallSuccess;
        Drop(disconnect_);
        Release();
        state_ = kIdle;
        *success = done;
        return true;
      }
    }
    return false;
  }
  int64_t GetStarted() const { return started_; }
  // When each step ended (kPhaseCount; those not taken 0).
  enum Phase { kConnected, kLoggedIn, kDisconnected, kSecureConnected, kPhaseCount };
  const int64_t* GetPhases() const { return phases_; }

 private:
  enum State { kIdle, kConnecting, kLoggingIn, kDisconnecting, kSecureConnecting, kSecureDisconnecting };

  bool Disconnect(bool proved, State next) {
    proved_ = proved;
    disconnect_ = new Kit::CallContext;
    if (!manager_.Disconnect(disconnect_, endPoint_)) {
      Drop(disconnect_);
      Release();
      state_ = kIdle;
      return true;
    }
    state_ = next;
    return false;
  }
  bool Fail(bool* success) {
    Release();
    state_ = kIdle;
    *success = false;
    return true;
  }
  void Release() {
    client_.SetEndPoint(nullptr);
    if (endPoint_ != nullptr) {
      endPoint_->SetEventHandler(nullptr);
      endPoint_->GetTransport()->ReleaseEndPoint(endPoint_);
      endPoint_ = nullptr;
    }
  }
  // The kit's jobs may still hold the context: it goes with the last reference.
  template <typename T>
  static void Drop(T*& context) {
    if (context != nullptr) context->ReleaseRef();
    context = nullptr;
  }

  const Account& account_;
  Kit::Key key_;
  Kit::KerberosEncryption own_;
  Kit::RUDPTransport transport_{3};
  Kit::ConnectionManager manager_;
  Kit::ProtocolRequestBroker broker_;
  Kit::TicketGrantingProtocolClient client_;
  Kit::StationURL url_, secureUrl_;
  const bool secure_;
  uint16_t port_ = 0;
  bool ok_ = false;
  State state_ = kIdle;
  int64_t started_ = 0;
  int64_t phases_[kPhaseCount] = {};
  Kit::CallContext* connect_ = nullptr;
  Kit::ProtocolCallContext* login_ = nullptr;
  Kit::CallContext* disconnect_ = nullptr;
  Kit::EndPoint* endPoint_ = nullptr;
  Kit::Result result_;
  uint32_t principal_ = 0;
  Kit::Buffer loginData_{1024};
  Kit::SvcConnectionData connection_;
  Kit::String extra_;
  bool proved_ = false;
  Kit::Key session_;
  uint32_t target_ = 0;
  Kit::Buffer ticket_{1};
  Kit::Buffer request_{1};
  uint32_t check_ = 0;
};

// The stations' kit logs (drops of the server's late resends of ended
// connections) are not the benchmark's output.
class QuietLog : public Kit::LogDevice {
 public:
  void Output(const Kit::LogEntry&) override {}
};

// A worker process's stations against servers[i % servers] until the
// schedule ends; with maxLogins > 0, until that many logins ended.
void KitWorker(int worker, const std::vector<const Account*>& accounts, const std::vector<uint32_t>& servers,
               Schedule* schedule, WorkerResult* out, int maxLogins, bool secure) {
  Kit::EventLog::GetInstance()->SetDevice(new QuietLog);
  Kit::TraceLog::GetInstance()->SetDevice(new QuietLog);
  Kit::Core* core = Kit::Core::Acquire();
  Kit::RootTransport::UseThreads(false);
  Kit::Network* network = Kit::Network::AcquireInstance();
  std::vector<std::unique_ptr<Station>> stations;
  for (size_t i = 0; i < accounts.size(); ++i) {
    stations.push_back(std::make_unique<Station>(network->GetRootTransport(), StationAddress(worker, int(i)),
                                                 static_cast<uint8_t>(i + 1), servers[i % servers.size()], *accounts[i],
                                                 secure));
    if (!stations.back()->IsOk()) {
      std::snprintf(out->error, sizeof out->error, "station %zu of worker %d cannot open its transport", i, worker);
      stations.pop_back();
    }
  }
  WaitForGo(schedule);
  int ended = 0;
  while (NowNs() < schedule->end && (maxLogins == 0 || ended < maxLogins)) {
    Kit::Scheduler::Dispatch(core->GetScheduler(), 1, 0);
    // A station's kit receives on a thread of its own as datagrams come; on
    // the host the stations receive here, between passes, so that the
    // times measured are the server's and the network's, not the receive
    // job's period.
    network->GetRootTransport().ServiceReceive();
    for (auto& s : stations) {
      bool success = false;
      const int64_t started = s->GetStarted();
      if (!s->Step(&success)) continue;
      ++ended;
      if (success) {
        Record(out, started, NowNs(), schedule, s->GetPhases());
      } else if (NowNs() >= schedule->measureFrom) {
        ++out->failed;
      }
    }
  }
  out->finished = 1;
  // The process ends here, its connections with it: the server times them out.
  std::fflush(nullptr);
  _exit(0);
}

// --- the echo reference

// One login's exchange as the station sends it: flights of datagrams.
struct Datagram {
  uint16_t port;  // the service's: authentication or secure connections
  std::vector<uint8_t> bytes;
};
struct Exchange {
  std::vector<std::vector<Datagram>> flights;
  size_t sent = 0, received = 0, bytes = 0;
};

// A plain UDP echo on the back end's two ports: every datagram goes back to its sender.
[[noreturn]] void EchoServer(uint32_t address, int cpu) {
  PinTo({cpu});
  pollfd polled[2];
  for (int i = 0; i < 2; ++i) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(kAuthPort + i));
    a.sin_addr.s_addr = htonl(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(1);
    polled[i] = {fd, POLLIN, 0};
  }
  uint8_t bytes[2048];
  for (;;) {
    poll(polled, 2, -1);
    for (const pollfd& p : polled) {
      sockaddr_in from{};
      socklen_t size = sizeof from;
      ssize_t n;
      while ((n = recvfrom(p.fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &size)) >= 0) {
        sendto(p.fd, bytes, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), size);
        size = sizeof from;
      }
    }
  }
}

void EchoWorker(int worker, int stations, const std::vector<uint32_t>& servers, const Exchange& exchange,
                Schedule* schedule, WorkerResult* out) {
  struct Client {
    int fd = -1;
    sockaddr_in server{};
    size_t flight = 0, pending = 0;
    int64_t started = 0, lastSent = 0;
  };
  std::vector<Client> clients(static_cast<size_t>(stations));
  std::vector<pollfd> polled;
  for (int i = 0; i < stations; ++i) {
    Client& c = clients[static_cast<size_t>(i)];
    c.fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(StationAddress(worker, i));
    if (c.fd < 0 || bind(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::snprintf(out->error, sizeof out->error, "echo station %d cannot bind", i);
    }
    c.server.sin_family = AF_INET;
    c.server.sin_port = htons(kAuthPort);
    c.server.sin_addr.s_addr = htonl(servers[static_cast<size_t>(i) % servers.size()]);
    polled.push_back({c.fd, POLLIN, 0});
  }
  auto sendFlight = [&](Client& c) {
    for (const Datagram& d : exchange.flights[c.flight]) {
      sockaddr_in to = c.server;
      to.sin_port = htons(d.port);
      sendto(c.fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    c.pending = exchange.flights[c.flight].size();
    c.lastSent = NowNs();
  };
  auto start = [&](Client& c) {
    c.flight = 0;
    c.started = NowNs();
    sendFlight(c);
  };
  WaitForGo(schedule);
  for (Client& c : clients) start(c);
  while (NowNs() < schedule->end) {
    poll(polled.data(), polled.size(), 1);
    for (size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      uint8_t bytes[2048];
      while ((polled[i].revents & POLLIN) != 0 && recv(c.fd, bytes, sizeof bytes, 0) >= 0) {
        if (c.pending > 0 && --c.pending == 0) {
          if (++c.flight < exchange.flights.size()) {
            sendFlight(c);
          } else {
            Record(out, c.started, NowNs(), schedule);
            start(c);
          }
        }
      }
      // A datagram lost on the way (a full socket buffer): the login failed.
      if (NowNs() - c.lastSent > 500'000'000) {
        if (NowNs() >= schedule->measureFrom) ++out->failed;
        start(c);
      }
    }
  }
  out->finished = 1;
  _exit(0);
}

// Records one login's datagrams between a station and the back end, on
// both of its ports.
class Relay {
 public:
  Relay(uint32_t address, uint32_t server) : server_(server) {
    ok_ = true;
    for (int i = 0; i < 2; ++i) {
      fds_[i] = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(kAuthPort + i));
      a.sin_addr.s_addr = htonl(address);
      ok_ = ok_ && fds_[i] >= 0 && bind(fds_[i], reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    if (ok_) thread_ = std::thread([this] { Run(); });
  }
  ~Relay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  bool IsOk() const { return ok_; }
  Exchange Take() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    Exchange e;
    bool lastFromStation = false;
    for (const auto& [fromStation, d] : log_) {
      if (!fromStation) {
        ++e.received;
        lastFromStation = false;
        continue;
      }
      if (!lastFromStation || e.flights.empty()) e.flights.emplace_back();
      e.flights.back().push_back(d);
      ++e.sent;
      e.bytes += d.bytes.size();
      lastFromStation = true;
    }
    return e;
  }

 private:
  void Run() {
    sockaddr_in station{};
    bool knowStation = false;
    pollfd polled[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    while (!stop_) {
      if (poll(polled, 2, 10) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if ((polled[i].revents & POLLIN) == 0) continue;
        const uint16_t port = static_cast<uint16_t>(kAuthPort + i);
        uint8_t bytes[2048];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = recvfrom(fds_[i], bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) continue;
        const bool fromServer = ntohl(from.sin_addr.s_addr) == server_ && ntohs(from.sin_port) == port;
        sockaddr_in to{};
        if (fromServer) {
          if (!knowStation) continue;
          to = station;
        } else {
          station = from;
          knowStation = true;
          to.sin_family = AF_INET;
          to.sin_port = htons(port);
          to.sin_addr.s_addr = htonl(server_);
        }
        log_.emplace_back(!fromServer, Datagram{port, std::vector<uint8_t>(bytes, bytes + n)});
        sendto(fds_[i], bytes, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
    }
  }
  uint32_t server_;
  int fds_[2] = {-1, -1};
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::pair<bool, Datagram>> log_;
};

// --- running a round

struct Round {
  double loginsPerSecond = 0, p50 = 0, p99 = 0, mean = 0;
  double phaseMs[4] = {};
  uint64_t failed = 0, logins = 0;
  std::string error;
};

// Forks the workers (each pinned to one of the client CPUs, stations
// split evenly), lets them run warm-up and measurement, and gathers.
template <typename Body>
Round RunRound(int stations, const CpuPlan& plan, double measureSeconds, Body body) {
  Round r;
  const int workers = (stations + kStationsPerWorker - 1) / kStationsPerWorker;
  Schedule* schedule = SharedArray<Schedule>(1);
  WorkerResult* results = SharedArray<WorkerResult>(static_cast<size_t>(workers));
  if (schedule == nullptr || results == nullptr) {
    r.error = "no shared memory";
    return r;
  }
  std::vector<pid_t> pids;
  int first = 0;
  for (int w = 0; w < workers; ++w) {
    const int count = stations / workers + (w < stations % workers ? 1 : 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      PinTo({plan.clients[static_cast<size_t>(w) % plan.clients.size()]});
      body(w, first, count, schedule, &results[w]);
      _exit(0);
    }
    pids.push_back(pid);
    first += count;
  }
  const int64_t setupDeadline = NowNs() + 60'000'000'000;
  while (schedule->ready.load() < workers && NowNs() < setupDeadline) usleep(1000);
  schedule->begin = NowNs() + 10'000'000;
  schedule->measureFrom = schedule->begin + static_cast<int64_t>(kWarmSeconds * 1e9);
  schedule->end = schedule->measureFrom + static_cast<int64_t>(measureSeconds * 1e9);
  schedule->go = 1;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  std::vector<float> all;
  for (int w = 0; w < workers; ++w) {
    const WorkerResult& res = results[w];
    if (res.error[0] != 0 && r.error.empty()) r.error = res.error;
    if (res.finished == 0 && r.error.empty()) r.error = "worker " + std::to_string(w) + " did not finish";
    r.logins += res.logins;
    r.failed += res.failed;
    for (int p = 0; p < 4; ++p) r.phaseMs[p] += res.phaseMs[p];
    all.insert(all.end(), res.ms, res.ms + res.samples);
  }
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    r.p50 = all[all.size() / 2];
    r.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    double sum = 0;
    for (float v : all) sum += v;
    r.mean = sum / static_cast<double>(all.size());
    for (double& p : r.phaseMs) p /= static_cast<double>(all.size());
  }
  r.loginsPerSecond = static_cast<double>(r.logins) / measureSeconds;
  FreeShared(schedule, 1);
  FreeShared(results, static_cast<size_t>(workers));
  return r;
}

Round RunKitRound(int stations, const CpuPlan& plan, const std::vector<Account>& accounts,
                  const std::vector<uint32_t>& servers, bool secure, double seconds = kMeasureSeconds,
                  int maxLogins = 0) {
  return RunRound(stations, plan, seconds, [&](int w, int first, int count, Schedule* s, WorkerResult* out) {
    std::vector<const Account*> mine;
    for (int i = 0; i < count; ++i) mine.push_back(&accounts[static_cast<size_t>(first + i)]);
    KitWorker(w, mine, servers, s, out, maxLogins, secure);
  });
}

// Every case's figures, for the summary after the run: which case, the
// stations, logins a second and the 99th percentile.
struct Figure {
  std::string what;
  int stations;
  double loginsPerSecond, p99;
};
std::vector<Figure>& Figures() {
  static std::vector<Figure> figures;
  return figures;
}

void Report(benchmark::State& state, const Round& r, const char* what) {
  if (r.error.empty()) Figures().push_back({what, static_cast<int>(state.range(0)), r.loginsPerSecond, r.p99});
  state.counters["logins_per_s"] = r.loginsPerSecond;
  state.counters["p50_ms"] = r.p50;
  state.counters["p99_ms"] = r.p99;
  state.counters["mean_ms"] = r.mean;
  state.counters["failed"] = static_cast<double>(r.failed);
  if (r.phaseMs[0] + r.phaseMs[1] + r.phaseMs[2] > 0) {
    state.counters["connect_ms"] = r.phaseMs[0];
    state.counters["login_ms"] = r.phaseMs[1];
    state.counters["disconnect_ms"] = r.phaseMs[2];
    if (r.phaseMs[3] > 0) state.counters["secure_connect_ms"] = r.phaseMs[3];
  }
  std::fprintf(stderr, "%s, %d stations: %.0f logins a second, p50 %.2f ms, p99 %.2f ms, %llu failed\n", what,
               static_cast<int>(state.range(0)), r.loginsPerSecond, r.p50, r.p99,
               static_cast<unsigned long long>(r.failed));
}

// --- the back ends

// The back end beside this program (both in the build's bin folder).
std::string BackendPath() {
  std::error_code ignored;
  return (std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path() / "backend").string();
}

class BackendProcess {
 public:
  BackendProcess(const std::vector<std::string>& storage, uint32_t address, int cpu, const std::string& scratch,
                 const std::string& tag) {
    std::vector<std::string> argv = {"/usr/bin/taskset", "-c", std::to_string(cpu), BackendPath()};
    argv.insert(argv.end(), storage.begin(), storage.end());
    // Every login is logged at info level; a back end under load logs only what is wrong.
    for (const std::string& a :
         {std::string("--address"), IpText(address), std::string("--log-level"), std::string("warning")}) {
      argv.push_back(a);
    }
    process_ = std::make_unique<online_test::Process>(argv, "", scratch, tag);
    // At warning level the start is not logged: wait for the port instead.
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && !Listening(address)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    listening_ = Listening(address);
    // taskset runs the back end in its own process: the one whose command line names the address.
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string cmd = online_test::ReadFile(e.path().string() + "/cmdline");
      std::replace(cmd.begin(), cmd.end(), '\0', ' ');
      if (cmd.find(BackendPath() + " ") == 0 && cmd.find(" " + IpText(address) + " ") != std::string::npos) {
        pid_ = static_cast<pid_t>(std::stoi(name));
      }
    }
  }
  ~BackendProcess() {
    process_->Signal(SIGTERM);
    process_->Wait(std::chrono::seconds(30));
  }
  bool IsListening() const { return listening_; }
  std::string Error() const { return process_->Error(); }
  // The back end's CPU time so far (user and system), in seconds.
  double CpuSeconds() const {
    if (pid_ == 0) return 0;
    std::string stat = online_test::ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size() && fields.size() < 13) {
      const size_t space = stat.find(' ', at);
      fields.push_back(stat.substr(at, space - at));
      if (space == std::string::npos) break;
      at = space + 1;
    }
    if (fields.size() < 13) return 0;
    return static_cast<double>(std::stoull(fields[11]) + std::stoull(fields[12])) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  // Bound when a socket of ours cannot take the port.
  static bool Listening(uint32_t address) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kAuthPort);
    a.sin_addr.s_addr = htonl(address);
    const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
    close(fd);
    return taken;
  }
  std::unique_ptr<online_test::Process> process_;
  bool listening_ = false;
  pid_t pid_ = 0;
};

// The newest installed PostgreSQL's bin folder, or empty.
std::string PostgresBin() {
  glob_t g{};
  std::vector<std::string> found;
  if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) found.push_back(std::filesystem::path(g.gl_pathv[i]).parent_path());
  }
  globfree(&g);
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(std::filesystem::path(a).parent_path().filename()) <
           std::stoi(std::filesystem::path(b).parent_path().filename());
  });
  return found.empty() ? std::string() : found.back();
}

// A PostgreSQL server in a scratch folder, as the pg tests start one (as
// nobody when run as root), reached over its Unix socket, on the client
// CPUs. Commits do not wait for the WAL's flush (synchronous_commit=off),
// as SQLite's WAL with synchronous=NORMAL does not.
class Postgres {
 public:
  Postgres(const std::string& scratch, const std::vector<int>& cpus) : scratch_(scratch) {
    bin_ = PostgresBin();
    if (bin_.empty()) return;
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr) {
        error_ = "running as root, and there is no user 'nobody' to run PostgreSQL as";
        return;
      }
      uid_ = nobody->pw_uid;
      gid_ = nobody->pw_gid;
    }
    chmod(scratch_.c_str(), 0755);
    pg_ = scratch_ + "/pg";
    mkdir(pg_.c_str(), 0700);
    if (uid_ != static_cast<uid_t>(-1) && chown(pg_.c_str(), uid_, gid_) != 0) {
      error_ = "cannot give the database folder to nobody";
      return;
    }
    std::string err;
    if (online_test::Run({bin_ + "/initdb", "-D", pg_ + "/data", "-U", "bench", "--auth=trust", "-E", "UTF8",
                          "--no-sync", "--no-instructions"},
                         "", scratch_, "initdb", nullptr, &err, uid_, gid_) != 0) {
      error_ = "initdb failed: " + err;
      return;
    }
    if (online_test::Run(
            {"/usr/bin/taskset", "-c", CpuList(cpus), bin_ + "/pg_ctl", "-D", pg_ + "/data", "-l", pg_ + "/server.log",
             "-w", "-t", "120", "-o", "-k " + pg_ + " -c listen_addresses= -p 5432 -c synchronous_commit=off", "start"},
            "", scratch_, "pg_ctl_start", nullptr, &err, uid_, gid_) != 0) {
      error_ = "pg_ctl start failed: " + err + online_test::ReadFile(pg_ + "/server.log");
      return;
    }
    started_ = true;
    url_ = "postgresql://bench@/postgres?host=" + pg_ + "&port=5432";
  }
  ~Postgres() {
    if (started_) {
      online_test::Run({bin_ + "/pg_ctl", "-D", pg_ + "/data", "-m", "fast", "-w", "stop"}, "", scratch_, "pg_ctl_stop",
                       nullptr, nullptr, uid_, gid_);
    }
  }
  bool IsInstalled() const { return !bin_.empty(); }
  bool IsStarted() const { return started_; }
  const std::string& Error() const { return error_; }
  const std::string& Url() const { return url_; }

 private:
  std::string scratch_, bin_, pg_, url_, error_;
  uid_t uid_ = static_cast<uid_t>(-1);
  gid_t gid_ = static_cast<gid_t>(-1);
  bool started_ = false;
};

struct Scratch {
  Scratch() : path(online_test::MakeScratch()) {}
  ~Scratch() { online_test::RemoveTree(path); }
  std::string path;
};

// --- the benchmarks

// One back end on SQLite, pinned to one CPU.
void BM_LoginSqlite(benchmark::State& state) {
  const int stations = static_cast<int>(state.range(0));
  const CpuPlan plan = PlanCpus();
  Scratch scratch;
  const std::string data = scratch.path + "/state";
  std::vector<Account> accounts;
  {
    std::string error;
    std::unique_ptr<backend::Database> db = backend::Database::OpenSqlite(data, &error);
    if (!db || !AddAccounts(*db, stations, &accounts, &error) ||
        (state.range(1) != 0 && !FillTickets(*db, kTicketsAfterAnHour, &error))) {
      state.SkipWithError(("cannot prepare the database: " + error).c_str());
      return;
    }
  }
  const uint32_t server = ServerAddress(0);
  BackendProcess backend({"--data", data}, server, plan.server[0], scratch.path, "backend");
  if (!backend.IsListening()) {
    state.SkipWithError(("the back end does not listen: " + backend.Error()).c_str());
    return;
  }
  Round r;
  double cpu = 0;
  for (auto _ : state) {
    const double before = backend.CpuSeconds();
    r = RunKitRound(stations, plan, accounts, {server}, state.range(2) != 0);
    cpu = (backend.CpuSeconds() - before) / (kMeasureSeconds + kWarmSeconds);
    state.SetIterationTime(kMeasureSeconds);
  }
  state.counters["server_cpu"] = cpu;
  if (!r.error.empty()) state.SkipWithError(r.error.c_str());
  state.SetLabel("back end on CPU " + std::to_string(plan.server[0]) + ", stations on " + CpuList(plan.clients));
  Report(state, r,
         state.range(2) != 0 ? "one back end (SQLite) on one core, with the secure connect"
                             : "one back end (SQLite) on one core");
}

// Two back ends on one PostgreSQL database, each pinned to a CPU of its
// own; station i logs in through back end i % 2.
// n back ends on one PostgreSQL database, each pinned to a CPU of its own;
// station i logs in through back end i % n.
void LoginOnPostgres(benchmark::State& state, int n) {
  const int stations = static_cast<int>(state.range(0));
  const CpuPlan plan = PlanCpus();
  Scratch scratch;
  Postgres pg(scratch.path, plan.clients);
  if (!pg.IsInstalled()) {
    state.SkipWithError(
        "PostgreSQL's server is not installed (/usr/lib/postgresql/*/bin/initdb): "
        "`make deps` installs Debian's postgresql");
    return;
  }
  if (!pg.IsStarted()) {
    state.SkipWithError(pg.Error().c_str());
    return;
  }
  std::vector<Account> accounts;
  {
    std::string error;
    std::unique_ptr<backend::Database> db = backend::Database::OpenPostgres(pg.Url(), &error);
    if (!db || !AddAccounts(*db, stations, &accounts, &error) ||
        (state.range(1) != 0 && !FillTickets(*db, kTicketsAfterAnHour, &error))) {
      state.SkipWithError(("cannot prepare the database: " + error).c_str());
      return;
    }
  }
  std::vector<uint32_t> servers;
  std::vector<std::unique_ptr<BackendProcess>> backends;
  for (int i = 0; i < n; ++i) {
    servers.push_back(ServerAddress(i));
    backends.push_back(std::make_unique<BackendProcess>(std::vector<std::string>{"--database", pg.Url()}, servers[i],
                                                        plan.server[i], scratch.path, "backend_" + std::to_string(i)));
    if (!backends.back()->IsListening()) {
      state.SkipWithError(("a back end does not listen: " + backends.back()->Error()).c_str());
      return;
    }
  }
  Round r;
  std::vector<double> cpu(servers.size());
  for (auto _ : state) {
    std::vector<double> before;
    for (const auto& b : backends) before.push_back(b->CpuSeconds());
    r = RunKitRound(stations, plan, accounts, servers, state.range(2) != 0);
    for (size_t i = 0; i < backends.size(); ++i) {
      cpu[i] = (backends[i]->CpuSeconds() - before[i]) / (kMeasureSeconds + kWarmSeconds);
    }
    state.SetIterationTime(kMeasureSeconds);
  }
  for (size_t i = 0; i < cpu.size(); ++i) state.counters["server_cpu_" + std::string(1, char('a' + i))] = cpu[i];
  if (!r.error.empty()) state.SkipWithError(r.error.c_str());
  state.SetLabel("back end(s) on CPU " + std::to_string(plan.server[0]) +
                 (n > 1 ? "," + std::to_string(plan.server[1]) : "") + ", stations and PostgreSQL on " +
                 CpuList(plan.clients));
  const std::string what =
      std::string(n > 1 ? "two back ends on one PostgreSQL, one core each" : "one back end on PostgreSQL, one core") +
      (state.range(2) != 0 ? ", with the secure connect" : "");
  Report(state, r, what.c_str());
}

void BM_LoginOneOnPostgres(benchmark::State& state) { LoginOnPostgres(state, 1); }
void BM_LoginTwoOnPostgres(benchmark::State& state) { LoginOnPostgres(state, 2); }

// The reference: one login's datagrams, captured from a real login, sent
// by the same stations to plain UDP echoes on the back ends' CPUs
// (range(1): how many).
void BM_EchoReference(benchmark::State& state) {
  const int stations = static_cast<int>(state.range(0));
  const int echoes = static_cast<int>(state.range(1));
  const bool secure = state.range(2) != 0;
  const CpuPlan plan = PlanCpus();
  Scratch scratch;
  const std::string data = scratch.path + "/state";
  std::vector<Account> accounts;
  {
    std::string error;
    std::unique_ptr<backend::Database> db = backend::Database::OpenSqlite(data, &error);
    if (!db || !AddAccounts(*db, 1, &accounts, &error)) {
      state.SkipWithError(("cannot prepare the database: " + error).c_str());
      return;
    }
  }
  Exchange exchange;
  {
    const uint32_t server = ServerAddress(0), relay = ServerAddress(2);
    BackendProcess backend({"--data", data}, server, plan.server[0], scratch.path, "capture");
    Relay tap(relay, server);
    if (!backend.IsListening() || !tap.IsOk()) {
      state.SkipWithError(("no back end to capture a login from: " + backend.Error()).c_str());
      return;
    }
    const Round one = RunKitRound(1, plan, accounts, {relay}, secure, 10.0, 1);
    exchange = tap.Take();
    if (one.logins + one.failed == 0 && exchange.flights.empty()) {
      state.SkipWithError("the captured login did not happen");
      return;
    }
  }
  std::vector<uint32_t> servers;
  std::vector<pid_t> echoPids;
  for (int e = 0; e < echoes; ++e) {
    servers.push_back(ServerAddress(e));
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) EchoServer(servers.back(), plan.server[e]);
    echoPids.push_back(pid);
  }
  usleep(100000);
  Round r;
  for (auto _ : state) {
    r = RunRound(stations, plan, kMeasureSeconds, [&](int w, int, int count, Schedule* s, WorkerResult* out) {
      EchoWorker(w, count, servers, exchange, s, out);
    });
    state.SetIterationTime(kMeasureSeconds);
  }
  for (pid_t pid : echoPids) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (!r.error.empty()) state.SkipWithError(r.error.c_str());
  state.counters["datagrams_sent"] = static_cast<double>(exchange.sent);
  state.counters["datagrams_received"] = static_cast<double>(exchange.received);
  state.counters["flights"] = static_cast<double>(exchange.flights.size());
  state.SetLabel(std::to_string(echoes) + " echo(es) on CPU " + std::to_string(plan.server[0]) +
                 (echoes > 1 ? "," + std::to_string(plan.server[1]) : ""));
  Report(state, r,
         (std::string(echoes > 1 ? "two UDP echoes" : "one UDP echo") + (secure ? ", with the secure connect" : "") +
          " (reference)")
             .c_str());
}

// range(0): stations; range(1): 1 when the tickets table holds an hour's
// tickets at 1,000 logins a second before the run; range(2): 1 for the
// login with the secure connect.
BENCHMARK(BM_LoginSqlite)
    ->ArgsProduct({{16, 32, 48, 64, 96, 128, 256}, {0}, {0}})
    ->Args({64, 1, 0})
    ->ArgsProduct({{32, 48, 64, 96}, {0}, {1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_LoginOneOnPostgres)
    ->ArgsProduct({{16, 32, 48, 64, 96, 128}, {0}, {0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_LoginTwoOnPostgres)
    ->ArgsProduct({{16, 32, 48, 64, 96, 128, 256}, {0}, {0}})
    ->Args({64, 1, 0})
    ->ArgsProduct({{32, 48, 64, 96}, {0}, {1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
// range(0): stations; range(1): echoes (one on each back end's CPU);
// range(2): 1 for the datagrams of the login with the secure connect.
BENCHMARK(BM_EchoReference)
    ->ArgsProduct({{16, 32, 48, 64, 96}, {1}, {0, 1}})
    ->Args({64, 2, 0})
    ->Args({64, 2, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

namespace {

// The most logins a second of one case with the 99th percentile under the mark's 50 ms.
const Figure* Best(const std::string& what) {
  const Figure* best = nullptr;
  for (const Figure& f : Figures()) {
    if (f.what == what && f.p99 < 50.0 && (best == nullptr || f.loginsPerSecond > best->loginsPerSecond)) best = &f;
  }
  return best;
}

const Figure* At(const std::string& what, int stations) {
  for (const Figure& f : Figures()) {
    if (f.what == what && f.stations == stations) return &f;
  }
  return nullptr;
}

void PrintSummary(FILE* out) {
  for (const std::string suffix : {"", ", with the secure connect"}) {
    const Figure* one = Best("one back end (SQLite) on one core" + suffix);
    const Figure* two = Best("two back ends on one PostgreSQL, one core each" + suffix);
    const Figure* onePg = Best("one back end on PostgreSQL, one core" + suffix);
    const std::string what = suffix.empty() ? "logins" : "logins with the secure connect";
    if (one != nullptr) {
      std::fprintf(out,
                   "%s: %.0f a second with p99 %.1f ms (%d stations), one back end on one core (mark: 1,000 "
                   "with p99 under 50 ms: %s)\n",
                   what.c_str(), one->loginsPerSecond, one->p99, one->stations,
                   one->loginsPerSecond >= 1000 ? "met" : "not met");
      if (const Figure* echo = At("one UDP echo" + suffix + " (reference)", one->stations)) {
        std::fprintf(out,
                     "%s: the same %d stations against a plain UDP echo of the same datagrams: %.0f a second "
                     "with p99 %.2f ms\n",
                     what.c_str(), echo->stations, echo->loginsPerSecond, echo->p99);
      }
    }
    if (two != nullptr) {
      std::fprintf(out,
                   "%s: %.0f a second with p99 %.1f ms (%d stations), two back ends on one PostgreSQL: %.2f x "
                   "the one-core mark (mark 1.8 x)",
                   what.c_str(), two->loginsPerSecond, two->p99, two->stations, two->loginsPerSecond / 1000.0);
      if (onePg != nullptr) {
        std::fprintf(out, ", %.2f x one back end on PostgreSQL (%.0f a second, p99 %.1f ms)",
                     two->loginsPerSecond / onePg->loginsPerSecond, onePg->loginsPerSecond, onePg->p99);
      }
      if (one != nullptr) std::fprintf(out, ", %.2f x one on SQLite", two->loginsPerSecond / one->loginsPerSecond);
      std::fprintf(out, "\n");
    }
  }
}

// Whether the run's output format (--benchmark_format) is the console's:
// the summary then follows it on standard output, else it goes to
// standard error and leaves the JSON or CSV whole.
bool ConsoleFormat(int argc, char** argv) {
  constexpr const char* kFlag = "--benchmark_format=";
  bool console = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0) {
      console = std::strcmp(argv[i] + std::strlen(kFlag), "console") == 0;
    }
  }
  return console;
}

}  // namespace

int main(int argc, char** argv) {
  const bool console = ConsoleFormat(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  PrintSummary(console ? stdout : stderr);
  return 0;
}
