// Builds RUDP datagrams (the header of kit/Plugins/RUDPHeader.h, see
// docs/rudp_packets.md) for test fixtures, fuzz seeds and the test
// stations' hostile senders.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Plugins/RUDPHeader.h"

namespace tools {

class RUDPPacketWriter {
 public:
  // The header, then the payload, sealed with the seed.
  static std::vector<uint8_t> Datagram(const Kit::RUDPHeader& header, const std::vector<uint8_t>& payload,
                                       uint8_t seed);
  // A USER datagram between two ports of one stream type.
  static std::vector<uint8_t> User(uint8_t streamType, uint8_t sourcePort, uint8_t destinationPort,
                                   const std::vector<uint8_t>& payload, uint8_t seed);
  // A connection request from the requester's number, with its cookie
  // (zeros for a first request) and connection data.
  static std::vector<uint8_t> Connect(uint8_t streamType, uint32_t number, const std::vector<uint8_t>& cookie,
                                      const std::vector<uint8_t>& data, uint8_t seed);
  // A reliable packet of a connection (connection reply, data,
  // disconnection) to the receiver's number, with its sequence; fragment
  // fields as given.
  static std::vector<uint8_t> Reliable(uint8_t streamType, Kit::RUDPPacketType type, uint32_t connection,
                                       uint16_t sequence, const std::vector<uint8_t>& payload, uint8_t seed,
                                       uint8_t fragment = 0, uint8_t fragmentCount = 0);
  // The acknowledgement of sequence to the receiver's number, with what is
  // held: every sequence before cumulative, and the selective bits after it.
  static std::vector<uint8_t> Ack(uint8_t streamType, uint32_t connection, uint16_t sequence, uint16_t cumulative,
                                  uint32_t selective, uint8_t seed);
  // A reliable message as the transport sends it: one DATA packet, or
  // fragments of one payload each, from sequence first on.
  static std::vector<std::vector<uint8_t>> Message(uint8_t streamType, uint32_t connection, uint16_t first,
                                                   const std::vector<uint8_t>& message, uint8_t seed);
};

}  // namespace tools
