// Builds RUDP datagrams (the header of kit/Plugins/RUDPHeader.h, see
// docs/rudp_packets.md) for test fixtures and fuzz seeds.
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
};

}  // namespace tools
