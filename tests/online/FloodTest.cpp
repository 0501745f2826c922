// Bad input against the back end as its own process: garbage, truncated and
// corrupted datagrams (resealed so that they pass the checksum and reach
// the readers behind it), a flood of connection requests from many source
// ports and addresses, and malformed remote calls on a real connection.
// After each, the back end is still running, its memory has grown by no
// more than a generous bound, a real login still succeeds, and SIGTERM ends
// it cleanly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Process.h"
#include "SecureStation.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Scheduler.h"
#include "kit/Host/HostNetwork.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPHeader.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "kit/Plugins/TicketGrantingProtocol.h"
#include "kit/Services/AuthenticationClient.h"
#include "kit/Services/Credentials.h"
#include "kit/Services/ServiceTransport.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
const std::string kBackend = "bin/backend";
constexpr uint16_t kAuthPort = 13015, kSecurePort = 13016;
// What the back end may grow by over one flood: its state for every
// half-open connection and its caches, with room to spare. Unbounded
// growth (a buffer reserved for a claimed length, state kept per request)
// is far beyond it.
constexpr long kRssGrowthBoundKb = 64 * 1024;

uint32_t Address(int a, int b, int c, int d) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
         static_cast<uint32_t>(d);
}
std::string Text(uint32_t address) {
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}
// Each test's back end on an address of its own; flood sources on others.
int Tag() { return ::getpid() % 250 + 1; }
uint32_t ServerAddress(int test) { return Address(127, 84, Tag(), test); }
uint32_t SourceAddress(int group, int n) { return Address(127, 85 + group, Tag(), n); }

long VmRssKb(pid_t pid) {
  const std::string status = online_test::ReadFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

// A plain UDP socket for datagrams the kit would never send.
class RawSocket {
 public:
  explicit RawSocket(uint32_t address) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  }
  ~RawSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawSocket(const RawSocket &) = delete;
  RawSocket &operator=(const RawSocket &) = delete;
  bool IsOk() const { return ok_; }
  int Fd() const { return fd_; }
  void Send(uint32_t address, uint16_t port, const Bytes &bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  }
  // Every datagram waiting now.
  std::vector<Bytes> Drain() const {
    std::vector<Bytes> got;
    uint8_t bytes[2048];
    for (;;) {
      const ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
      if (n < 0) return got;
      got.emplace_back(bytes, bytes + n);
    }
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// One RUDP datagram of the service stream (type 3, from stream port 2 to
// the back end's 1), sealed with the stream's checksum.
Bytes Datagram(Kit::RUDPPacketType type, uint8_t flags, uint32_t connection, uint16_t sequence, const Bytes &payload) {
  const size_t header = Kit::RUDPHeaderSize(type, flags);
  Bytes d(header + payload.size(), 0);
  d[Kit::kRUDPSourceOffset] = Kit::StreamByte(3, 2);
  d[Kit::kRUDPDestinationOffset] = Kit::StreamByte(3, 1);
  d[Kit::kRUDPTypeOffset] = static_cast<uint8_t>(static_cast<uint8_t>(type) | flags);
  d[Kit::kRUDPSequenceOffset] = static_cast<uint8_t>(sequence);
  d[Kit::kRUDPSequenceOffset + 1] = static_cast<uint8_t>(sequence >> 8);
  if (header >= Kit::kRUDPConnectionHeaderSize) {
    for (int i = 0; i < 4; ++i) d[Kit::kRUDPConnectionOffset + i] = static_cast<uint8_t>(connection >> (8 * i));
  }
  std::copy(payload.begin(), payload.end(), d.begin() + static_cast<long>(header));
  Kit::SealRUDPDatagram(0, d.data(), d.size());
  return d;
}

Bytes Connect(uint32_t number, const Bytes &cookie = Bytes(Kit::kRUDPCookieSize, 0)) {
  return Datagram(Kit::RUDPPacketType::kConnect, Kit::kRUDPFlagReliable, number, 0, cookie);
}

Kit::RUDPPacketType TypeOf(const Bytes &d) {
  return static_cast<Kit::RUDPPacketType>(d.size() > Kit::kRUDPTypeOffset ? d[Kit::kRUDPTypeOffset] & 0x0F : 15);
}
Bytes PayloadOf(const Bytes &d) {
  if (d.size() <= Kit::kRUDPTypeOffset) return {};
  const size_t header = Kit::RUDPHeaderSize(TypeOf(d), d[Kit::kRUDPTypeOffset] & Kit::kRUDPFlagMask);
  return d.size() < header ? Bytes() : Bytes(d.begin() + static_cast<long>(header), d.end());
}

// Waits (polling every socket) until done() or the deadline; what each
// socket received goes to got[i].
template <typename Done>
bool Collect(const std::vector<std::unique_ptr<RawSocket>> &sockets, std::vector<std::vector<Bytes>> &got, Done done,
             std::chrono::seconds deadline = std::chrono::seconds(30)) {
  got.resize(sockets.size());
  const auto end = Clock::now() + deadline;
  std::vector<pollfd> polled;
  for (const auto &s : sockets) polled.push_back({s->Fd(), POLLIN, 0});
  while (!done()) {
    if (Clock::now() > end) return false;
    ::poll(polled.data(), polled.size(), 10);
    for (size_t i = 0; i < sockets.size(); ++i) {
      for (Bytes &d : sockets[i]->Drain()) got[i].push_back(std::move(d));
    }
  }
  return true;
}

// A flood paced so that it reaches the back end rather than overflowing
// the socket buffers on the way: a short pause every 64 datagrams.
void Pace(size_t sent) {
  if (sent % 64 == 0) ::usleep(2000);
}

// Serves the kit's jobs until done holds or the deadline passes.
template <typename Done>
bool ServeUntil(Kit::Core *core, Done done, int seconds = 60) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    Kit::Scheduler::Dispatch(core->GetScheduler(), 10, 0);
  }
  return true;
}

class Replies : public Kit::EndPointEventHandler {
 public:
  void OnMessageReceived(Kit::EndPoint *, Kit::PacketIn *packet) override {
    std::lock_guard<std::mutex> hold(lock);
    const Kit::Buffer &p = packet->GetPayload();
    packets.emplace_back(p.GetData(), p.GetData() + p.GetSize());
  }
  // The reply naming callId, or null: [key][1][call ID]... or
  // [key][0][error][call ID].
  const Bytes *Find(uint32_t callId) {
    std::lock_guard<std::mutex> hold(lock);
    for (const Bytes &p : packets) {
      const size_t at = p.size() >= 2 && p[1] == 0 ? 6 : 2;
      if (p.size() >= at + 4 && Get32(&p[at]) == callId) return &p;
    }
    return nullptr;
  }
  static uint32_t Get32(const uint8_t *b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
  }
  std::mutex lock;
  std::vector<Bytes> packets;
};

// A station's kit with one connection to the authentication service: its
// service transport, and the authentication client bound to credentials
// that hold that connection.
class Station {
 public:
  explicit Station(uint32_t bindAddress) {
    core_ = Kit::Core::Acquire();
    Kit::RootTransport::UseThreads(false);
    Kit::Host::SetBindAddress(bindAddress);
    transport_ = new Kit::ClientServiceTransport();
    started_ = transport_->Start(0, 2, 0);
    credentials_ = new Kit::Credentials(0, transport_);
  }
  ~Station() {
    delete client_;
    credentials_->ReleaseRef();
    if (endPoint_ != nullptr) transport_->GetRUDPTransport()->ReleaseEndPoint(endPoint_);
    delete transport_;
    for (int i = 0; i < 10; ++i) Kit::Scheduler::Dispatch(core_->GetScheduler(), 10, 0);
    Kit::Core::Release();
    Kit::RootTransport::UseThreads(true);
    Kit::Host::SetBindAddress(INADDR_LOOPBACK);
  }

  bool Connect(uint32_t server) {
    if (!started_) return false;
    Kit::StationURL url("rudp:/");
    url.SetInetAddress(server, kAuthPort);
    url.SetStreamID(1);
    Kit::CallContext call;
    if (!transport_->GetConnectionManager()->Connect(&call, nullptr, nullptr, {url}, &endPoint_, 10000)) return false;
    if (!ServeUntil(core_, [&] { return Kit::CallContext::IsFinal(call.GetState()); }) ||
        call.GetState() != Kit::CallContext::kCallSuccess) {
      return false;
    }
    credentials_->SetAuthenticationEndPoint(endPoint_);
    return true;
  }

  // The whole login of a station: the call, the key derivation and the proof.
  uint32_t Login(const char *name, const char *password, uint32_t *loginResult) {
    endPoint_->SetEventHandler(transport_);
    client_ = new Kit::AuthenticationClient();
    if (!client_->Bind(credentials_)) return 0;
    Kit::CallContext call;
    Kit::Result result;
    Kit::SvcConnectionData connection;
    Kit::String extra;
    if (!client_->Login(&call, &result, name, password, &connection, &extra)) return 0;
    if (!ServeUntil(core_, [&] { return Kit::CallContext::IsFinal(call.GetState()); })) return 0;
    *loginResult = result.GetCode();
    return call.GetState() == Kit::CallContext::kCallSuccess ? client_->GetPrincipalID() : 0;
  }

  // Sends a remote call's bytes as they are (the protocol byte first).
  bool SendRaw(const Bytes &payload) {
    Kit::Buffer packet(static_cast<uint32_t>(payload.size() > 0 ? payload.size() : 1));
    if (!payload.empty()) packet.Write(payload.data(), static_cast<uint32_t>(payload.size()), 0);
    return endPoint_->Send(packet, Kit::EndPoint::kSendReliable).IsSuccess();
  }

  Kit::Core *core_;
  Kit::ClientServiceTransport *transport_;
  Kit::Credentials *credentials_;
  bool started_ = false;
  Kit::AuthenticationClient *client_ = nullptr;
  Kit::EndPoint *endPoint_ = nullptr;
};

// The back end with one account; a real login first, so that the memory
// measured before the flood holds what every login needs.
class BackendFlood : public testing::Test {
 protected:
  void Start(int test) {
    server_ = ServerAddress(test);
    scratch_ = online_test::MakeScratch();
    const std::string data = scratch_ + "/state";
    ASSERT_EQ(online_test::Run({kBackend, "--data", data, "add-account", "alice"}, "alice-pw\n", scratch_, "add"), 0);
    backend_ = std::make_unique<online_test::Process>(
        std::vector<std::string>{kBackend, "--data", data, "--address", Text(server_)}, "", scratch_, "serve");
    ASSERT_TRUE(backend_->WaitForError("listening on UDP")) << backend_->Error();
    ExpectRealLogin();
    before_ = VmRssKb(backend_->Pid());
    ASSERT_GT(before_, 0);
  }

  void TearDown() override {
    if (backend_) {
      EXPECT_TRUE(backend_->Signal(SIGTERM)) << "the back end is gone:\n" << backend_->Error();
      EXPECT_EQ(backend_->Wait(), 0) << backend_->Error();
      EXPECT_EQ(backend_->Error().find("alice-pw"), std::string::npos);
    }
    online_test::RemoveTree(scratch_);
  }

  void ExpectRealLogin() {
    Station station(SourceAddress(9, 1));
    ASSERT_TRUE(station.Connect(server_)) << backend_->Error();
    uint32_t result = 0;
    EXPECT_NE(station.Login("alice", "alice-pw", &result), 0u) << backend_->Error();
    EXPECT_EQ(result, 0x00010001u);
  }

  // Still running, memory within the bound, and serving logins.
  void ExpectHealthy() {
    const long after = VmRssKb(backend_->Pid());
    ASSERT_GT(after, 0) << "the back end is gone:\n" << backend_->Error();
    EXPECT_LT(after - before_, kRssGrowthBoundKb) << "VmRSS " << before_ << " kB before, " << after << " kB after";
    RecordProperty("vmrss_before_kb", std::to_string(before_));
    RecordProperty("vmrss_after_kb", std::to_string(after));
    ExpectRealLogin();
  }

  uint32_t server_ = 0;
  std::string scratch_;
  std::unique_ptr<online_test::Process> backend_;
  long before_ = 0;
};

TEST_F(BackendFlood, GarbageTruncatedAndResealedDatagramsAreDropped) {
  ASSERT_NO_FATAL_FAILURE(Start(1));
  std::mt19937 random(124);
  std::vector<std::unique_ptr<RawSocket>> sockets;
  for (int i = 0; i < 4; ++i) {
    sockets.push_back(std::make_unique<RawSocket>(SourceAddress(0, i + 1)));
    ASSERT_TRUE(sockets.back()->IsOk());
  }
  // A real handshake on a raw socket, so that corrupted packets can name a
  // live connection: CONNECT, the cookie, CONNECT with it, the reply.
  RawSocket &raw = *sockets[0];
  const uint32_t number = 0x1240F00D;
  raw.Send(server_, kAuthPort, Connect(number));
  std::vector<std::vector<Bytes>> got;
  ASSERT_TRUE(Collect(sockets, got, [&] { return !got[0].empty(); })) << backend_->Error();
  ASSERT_EQ(TypeOf(got[0][0]), Kit::RUDPPacketType::kChallenge);
  raw.Send(server_, kAuthPort, Connect(number, PayloadOf(got[0][0])));
  auto replied = [&] {
    for (const Bytes &d : got[0]) {
      if (TypeOf(d) == Kit::RUDPPacketType::kConnectReply) return true;
    }
    return false;
  };
  ASSERT_TRUE(Collect(sockets, got, replied)) << backend_->Error();
  uint32_t peer = 0;
  for (const Bytes &d : got[0]) {
    const Bytes p = PayloadOf(d);
    if (TypeOf(d) == Kit::RUDPPacketType::kConnectReply && p.size() >= 4) peer = Replies::Get32(p.data());
  }
  ASSERT_NE(peer, 0u);

  // Templates of every kind a station sends, on that connection.
  Bytes call = {0x8A, 1, 0, 0, 0, 1, 0, 0, 0, 6, 0, 'a', 'l', 'i', 'c', 'e', 0};
  const std::vector<Bytes> templates = {
      Connect(number),
      Datagram(Kit::RUDPPacketType::kData, Kit::kRUDPFlagReliable, peer, 1, call),
      Datagram(Kit::RUDPPacketType::kData, Kit::kRUDPFlagReliable, peer, 2, Bytes(1010, 0x8A)),
      Datagram(Kit::RUDPPacketType::kAck, Kit::kRUDPFlagHasAck, peer, 0, {}),
      Datagram(Kit::RUDPPacketType::kPing, 0, peer, 0, {}),
      Datagram(Kit::RUDPPacketType::kUser, 0, 0, 0, Bytes(24, 1)),
      Datagram(Kit::RUDPPacketType::kDisconnect, Kit::kRUDPFlagReliable, 0x77777777, 5, {}),
  };
  size_t sent = 0;
  for (uint16_t port : {kAuthPort, kSecurePort}) {
    for (const Bytes &t : templates) {
      // Every truncation.
      for (size_t n = 0; n < t.size(); ++n) {
        sockets[n % 4]->Send(server_, port, Bytes(t.begin(), t.begin() + static_cast<long>(n)));
        Pace(++sent);
      }
      // Random bytes changed, resealed so that the checksum passes.
      for (int k = 0; k < 300; ++k) {
        Bytes m = t;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) m[random() % m.size()] = static_cast<uint8_t>(random());
        Kit::SealRUDPDatagram(0, m.data(), m.size());
        sockets[k % 4]->Send(server_, port, m);
        Pace(++sent);
      }
    }
    // Garbage of every size up to beyond the largest datagram, and oversize.
    for (int k = 0; k < 1500; ++k) {
      Bytes g(random() % 1500);
      for (uint8_t &b : g) b = static_cast<uint8_t>(random());
      sockets[k % 4]->Send(server_, port, g);
      Pace(++sent);
    }
    sockets[1]->Send(server_, port, Bytes(60000, 0xA5));
    sockets[1]->Send(server_, port, Bytes(65507, 0x00));
    sent += 2;
    Collect(
        sockets, got, [] { return false; }, std::chrono::seconds(1));
  }
  ExpectHealthy();
}

TEST_F(BackendFlood, AConnectFloodFromManyPortsAndAddressesHoldsBoundedState) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  // 256 source ports on one address, and 128 addresses, each port asking
  // eight times with new numbers: the back end answers with cookies and
  // keeps nothing.
  std::vector<std::unique_ptr<RawSocket>> onePlace, manyPlaces;
  for (int i = 0; i < 256; ++i) {
    onePlace.push_back(std::make_unique<RawSocket>(SourceAddress(1, 1)));
    ASSERT_TRUE(onePlace.back()->IsOk());
  }
  for (int i = 0; i < 128; ++i) {
    manyPlaces.push_back(std::make_unique<RawSocket>(SourceAddress(2, i + 1)));
    ASSERT_TRUE(manyPlaces.back()->IsOk());
  }
  std::vector<std::vector<Bytes>> one, many;
  size_t sent = 0;
  for (uint32_t round = 0; round < 8; ++round) {
    for (uint32_t i = 0; i < onePlace.size(); ++i) {
      onePlace[i]->Send(server_, kAuthPort, Connect(0x10000 + round * 1000 + i));
      Pace(++sent);
    }
    for (uint32_t i = 0; i < manyPlaces.size(); ++i) {
      manyPlaces[i]->Send(server_, kAuthPort, Connect(0x20000 + round * 1000 + i));
      Pace(++sent);
    }
  }
  Collect(
      onePlace, one, [] { return false; }, std::chrono::seconds(0));
  Collect(
      manyPlaces, many, [] { return false; }, std::chrono::seconds(0));
  // Every socket hears a cookie back (a lost one is asked for again).
  auto cookieOf = [](const std::vector<Bytes> &got) {
    for (const Bytes &d : got) {
      if (TypeOf(d) == Kit::RUDPPacketType::kChallenge) return PayloadOf(d);
    }
    return Bytes();
  };
  // A socket whose requests were all lost on the way asks again, at most
  // every half second.
  auto lastAsked = Clock::now();
  auto allChallenged = [&](auto &sockets, auto &got, uint32_t base) {
    const bool ask = Clock::now() - lastAsked > std::chrono::milliseconds(500);
    if (ask) lastAsked = Clock::now();
    size_t missing = 0;
    for (size_t i = 0; i < sockets.size(); ++i) {
      if (!cookieOf(got[i]).empty()) continue;
      ++missing;
      if (ask) sockets[i]->Send(server_, kAuthPort, Connect(base + static_cast<uint32_t>(i)));
    }
    return missing == 0;
  };
  ASSERT_TRUE(Collect(
      onePlace, one, [&] { return allChallenged(onePlace, one, 0x30000); }, std::chrono::seconds(60)));
  ASSERT_TRUE(Collect(
      manyPlaces, many, [&] { return allChallenged(manyPlaces, many, 0x40000); }, std::chrono::seconds(60)));

  // Now every socket completes its request (with the last cookie it got)
  // and never says more; one whose completion or answer was lost on the
  // way completes again every half second, as a station would. Each is
  // answered: accepted (a reply) or refused (a disconnection). One address
  // holds at most its share of connections; the many addresses each get one.
  auto answered = [](const std::vector<Bytes> &got, Kit::RUDPPacketType type) {
    for (const Bytes &d : got) {
      if (TypeOf(d) == type) return true;
    }
    return false;
  };
  auto completeAll = [&](auto &sockets, auto &got, bool now) {
    const bool ask = now || Clock::now() - lastAsked > std::chrono::milliseconds(500);
    if (ask) lastAsked = Clock::now();
    size_t open = 0;
    for (size_t i = 0; i < sockets.size(); ++i) {
      if (answered(got[i], Kit::RUDPPacketType::kConnectReply) || answered(got[i], Kit::RUDPPacketType::kDisconnect)) {
        continue;
      }
      ++open;
      if (!ask) continue;
      for (auto d = got[i].rbegin(); d != got[i].rend(); ++d) {
        if (TypeOf(*d) != Kit::RUDPPacketType::kChallenge) continue;
        sockets[i]->Send(server_, kAuthPort, Connect(Replies::Get32(&(*d)[Kit::kRUDPConnectionOffset]), PayloadOf(*d)));
        Pace(++sent);
        break;
      }
    }
    return open == 0;
  };
  completeAll(onePlace, one, true);
  EXPECT_TRUE(Collect(
      onePlace, one, [&] { return completeAll(onePlace, one, false); }, std::chrono::seconds(60)));
  completeAll(manyPlaces, many, true);
  EXPECT_TRUE(Collect(
      manyPlaces, many, [&] { return completeAll(manyPlaces, many, false); }, std::chrono::seconds(60)));
  size_t acceptedOne = 0, acceptedMany = 0;
  for (const auto &g : one) acceptedOne += answered(g, Kit::RUDPPacketType::kConnectReply);
  for (const auto &g : many) acceptedMany += answered(g, Kit::RUDPPacketType::kConnectReply);
  EXPECT_EQ(acceptedOne, Kit::RUDPTransport::kMaxIncomingPerAddress);
  EXPECT_EQ(acceptedMany, manyPlaces.size());
  // With the half-open connections still held, a station gets in.
  ExpectHealthy();
}

TEST_F(BackendFlood, MalformedRemoteCallsAreAnsweredWithErrorsOrDropped) {
  ASSERT_NO_FATAL_FAILURE(Start(3));
  {
    Station station(SourceAddress(3, 1));
    ASSERT_TRUE(station.Connect(server_)) << backend_->Error();
    Replies replies;
    station.endPoint_->SetEventHandler(&replies);

    auto u32 = [](uint32_t v) {
      return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                   static_cast<uint8_t>(v >> 24)};
    };
    auto call = [&](uint8_t key, uint32_t callId, uint32_t method, const Bytes &args) {
      Bytes b = {key};
      for (const Bytes &part : {u32(callId), u32(method), args}) b.insert(b.end(), part.begin(), part.end());
      return b;
    };
    auto text = [](const std::string &s) {
      const uint32_t n = static_cast<uint32_t>(s.size() + 1);
      Bytes b = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
      b.insert(b.end(), s.begin(), s.end());
      b.push_back(0);
      return b;
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
      Bytes b;
      for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
      return b;
    };
    using Kit::TicketGranting::kLogin;
    using Kit::TicketGranting::kLoginEx;
    using Kit::TicketGranting::kRequestTicket;
    const uint8_t server = 0x8A;  // protocol 10, to its server side
    struct Case {
      const char *what;
      Bytes payload;
      uint32_t callId;  // when not 0: the call must be answered
    };
    const Case cases[] = {
        {"the protocol byte alone", {server}, 0},
        {"a truncated call ID", {server, 1, 0}, 0},
        {"no method", cat({{server}, u32(101)}), 0},
        {"an unknown protocol", call(0xFF, 102, kLogin, text("alice")), 0},
        {"a reply sent to the server", call(0x0A, 103, kLogin, text("alice")), 0},
        {"an unknown method", call(server, 104, 999, text("alice")), 104},
        {"a method with the reply bit", call(server, 105, kLogin | 0x8000, text("alice")), 0},
        {"a name longer than what follows", call(server, 106, kLogin, {0xFF, 0xFF, 'a', 'b', 0}), 106},
        {"a name without its terminator", call(server, 107, kLogin, {5, 0, 'a', 'b', 'c', 'd', 'e'}), 107},
        {"a name of 60,000 bytes", call(server, 108, kLogin, text(std::string(60000, 'n'))), 108},
        {"login data of a claimed 4 GB", call(server, 109, kLoginEx, cat({text("alice"), text("t"), u32(0xFFFFFFFF)})),
         109},
        {"login data longer than what follows",
         call(server, 110, kLoginEx, cat({text("alice"), text("t"), u32(1000), Bytes(10, 1)})), 110},
        {"a ticket request cut short", call(server, 111, kRequestTicket, {1, 0}), 111},
        {"a ticket request for principals that do not exist",
         call(server, 112, kRequestTicket, cat({u32(0xFFFFFFF0), u32(0)})), 112},
        {"200 KB of noise", cat({{server}, u32(113), u32(kLogin), Bytes(200000, 0xEE)}), 0},
    };
    for (const Case &c : cases) EXPECT_TRUE(station.SendRaw(c.payload)) << c.what;
    std::mt19937 random(1240);
    for (int k = 0; k < 300; ++k) {
      Bytes noise(random() % 3000);
      for (uint8_t &b : noise) b = static_cast<uint8_t>(random());
      if (!noise.empty() && k % 2 == 0) noise[0] = server;
      station.SendRaw(noise);
    }
    // Answers come in order on the connection: once the last real call is
    // answered, every answer the calls above will get has come.
    EXPECT_TRUE(station.SendRaw(call(server, 200, kLogin, text("alice"))));
    ASSERT_TRUE(ServeUntil(station.core_, [&] { return replies.Find(200) != nullptr; })) << backend_->Error();
    for (const Case &c : cases) {
      if (c.callId != 0) {
        EXPECT_NE(replies.Find(c.callId), nullptr) << c.what << " was not answered";
      }
    }
    // An unknown method is refused as malformed; a name no account has is
    // unknown.
    const Bytes *unknown = replies.Find(104);
    ASSERT_NE(unknown, nullptr);
    ASSERT_GE(unknown->size(), 6u);
    EXPECT_EQ((*unknown)[1], 0);
    EXPECT_EQ(Replies::Get32(&(*unknown)[2]), Kit::TicketGranting::kMalformedRequest);
    const Bytes *longName = replies.Find(108);
    ASSERT_NE(longName, nullptr);
    ASSERT_GE(longName->size(), 14u);
    EXPECT_EQ((*longName)[1], 1);
    EXPECT_EQ(Replies::Get32(&(*longName)[10]), Kit::TicketGranting::kUnknownPrincipal);
    const Bytes *alice = replies.Find(200);
    ASSERT_GE(alice->size(), 14u);
    EXPECT_EQ(Replies::Get32(&(*alice)[10]), Kit::TicketGranting::kSuccess);
    station.endPoint_->SetEventHandler(nullptr);
  }
  ExpectHealthy();
}

TEST_F(BackendFlood, ForgedSecureRequestsAndMalformedSecureCallsLeaveTheSecureServiceServing) {
  ASSERT_NO_FATAL_FAILURE(Start(4));
  std::mt19937 random(12401);
  // Requests to the secure port from 64 addresses, each with a good cookie
  // and noise for the connection request: none opens a connection.
  std::vector<std::unique_ptr<RawSocket>> sockets;
  for (int i = 0; i < 64; ++i) {
    sockets.push_back(std::make_unique<RawSocket>(SourceAddress(4, i + 1)));
    ASSERT_TRUE(sockets.back()->IsOk());
  }
  std::vector<Bytes> noise(sockets.size());
  for (Bytes &n : noise) {
    n.resize(random() % (Kit::RUDPTransport::kMaxConnectionData + 1));
    for (uint8_t &b : n) b = static_cast<uint8_t>(random());
  }
  auto type = [](const std::vector<Bytes> &got, Kit::RUDPPacketType t) {
    for (const Bytes &d : got) {
      if (TypeOf(d) == t) return true;
    }
    return false;
  };
  std::vector<std::vector<Bytes>> got(sockets.size());
  auto lastAsked = Clock::now() - std::chrono::seconds(1);
  size_t sent = 0;
  // Every half second, each socket not yet answered asks again: for a cookie
  // until it has one, then with the cookie and its noise.
  auto allAnswered = [&] {
    const bool ask = Clock::now() - lastAsked > std::chrono::milliseconds(500);
    if (ask) lastAsked = Clock::now();
    size_t open = 0;
    for (size_t i = 0; i < sockets.size(); ++i) {
      if (type(got[i], Kit::RUDPPacketType::kConnectReply) || type(got[i], Kit::RUDPPacketType::kDisconnect)) continue;
      ++open;
      if (!ask) continue;
      const Bytes *challenge = nullptr;
      for (const Bytes &d : got[i]) {
        if (TypeOf(d) == Kit::RUDPPacketType::kChallenge) challenge = &d;
      }
      const uint32_t number = 0x50000 + static_cast<uint32_t>(i);
      if (challenge == nullptr) {
        sockets[i]->Send(server_, kSecurePort, Connect(number));
      } else {
        Bytes request = PayloadOf(*challenge);
        request.insert(request.end(), noise[i].begin(), noise[i].end());
        sockets[i]->Send(server_, kSecurePort, Connect(number, request));
      }
      Pace(++sent);
    }
    return open == 0;
  };
  EXPECT_TRUE(Collect(sockets, got, allAnswered, std::chrono::seconds(60))) << backend_->Error();
  for (size_t i = 0; i < sockets.size(); ++i) {
    EXPECT_FALSE(type(got[i], Kit::RUDPPacketType::kConnectReply))
        << "noise of " << noise[i].size() << " bytes opened a connection";
  }

  auto u32 = [](uint32_t v) {
    return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)};
  };
  auto call = [&](uint32_t callId, uint32_t method, const Bytes &args) {
    Bytes b = {static_cast<uint8_t>(0x80 | Kit::SecureConnection::kProtocolId)};
    for (const Bytes &part : {u32(callId), u32(method), args}) b.insert(b.end(), part.begin(), part.end());
    return b;
  };
  auto text = [](const std::string &t) {
    const uint32_t n = static_cast<uint32_t>(t.size() + 1);
    Bytes b = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(0);
    return b;
  };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  using Kit::SecureConnection::kRegisterURLs;
  using Kit::SecureConnection::kRequestURLs;
  {
    // A real secure connection, and malformed calls of protocol 11 on it.
    online_test::StationKit kit;
    online_test::Station station(kit, Text(server_));
    online_test::LoginTicket ticket;
    ASSERT_TRUE(station.Login(kAuthPort, "alice", "alice-pw", &ticket)) << backend_->Error();
    Kit::EndPoint *secure = station.ConnectSecure(kSecurePort, ticket);
    ASSERT_NE(secure, nullptr) << backend_->Error();
    // Call IDs of their own, apart from the station's calls (which count from 1).
    const std::vector<Bytes> calls = {
        call(9001, kRegisterURLs, u32(0xFFFFFFFF)),
        call(9002, kRegisterURLs, cat({u32(1), text(std::string(60000, 'u'))})),
        call(9003, kRegisterURLs, cat({u32(Kit::SecureConnection::kMaxUrls), text("rudp:/address=127.0.0.1;port=1")})),
        call(9004, kRequestURLs, {1, 2}),
        call(9005, 77, {}),
        call(9006, kRequestURLs, cat({u32(0xFFFFFFFF), u32(0xFFFFFFFF)})),
    };
    for (const Bytes &c : calls) {
      Kit::Buffer packet(static_cast<uint32_t>(c.size()));
      packet.Write(c.data(), static_cast<uint32_t>(c.size()), 0);
      EXPECT_TRUE(secure->Send(packet, Kit::EndPoint::kSendReliable).IsSuccess());
    }
    for (int k = 0; k < 300; ++k) {
      Bytes n(random() % 3000 + 1);
      for (uint8_t &b : n) b = static_cast<uint8_t>(random());
      if (k % 2 == 0) n[0] = static_cast<uint8_t>(0x80 | Kit::SecureConnection::kProtocolId);
      Kit::Buffer packet(static_cast<uint32_t>(n.size()));
      packet.Write(n.data(), static_cast<uint32_t>(n.size()), 0);
      secure->Send(packet, Kit::EndPoint::kSendReliable);
    }
    // The connection still serves a good call after all of them.
    std::unique_ptr<Kit::Message> answer;
    uint32_t error = 1;
    ASSERT_TRUE(station.Call(
        secure, Kit::SecureConnection::kProtocolId, kRequestURLs,
        [&](Kit::Message &m) {
          m.AddUInt32(0);
          m.AddUInt32(ticket.principal);
        },
        &answer, &error))
        << backend_->Error();
    EXPECT_EQ(error, 0u);
    station.Disconnect(secure);
  }
  ExpectHealthy();
  // And a new secure connection opens.
  online_test::StationKit kit;
  online_test::Station station(kit, Text(server_));
  online_test::LoginTicket ticket;
  ASSERT_TRUE(station.Login(kAuthPort, "alice", "alice-pw", &ticket)) << backend_->Error();
  EXPECT_NE(station.ConnectSecure(kSecurePort, ticket), nullptr) << backend_->Error();
}

}  // namespace
