// Two RUDP transports in one process.
//
// ReliableThroughput: each iteration sends one message of the given size
// from A to B, moves the datagrams (data one way, acknowledgements the
// other) until B has it whole, and services both sides. Bytes per second
// are the message bytes.
//
// RecoveryUnderLoss: 1 MB (16 messages of 64 KB) from A to B over a link
// that loses, duplicates and reorders the given percentage of datagrams
// both ways, with a 2.5 ms one-way delay (the stations' round trip on
// loopback) and each side serviced every 10 ms, on a kit clock that the
// benchmark moves. The counters are the link's time for the megabyte
// ("link_ms") and that time over the same transfer without faults
// ("x_clean"): how well resends keep the link busy, apart from the host.
#include <benchmark/benchmark.h>

#include <deque>
#include <map>
#include <random>
#include <vector>

#include "kit/Core/Time.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/RUDPTransport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Datagrams waiting for the far transport, as checked datagrams.
class Queue : public Kit::RUDPDatagramSink {
 public:
  explicit Queue(uint32_t from) : m_from(from) {}
  bool SendPacket(uint8_t type, uint8_t sourcePort, uint8_t destinationPort, const Kit::PacketOut& packet) override {
    Kit::Buffer out;
    if (!packet.WriteDatagram(Kit::StreamByte(type, sourcePort), Kit::StreamByte(type, destinationPort), 0, out)) {
      return false;
    }
    m_queue.emplace_back(out.GetData(), out.GetData() + out.GetSize());
    return true;
  }
  void DeliverTo(Kit::RUDPTransport& far) {
    std::deque<Bytes> now;
    now.swap(m_queue);
    Kit::ChecksumSeeds seeds;
    for (const Bytes& d : now) {
      Kit::RUDPHeader header;
      if (Kit::CheckRUDPDatagram(d.data(), d.size(), seeds, header) != Kit::RUDPCheck::kGood) continue;
      auto* packet = new Kit::PacketIn(header, d.data() + header.Size(),
                                       static_cast<uint32_t>(d.size() - header.Size()), m_from, 9103);
      if (!far.ProcessPacket(packet)) packet->Release();
    }
  }
  bool Empty() const { return m_queue.empty(); }

 private:
  uint32_t m_from;
  std::deque<Bytes> m_queue;
};

class Counter : public Kit::EndPointEventHandler, public Kit::TransportEventHandler {
 public:
  void OnMessageReceived(Kit::EndPoint*, Kit::PacketIn* packet) override {
    bytes += packet->GetPayload().GetSize();
    ++messages;
  }
  bool OnConnectionRequest(Kit::EndPoint* endPoint, const Kit::Buffer&, Kit::Buffer&) override {
    endPoint->SetEventHandler(this);
    return true;
  }
  uint64_t bytes = 0, messages = 0;
};

void Pump(Queue& toB, Queue& toA, Kit::RUDPTransport& a, Kit::RUDPTransport& b) {
  while (!toB.Empty() || !toA.Empty()) {
    toB.DeliverTo(b);
    toA.DeliverTo(a);
  }
}

void ReliableThroughput(benchmark::State& state) {
  Queue toB(0x7F000001), toA(0x7F000002);
  Kit::RUDPTransport a(3), b(3);
  Counter counter;
  a.Open(&toB, 1);
  b.Open(&toA, 1);
  b.SetEventHandler(&counter);
  Kit::StationURL url("rudp:/");
  url.SetInetAddress(0x7F000002, 9103);
  url.SetStreamID(1);
  Kit::EndPoint* endPoint = a.CreateEndPoint(url);
  endPoint->Connect();
  Pump(toB, toA, a, b);
  const auto size = static_cast<uint32_t>(state.range(0));
  Kit::Buffer message(size);
  message.SetSize(size);
  for (auto _ : state) {
    const uint64_t had = counter.messages;
    endPoint->Send(message, Kit::EndPoint::kSendReliable);
    while (counter.messages == had) Pump(toB, toA, a, b);
  }
  state.SetBytesProcessed(static_cast<int64_t>(counter.bytes));
  a.ReleaseEndPoint(endPoint);
}
BENCHMARK(ReliableThroughput)->Arg(100)->Arg(1010)->Arg(16384)->Arg(65536);

class LinkClock : public Kit::ClockSource {
 public:
  Kit::Time GetTime() override { return Kit::Time(tenths / 10); }
  int64_t tenths = 10000000;  // 0.1 ms steps
};

// Datagrams in flight with their arrival times, lost, doubled and
// reordered (a datagram held back behind the next) by the fault share.
class LossyLink : public Kit::RUDPDatagramSink {
 public:
  LossyLink(uint32_t from, const LinkClock& clock, int percent, uint32_t seed)
      : m_from(from), m_clock(clock), m_percent(percent), m_random(seed) {}
  bool SendPacket(uint8_t type, uint8_t sourcePort, uint8_t destinationPort, const Kit::PacketOut& packet) override {
    Kit::Buffer out;
    if (!packet.WriteDatagram(Kit::StreamByte(type, sourcePort), Kit::StreamByte(type, destinationPort), 0, out)) {
      return false;
    }
    const Bytes d(out.GetData(), out.GetData() + out.GetSize());
    if (Roll()) return true;
    int64_t at = m_clock.tenths + kDelayTenths;
    if (Roll()) at += 10;  // behind what follows
    m_queue.emplace(at, d);
    if (Roll()) m_queue.emplace(at, d);
    return true;
  }
  void DeliverDue(Kit::RUDPTransport& far) {
    Kit::ChecksumSeeds seeds;
    while (!m_queue.empty() && m_queue.begin()->first <= m_clock.tenths) {
      const Bytes d = m_queue.begin()->second;
      m_queue.erase(m_queue.begin());
      Kit::RUDPHeader header;
      if (Kit::CheckRUDPDatagram(d.data(), d.size(), seeds, header) != Kit::RUDPCheck::kGood) continue;
      auto* packet = new Kit::PacketIn(header, d.data() + header.Size(),
                                       static_cast<uint32_t>(d.size() - header.Size()), m_from, 9103);
      if (!far.ProcessPacket(packet)) packet->Release();
    }
  }

 private:
  static constexpr int64_t kDelayTenths = 25;
  bool Roll() { return m_percent > 0 && static_cast<int>(m_random() % 100) < m_percent; }
  uint32_t m_from;
  const LinkClock& m_clock;
  int m_percent;
  std::mt19937 m_random;
  std::multimap<int64_t, Bytes> m_queue;
};

// The link time of one megabyte at percent faults, in ms (-1: it failed).
double MegabyteLinkMs(int percent, uint32_t seed) {
  LinkClock clock;
  Kit::InstallClock(&clock);
  double ms = -1;
  {
    LossyLink toB(0x7F000001, clock, percent, seed), toA(0x7F000002, clock, percent, seed + 1);
    Kit::RUDPTransport a(3), b(3);
    Counter counter;
    a.Open(&toB, 1);
    b.Open(&toA, 1);
    b.SetEventHandler(&counter);
    a.SetOption(Kit::RUDPTransport::kOptionResendLimit, 20);
    b.SetOption(Kit::RUDPTransport::kOptionResendLimit, 20);
    Kit::StationURL url("rudp:/");
    url.SetInetAddress(0x7F000002, 9103);
    url.SetStreamID(1);
    Kit::EndPoint* endPoint = a.CreateEndPoint(url);
    endPoint->Connect();
    auto step = [&] {
      clock.tenths += 10;
      toB.DeliverDue(b);
      toA.DeliverDue(a);
      if (clock.tenths % 100 == 0) {
        a.Service();
        b.Service();
      }
    };
    for (int i = 0; i < 60000 && !endPoint->IsConnected(); ++i) step();
    Kit::Buffer message(65536);
    message.SetSize(65536);
    const int64_t start = clock.tenths;
    for (int i = 0; i < 16; ++i) endPoint->Send(message, Kit::EndPoint::kSendReliable);
    for (int i = 0; i < 600000 && counter.messages < 16 && endPoint->IsConnected(); ++i) step();
    if (counter.messages == 16) ms = static_cast<double>(clock.tenths - start) / 10.0;
    a.ReleaseEndPoint(endPoint);
  }
  Kit::InstallClock(nullptr);
  return ms;
}

void RecoveryUnderLoss(benchmark::State& state) {
  const int percent = static_cast<int>(state.range(0));
  double total = 0, clean = 0;
  uint32_t runs = 0;
  for (auto _ : state) {
    const uint32_t seed = 11 + runs * 2;
    const double ms = MegabyteLinkMs(percent, seed);
    if (ms < 0) {
      state.SkipWithError("the megabyte did not arrive");
      return;
    }
    total += ms;
    clean += MegabyteLinkMs(0, seed);
    ++runs;
  }
  state.counters["link_ms"] = total / runs;
  state.counters["x_clean"] = total / clean;
}
BENCHMARK(RecoveryUnderLoss)->Arg(0)->Arg(10)->Arg(25)->Arg(40)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
