// The fixed keys the ticket records' fuzz target reads with, and its seeds
// are made with: the record's owner's key and a session key.
#pragma once
#include <cstdint>
#include <vector>

namespace fuzz {

// Which reader the first input byte picks.
enum TicketReader : uint8_t { kConnectionRequest, kTicketAnswer, kTicketData, kConnectionReply, kEnvelope, kReaders };

inline std::vector<uint8_t> TicketOwnerKey() {
  std::vector<uint8_t> k(16);
  for (int i = 0; i < 16; ++i) k[i] = static_cast<uint8_t>(0x10 + i);
  return k;
}
inline std::vector<uint8_t> TicketSessionKey() {
  std::vector<uint8_t> k(16);
  for (int i = 0; i < 16; ++i) k[i] = static_cast<uint8_t>(0x80 + 3 * i);
  return k;
}

}  // namespace fuzz
