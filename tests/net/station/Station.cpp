// A network station for the link tests: boots with its own disc and card
// (console flags), brings the network up with the first configuration on
// its card, opens a datagram socket on PORT and plays the role named on its
// command line. It prints "listening" once its socket is polled, and a
// result line at the end; the exit status is 0 when the role's checks held.
//
//   net_station [console flags] echo PORT SECONDS
//       sends every datagram back to its sender until "quit"
//   net_station [console flags] ping PORT PEER PEER_PORT COUNT
//       sends COUNT datagrams and expects each back unchanged
//   net_station [console flags] hold PORT SECONDS
//       reads nothing until its receive queue has filled, then reads it,
//       says "ready" to the sender and counts what arrives until "quit"
//   net_station [console flags] flood PORT PEER PEER_PORT COUNT
//       sends COUNT datagrams, waits for "ready", sends 3 more and "quit"
//   net_station [console flags] count PORT SECONDS
//       counts numbered datagrams, duplicates and reorderings until "quit"
//   net_station [console flags] numbered PORT PEER PEER_PORT COUNT
//       sends COUNT numbered datagrams, then pulls the cable, sends 10 that
//       must not arrive, plugs it back and says "quit"
//   net_station [console flags] lan_answer PORT SECONDS KEY
//       routes what arrives through the kit's root transport (stream type
//       6 seeded from KEY) and answers every LAN packet on stream 6, port 1
//       with the same payload, until "quit"
//   net_station [console flags] lan_query PORT PEER PEER_PORT COUNT KEY
//       sends COUNT LAN-query-shaped USER packets on stream 6, port 1 and
//       counts the answers that reach its own stream 6, port 1
//   net_station [console flags] kit_answer PORT SECONDS KEY MODE
//       the kit's own way: the root transport listens on PORT (opening no
//       socket of its own), registers stream 6, port 1 and sends every LAN
//       packet back until one says "quit"; MODE "thread" receives on the
//       transport thread, "job" on the scheduler's receive job
//   net_station [console flags] kit_query PORT PEER PEER_PORT COUNT KEY MODE
//       listens, registers and sends as kit_answer does, COUNT queries,
//       counts the answers, then sends "quit" on the LAN stream
//   net_station [console flags] rudp_accept PORT SECONDS
//       an RUDP transport (stream type 3, port 1) on PORT whose connection
//       manager accepts every request; sends every message back reliably
//       until one says "quit"; keep-alive 100 ms
//   net_station [console flags] rudp_connect PORT URLS SIZE COUNT RELIABLE FAULT_MS KEEPALIVE_MS THEN
//       connects through the connection manager to the first reachable of
//       URLS (ADDRESS:PORT,...; resend limit 3 while there are several,
//       else 20; when none answers it reports the requests it sent), sends
//       COUNT messages of
//       SIZE bytes (reliably when RELIABLE is 1) and checks the echoes;
//       THEN: "quit" says quit and disconnects, "idle" stays idle a second
//       and reports its pings, "fault" waits until the peer is gone and
//       reports when the end point became Faulty; "drain" sends the COUNT
//       messages and disconnects at once, without waiting for any echo, and
//       reports how the disconnection ended and a digest of what it sent
//   rudp_accept reports, besides its count, how many messages had arrived
//   when the peer's disconnection did and a digest of them in order
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "console/core/Clock.h"
#include "console/core/Console.h"
#include "console/machine/Entry.h"
#include "console/net/NetDevice.h"
#include "kit/PlayStation2/NetConfigEntry.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "kit/PlayStation2/PS2Profile.h"
#include "kit/PlayStation2/TarnLink.h"
#include "kit/Core/Core.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Thread.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"

bool IsProgramFlag(const char*) { return false; }
const char* ProgramHelp() { return "ROLE PORT ... (see the source)"; }

namespace {

using Kit::TarnLink;
using Datagram = TarnLink::Datagram;

TarnLink& Link() { return TarnLink::Instance(); }

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
bool Is(const Datagram& d, const char* text) { return d.data == Text(text); }

std::vector<uint8_t> Numbered(uint32_t n, int size) {
  std::vector<uint8_t> d(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) d[static_cast<size_t>(i)] = static_cast<uint8_t>(n * 13 + i);
  std::memcpy(d.data(), &n, 4);
  return d;
}

uint32_t Peer(const char* text) {
  in_addr a{};
  if (::inet_pton(AF_INET, text, &a) != 1) {
    std::fprintf(stderr, "station: bad address %s\n", text);
    std::exit(2);
  }
  return ntohl(a.s_addr);
}

// The network up from the card's first configuration and a polled socket.
int BringUp(uint16_t port) {
  if (!PS2NetLayer::LoadConfigurationModules()) return -1;
  PS2ProfileList list;
  const int n = PS2ProfileList::Read(&list, 0);
  PS2NetLayer::UnloadConfigurationModules();
  if (n < 1) {
    std::fprintf(stderr, "station: no network configuration on the card (%d)\n", n);
    return -1;
  }
  NetConfigEntry entry(list.GetProfile(0)->GetName(), list.GetProfile(0)->Entry().data.data());
  if (!PS2NetLayer::LoadProfileModules(entry) || PS2NetLayer::InterfaceUp(entry) != 0) return -1;
  while (PS2NetLayer::GetInterfaceState(nullptr, 0) != console::net::kStateConnected) console::SpinHook();
  if (Link().Init() != 0) return -1;
  const int s = Link().CreateSocket(port);
  if (s <= 0 || Link().StartPolling(s) != 0) return -1;
  std::printf("listening\n");
  std::fflush(stdout);
  return s;
}

void Send(int s, uint32_t to, uint16_t port, const std::vector<uint8_t>& d) {
  Link().SendTo(s, d.data(), static_cast<int>(d.size()), to, port);
}

// Says "quit" (five times: a faulty device may lose some) and waits until
// the module has sent it.
void Quit(int s, uint32_t to, uint16_t port) {
  for (int i = 0; i < 5; ++i) Send(s, to, port, Text("quit"));
  Link().WaitSent(2000);
}

void Pause(int ms) {
  const uint64_t start = console::ClockCycles();
  while (console::ClockCycles() - start < static_cast<uint64_t>(ms) * (console::kEeClockHz / 1000)) console::SpinHook();
}

int Echo(int s, int seconds) {
  Datagram d;
  int echoed = 0;
  while (Link().Receive(s, &d, seconds * 1000) == 1 && !Is(d, "quit")) {
    Send(s, d.address, static_cast<uint16_t>(d.port), d.data);
    ++echoed;
  }
  std::printf("echo: %d\n", echoed);
  return 0;
}

int Ping(int s, uint32_t peer, uint16_t port, int count) {
  int good = 0;
  for (int i = 0; i < count; ++i) {
    const std::vector<uint8_t> sent = Numbered(static_cast<uint32_t>(i), 16 + (i * 37) % 1000);
    Send(s, peer, port, sent);
    Datagram d;
    if (Link().Receive(s, &d, 5000) == 1 && d.data == sent && d.address == peer) ++good;
  }
  Quit(s, peer, port);
  std::printf("ping: sent %d received %d\n", count, good);
  return good == count ? 0 : 1;
}

int Hold(int s, int seconds) {
  const uint64_t start = console::ClockCycles();
  const uint64_t limit = static_cast<uint64_t>(seconds) * console::kEeClockHz;
  Datagram d;
  while (Link().PendingEntries() < tarn::kQueueEntries && console::ClockCycles() - start < limit) Pause(10);
  Pause(500);  // what comes now meets a full queue
  const int queued = Link().PendingEntries();
  int read = 0;
  uint32_t from = 0, fromPort = 0;
  while (Link().Receive(s, &d, 0) == 1) {
    ++read;
    from = d.address;
    fromPort = d.port;
  }
  for (int i = 0; i < 3 && from != 0; ++i) Send(s, from, static_cast<uint16_t>(fromPort), Text("ready"));
  int after = 0;
  while (Link().Receive(s, &d, 5000) == 1 && !Is(d, "quit"))
    if (!Is(d, "ready")) ++after;
  std::printf("hold: queued %d read %d after %d\n", queued, read, after);
  return queued == tarn::kQueueEntries && read == tarn::kQueueEntries && after == 3 ? 0 : 1;
}

int Flood(int s, uint32_t peer, uint16_t port, int count) {
  for (int i = 0; i < count; ++i) Send(s, peer, port, Numbered(static_cast<uint32_t>(i), 64));
  Datagram d;
  bool ready = false;
  while (!ready && Link().Receive(s, &d, 15000) == 1) ready = Is(d, "ready");
  for (int i = 0; i < 3; ++i) Send(s, peer, port, Numbered(static_cast<uint32_t>(1000 + i), 64));
  Pause(200);
  Quit(s, peer, port);
  std::printf("flood: ready %d\n", ready ? 1 : 0);
  return ready ? 0 : 1;
}

int Count(int s, int seconds) {
  std::set<uint32_t> seen;
  int received = 0, duplicates = 0, reordered = 0, cable = 0;
  uint32_t highest = 0;
  Datagram d;
  while (Link().Receive(s, &d, seconds * 1000) == 1 && !Is(d, "quit")) {
    if (d.data.size() < 4) continue;
    uint32_t n;
    std::memcpy(&n, d.data.data(), 4);
    if (n >= 1000) {
      ++cable;
      continue;
    }
    ++received;
    if (!seen.insert(n).second) ++duplicates;
    if (n < highest) ++reordered;
    highest = std::max(highest, n);
  }
  std::printf("count: received %d distinct %zu duplicates %d reordered %d cable %d\n", received, seen.size(),
              duplicates, reordered, cable);
  return 0;
}

int NumberedRole(int s, uint32_t peer, uint16_t port, int count) {
  for (int i = 0; i < count; ++i) {
    Send(s, peer, port, Numbered(static_cast<uint32_t>(i), 32));
    if (i % 16 == 0) Pause(2);
  }
  Pause(200);
  console::net::SetCablePlugged(false);
  const int pulled = PS2NetLayer::GetLinkState();
  for (int i = 0; i < 10; ++i) Send(s, peer, port, Numbered(static_cast<uint32_t>(1000 + i), 32));
  Pause(200);
  console::net::SetCablePlugged(true);
  const int plugged = PS2NetLayer::GetLinkState();
  Quit(s, peer, port);
  Pause(200);
  std::printf("numbered: link pulled %d plugged %d\n", pulled, plugged);
  return pulled == console::net::kLinkUnplugged && plugged == console::net::kLinkConnected ? 0 : 1;
}

// The LAN discovery stream: type 6, port 1.
constexpr uint8_t kLanType = 6;
constexpr uint8_t kLanPort = 1;

// Sends a USER packet from the LAN stream to the peer's LAN stream.
bool SendLan(int s, const std::vector<uint8_t>& payload, uint32_t to, uint16_t port) {
  Kit::PacketOut packet(Kit::RUDPPacketType::kUser, 0, payload.data(), static_cast<uint32_t>(payload.size()));
  Kit::Buffer d;
  if (!Kit::Network::GetInstance()->GetRootTransport().PrepareDatagram(kLanType, kLanPort, kLanPort, packet, d)) {
    return false;
  }
  Link().SendTo(s, d.GetData(), static_cast<int>(d.GetSize()), to, port);
  return true;
}

// Answers (or, without a socket, keeps) every packet it is given.
class LanStream : public Kit::Stream {
 public:
  explicit LanStream(int answerSocket) : answerSocket_(answerSocket) {}
  bool ProcessPacket(Kit::PacketIn* packet) override {
    const Kit::Buffer& p = packet->GetPayload();
    payloads.emplace_back(p.GetData(), p.GetData() + p.GetSize());
    if (answerSocket_ > 0) SendLan(answerSocket_, payloads.back(), packet->GetSourceAddress(), packet->GetSourcePort());
    packet->Release();
    return true;
  }
  std::vector<std::vector<uint8_t>> payloads;

 private:
  int answerSocket_;
};

Kit::RootTransport& RootWithKey(const char* key) {
  Kit::Network* network = Kit::Network::AcquireInstance();
  network->GetChecksumSeeds().SetFromText(kLanType, key);
  return network->GetRootTransport();
}

void Route(const Datagram& d) {
  Kit::Network::GetInstance()->GetRootTransport().Route(d.data.data(), d.data.size(), d.address,
                                                       static_cast<uint16_t>(d.port));
}

int LanAnswer(int s, int seconds, const char* key) {
  Kit::RootTransport& root = RootWithKey(key);
  LanStream stream(s);
  if (!root.RegisterStream(&stream, kLanType, kLanPort)) return 1;
  Datagram d;
  while (Link().Receive(s, &d, seconds * 1000) == 1 && !Is(d, "quit")) Route(d);
  Link().WaitSent(2000);
  root.UnregisterStream(kLanType, kLanPort);
  const auto counters = root.GetCounters();
  std::printf("lan_answer: answered %zu refused %u\n", stream.payloads.size(), counters.refused);
  Kit::Network::ReleaseInstance();
  return 0;
}

// A query as the LAN discovery sends it before encryption: a length of 4,
// the message type 1 and a 16-byte digest (here, numbered filler).
std::vector<uint8_t> Query(uint32_t n) {
  std::vector<uint8_t> q = {4, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 16; ++i) q.push_back(static_cast<uint8_t>(n * 31 + i));
  return q;
}

int LanQuery(int s, uint32_t peer, uint16_t port, int count, const char* key) {
  Kit::RootTransport& root = RootWithKey(key);
  LanStream stream(0);
  if (!root.RegisterStream(&stream, kLanType, kLanPort)) return 1;
  int answered = 0;
  for (int i = 0; i < count; ++i) {
    const std::vector<uint8_t> q = Query(static_cast<uint32_t>(i));
    if (!SendLan(s, q, peer, port)) return 1;
    Datagram d;
    const size_t had = stream.payloads.size();
    const uint64_t start = console::ClockCycles();
    while (stream.payloads.size() == had && console::ClockCycles() - start < 2 * console::kEeClockHz) {
      if (Link().Receive(s, &d, 100) == 1) Route(d);
    }
    if (stream.payloads.size() > had && stream.payloads.back() == q) ++answered;
  }
  Quit(s, peer, port);
  root.UnregisterStream(kLanType, kLanPort);
  std::printf("lan_query: sent %d answered %d\n", count, answered);
  Kit::Network::ReleaseInstance();
  return 0;
}

// The kit roles: the network object in slot 1, a kit core for the
// scheduler's receive job, the root transport listening on the port.
class KitStation {
 public:
  KitStation(const char* key, const char* mode) : threads_(std::strcmp(mode, "thread") == 0) {
    core_ = Kit::Core::Acquire();
    Kit::RootTransport::UseThreads(threads_);
    network_ = Kit::Network::AcquireInstance();
    network_->GetChecksumSeeds().SetFromText(kLanType, key);
  }
  ~KitStation() {
    Kit::Network::ReleaseInstance();
    Kit::Core::Release();
  }
  Kit::RootTransport& Root() { return network_->GetRootTransport(); }
  bool Listen(uint16_t port) {
    if (!Root().StartListen(port)) return false;
    std::printf("listening\n");
    std::fflush(stdout);
    return true;
  }
  // Lets packets arrive for ms: on the transport thread while this one
  // sleeps, or inside the scheduler's dispatch.
  void Serve(uint32_t ms) {
    if (threads_) {
      Kit::Thread::Sleep(ms);
    } else {
      Kit::Scheduler::Dispatch(core_->GetScheduler(), ms, 0);
    }
  }
  bool SendLan(uint16_t port, const std::vector<uint8_t>& payload, uint32_t to, uint16_t toPort) {
    Kit::PacketOut packet(Kit::RUDPPacketType::kUser, 0, payload.data(), static_cast<uint32_t>(payload.size()));
    packet.SetDestination(to, toPort);
    return Root().Send(port, kLanType, kLanPort, kLanPort, packet);
  }

 private:
  bool threads_;
  Kit::Core* core_;
  Kit::Network* network_;
};

// Keeps every packet it is given, with its sender.
class KitLanStream : public Kit::Stream {
 public:
  bool ProcessPacket(Kit::PacketIn* packet) override {
    const Kit::Buffer& p = packet->GetPayload();
    Datagram d;
    d.data.assign(p.GetData(), p.GetData() + p.GetSize());
    d.address = packet->GetSourceAddress();
    d.port = packet->GetSourcePort();
    packets.push_back(std::move(d));
    packet->Release();
    return true;
  }
  std::vector<Datagram> packets;
};

int KitAnswer(uint16_t port, int seconds, const char* key, const char* mode) {
  KitStation station(key, mode);
  KitLanStream stream;
  if (!station.Root().RegisterStream(&stream, kLanType, kLanPort) || !station.Listen(port)) return 1;
  size_t answered = 0;
  bool quit = false;
  const uint64_t start = console::ClockCycles();
  while (!quit && console::ClockCycles() - start < static_cast<uint64_t>(seconds) * console::kEeClockHz) {
    station.Serve(20);
    // Answered here, outside the delivery: the stream only keeps them.
    for (; answered < stream.packets.size() && !quit; ++answered) {
      const Datagram& d = stream.packets[answered];
      quit = Is(d, "quit");
      if (!quit) station.SendLan(port, d.data, d.address, static_cast<uint16_t>(d.port));
    }
  }
  Link().WaitSent(2000);
  station.Root().StopListen(port);
  station.Root().UnregisterStream(kLanType, kLanPort);
  std::printf("kit_answer: answered %zu refused %u\n", answered - (quit ? 1 : 0), station.Root().GetCounters().refused);
  return 0;
}

int KitQuery(uint16_t port, uint32_t peer, uint16_t peerPort, int count, const char* key, const char* mode) {
  KitStation station(key, mode);
  KitLanStream stream;
  if (!station.Root().RegisterStream(&stream, kLanType, kLanPort) || !station.Listen(port)) return 1;
  int answered = 0;
  for (int i = 0; i < count; ++i) {
    const std::vector<uint8_t> q = Query(static_cast<uint32_t>(i));
    if (!station.SendLan(port, q, peer, peerPort)) return 1;
    const size_t had = stream.packets.size();
    const uint64_t start = console::ClockCycles();
    while (stream.packets.size() == had && console::ClockCycles() - start < 2 * console::kEeClockHz) station.Serve(20);
    if (stream.packets.size() > had && stream.packets.back().data == q) ++answered;
  }
  for (int i = 0; i < 5; ++i) station.SendLan(port, Text("quit"), peer, peerPort);
  Link().WaitSent(2000);
  station.Root().StopListen(port);
  station.Root().UnregisterStream(kLanType, kLanPort);
  std::printf("kit_query: sent %d answered %d\n", count, answered);
  return 0;
}

// RUDP stations: connections on stream type 3, port 1.
constexpr uint8_t kRudpType = 3;

std::vector<uint8_t> RudpMessage(uint32_t n, uint32_t size) {
  std::vector<uint8_t> m(size);
  for (uint32_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>(n * 29 + i * 7 + (i >> 10));
  return m;
}

Kit::Buffer ToBuffer(const std::vector<uint8_t>& bytes) {
  Kit::Buffer b(bytes.empty() ? 1 : static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) b.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return b;
}

// FNV-1a over messages in order, each with its length.
uint32_t Digest(const std::vector<std::vector<uint8_t>>& messages) {
  uint32_t h = 2166136261u;
  const auto mix = [&h](uint8_t b) { h = (h ^ b) * 16777619u; };
  for (const std::vector<uint8_t>& m : messages) {
    for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(m.size() >> (8 * i)));
    for (uint8_t b : m) mix(b);
  }
  return h;
}

// Keeps (or echoes) the messages of its end points and counts their events.
class RudpHandler : public Kit::EndPointEventHandler {
 public:
  explicit RudpHandler(bool echo) : echo_(echo) {}
  void OnMessageReceived(Kit::EndPoint* endPoint, Kit::PacketIn* packet) override {
    const Kit::Buffer& p = packet->GetPayload();
    std::vector<uint8_t> m(p.GetData(), p.GetData() + p.GetSize());
    if (m == Text("quit")) quit = true;
    else if (echo_) endPoint->Send(p, Kit::EndPoint::kSendReliable);
    messages.push_back(std::move(m));
  }
  void OnEndPointEvent(Kit::EndPoint*, uint32_t code) override {
    if (code == Kit::EndPoint::kEventFaulty) ++faults, quit = quitOnFault;
    if (code == Kit::EndPoint::kEventDisconnected) {
      quit = true;
      if (disconnects++ == 0) beforeDisconnect = messages.size();
    }
  }
  std::vector<std::vector<uint8_t>> messages;
  size_t beforeDisconnect = 0;  // messages that had arrived at the first disconnection
  int faults = 0;
  int disconnects = 0;
  bool quit = false;
  bool quitOnFault = false;

 private:
  bool echo_;
};

// Serves for the whole of ms (one dispatch may return as soon as a job ran).
void Serve(KitStation& station, uint32_t ms) {
  const uint64_t start = console::ClockCycles();
  const uint64_t span = static_cast<uint64_t>(ms) * (console::kEeClockHz / 1000);
  do {
    station.Serve(1);
  } while (console::ClockCycles() - start < span);
}

int RudpAccept(uint16_t port, int seconds) {
  KitStation station("", "job");
  RudpHandler handler(true);
  handler.quitOnFault = true;  // the peer is gone
  Kit::RUDPTransport transport(kRudpType);
  Kit::ConnectionManager manager(&handler);
  manager.AddTransport(&transport, true);
  transport.SetOption(Kit::RUDPTransport::kOptionKeepAlive, 100);
  transport.SetOption(Kit::RUDPTransport::kOptionResendLimit, 20);  // survives the fault switch
  if (!transport.Open(station.Root(), port, 1) || !station.Listen(port)) return 1;
  const uint64_t start = console::ClockCycles();
  while (!handler.quit && console::ClockCycles() - start < static_cast<uint64_t>(seconds) * console::kEeClockHz) {
    Serve(station, 10);
  }
  std::printf("rudp_accept: done (faults %d, disconnects %d)\n", handler.faults, handler.disconnects);
  std::fflush(stdout);
  Serve(station, 300);  // the last acknowledgements
  transport.Close();
  station.Root().StopListen(port);
  std::printf("rudp_accept: messages %zu refused %u disconnected after %zu digest %08x\n", handler.messages.size(),
              transport.GetCounters().refused, handler.beforeDisconnect, Digest(handler.messages));
  return 0;
}

std::vector<Kit::StationURL> ParseURLs(const std::string& list) {
  std::vector<Kit::StationURL> urls;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    const size_t colon = item.find(':');
    Kit::StationURL url("rudp:/");
    url.SetInetAddress(Peer(item.substr(0, colon).c_str()), static_cast<uint16_t>(std::atoi(item.c_str() + colon + 1)));
    url.SetStreamID(1);
    urls.push_back(url);
    at = end + 1;
  }
  return urls;
}

struct RudpConnectArgs {
  uint16_t port;
  std::string urls;
  uint32_t size, count;
  bool reliable;
  uint32_t faultMs, keepAliveMs;
  std::string then;
};

struct DrainOutcome {
  int calls = 0;
  bool success = false;
};
void OnDrained(Kit::EndPoint*, uint64_t context, const Kit::Result& result) {
  auto* outcome = reinterpret_cast<DrainOutcome*>(context);
  ++outcome->calls;
  outcome->success = result.IsSuccess();
}

// Disconnects with the messages just sent still queued, and reports how the
// disconnection ended once it has; a send after it must be refused.
int Drain(KitStation& station, Kit::RUDPTransport& transport, Kit::EndPoint* endPoint,
          const std::vector<std::vector<uint8_t>>& sent, uint16_t port) {
  DrainOutcome outcome;
  const bool started = endPoint->Disconnect(OnDrained, reinterpret_cast<uint64_t>(&outcome), 5000).IsSuccess();
  const bool refusedLate = !endPoint->Send(ToBuffer(Text("late")), Kit::EndPoint::kSendReliable).IsSuccess();
  const uint64_t start = console::ClockCycles();
  while (started && outcome.calls == 0 && console::ClockCycles() - start < 60 * console::kEeClockHz) Serve(station, 10);
  Serve(station, 200);  // a second callback would come now
  std::printf("rudp_connect: drained %zu started %d late send refused %d callbacks %d success %d state %s digest %08x\n",
              sent.size(), started ? 1 : 0, refusedLate ? 1 : 0, outcome.calls, outcome.success ? 1 : 0,
              Kit::EndPoint::GetStateName(endPoint->GetState()), Digest(sent));
  transport.ReleaseEndPoint(endPoint);
  transport.Close();
  station.Root().StopListen(port);
  return 0;
}

int RudpConnect(const RudpConnectArgs& a) {
  KitStation station("", "job");
  RudpHandler handler(false);
  Kit::RUDPTransport transport(kRudpType);
  Kit::ConnectionManager manager(static_cast<Kit::EndPointEventHandler*>(nullptr));
  manager.AddTransport(&transport, true);
  // With several URLs, a dead one is given up after 3 sends.
  transport.SetOption(Kit::RUDPTransport::kOptionResendLimit, a.urls.find(',') == std::string::npos ? 20 : 3);
  transport.SetOption(Kit::RUDPTransport::kOptionFaultTimeout, a.faultMs);
  transport.SetOption(Kit::RUDPTransport::kOptionKeepAlive, a.keepAliveMs);
  if (!transport.Open(station.Root(), a.port, 1) || !station.Listen(a.port)) return 1;
  Kit::CallContext call;
  Kit::EndPoint* endPoint = nullptr;
  if (!manager.Connect(&call, nullptr, nullptr, ParseURLs(a.urls), &endPoint, 0)) return 1;
  while (call.GetState() == Kit::CallContext::kCallInProgress) Serve(station, 10);
  if (call.GetState() != Kit::CallContext::kCallSuccess || endPoint == nullptr) {
    // Every datagram sent was a connection request to a dead URL.
    std::printf("rudp_connect: connect failed after %llu requests\n",
                static_cast<unsigned long long>(transport.GetStatistics().Get(Kit::RUDPStatistics::kPacketsSent,
                                                                              Kit::RUDPStatistics::kTotal)));
    return 0;
  }
  endPoint->SetEventHandler(&handler);
  transport.SetOption(Kit::RUDPTransport::kOptionResendLimit, 20);
  std::printf("rudp_connect: connected to %s\n", endPoint->GetURL().GetURL());
  std::fflush(stdout);
  uint32_t refusedSends = 0;
  std::vector<std::vector<uint8_t>> sent;
  for (uint32_t i = 0; i < a.count; ++i) {
    const std::vector<uint8_t> m = RudpMessage(i, a.size);
    const uint32_t options = a.reliable ? Kit::EndPoint::kSendReliable : 0;
    if (endPoint->Send(ToBuffer(m), options).IsSuccess()) sent.push_back(m);
    else ++refusedSends;
  }
  if (a.then == "drain") return Drain(station, transport, endPoint, sent, a.port);
  const uint64_t start = console::ClockCycles();
  while (handler.messages.size() < sent.size() && endPoint->IsConnected() &&
         console::ClockCycles() - start < 60 * console::kEeClockHz) {
    Serve(station, 10);
  }
  std::printf("rudp_connect: sent %zu refused %u echoed %zu intact %d\n", sent.size(), refusedSends,
              handler.messages.size(), handler.messages == sent ? 1 : 0);
  auto* rudp = static_cast<Kit::RUDPEndPoint*>(endPoint);
  if (a.then == "idle") {
    Serve(station, 200);
    const uint32_t before = rudp->GetCounters().pings;
    const uint32_t services = transport.GetCounters().services;
    const Kit::Time from = Kit::Time::GetTime();
    Serve(station, 1000);
    std::printf("rudp_connect: idle pings %u in %d ms (%u services)\n", rudp->GetCounters().pings - before,
                Kit::Time::GetTime().Difference(from), transport.GetCounters().services - services);
  } else if (a.then == "fault") {
    std::printf("rudp_connect: waiting for the fault\n");
    std::fflush(stdout);
    while (!endPoint->IsFaulty() && console::ClockCycles() - start < 120 * console::kEeClockHz) Serve(station, 1);
    const int32_t silent = Kit::Time::GetTime().Difference(rudp->GetLastHeard());
    Serve(station, 1000);
    std::printf("rudp_connect: faulty %d after %d ms events %d\n", endPoint->IsFaulty() ? 1 : 0, silent,
                handler.faults);
  }
  if (endPoint->IsConnected()) {
    endPoint->Send(ToBuffer(Text("quit")), Kit::EndPoint::kSendReliable);
    endPoint->Disconnect();
    for (int i = 0; i < 1000 && endPoint->IsDisconnecting(); ++i) Serve(station, 10);
  }
  const Kit::RUDPStatistics& s = transport.GetStatistics();
  std::printf("rudp_connect: statistics sent %llu packets, largest %llu bytes; resent %u\n",
              static_cast<unsigned long long>(s.Get(2, 5)), static_cast<unsigned long long>(s.Get(0, 4)),
              rudp->GetCounters().resent);
  transport.ReleaseEndPoint(endPoint);
  transport.Close();
  station.Root().StopListen(a.port);
  return 0;
}

// The network up without a socket of the station's own.
bool NetworkUp() {
  if (!PS2NetLayer::LoadConfigurationModules()) return false;
  PS2ProfileList list;
  const int n = PS2ProfileList::Read(&list, 0);
  PS2NetLayer::UnloadConfigurationModules();
  if (n < 1) return false;
  NetConfigEntry entry(list.GetProfile(0)->GetName(), list.GetProfile(0)->Entry().data.data());
  if (!PS2NetLayer::LoadProfileModules(entry) || PS2NetLayer::InterfaceUp(entry) != 0) return false;
  while (PS2NetLayer::GetInterfaceState(nullptr, 0) != console::net::kStateConnected) console::SpinHook();
  return Link().Init() == 0;
}

int KitRole(int argc, char** argv) {
  const std::string role = argv[1];
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  if (!NetworkUp()) {
    std::fprintf(stderr, "station: the network did not come up\n");
    return 1;
  }
  if (role == "kit_answer") return argc < 6 ? 2 : KitAnswer(port, std::atoi(argv[3]), argv[4], argv[5]);
  if (role == "rudp_accept") return RudpAccept(port, std::atoi(argv[3]));
  if (role == "rudp_connect") {
    if (argc < 10) return 2;
    return RudpConnect({port, argv[3], static_cast<uint32_t>(std::atoi(argv[4])),
                        static_cast<uint32_t>(std::atoi(argv[5])), std::atoi(argv[6]) == 1,
                        static_cast<uint32_t>(std::atoi(argv[7])), static_cast<uint32_t>(std::atoi(argv[8])), argv[9]});
  }
  if (argc < 8) return 2;
  return KitQuery(port, Peer(argv[3]), static_cast<uint16_t>(std::atoi(argv[4])), std::atoi(argv[5]), argv[6], argv[7]);
}

}  // namespace

int EeMain(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: net_station ROLE PORT ...\n");
    return 2;
  }
  const std::string role = argv[1];
  if (role == "kit_answer" || role == "kit_query" || role == "rudp_accept" || role == "rudp_connect") {
    return KitRole(argc, argv);
  }
  const int s = BringUp(static_cast<uint16_t>(std::atoi(argv[2])));
  if (s <= 0) {
    std::fprintf(stderr, "station: the network did not come up\n");
    return 1;
  }
  if (role == "echo") return Echo(s, std::atoi(argv[3]));
  if (role == "hold") return Hold(s, std::atoi(argv[3]));
  if (role == "count") return Count(s, std::atoi(argv[3]));
  if (role == "lan_answer") return argc < 5 ? 2 : LanAnswer(s, std::atoi(argv[3]), argv[4]);
  if (argc < 6) return 2;
  const uint32_t peer = Peer(argv[3]);
  const auto port = static_cast<uint16_t>(std::atoi(argv[4]));
  const int count = std::atoi(argv[5]);
  if (role == "ping") return Ping(s, peer, port, count);
  if (role == "flood") return Flood(s, peer, port, count);
  if (role == "numbered") return NumberedRole(s, peer, port, count);
  if (role == "lan_query") return argc < 7 ? 2 : LanQuery(s, peer, port, count, argv[6]);
  std::fprintf(stderr, "station: unknown role %s\n", role.c_str());
  return 2;
}
