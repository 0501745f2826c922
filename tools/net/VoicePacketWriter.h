// Builds voice stream packets ([u8 source, u8 sequence, codec bytes], see
// docs/voice_packets.md) and the voice channel's two datasets as they
// travel (little-endian), for test fixtures and fuzz seeds.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct VoicePacketWriter {
  static std::vector<uint8_t> Packet(uint8_t source, uint8_t sequence, const std::vector<uint8_t>& codecBytes);
  // The channel's parameters: codec, streams, frequency, description (a
  // 16-bit length counting the NUL, the characters, the NUL; an empty one
  // is a length of 0), packet size.
  static std::vector<uint8_t> ChannelInfo(uint8_t codec, uint8_t streams, uint8_t frequency,
                                          const std::string& description, uint16_t packetSize);
  // The member list: a 32-bit count, then station and member handles.
  static std::vector<uint8_t> ChannelMembers(const std::vector<std::pair<uint32_t, uint32_t>>& members);
};

}  // namespace tools
