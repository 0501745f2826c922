#include "tools/net/RUDPPacketWriter.h"

#include <algorithm>

namespace tools {

std::vector<uint8_t> RUDPPacketWriter::Datagram(const Kit::RUDPHeader& header, const std::vector<uint8_t>& payload,
                                                uint8_t seed) {
  std::vector<uint8_t> out(header.Size() + payload.size());
  header.Write(out.data());
  std::copy(payload.begin(), payload.end(), out.begin() + static_cast<std::ptrdiff_t>(header.Size()));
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

std::vector<uint8_t> RUDPPacketWriter::Connect(uint8_t streamType, uint32_t number, const std::vector<uint8_t>& cookie,
                                               const std::vector<uint8_t>& data, uint8_t seed) {
  std::vector<uint8_t> payload(cookie);
  payload.resize(Kit::kRUDPCookieSize, 0);
  payload.insert(payload.end(), data.begin(), data.end());
  return Reliable(streamType, Kit::RUDPPacketType::kConnect, number, 0, payload, seed);
}

// Connections in fixtures run between stream port 1 of both sides.
std::vector<uint8_t> RUDPPacketWriter::Reliable(uint8_t streamType, Kit::RUDPPacketType type, uint32_t connection,
                                                uint16_t sequence, const std::vector<uint8_t>& payload, uint8_t seed,
                                                uint8_t fragment, uint8_t fragmentCount) {
  Kit::RUDPHeader header;
  header.source = header.destination = Kit::StreamByte(streamType, 1);
  header.type = type;
  header.flags = Kit::kRUDPFlagReliable;
  header.sequence = sequence;
  header.fragment = fragment;
  header.fragmentCount = fragmentCount;
  header.connection = connection;
  return Datagram(header, payload, seed);
}

std::vector<uint8_t> RUDPPacketWriter::Ack(uint8_t streamType, uint32_t connection, uint16_t sequence,
                                           uint16_t cumulative, uint32_t selective, uint8_t seed) {
  Kit::RUDPHeader header;
  header.source = header.destination = Kit::StreamByte(streamType, 1);
  header.type = Kit::RUDPPacketType::kAck;
  header.flags = Kit::kRUDPFlagHasAck;
  header.ack = sequence;
  header.connection = connection;
  header.cumulative = cumulative;
  header.selective = selective;
  return Datagram(header, {}, seed);
}

std::vector<std::vector<uint8_t>> RUDPPacketWriter::Message(uint8_t streamType, uint32_t connection, uint16_t first,
                                                            const std::vector<uint8_t>& message, uint8_t seed) {
  if (message.size() <= Kit::kRUDPMaxPayload) {
    return {Reliable(streamType, Kit::RUDPPacketType::kData, connection, first, message, seed)};
  }
  std::vector<std::vector<uint8_t>> out;
  const size_t count = (message.size() + Kit::kRUDPMaxPayload - 1) / Kit::kRUDPMaxPayload;
  for (size_t i = 0; i < count; ++i) {
    const size_t from = i * Kit::kRUDPMaxPayload;
    const size_t to = std::min(message.size(), from + Kit::kRUDPMaxPayload);
    out.push_back(Reliable(streamType, Kit::RUDPPacketType::kData, connection, static_cast<uint16_t>(first + i),
                           std::vector<uint8_t>(message.begin() + static_cast<std::ptrdiff_t>(from),
                                                message.begin() + static_cast<std::ptrdiff_t>(to)),
                           seed, static_cast<uint8_t>(i), static_cast<uint8_t>(count)));
  }
  return out;
}

}  // namespace tools
