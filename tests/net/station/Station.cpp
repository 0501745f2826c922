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
//       counts the answers that reach its own stream 6, port 1 (awaited
//       together until 2 s pass without one)
//   net_station [console flags] kit_answer PORT SECONDS KEY MODE [REFUSALS]
//       the kit's own way: the root transport listens on PORT (opening no
//       socket of its own), registers stream 6, port 1 and sends every LAN
//       packet back until one says "quit" (or, when REFUSALS is given, until
//       it has refused that many: a querier it cannot hear cannot tell it
//       to quit); MODE "thread" receives on the transport thread, "job" on
//       the scheduler's receive job
//   net_station [console flags] kit_query PORT PEER PEER_PORT COUNT KEY MODE
//       listens, registers and sends as kit_answer does, COUNT queries,
//       counts the answers, then sends "quit" on the LAN stream
//   net_station [console flags] rudp_... PORT ...
//       the RUDP roles: connections through the kit's connection manager
//       (RudpRoles.cpp)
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
#include "kit/Plugins/Network.h"
#include "StationKit.h"

bool IsProgramFlag(const char*) { return false; }
const char* ProgramHelp() { return "ROLE PORT ... (see the source)"; }
std::string ProgramArgError(const char*) { return ""; }

namespace {

using Kit::TarnLink;
using Datagram = TarnLink::Datagram;
using station::KitStation;
using station::kLanPort;
using station::kLanType;
using station::Link;
using station::Peer;
using station::Text;

bool Is(const Datagram& d, const char* text) { return d.data == Text(text); }

std::vector<uint8_t> Numbered(uint32_t n, int size) {
  std::vector<uint8_t> d(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) d[static_cast<size_t>(i)] = static_cast<uint8_t>(n * 13 + i);
  std::memcpy(d.data(), &n, 4);
  return d;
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

// Sleeps on an alarm: the IOP's threads and the network go on meanwhile.
void Pause(int ms) { Kit::Thread::Sleep(static_cast<uint32_t>(ms)); }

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
    // Paced so that a receiver starved by a busy host does not overflow its
    // queue: only the fault switch may lose these.
    if (i % 4 == 0) Pause(2);
  }
  Pause(200);
  console::net::SetCablePlugged(false);
  const int pulled = PS2NetLayer::GetLinkState();
  const uint64_t dropped = console::net::Counters().cableDropped;
  for (int i = 0; i < 10; ++i) Send(s, peer, port, Numbered(static_cast<uint32_t>(1000 + i), 32));
  // The IOP sends them from its own thread: the cable goes back in once all
  // ten have met it pulled, however long a busy host takes to get there.
  const uint64_t start = console::ClockCycles();
  while (console::net::Counters().cableDropped < dropped + 10 &&
         console::ClockCycles() - start < 10 * console::kEeClockHz)
    Pause(10);
  console::net::SetCablePlugged(true);
  const int plugged = PS2NetLayer::GetLinkState();
  Quit(s, peer, port);
  Pause(200);
  std::printf("numbered: link pulled %d plugged %d\n", pulled, plugged);
  return pulled == console::net::kLinkUnplugged && plugged == console::net::kLinkConnected ? 0 : 1;
}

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

// How many of the queries came back among the answers, each once.
int Answered(const std::vector<std::vector<uint8_t>>& queries, const std::vector<std::vector<uint8_t>>& answers) {
  std::set<std::vector<uint8_t>> back(answers.begin(), answers.end());
  int n = 0;
  for (const std::vector<uint8_t>& q : queries) n += back.count(q) != 0 ? 1 : 0;
  return n;
}

// The queries go out at once and their answers are awaited together, for as
// long as they keep coming: until every query is answered, or 2 s after the
// last send or answer (all an unheard querier ever waits).
constexpr uint64_t kAnswerGap = 2 * console::kEeClockHz;

int LanQuery(int s, uint32_t peer, uint16_t port, int count, const char* key) {
  Kit::RootTransport& root = RootWithKey(key);
  LanStream stream(0);
  if (!root.RegisterStream(&stream, kLanType, kLanPort)) return 1;
  std::vector<std::vector<uint8_t>> queries;
  for (int i = 0; i < count; ++i) {
    queries.push_back(Query(static_cast<uint32_t>(i)));
    if (!SendLan(s, queries.back(), peer, port)) return 1;
  }
  Datagram d;
  uint64_t last = console::ClockCycles();
  for (size_t had = 0; stream.payloads.size() < queries.size() && console::ClockCycles() - last < kAnswerGap;) {
    if (Link().Receive(s, &d, 100) == 1) Route(d);
    if (stream.payloads.size() > had) {
      had = stream.payloads.size();
      last = console::ClockCycles();
    }
  }
  const int answered = Answered(queries, stream.payloads);
  Quit(s, peer, port);
  root.UnregisterStream(kLanType, kLanPort);
  std::printf("lan_query: sent %d answered %d\n", count, answered);
  Kit::Network::ReleaseInstance();
  return 0;
}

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

int KitAnswer(uint16_t port, int seconds, const char* key, const char* mode, uint32_t refusals) {
  KitStation station(key, mode);
  KitLanStream stream;
  if (!station.Root().RegisterStream(&stream, kLanType, kLanPort) || !station.Listen(port)) return 1;
  size_t answered = 0;
  bool quit = false;
  const uint64_t start = console::ClockCycles();
  while (!quit && console::ClockCycles() - start < static_cast<uint64_t>(seconds) * console::kEeClockHz &&
         (refusals == 0 || station.Root().GetCounters().refused < refusals)) {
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
  std::vector<std::vector<uint8_t>> queries;
  for (int i = 0; i < count; ++i) {
    queries.push_back(Query(static_cast<uint32_t>(i)));
    if (!station.SendLan(port, queries.back(), peer, peerPort)) return 1;
  }
  uint64_t last = console::ClockCycles();
  for (size_t had = 0; stream.packets.size() < queries.size() && console::ClockCycles() - last < kAnswerGap;) {
    station.Serve(20);
    if (stream.packets.size() > had) {
      had = stream.packets.size();
      last = console::ClockCycles();
    }
  }
  std::vector<std::vector<uint8_t>> answers;
  for (const Datagram& d : stream.packets) answers.push_back(d.data);
  const int answered = Answered(queries, answers);
  for (int i = 0; i < 5; ++i) station.SendLan(port, Text("quit"), peer, peerPort);
  Link().WaitSent(2000);
  station.Root().StopListen(port);
  station.Root().UnregisterStream(kLanType, kLanPort);
  std::printf("kit_query: sent %d answered %d\n", count, answered);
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
  if (role == "kit_answer") {
    if (argc < 6) return 2;
    return KitAnswer(port, std::atoi(argv[3]), argv[4], argv[5], argc > 6 ? static_cast<uint32_t>(std::atoi(argv[6])) : 0);
  }
  if (role.rfind("rudp_", 0) == 0) return station::RudpRole(argc, argv);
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
  if (role == "kit_answer" || role == "kit_query" || role.rfind("rudp_", 0) == 0) {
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
