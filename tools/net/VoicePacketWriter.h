// Builds voice stream packets ([u8 source, u8 sequence, codec bytes], see
// docs/voice_packets.md) for test fixtures and fuzz seeds.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

struct VoicePacketWriter {
  static std::vector<uint8_t> Packet(uint8_t source, uint8_t sequence, const std::vector<uint8_t>& codecBytes);
};

}  // namespace tools
