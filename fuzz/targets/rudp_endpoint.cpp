// Datagrams from a peer to an RUDP transport that has accepted the peer's
// connection. The input is a list of records, each a 16-bit little-endian
// length and that many bytes of datagram; whatever passes the datagram
// check is handed to the transport, with the clock moving on and the
// transport serviced between records. Nothing may crash, and no delivered
// message may exceed the reassembly cap.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/RUDPTransport.h"
#include "tools/net/RUDPPacketWriter.h"

namespace {

constexpr uint8_t kType = 3;
constexpr uint32_t kPeer = 0x7F000002;
constexpr uint16_t kPeerPort = 9103;

class FuzzClock : public Kit::ClockSource {
 public:
  Kit::Time GetTime() override { return Kit::Time(ms); }
  int64_t ms = 1000;
};

class Sink : public Kit::RUDPDatagramSink {
 public:
  bool SendPacket(uint8_t, uint8_t, uint8_t, const Kit::PacketOut& packet) override {
    if (packet.GetPayload().GetSize() > Kit::kRUDPMaxPayload) __builtin_trap();
    return true;
  }
};

class Handler : public Kit::EndPointEventHandler, public Kit::TransportEventHandler {
 public:
  void OnMessageReceived(Kit::EndPoint*, Kit::PacketIn* packet) override {
    if (packet->GetPayload().GetSize() > Kit::RUDPTransport::kMaxMessage) __builtin_trap();
  }
  bool OnConnectionRequest(Kit::EndPoint* endPoint, const Kit::Buffer&, Kit::Buffer&) override {
    endPoint->SetEventHandler(this);
    return true;
  }
};

void Inject(Kit::RUDPTransport& transport, const uint8_t* datagram, size_t size) {
  Kit::ChecksumSeeds seeds;
  Kit::RUDPHeader header;
  if (Kit::CheckRUDPDatagram(datagram, size, seeds, header) != Kit::RUDPCheck::kGood) return;
  auto* packet = new Kit::PacketIn(header, datagram + Kit::kRUDPHeaderSize,
                                   static_cast<uint32_t>(size - Kit::kRUDPHeaderSize), kPeer, kPeerPort);
  if (!transport.ProcessPacket(packet)) packet->Release();
}

}  // namespace

VX_FUZZ_TARGET(rudp_endpoint) {
  FuzzClock clock;
  Kit::InstallClock(&clock);
  {
    Sink sink;
    Handler handler;
    Kit::RUDPTransport transport(kType);
    transport.Open(&sink, 1);
    transport.SetEventHandler(&handler);
    Kit::RUDPHeader connect;
    connect.source = connect.destination = Kit::StreamByte(kType, 1);
    connect.type = Kit::RUDPPacketType::kConnect;
    connect.flags = Kit::kRUDPFlagReliable;
    const std::vector<uint8_t> request = tools::RUDPPacketWriter::Datagram(connect, {1, 2}, 0);
    Inject(transport, request.data(), request.size());
    size_t at = 0;
    while (at + 2 <= size) {
      const size_t length = data[at] | (size_t(data[at + 1]) << 8);
      at += 2;
      const size_t take = length < size - at ? length : size - at;
      Inject(transport, data + at, take);
      at += take;
      clock.ms += 7;
      transport.Service();
    }
    clock.ms += 60000;
    transport.Service();
  }
  Kit::InstallClock(nullptr);
}
