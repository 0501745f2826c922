#include "tools/net/RUDPPacketWriter.h"

#include <algorithm>

namespace tools {

std::vector<uint8_t> RUDPPacketWriter::Datagram(const Kit::RUDPHeader& header, const std::vector<uint8_t>& payload,
                                                uint8_t seed) {
  std::vector<uint8_t> out(Kit::kRUDPHeaderSize + payload.size());
  header.Write(out.data());
  std::copy(payload.begin(), payload.end(), out.begin() + Kit::kRUDPHeaderSize);
  Kit::SealRUDPDatagram(seed, out.data(), out.size());
  return out;
}

std::vector<uint8_t> RUDPPacketWriter::User(uint8_t streamType, uint8_t sourcePort, uint8_t destinationPort,
                                            const std::vector<uint8_t>& payload, uint8_t seed) {
  Kit::RUDPHeader header;
  header.source = Kit::StreamByte(streamType, sourcePort);
  header.destination = Kit::StreamByte(streamType, destinationPort);
  header.type = Kit::RUDPPacketType::kUser;
  return Datagram(header, payload, seed);
}

}  // namespace tools
