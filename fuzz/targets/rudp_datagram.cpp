// Received RUDP datagrams: byte 0 is the seed of every stream type, the rest
// is the datagram. The check must hold on any bytes; a datagram it accepts
// must be at least as long as its type's header (connection number, and the
// acknowledgement fields with flag HasAck), read back to the same header,
// and written again and sealed, give the same bytes. The root transport (streams on port 1 of every type, every
// other one refusing its packets) delivers exactly the datagrams that pass
// the check and are addressed to port 1.
#include <cstring>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "kit/Plugins/RUDPHeader.h"
#include "kit/Plugins/RootTransport.h"

namespace {

class FuzzStream : public Kit::Stream {
 public:
  explicit FuzzStream(bool accept) : accept_(accept) {}
  bool ProcessPacket(Kit::PacketIn* packet) override {
    if (packet->GetPayload().GetSize() + packet->GetHeader().Size() > Kit::kRUDPMaxDatagram) __builtin_trap();
    ++count;
    if (accept_) packet->Release();
    return accept_;
  }
  int count = 0;

 private:
  bool accept_;
};

bool Routed(const Kit::ChecksumSeeds& seeds, const uint8_t* datagram, size_t length) {
  Kit::RootTransport transport(seeds);
  FuzzStream accepting(true), refusing(false);
  for (uint8_t type = 0; type < Kit::kRUDPStreamTypeCount; ++type) {
    if (!transport.RegisterStream(type % 2 ? &refusing : &accepting, type, 1)) __builtin_trap();
  }
  const bool routed = transport.Route(datagram, length, 0x7F000001, 9103);
  if (accepting.count + refusing.count != (routed ? 1 : 0)) __builtin_trap();
  return routed;
}

}  // namespace

VX_FUZZ_TARGET(rudp_datagram) {
  if (size < 1) return;
  Kit::ChecksumSeeds seeds;
  for (uint8_t type = 0; type < Kit::kRUDPStreamTypeCount; ++type) seeds.Set(type, data[0]);
  const uint8_t* datagram = data + 1;
  const size_t length = size - 1;
  Kit::RUDPHeader header;
  const Kit::RUDPCheck check = Kit::CheckRUDPDatagram(datagram, length, seeds, header);
  const bool routed = Routed(seeds, datagram, length);
  if (routed != (check == Kit::RUDPCheck::kGood && Kit::StreamPortOf(header.destination) == 1)) __builtin_trap();
  if (Kit::RUDPCheckText(check) == nullptr) __builtin_trap();
  if (check != Kit::RUDPCheck::kGood) return;
  if (length < header.Size() || length > Kit::kRUDPMaxDatagram) __builtin_trap();
  if (header.type == Kit::RUDPPacketType::kUser ? header.Size() != Kit::kRUDPBaseHeaderSize
                                               : header.Size() < Kit::kRUDPConnectionHeaderSize) {
    __builtin_trap();
  }
  if (!(header.flags & Kit::kRUDPFlagHasAck) && (header.cumulative != 0 || header.selective != 0)) __builtin_trap();

  std::vector<uint8_t> again(datagram, datagram + length);
  header.Write(again.data());
  Kit::SealRUDPDatagram(data[0], again.data(), again.size());
  if (std::memcmp(again.data(), datagram, length) != 0) __builtin_trap();
}
