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

namespace {
void Little(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> VoicePacketWriter::ChannelInfo(uint8_t codec, uint8_t streams, uint8_t frequency,
                                                    const std::string& description, uint16_t packetSize) {
  std::vector<uint8_t> out{codec, streams, frequency};
  if (description.empty()) {
    Little(out, 0, 2);
  } else {
    Little(out, static_cast<uint32_t>(description.size() + 1), 2);
    out.insert(out.end(), description.begin(), description.end());
    out.push_back(0);
  }
  Little(out, packetSize, 2);
  return out;
}

std::vector<uint8_t> VoicePacketWriter::ChannelMembers(const std::vector<std::pair<uint32_t, uint32_t>>& members) {
  std::vector<uint8_t> out;
  Little(out, static_cast<uint32_t>(members.size()), 4);
  for (const auto& [station, member] : members) {
    Little(out, station, 4);
    Little(out, member, 4);
  }
  return out;
}

}  // namespace tools
