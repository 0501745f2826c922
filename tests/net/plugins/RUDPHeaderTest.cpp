// The RUDP datagram header: its wire layout, the seeded checksum and the
// check every received datagram passes before it is routed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/Plugins/RUDPHeader.h"
#include "tools/net/RUDPPacketWriter.h"

using Bytes = std::vector<uint8_t>;
using Kit::RUDPCheck;

namespace {

// A LAN discovery query's size before encryption: length, type, digest.
const Bytes kQueryPayload(24, 0xA5);

TEST(RUDPHeader, SeedOfTextIsTheByteSumModulo256) {
  const struct {
    const char* text;
    uint8_t seed;
  } cases[] = {{"abc", 0x26}, {"", 0}, {nullptr, 0}, {"\xff\x01", 0}, {"\x80\x80\x01", 1}, {"NetKey123", 0xE6}};
  for (const auto& c : cases) EXPECT_EQ(Kit::ChecksumSeedOfText(c.text), c.seed) << (c.text ? c.text : "(null)");

  Kit::ChecksumSeeds seeds;
  for (uint8_t type = 0; type < Kit::kRUDPStreamTypeCount; ++type) EXPECT_EQ(seeds.Get(type), 0);
  seeds.SetFromText(3, "abc");
  seeds.Copy(3, 1);
  EXPECT_EQ(seeds.Get(1), 0x26);
  EXPECT_EQ(seeds.Get(3), 0x26);
  EXPECT_EQ(seeds.Get(6), 0);
}

TEST(RUDPHeader, LanQueryLayoutAndFieldsReadBack) {
  const Bytes d = tools::RUDPPacketWriter::User(6, 1, 1, kQueryPayload, 0x26);
  ASSERT_EQ(d.size(), 34u);
  EXPECT_EQ(d[0], 0x61);
  EXPECT_EQ(d[1], 0x61);
  EXPECT_EQ(d[2], 0x05);  // USER, flags 0

  Kit::RUDPHeader h;
  h.source = 0x31;
  h.destination = 0x32;
  h.type = Kit::RUDPPacketType::kData;
  h.flags = Kit::kRUDPFlagMarked | Kit::kRUDPFlagReliable;
  h.sequence = 0x1234;
  h.ack = 0xBEEF;
  h.fragment = 2;
  h.fragmentCount = 3;
  h.connection = 0xA1B2C3D4;
  const Bytes data = tools::RUDPPacketWriter::Datagram(h, {1, 2, 3}, 7);
  ASSERT_EQ(data.size(), Kit::kRUDPConnectionHeaderSize + 3);
  EXPECT_EQ(Bytes(data.begin() + 4, data.begin() + 14), (Bytes{0x34, 0x12, 0xEF, 0xBE, 2, 3, 0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(data[2], 0xC2);

  Kit::ChecksumSeeds seeds;
  seeds.Set(3, 7);
  Kit::RUDPHeader back;
  ASSERT_EQ(Kit::CheckRUDPDatagram(data.data(), data.size(), seeds, back), RUDPCheck::kGood);
  EXPECT_EQ(back.source, 0x31);
  EXPECT_EQ(back.destination, 0x32);
  EXPECT_EQ(back.type, Kit::RUDPPacketType::kData);
  EXPECT_EQ(back.flags, Kit::kRUDPFlagMarked | Kit::kRUDPFlagReliable);
  EXPECT_EQ(back.sequence, 0x1234);
  EXPECT_EQ(back.ack, 0xBEEF);
  EXPECT_EQ(back.fragment, 2);
  EXPECT_EQ(back.fragmentCount, 3);
  EXPECT_EQ(back.connection, 0xA1B2C3D4u);

  // An acknowledgement carries what the receiver holds after its number.
  const Bytes ack = tools::RUDPPacketWriter::Ack(3, 0x01020304, 0x0506, 0x0708, 0x8000000F, 7);
  ASSERT_EQ(ack.size(), Kit::kRUDPAckHeaderSize);
  EXPECT_EQ(ack[2], 0x26);
  EXPECT_EQ(Bytes(ack.begin() + 10, ack.end()), (Bytes{4, 3, 2, 1, 8, 7, 0x0F, 0, 0, 0x80}));
  ASSERT_EQ(Kit::CheckRUDPDatagram(ack.data(), ack.size(), seeds, back), RUDPCheck::kGood);
  EXPECT_EQ(back.ack, 0x0506);
  EXPECT_EQ(back.connection, 0x01020304u);
  EXPECT_EQ(back.cumulative, 0x0708);
  EXPECT_EQ(back.selective, 0x8000000Fu);
  // A request: its own number, then the cookie and the connection data.
  const Bytes connect = tools::RUDPPacketWriter::Connect(3, 0x11223344, Bytes(8, 0xEE), {9}, 7);
  ASSERT_EQ(connect.size(), Kit::kRUDPConnectionHeaderSize + Kit::kRUDPCookieSize + 1);
  EXPECT_EQ(Bytes(connect.begin() + 10, connect.end()),
            (Bytes{0x44, 0x33, 0x22, 0x11, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 9}));
}

// A good datagram, changed by each case, then sealed again with the seed of
// stream type 6 unless the case is about the checksum.
TEST(RUDPHeader, CheckRefusesEveryMalformedDatagram) {
  const uint8_t seed = 0x26;
  const struct {
    const char* name;
    std::function<void(Bytes&)> change;
    bool reseal;
    RUDPCheck expected;
  } cases[] = {
      {"as written", [](Bytes&) {}, false, RUDPCheck::kGood},
      {"header only", [](Bytes& d) { d.resize(Kit::kRUDPBaseHeaderSize); }, true, RUDPCheck::kGood},
      {"1024 bytes", [](Bytes& d) { d.resize(Kit::kRUDPMaxDatagram, 1); }, true, RUDPCheck::kGood},
      {"empty", [](Bytes& d) { d.clear(); }, false, RUDPCheck::kTooShort},
      {"one byte short of a header", [](Bytes& d) { d.resize(Kit::kRUDPBaseHeaderSize - 1); }, false, RUDPCheck::kTooShort},
      {"data without its connection number", [](Bytes& d) { d[2] = 0x02, d.resize(13); }, true, RUDPCheck::kTooShort},
      {"data with one", [](Bytes& d) { d[2] = 0x02, d.resize(14); }, true, RUDPCheck::kGood},
      {"ack without its fields", [](Bytes& d) { d[2] = 0x26, d.resize(19); }, true, RUDPCheck::kTooShort},
      {"ack with them", [](Bytes& d) { d[2] = 0x26, d.resize(20); }, true, RUDPCheck::kGood},
      {"challenge", [](Bytes& d) { d[2] = 0x07; }, true, RUDPCheck::kGood},
      {"1025 bytes", [](Bytes& d) { d.resize(Kit::kRUDPMaxDatagram + 1); }, true, RUDPCheck::kTooLong},
      {"type 8", [](Bytes& d) { d[2] = 0x08; }, true, RUDPCheck::kUnknownType},
      {"type 15", [](Bytes& d) { d[2] = 0x0F; }, true, RUDPCheck::kUnknownType},
      {"flag 0x10", [](Bytes& d) { d[2] = 0x15; }, true, RUDPCheck::kUnknownFlags},
      {"all known flags", [](Bytes& d) { d[2] = 0xE5; }, true, RUDPCheck::kGood},
      {"source of another type", [](Bytes& d) { d[0] = 0x31; }, true, RUDPCheck::kStreamTypesDiffer},
      {"index without a count", [](Bytes& d) { d[8] = 1; }, true, RUDPCheck::kBadFragment},
      {"index at the count", [](Bytes& d) { d[2] = 0x02, d[8] = 3, d[9] = 3; }, true, RUDPCheck::kBadFragment},
      {"last fragment", [](Bytes& d) { d[2] = 0x02, d[8] = 2, d[9] = 3; }, true, RUDPCheck::kGood},
      {"split USER packet", [](Bytes& d) { d[8] = 0, d[9] = 2; }, true, RUDPCheck::kBadFragment},
      {"payload byte changed", [](Bytes& d) { d[20] ^= 0x40; }, false, RUDPCheck::kBadChecksum},
      {"checksum byte changed", [](Bytes& d) { d[3] ^= 1; }, false, RUDPCheck::kBadChecksum},
      {"sealed with another seed", [](Bytes& d) { Kit::SealRUDPDatagram(0x27, d.data(), d.size()); }, false,
       RUDPCheck::kBadChecksum},
  };
  Kit::ChecksumSeeds seeds;
  seeds.Set(6, seed);
  for (const auto& c : cases) {
    Bytes d = tools::RUDPPacketWriter::User(6, 1, 1, kQueryPayload, seed);
    c.change(d);
    if (c.reseal) Kit::SealRUDPDatagram(seed, d.data(), d.size());
    Kit::RUDPHeader h;
    EXPECT_EQ(Kit::CheckRUDPDatagram(d.data(), d.size(), seeds, h), c.expected)
        << c.name << ": " << Kit::RUDPCheckText(Kit::CheckRUDPDatagram(d.data(), d.size(), seeds, h));
  }
  Kit::RUDPHeader h;
  EXPECT_EQ(Kit::CheckRUDPDatagram(nullptr, 10, seeds, h), RUDPCheck::kTooShort);
}

// The seed enters the sum, so no seed but the stream type's own passes.
TEST(RUDPHeader, OnlyTheStreamTypesSeedPasses) {
  const Bytes d = tools::RUDPPacketWriter::User(6, 1, 1, kQueryPayload, Kit::ChecksumSeedOfText("abc"));
  for (int seed = 0; seed < 256; ++seed) {
    Kit::ChecksumSeeds seeds;
    seeds.Set(6, static_cast<uint8_t>(seed));
    seeds.Set(3, 0x26);  // another type's seed does not count
    Kit::RUDPHeader h;
    EXPECT_EQ(Kit::CheckRUDPDatagram(d.data(), d.size(), seeds, h) == RUDPCheck::kGood, seed == 0x26) << seed;
  }
}

}  // namespace
