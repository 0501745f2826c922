// The RUDP packet header: the one definition of the datagram layout that
// the root transport, the RUDP transport, the packet writer in tools/ and
// the tests share. docs/rudp_packets.md describes it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Kit {

// Packet types (low nibble of the type-and-flags byte). USER is 5 on the
// wire of LAN session discovery; the others are this transport's own.
enum class RUDPPacketType : uint8_t {
  kConnect = 0,       // connection request; payload: the cookie, then the connection data
  kConnectReply = 1,  // answer to a request; payload: the acceptor's connection number, then the reply data
  kData = 2,          // a message or one fragment of it
  kDisconnect = 3,
  kPing = 4,          // keep-alive
  kUser = 5,          // connectionless datagram handed to a stream as it is
  kAck = 6,           // acknowledges the sequence in the ack field
  kChallenge = 7,     // answer to a request without a valid cookie; payload: the cookie to echo
};
constexpr uint8_t kRUDPPacketTypeCount = 8;

// Flags (high nibble of the type-and-flags byte).
constexpr uint8_t kRUDPFlagMarked = 0x80;    // bit 1 of the send options
constexpr uint8_t kRUDPFlagReliable = 0x40;  // the receiver acknowledges it
constexpr uint8_t kRUDPFlagHasAck = 0x20;    // the acknowledgement fields are valid (and present)
constexpr uint8_t kRUDPFlagMask = 0xF0;
constexpr uint8_t kRUDPKnownFlags = kRUDPFlagMarked | kRUDPFlagReliable | kRUDPFlagHasAck;

// Wire layout (multi-byte fields little-endian). A USER datagram has the
// base header; every packet of a connection adds the connection number, and
// one with flag HasAck the cumulative and selective acknowledgements.
constexpr size_t kRUDPSourceOffset = 0;       // (stream type << 4) | stream port
constexpr size_t kRUDPDestinationOffset = 1;  // same form
constexpr size_t kRUDPTypeOffset = 2;         // type | flags
constexpr size_t kRUDPChecksumOffset = 3;
constexpr size_t kRUDPSequenceOffset = 4;     // 16-bit
constexpr size_t kRUDPAckOffset = 6;          // 16-bit: the sequence this acknowledgement answers
constexpr size_t kRUDPFragmentOffset = 8;     // index of this fragment
constexpr size_t kRUDPFragmentCountOffset = 9;  // 0: the message is not split
constexpr size_t kRUDPBaseHeaderSize = 10;
// 32-bit: the receiver's number for the connection (a CONNECT: the sender's own).
constexpr size_t kRUDPConnectionOffset = 10;
constexpr size_t kRUDPConnectionHeaderSize = 14;
constexpr size_t kRUDPCumulativeOffset = 14;  // 16-bit: every sequence before it was received
constexpr size_t kRUDPSelectiveOffset = 16;   // 32-bit: bit i, sequence cumulative + 1 + i is held
constexpr size_t kRUDPAckHeaderSize = 20;
constexpr size_t kRUDPMaxHeaderSize = kRUDPAckHeaderSize;
constexpr uint32_t kRUDPSelectiveBits = 32;
// A whole datagram fits one entry of the network module's queues.
constexpr size_t kRUDPMaxDatagram = 1024;
// The payload of a USER datagram, and of a connection packet without
// acknowledgement fields (what a message or a fragment of one carries).
constexpr size_t kRUDPMaxUserPayload = kRUDPMaxDatagram - kRUDPBaseHeaderSize;
constexpr size_t kRUDPMaxPayload = kRUDPMaxDatagram - kRUDPConnectionHeaderSize;
// The cookie of CONNECT and CHALLENGE payloads.
constexpr size_t kRUDPCookieSize = 8;
static_assert(kRUDPFragmentCountOffset + 1 == kRUDPBaseHeaderSize && kRUDPConnectionOffset == kRUDPBaseHeaderSize);
static_assert(kRUDPAckOffset + 2 == kRUDPFragmentOffset && kRUDPSequenceOffset + 2 == kRUDPAckOffset);
static_assert(kRUDPConnectionOffset + 4 == kRUDPConnectionHeaderSize && kRUDPCumulativeOffset == kRUDPConnectionHeaderSize);
static_assert(kRUDPSelectiveOffset + 4 == kRUDPAckHeaderSize);
static_assert(kRUDPMaxUserPayload == 1014 && kRUDPMaxPayload == 1010);

// The header's size for a packet of type with flags.
constexpr size_t RUDPHeaderSize(RUDPPacketType type, uint8_t flags) {
  if (type == RUDPPacketType::kUser) return kRUDPBaseHeaderSize;
  return (flags & kRUDPFlagHasAck) ? kRUDPAckHeaderSize : kRUDPConnectionHeaderSize;
}

constexpr uint8_t kRUDPStreamTypeCount = 16;  // a stream byte holds types 0-15
constexpr uint8_t StreamByte(uint8_t type, uint8_t port) {
  return static_cast<uint8_t>(((type & 0x0F) << 4) | (port & 0x0F));
}
constexpr uint8_t StreamTypeOf(uint8_t streamByte) { return streamByte >> 4; }
constexpr uint8_t StreamPortOf(uint8_t streamByte) { return streamByte & 0x0F; }
static_assert(StreamByte(6, 1) == 0x61);

struct RUDPHeader {
  uint8_t source = 0;
  uint8_t destination = 0;
  RUDPPacketType type = RUDPPacketType::kUser;
  uint8_t flags = 0;
  uint8_t checksum = 0;
  uint16_t sequence = 0;
  uint16_t ack = 0;
  uint8_t fragment = 0;
  uint8_t fragmentCount = 0;
  uint32_t connection = 0;  // not in a USER datagram
  uint16_t cumulative = 0;  // with kRUDPFlagHasAck only
  uint32_t selective = 0;   // with kRUDPFlagHasAck only

  size_t Size() const { return RUDPHeaderSize(type, flags); }
  // Writes the header's Size() bytes (the checksum byte as it stands).
  void Write(uint8_t* out) const;
};

// The seed of a text: the sum of its bytes up to the NUL, modulo 256 (null
// and "" give 0).
uint8_t ChecksumSeedOfText(const char* text);

// One checksum seed per stream type; all 0 until set.
class ChecksumSeeds {
 public:
  uint8_t Get(uint8_t streamType) const { return m_seeds[streamType & 0x0F]; }
  void Set(uint8_t streamType, uint8_t seed) { m_seeds[streamType & 0x0F] = seed; }
  void SetFromText(uint8_t streamType, const char* text) { Set(streamType, ChecksumSeedOfText(text)); }
  void Copy(uint8_t fromType, uint8_t toType) { Set(toType, Get(fromType)); }

 private:
  uint8_t m_seeds[kRUDPStreamTypeCount] = {};
};

// The checksum of a datagram: the seed plus every byte, the checksum byte
// counted as 0, modulo 256. Seeds that differ always give different sums.
uint8_t RUDPChecksum(uint8_t seed, const uint8_t* datagram, size_t size);
// Stores the checksum of a whole datagram (header written) in its header.
void SealRUDPDatagram(uint8_t seed, uint8_t* datagram, size_t size);

enum class RUDPCheck : uint8_t {
  kGood,
  kTooShort,           // shorter than the header its type and flags need
  kTooLong,
  kUnknownType,
  kUnknownFlags,
  kStreamTypesDiffer,  // source and destination name different stream types
  kBadFragment,        // index not below the count of a split message
  kBadChecksum,
};
const char* RUDPCheckText(RUDPCheck check);

// Checks a received datagram before anything routes it: its length, the
// header's fields, and the checksum under the seed of its stream type.
// Fills `header` only when the answer is kGood.
RUDPCheck CheckRUDPDatagram(const uint8_t* datagram, size_t size, const ChecksumSeeds& seeds, RUDPHeader& header);

}  // namespace Kit
