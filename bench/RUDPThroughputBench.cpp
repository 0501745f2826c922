// Reliable throughput between two RUDP transports in one process: each
// iteration sends one message of the given size from A to B, moves the
// datagrams (data one way, acknowledgements the other) until B has it
// whole, and services both sides. Bytes per second are the message bytes.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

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
BENCHMARK(ReliableThroughput)->Arg(100)->Arg(1014)->Arg(16384)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
