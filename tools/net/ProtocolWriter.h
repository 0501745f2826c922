// Builds service-protocol packets as an end point carries them (no length
// header; little-endian): requests [protocol | 0x80, call ID, method ID,
// arguments] and replies [protocol, 1, call ID, method ID | 0x8000,
// results] or [protocol, 0, error, call ID]. For test fixtures and fuzz
// seeds.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

struct ProtocolWriter {
  using Bytes = std::vector<uint8_t>;
  static Bytes Request(uint32_t protocol, uint32_t callId, uint32_t method, const Bytes& arguments);
  static Bytes SuccessReply(uint32_t protocol, uint32_t callId, uint32_t method, const Bytes& results);
  static Bytes FailureReply(uint32_t protocol, uint32_t error, uint32_t callId);
  // A u32 in wire order, for arguments and results.
  static void U32(Bytes& out, uint32_t value);
};

}  // namespace tools
