#include "kit/Plugins/RUDPHeader.h"

namespace Kit {

namespace {

void Put16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out + 2, static_cast<uint16_t>(v >> 16));
}

uint16_t Get16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }
uint32_t Get32(const uint8_t* in) { return Get16(in) | (static_cast<uint32_t>(Get16(in + 2)) << 16); }

RUDPCheck CheckFields(const uint8_t* d) {
  if ((d[kRUDPTypeOffset] & 0x0F) >= kRUDPPacketTypeCount) return RUDPCheck::kUnknownType;
  if ((d[kRUDPTypeOffset] & kRUDPFlagMask & ~kRUDPKnownFlags) != 0) return RUDPCheck::kUnknownFlags;
  if (StreamTypeOf(d[kRUDPSourceOffset]) != StreamTypeOf(d[kRUDPDestinationOffset])) {
    return RUDPCheck::kStreamTypesDiffer;
  }
  const uint8_t index = d[kRUDPFragmentOffset];
  const uint8_t count = d[kRUDPFragmentCountOffset];
  const bool data = (d[kRUDPTypeOffset] & 0x0F) == static_cast<uint8_t>(RUDPPacketType::kData);
  if (count == 0 ? index != 0 : (!data || index >= count)) return RUDPCheck::kBadFragment;
  return RUDPCheck::kGood;
}

}  // namespace

void RUDPHeader::Write(uint8_t* out) const {
  out[kRUDPSourceOffset] = source;
  out[kRUDPDestinationOffset] = destination;
  out[kRUDPTypeOffset] = static_cast<uint8_t>((static_cast<uint8_t>(type) & 0x0F) | (flags & kRUDPFlagMask));
  out[kRUDPChecksumOffset] = checksum;
  Put16(out + kRUDPSequenceOffset, sequence);
  Put16(out + kRUDPAckOffset, ack);
  out[kRUDPFragmentOffset] = fragment;
  out[kRUDPFragmentCountOffset] = fragmentCount;
  if (type == RUDPPacketType::kUser) return;
  Put32(out + kRUDPConnectionOffset, connection);
  if (!(flags & kRUDPFlagHasAck)) return;
  Put16(out + kRUDPCumulativeOffset, cumulative);
  Put32(out + kRUDPSelectiveOffset, selective);
}

uint8_t ChecksumSeedOfText(const char* text) {
  uint8_t seed = 0;
  for (const char* c = text; c != nullptr && *c != '\0'; ++c) seed = static_cast<uint8_t>(seed + static_cast<uint8_t>(*c));
  return seed;
}

uint8_t RUDPChecksum(uint8_t seed, const uint8_t* datagram, size_t size) {
  uint8_t sum = seed;
  for (size_t i = 0; i < size; ++i) {
    if (i != kRUDPChecksumOffset) sum = static_cast<uint8_t>(sum + datagram[i]);
  }
  return sum;
}

void SealRUDPDatagram(uint8_t seed, uint8_t* datagram, size_t size) {
  if (size < kRUDPBaseHeaderSize) return;
  datagram[kRUDPChecksumOffset] = RUDPChecksum(seed, datagram, size);
}

const char* RUDPCheckText(RUDPCheck check) {
  switch (check) {
    case RUDPCheck::kGood: return "good";
    case RUDPCheck::kTooShort: return "shorter than its header";
    case RUDPCheck::kTooLong: return "longer than 1024 bytes";
    case RUDPCheck::kUnknownType: return "unknown packet type";
    case RUDPCheck::kUnknownFlags: return "unknown flags";
    case RUDPCheck::kStreamTypesDiffer: return "source and destination stream types differ";
    case RUDPCheck::kBadFragment: return "bad fragment fields";
    case RUDPCheck::kBadChecksum: return "bad checksum";
  }
  return "unknown";
}

RUDPCheck CheckRUDPDatagram(const uint8_t* datagram, size_t size, const ChecksumSeeds& seeds, RUDPHeader& header) {
  if (datagram == nullptr || size < kRUDPBaseHeaderSize) return RUDPCheck::kTooShort;
  if (size > kRUDPMaxDatagram) return RUDPCheck::kTooLong;
  const RUDPCheck fields = CheckFields(datagram);
  if (fields != RUDPCheck::kGood) return fields;
  const auto type = static_cast<RUDPPacketType>(datagram[kRUDPTypeOffset] & 0x0F);
  const uint8_t flags = datagram[kRUDPTypeOffset] & kRUDPFlagMask;
  if (size < RUDPHeaderSize(type, flags)) return RUDPCheck::kTooShort;
  const uint8_t seed = seeds.Get(StreamTypeOf(datagram[kRUDPDestinationOffset]));
  if (RUDPChecksum(seed, datagram, size) != datagram[kRUDPChecksumOffset]) return RUDPCheck::kBadChecksum;

  header.source = datagram[kRUDPSourceOffset];
  header.destination = datagram[kRUDPDestinationOffset];
  header.type = type;
  header.flags = flags;
  header.checksum = datagram[kRUDPChecksumOffset];
  header.sequence = Get16(datagram + kRUDPSequenceOffset);
  header.ack = Get16(datagram + kRUDPAckOffset);
  header.fragment = datagram[kRUDPFragmentOffset];
  header.fragmentCount = datagram[kRUDPFragmentCountOffset];
  header.connection = 0;
  header.cumulative = 0;
  header.selective = 0;
  if (type != RUDPPacketType::kUser) header.connection = Get32(datagram + kRUDPConnectionOffset);
  if (header.Size() == kRUDPAckHeaderSize) {
    header.cumulative = Get16(datagram + kRUDPCumulativeOffset);
    header.selective = Get32(datagram + kRUDPSelectiveOffset);
  }
  return RUDPCheck::kGood;
}

}  // namespace Kit
