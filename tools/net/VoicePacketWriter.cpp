#include "tools/net/VoicePacketWriter.h"

#include <algorithm>

namespace tools {

std::vector<uint8_t> VoicePacketWriter::Packet(uint8_t source, uint8_t sequence,
                                               const std::vector<uint8_t>& codecBytes) {
  std::vector<uint8_t> packet(2 + codecBytes.size());
  packet[0] = source;
  packet[1] = sequence;
  std::copy(codecBytes.begin(), codecBytes.end(), packet.begin() + 2);
  return packet;
}

}  // namespace tools
