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

// Connections in fixtures run between stream port 1 of both sides.
std::vector<uint8_t> RUDPPacketWriter::Reliable(uint8_t streamType, Kit::RUDPPacketType type, uint16_t sequence,
                                                const std::vector<uint8_t>& payload, uint8_t seed, uint8_t fragment,
                                                uint8_t fragmentCount) {
  Kit::RUDPHeader header;
  header.source = header.destination = Kit::StreamByte(streamType, 1);
  header.type = type;
  header.flags = Kit::kRUDPFlagReliable;
  header.sequence = sequence;
  header.fragment = fragment;
  header.fragmentCount = fragmentCount;
  return Datagram(header, payload, seed);
}

std::vector<uint8_t> RUDPPacketWriter::Ack(uint8_t streamType, uint16_t sequence, uint8_t seed) {
  Kit::RUDPHeader header;
  header.source = header.destination = Kit::StreamByte(streamType, 1);
  header.type = Kit::RUDPPacketType::kAck;
  header.flags = Kit::kRUDPFlagHasAck;
  header.ack = sequence;
  return Datagram(header, {}, seed);
}

std::vector<std::vector<uint8_t>> RUDPPacketWriter::Message(uint8_t streamType, uint16_t first,
                                                            const std::vector<uint8_t>& message, uint8_t seed) {
  if (message.size() <= Kit::kRUDPMaxPayload) {
    return {Reliable(streamType, Kit::RUDPPacketType::kData, first, message, seed)};
  }
  std::vector<std::vector<uint8_t>> out;
  const size_t count = (message.size() + Kit::kRUDPMaxPayload - 1) / Kit::kRUDPMaxPayload;
  for (size_t i = 0; i < count; ++i) {
    const size_t from = i * Kit::kRUDPMaxPayload;
    const size_t to = std::min(message.size(), from + Kit::kRUDPMaxPayload);
    out.push_back(Reliable(streamType, Kit::RUDPPacketType::kData, static_cast<uint16_t>(first + i),
                           std::vector<uint8_t>(message.begin() + from, message.begin() + to), seed,
                           static_cast<uint8_t>(i), static_cast<uint8_t>(count)));
  }
  return out;
}

}  // namespace tools
