// Datagrams from a peer to an RUDP transport that has accepted the peer's
// connection (request, cookie, request with the cookie, reply). The input
// is a list of records, each a 16-bit little-endian length and that many
// bytes of datagram; whatever passes the datagram check is handed to the
// transport, with the clock moving on and the transport serviced between
// records. A connection packet whose number is 0 is addressed to the
// accepted connection (and sealed again), so that the records reach it;
// any other number is the input's own. Nothing may crash, no delivered
// message may exceed the reassembly cap, and no reply may be larger than
// the request it answers.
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
constexpr uint32_t kPeerNumber = 0x0BADCAFE;

class FuzzClock : public Kit::ClockSource {
 public:
  Kit::Time GetTime() override { return Kit::Time(ms); }
  int64_t ms = 1000;
};

class Sink : public Kit::RUDPDatagramSink {
 public:
  bool SendPacket(uint8_t, uint8_t, uint8_t, const Kit::PacketOut& packet) override {
    const size_t size = packet.GetHeader().Size() + packet.GetPayload().GetSize();
    if (size > Kit::kRUDPMaxDatagram) __builtin_trap();
    // An answer to a request before the cookie is never larger than it.
    if (packet.GetHeader().type == Kit::RUDPPacketType::kChallenge && size > requestSize) __builtin_trap();
    last = packet.GetHeader();
    lastPayload.assign(packet.GetPayload().GetData(), packet.GetPayload().GetData() + packet.GetPayload().GetSize());
    return true;
  }
  size_t requestSize = Kit::kRUDPMaxDatagram;
  Kit::RUDPHeader last;
  std::vector<uint8_t> lastPayload;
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

void Inject(Kit::RUDPTransport& transport, Sink& sink, std::vector<uint8_t> datagram, uint32_t acceptor) {
  Kit::ChecksumSeeds seeds;
  Kit::RUDPHeader header;
  if (Kit::CheckRUDPDatagram(datagram.data(), datagram.size(), seeds, header) != Kit::RUDPCheck::kGood) return;
  if (header.type != Kit::RUDPPacketType::kUser && header.connection == 0) {
    header.connection = acceptor;
    header.Write(datagram.data());
    Kit::SealRUDPDatagram(0, datagram.data(), datagram.size());
  }
  if (header.type == Kit::RUDPPacketType::kConnect) sink.requestSize = datagram.size();
  auto* packet = new Kit::PacketIn(header, datagram.data() + header.Size(),
                                   static_cast<uint32_t>(datagram.size() - header.Size()), kPeer, kPeerPort);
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
    // The handshake: the cookie comes back and is echoed; the reply names
    // the acceptor's number.
    Inject(transport, sink, tools::RUDPPacketWriter::Connect(kType, kPeerNumber, {}, {1, 2}, 0), 0);
    if (sink.last.type != Kit::RUDPPacketType::kChallenge) __builtin_trap();
    Inject(transport, sink, tools::RUDPPacketWriter::Connect(kType, kPeerNumber, sink.lastPayload, {1, 2}, 0), 0);
    if (sink.last.type != Kit::RUDPPacketType::kConnectReply || sink.lastPayload.size() < 4) __builtin_trap();
    const uint32_t acceptor = sink.lastPayload[0] | (uint32_t(sink.lastPayload[1]) << 8) |
                              (uint32_t(sink.lastPayload[2]) << 16) | (uint32_t(sink.lastPayload[3]) << 24);
    sink.requestSize = Kit::kRUDPMaxDatagram;
    size_t at = 0;
    while (at + 2 <= size) {
      const size_t length = data[at] | (size_t(data[at + 1]) << 8);
      at += 2;
      const size_t take = length < size - at ? length : size - at;
      Inject(transport, sink, std::vector<uint8_t>(data + at, data + at + take), acceptor);
      at += take;
      clock.ms += 7;
      transport.Service();
    }
    clock.ms += 60000;
    transport.Service();
  }
  Kit::InstallClock(nullptr);
}
