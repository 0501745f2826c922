// The test station's RUDP roles: connections on stream type 3, port 1,
// through the kit's connection manager, on the root transport's port. Each
// prints "listening" once its port is open and result lines at the end.
//
//   rudp_accept PORT SECONDS [OPTIONS]
//       accepts every request and answers each message: with the message
//       (reliably), or with sink=1 a receipt (its length and hash); greet=N
//       sends N greetings on every new connection at once. Ends when a
//       message says "quit" or, unless stay=1, when a connection faults or
//       is disconnected. Keep-alive 100 ms. Reports, besides its counts, how
//       many messages had arrived when a peer's disconnection first did,
//       and a digest of all of them in order.
//   rudp_connect PORT URLS SIZE COUNT RELIABLE FAULT_MS KEEPALIVE_MS THEN [OPTIONS]
//       connects to the first reachable of URLS (ADDRESS:PORT,...; resend
//       limit 3 while there are several, else 20; when none answers it
//       reports the requests it sent), sends COUNT messages of SIZE bytes
//       (reliably when RELIABLE is 1) and checks the answers (receipts
//       with sink=1) and greet=N greetings; THEN: "quit" says quit and
//       disconnects, "idle" stays idle a second and reports its pings,
//       "fault" waits until the peer is gone and reports when the end
//       point became Faulty, "hold" stays connected until it is killed,
//       "close" disconnects without saying quit, "drain" disconnects at
//       once, without waiting for any answer, and reports how the
//       disconnection ended and a digest of what it sent
//   rudp_cycles PORT URL COUNT [OPTIONS]
//       COUNT times: connects, sends a message, waits for its echo (and
//       greet=N greetings), disconnects and waits for the end; reports the
//       longest connect and disconnect, and the disconnections that took
//       the fault time-out (10 s) or did not end cleanly
//   rudp_hostile PORT URL
//       a peer that also forges: makes a connection and closes it,
//       recording every datagram it sent; makes a second one and sends 20
//       messages while it replays the first connection's datagrams and
//       sends data, acknowledgements and disconnections with connection
//       numbers that are not the second connection's, all from its own
//       address and port; reports the echoes of the 20
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "StationKit.h"
#include "console/core/Clock.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/ProductInfo.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/RUDPTransport.h"
#include "tools/net/RUDPPacketWriter.h"

namespace station {
namespace {

constexpr uint8_t kRudpType = 3;
using Bytes = std::vector<uint8_t>;

// key=value words after the role's own arguments.
struct Options {
  uint32_t greet = 0;
  bool sink = false;
  bool stay = false;
};

Options ParseOptions(int argc, char** argv, int from) {
  Options o;
  for (int i = from; i < argc; ++i) {
    const std::string word = argv[i];
    const size_t eq = word.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = word.substr(0, eq);
    const uint32_t value = static_cast<uint32_t>(std::strtoul(word.c_str() + eq + 1, nullptr, 10));
    if (key == "greet") o.greet = value;
    else if (key == "sink") o.sink = value != 0;
    else if (key == "stay") o.stay = value != 0;
  }
  return o;
}

uint64_t Now() { return console::ClockCycles(); }
uint32_t MsSince(uint64_t start) { return static_cast<uint32_t>((Now() - start) / (console::kEeClockHz / 1000)); }

Bytes RudpMessage(uint32_t n, uint32_t size) {
  Bytes m(size);
  for (uint32_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>(n * 29 + i * 7 + (i >> 10));
  return m;
}

Kit::Buffer ToBuffer(const Bytes& bytes) {
  Kit::Buffer b(bytes.empty() ? 1 : static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) b.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return b;
}

// What a sink answers: the message's length and FNV-1a hash.
Bytes Receipt(const uint8_t* data, uint32_t size) {
  uint32_t hash = 2166136261u;
  for (uint32_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  Bytes r(8);
  for (int i = 0; i < 4; ++i) {
    r[i] = static_cast<uint8_t>(size >> (8 * i));
    r[4 + i] = static_cast<uint8_t>(hash >> (8 * i));
  }
  return r;
}

// FNV-1a over messages in order, each with its length.
class Digest {
 public:
  void Add(const uint8_t* data, uint32_t size) {
    for (int i = 0; i < 4; ++i) Mix(static_cast<uint8_t>(size >> (8 * i)));
    for (uint32_t i = 0; i < size; ++i) Mix(data[i]);
  }
  uint32_t Get() const { return h_; }

 private:
  void Mix(uint8_t b) { h_ = (h_ ^ b) * 16777619u; }
  uint32_t h_ = 2166136261u;
};

bool IsGreeting(const Bytes& m) { return m.size() > 9 && std::string(m.begin(), m.begin() + 9) == "greeting "; }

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

// The accepting side: answers what its end points receive, greets new ones.
class Acceptor : public Kit::EndPointEventHandler {
 public:
  explicit Acceptor(const Options& o) : options_(o) {}
  void OnMessageReceived(Kit::EndPoint* endPoint, Kit::PacketIn* packet) override {
    const Kit::Buffer& p = packet->GetPayload();
    ++messages;
    digest.Add(p.GetData(), p.GetSize());
    if (Bytes(p.GetData(), p.GetData() + p.GetSize()) == Text("quit")) {
      quit = true;
      return;
    }
    if (options_.sink) endPoint->Send(ToBuffer(Receipt(p.GetData(), p.GetSize())), Kit::EndPoint::kSendReliable);
    else endPoint->Send(p, Kit::EndPoint::kSendReliable);
  }
  void OnEndPointEvent(Kit::EndPoint* endPoint, uint32_t code) override {
    if (code == Kit::EndPoint::kEventConnected) {
      ++connected;
      live.insert(endPoint);
      for (uint32_t i = 0; i < options_.greet; ++i) {
        endPoint->Send(ToBuffer(Text("greeting " + std::to_string(i))), Kit::EndPoint::kSendReliable);
      }
      return;
    }
    live.erase(endPoint);
    if (code == Kit::EndPoint::kEventFaulty) ++faults;
    if (code == Kit::EndPoint::kEventDisconnected && disconnects++ == 0) beforeDisconnect = messages;
    if (!options_.stay) quit = true;
  }
  uint32_t messages = 0, connected = 0, faults = 0, disconnects = 0;
  uint32_t beforeDisconnect = 0;  // messages that had arrived at the first disconnection
  Digest digest;
  std::set<Kit::EndPoint*> live;
  bool quit = false;

 private:
  Options options_;
};

// The connecting side: keeps the answers and greetings of one connection.
class Keeper : public Kit::EndPointEventHandler {
 public:
  void OnMessageReceived(Kit::EndPoint*, Kit::PacketIn* packet) override {
    const Kit::Buffer& p = packet->GetPayload();
    Bytes m(p.GetData(), p.GetData() + p.GetSize());
    if (IsGreeting(m)) greetings.push_back(std::move(m));
    else answers.push_back(std::move(m));
  }
  void OnEndPointEvent(Kit::EndPoint*, uint32_t code) override {
    if (code == Kit::EndPoint::kEventFaulty) ++faults;
  }
  std::vector<Bytes> answers, greetings;
  int faults = 0;
};

int RudpAccept(uint16_t port, int seconds, const Options& options) {
  KitStation station("", "job");
  Acceptor acceptor(options);
  Kit::RUDPTransport transport(kRudpType);
  Kit::ConnectionManager manager(&acceptor);
  manager.AddTransport(&transport, true);
  transport.SetOption(Kit::RUDPTransport::kOptionKeepAlive, 100);
  transport.SetOption(Kit::RUDPTransport::kOptionResendLimit, 20);  // survives the fault switch
  if (!transport.Open(station.Root(), port, 1) || !station.Listen(port)) return 1;
  const uint64_t start = Now();
  while (!acceptor.quit && Now() - start < static_cast<uint64_t>(seconds) * console::kEeClockHz) station.ServeFor(10);
  std::printf("rudp_accept: done (faults %u, disconnects %u)\n", acceptor.faults, acceptor.disconnects);
  std::fflush(stdout);
  station.ServeFor(300);  // the last acknowledgements
  const Kit::RUDPTransport::Counters c = transport.GetCounters();
  std::printf("rudp_accept: connected %u live %zu faults %u challenged %u accepted %u\n", acceptor.connected,
              acceptor.live.size(), acceptor.faults, c.challenged, c.accepted);
  transport.Close();
  station.Root().StopListen(port);
  std::printf("rudp_accept: messages %u refused %u disconnected after %u digest %08x\n", acceptor.messages, c.refused,
              acceptor.beforeDisconnect, acceptor.digest.Get());
  return 0;
}

struct ConnectArgs {
  uint16_t port;
  std::string urls;
  uint32_t size, count;
  bool reliable;
  uint32_t faultMs, keepAliveMs;
  std::string then;
  Options options;
};

// Waits for the answers of what was sent and the greetings: true when all came.
bool WaitForAnswers(KitStation& station, Kit::EndPoint* endPoint, const Keeper& keeper, size_t answers,
                    uint32_t greetings, uint32_t seconds) {
  const uint64_t start = Now();
  while ((keeper.answers.size() < answers || keeper.greetings.size() < greetings) && endPoint->IsConnected() &&
         Now() - start < static_cast<uint64_t>(seconds) * console::kEeClockHz) {
    station.Serve(1);
  }
  return keeper.answers.size() >= answers && keeper.greetings.size() >= greetings;
}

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
void Drain(KitStation& station, Kit::EndPoint* endPoint, const std::vector<Bytes>& sent) {
  DrainOutcome outcome;
  const bool started = endPoint->Disconnect(OnDrained, reinterpret_cast<uint64_t>(&outcome), 5000).IsSuccess();
  const bool refusedLate = !endPoint->Send(ToBuffer(Text("late")), Kit::EndPoint::kSendReliable).IsSuccess();
  const uint64_t start = Now();
  while (started && outcome.calls == 0 && Now() - start < 60 * console::kEeClockHz) station.ServeFor(10);
  station.ServeFor(200);  // a second callback would come now
  Digest digest;
  for (const Bytes& m : sent) digest.Add(m.data(), static_cast<uint32_t>(m.size()));
  std::printf("rudp_connect: drained %zu started %d late send refused %d callbacks %d success %d state %s digest %08x\n",
              sent.size(), started ? 1 : 0, refusedLate ? 1 : 0, outcome.calls, outcome.success ? 1 : 0,
              Kit::EndPoint::GetStateName(endPoint->GetState()), digest.Get());
}

int RudpConnect(const ConnectArgs& a) {
  KitStation station("", "job");
  Keeper keeper;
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
  const uint64_t connectStart = Now();
  if (!manager.Connect(&call, nullptr, nullptr, ParseURLs(a.urls), &endPoint, 0)) return 1;
  while (call.GetState() == Kit::CallContext::kCallInProgress) station.ServeFor(10);
  if (call.GetState() != Kit::CallContext::kCallSuccess || endPoint == nullptr) {
    // Every datagram sent was a connection request to a dead URL.
    std::printf("rudp_connect: connect failed after %llu requests\n",
                static_cast<unsigned long long>(transport.GetStatistics().Get(Kit::RUDPStatistics::kPacketsSent,
                                                                              Kit::RUDPStatistics::kTotal)));
    return 0;
  }
  const uint32_t connectMs = MsSince(connectStart);
  endPoint->SetEventHandler(&keeper);
  transport.SetOption(Kit::RUDPTransport::kOptionResendLimit, 20);
  std::printf("rudp_connect: connected to %s\n", endPoint->GetURL().GetURL());
  std::printf("rudp_connect: connect took %u ms\n", connectMs);
  std::fflush(stdout);
  uint32_t refusedSends = 0;
  std::vector<Bytes> sent, expected;
  const uint64_t transferStart = Now();
  for (uint32_t i = 0; i < a.count; ++i) {
    const Bytes m = RudpMessage(i, a.size);
    const uint32_t options = a.reliable ? Kit::EndPoint::kSendReliable : 0;
    if (!endPoint->Send(ToBuffer(m), options).IsSuccess()) {
      ++refusedSends;
      continue;
    }
    sent.push_back(m);
    expected.push_back(a.options.sink ? Receipt(m.data(), static_cast<uint32_t>(m.size())) : m);
  }
  if (a.then == "drain") {
    Drain(station, endPoint, sent);
    transport.ReleaseEndPoint(endPoint);
    transport.Close();
    station.Root().StopListen(a.port);
    return 0;
  }
  WaitForAnswers(station, endPoint, keeper, sent.size(), a.options.greet, 60);
  const uint32_t transferMs = MsSince(transferStart);
  std::printf("rudp_connect: sent %zu refused %u echoed %zu intact %d\n", sent.size(), refusedSends,
              keeper.answers.size(), keeper.answers == expected ? 1 : 0);
  std::printf("rudp_connect: transfer of %zu bytes took %u ms, greetings %zu\n", sent.size() * a.size, transferMs,
              keeper.greetings.size());
  auto* rudp = static_cast<Kit::RUDPEndPoint*>(endPoint);
  if (a.then == "idle") {
    station.ServeFor(200);
    const uint32_t before = rudp->GetCounters().pings;
    const uint32_t services = transport.GetCounters().services;
    const Kit::Time from = Kit::Time::GetTime();
    station.ServeFor(1000);
    std::printf("rudp_connect: idle pings %u in %d ms (%u services)\n", rudp->GetCounters().pings - before,
                Kit::Time::GetTime().Difference(from), transport.GetCounters().services - services);
  } else if (a.then == "fault") {
    std::printf("rudp_connect: waiting for the fault\n");
    std::fflush(stdout);
    const uint64_t start = Now();
    while (!endPoint->IsFaulty() && Now() - start < 120 * console::kEeClockHz) station.ServeFor(1);
    const int32_t silent = Kit::Time::GetTime().Difference(rudp->GetLastHeard());
    station.ServeFor(1000);
    std::printf("rudp_connect: faulty %d after %d ms events %d\n", endPoint->IsFaulty() ? 1 : 0, silent,
                keeper.faults);
  } else if (a.then == "hold") {
    std::printf("rudp_connect: holding\n");
    std::fflush(stdout);
    for (;;) station.ServeFor(100);
  }
  if (endPoint->IsConnected()) {
    if (a.then != "close") endPoint->Send(ToBuffer(Text("quit")), Kit::EndPoint::kSendReliable);
    endPoint->Disconnect();
    for (int i = 0; i < 1000 && endPoint->IsDisconnecting(); ++i) station.ServeFor(10);
  }
  const Kit::RUDPStatistics& s = transport.GetStatistics();
  const Kit::RUDPEndPoint::Counters counters = rudp->GetCounters();
  std::printf("rudp_connect: statistics sent %llu packets, largest %llu bytes; resent %u (fast %u, time-outs %u)\n",
              static_cast<unsigned long long>(s.Get(2, 5)), static_cast<unsigned long long>(s.Get(0, 4)),
              counters.resent, counters.fastResent, counters.timeouts);
  transport.ReleaseEndPoint(endPoint);
  transport.Close();
  station.Root().StopListen(a.port);
  return 0;
}

// Connects through the manager: the end point, or null when the call failed.
Kit::EndPoint* ConnectThrough(Kit::ConnectionManager& manager, const std::string& url,
                              const std::function<void()>& serve) {
  Kit::CallContext call;
  Kit::EndPoint* endPoint = nullptr;
  if (!manager.Connect(&call, nullptr, nullptr, ParseURLs(url), &endPoint, 0)) return nullptr;
  while (call.GetState() == Kit::CallContext::kCallInProgress) serve();
  return call.GetState() == Kit::CallContext::kCallSuccess ? endPoint : nullptr;
}

// Disconnects and waits for the end: how long it took.
uint32_t DisconnectAndWait(Kit::EndPoint* endPoint, const std::function<void()>& serve) {
  const uint64_t start = Now();
  endPoint->Disconnect();
  while (endPoint->IsDisconnecting() && MsSince(start) < 30000) serve();
  return MsSince(start);
}

int RudpCycles(uint16_t port, const std::string& url, uint32_t count, const Options& options) {
  KitStation station("", "job");
  Kit::RUDPTransport transport(kRudpType);
  Kit::ConnectionManager manager(static_cast<Kit::EndPointEventHandler*>(nullptr));
  manager.AddTransport(&transport, true);
  transport.SetOption(Kit::RUDPTransport::kOptionResendLimit, 20);
  if (!transport.Open(station.Root(), port, 1) || !station.Listen(port)) return 1;
  const auto serve = [&] { station.Serve(1); };
  std::deque<Keeper> keepers;  // for as long as their end points may deliver
  uint32_t connected = 0, answered = 0, greetings = 0, slow = 0, longestConnect = 0, longestDisconnect = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t start = Now();
    Kit::EndPoint* endPoint = ConnectThrough(manager, url, serve);
    if (endPoint == nullptr) continue;
    longestConnect = std::max(longestConnect, MsSince(start));
    ++connected;
    keepers.emplace_back();
    Keeper& keeper = keepers.back();
    endPoint->SetEventHandler(&keeper);
    const Bytes m = RudpMessage(i, 100);
    endPoint->Send(ToBuffer(m), Kit::EndPoint::kSendReliable);
    if (WaitForAnswers(station, endPoint, keeper, 1, options.greet, 10) && keeper.answers[0] == m) ++answered;
    greetings += static_cast<uint32_t>(keeper.greetings.size());
    const uint32_t ms = DisconnectAndWait(endPoint, serve);
    longestDisconnect = std::max(longestDisconnect, ms);
    if (ms >= 10000 || !endPoint->IsNotConnected()) ++slow;  // the fault time-out, Faulty, or never
    transport.ReleaseEndPoint(endPoint);
  }
  std::printf("rudp_cycles: cycles %u connected %u answered %u greetings %u slow disconnects %u\n", count, connected,
              answered, greetings, slow);
  std::printf("rudp_cycles: longest connect %u ms, longest disconnect %u ms\n", longestConnect, longestDisconnect);
  station.ServeFor(300);  // the last acknowledgements
  transport.Close();
  station.Root().StopListen(port);
  return 0;
}

// Sends through the root transport's port and keeps a copy of every
// datagram while recording.
class RecordingSink : public Kit::RUDPDatagramSink {
 public:
  RecordingSink(Kit::RootTransport& root, uint16_t port) : root_(root), port_(port) {}
  bool SendPacket(uint8_t type, uint8_t sourcePort, uint8_t destinationPort, const Kit::PacketOut& packet) override {
    if (recording) {
      Kit::Buffer d;
      if (root_.PrepareDatagram(type, sourcePort, destinationPort, packet, d)) {
        recorded.emplace_back(d.GetData(), d.GetData() + d.GetSize());
      }
    }
    return root_.Send(port_, type, sourcePort, destinationPort, packet);
  }
  // Sends a datagram as it stands (its checksum made again, with the same
  // seed), from the port to the peer.
  bool SendRaw(const Bytes& datagram, uint32_t address, uint16_t port) {
    Kit::ChecksumSeeds seeds;
    Kit::RUDPHeader header;
    if (Kit::CheckRUDPDatagram(datagram.data(), datagram.size(), seeds, header) != Kit::RUDPCheck::kGood) return false;
    Kit::PacketOut packet(header.type, header.flags, datagram.data() + header.Size(),
                          static_cast<uint32_t>(datagram.size() - header.Size()));
    packet.GetHeader() = header;
    packet.SetDestination(address, port);
    return root_.Send(port_, Kit::StreamTypeOf(header.source), Kit::StreamPortOf(header.source),
                      Kit::StreamPortOf(header.destination), packet);
  }
  bool recording = true;
  std::vector<Bytes> recorded;

 private:
  Kit::RootTransport& root_;
  uint16_t port_;
};

int RudpHostile(uint16_t port, const std::string& url) {
  KitStation station("", "job");
  RecordingSink sink(station.Root(), port);
  Kit::RUDPTransport transport(kRudpType);
  Kit::ConnectionManager manager(static_cast<Kit::EndPointEventHandler*>(nullptr));
  manager.AddTransport(&transport, true);
  transport.SetOption(Kit::RUDPTransport::kOptionResendLimit, 20);
  if (!transport.Open(&sink, 1) || !station.Root().RegisterStream(&transport, kRudpType, 1) || !station.Listen(port)) {
    return 1;
  }
  uint64_t lastService = Now();
  const auto serve = [&] {
    station.Serve(1);
    if (MsSince(lastService) >= Kit::RUDPTransport::kServicePeriodMs) {
      lastService = Now();
      transport.Service();
    }
  };
  const Kit::StationURL peerURL = ParseURLs(url)[0];
  uint32_t peerAddress = 0;
  uint16_t peerPort = 0;
  peerURL.GetInetAddress(peerAddress, peerPort);

  // The first connection, recorded.
  Keeper first;
  Kit::EndPoint* old = ConnectThrough(manager, url, serve);
  if (old == nullptr) return 1;
  old->SetEventHandler(&first);
  for (uint32_t i = 0; i < 3; ++i) old->Send(ToBuffer(RudpMessage(100 + i, 1500)), Kit::EndPoint::kSendReliable);
  const uint64_t firstStart = Now();
  while (first.answers.size() < 3 && MsSince(firstStart) < 20000) serve();
  const uint32_t oldPeer = old->GetPeerConnectionID();
  DisconnectAndWait(old, serve);
  transport.ReleaseEndPoint(old);
  sink.recording = false;
  const std::vector<Bytes> replay = sink.recorded;

  // The second, under attack from its own address and port.
  Keeper second;
  Kit::EndPoint* endPoint = ConnectThrough(manager, url, serve);
  if (endPoint == nullptr) return 1;
  endPoint->SetEventHandler(&second);
  const uint32_t peer = endPoint->GetPeerConnectionID();
  std::vector<Bytes> sent;
  for (uint32_t i = 0; i < 20; ++i) {
    sent.push_back(RudpMessage(i, 1500));
    endPoint->Send(ToBuffer(sent.back()), Kit::EndPoint::kSendReliable);
  }
  uint32_t forged = 0, replayed = 0;
  size_t next = 0;
  const uint64_t start = Now();
  while (second.answers.size() < sent.size() && endPoint->IsConnected() && MsSince(start) < 30000) {
    for (int i = 0; i < 4 && !replay.empty(); ++i, ++next) {
      replayed += sink.SendRaw(replay[next % replay.size()], peerAddress, peerPort) ? 1 : 0;
    }
    // Numbers a blind sender might try: none, the ended connection's, a guess.
    for (uint32_t to : {0u, oldPeer, peer ^ (Kit::GetRandomUInt32() | 1)}) {
      const auto sequence = static_cast<uint16_t>(Kit::GetRandomUInt32(200));
      using W = tools::RUDPPacketWriter;
      for (const Bytes& d : {W::Reliable(kRudpType, Kit::RUDPPacketType::kData, to, sequence, Text("forged"), 0),
                             W::Ack(kRudpType, to, sequence, static_cast<uint16_t>(sequence + 100), ~0u, 0),
                             W::Reliable(kRudpType, Kit::RUDPPacketType::kDisconnect, to, sequence, {}, 0)}) {
        forged += sink.SendRaw(d, peerAddress, peerPort) ? 1 : 0;
      }
    }
    const uint64_t round = Now();
    while (MsSince(round) < 10) serve();
  }
  std::printf("rudp_hostile: forged %u replayed %u echoed %zu of %zu intact %d\n", forged, replayed,
              second.answers.size(), sent.size(), second.answers == sent ? 1 : 0);
  std::fflush(stdout);
  if (endPoint->IsConnected()) {
    endPoint->Send(ToBuffer(Text("quit")), Kit::EndPoint::kSendReliable);
    DisconnectAndWait(endPoint, serve);
  }
  transport.ReleaseEndPoint(endPoint);
  station.Root().UnregisterStream(kRudpType, 1);
  transport.Close();
  station.Root().StopListen(port);
  return 0;
}

}  // namespace

int RudpRole(int argc, char** argv) {
  const std::string role = argv[1];
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  if (role == "rudp_accept") return RudpAccept(port, std::atoi(argv[3]), ParseOptions(argc, argv, 4));
  if (role == "rudp_connect") {
    if (argc < 10) return 2;
    return RudpConnect({port, argv[3], static_cast<uint32_t>(std::atoi(argv[4])),
                        static_cast<uint32_t>(std::atoi(argv[5])), std::atoi(argv[6]) == 1,
                        static_cast<uint32_t>(std::atoi(argv[7])), static_cast<uint32_t>(std::atoi(argv[8])), argv[9],
                        ParseOptions(argc, argv, 10)});
  }
  if (role == "rudp_cycles") {
    if (argc < 5) return 2;
    return RudpCycles(port, argv[3], static_cast<uint32_t>(std::atoi(argv[4])), ParseOptions(argc, argv, 5));
  }
  if (role == "rudp_hostile") return RudpHostile(port, argv[3]);
  std::fprintf(stderr, "station: unknown role %s\n", role.c_str());
  return 2;
}

}  // namespace station
