// The root transport on one station: the stream limit, routing by the
// destination stream byte, and what happens to packets that are refused.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kit/Core/Log.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Plugins/RootTransport.h"
#include "support/EeRunner.h"
#include "tools/net/RUDPPacketWriter.h"

using console::test::RunOnEe;
using Bytes = std::vector<uint8_t>;

namespace {

// The kit's blocks in use. The logs are made on first use and kept for the
// process: they are made here, so that a test's first log line is not
// counted as a block the test kept.
uint32_t Blocks() {
  Kit::EventLog::GetInstance();
  Kit::TraceLog::GetInstance();
  return Kit::MemoryManager::GetDefaultMemoryManager()->GetBlockCount();
}

// Keeps what it is given (a copy) and releases the packet when it accepts.
class RecordingStream : public Kit::Stream {
 public:
  explicit RecordingStream(bool accept = true) : accept_(accept) {}
  bool ProcessPacket(Kit::PacketIn* packet) override {
    const Kit::Buffer& p = packet->GetPayload();
    payloads.emplace_back(p.GetData(), p.GetData() + p.GetSize());
    sources.push_back(packet->GetHeader().source);
    addresses.push_back(packet->GetSourceAddress());
    ports.push_back(packet->GetSourcePort());
    if (onPacket) onPacket();
    if (accept_) packet->Release();
    return accept_;
  }
  std::vector<Bytes> payloads;
  std::vector<uint8_t> sources;
  std::vector<uint32_t> addresses;
  std::vector<uint16_t> ports;
  std::function<void()> onPacket;

 private:
  bool accept_;
};

TEST(RootTransport, SixteenStreamsAtMost) {
  RunOnEe([] {
    Kit::ChecksumSeeds seeds;
    Kit::RootTransport transport(seeds);
    RecordingStream streams[17];
    for (uint8_t i = 0; i < 16; ++i) EXPECT_TRUE(transport.RegisterStream(&streams[i], 1 + i / 8, i % 8)) << int(i);
    EXPECT_FALSE(transport.RegisterStream(&streams[16], 5, 5));
    EXPECT_EQ(transport.FindStream(Kit::StreamByte(5, 5)), nullptr);
    transport.UnregisterStream(1, 3);
    EXPECT_EQ(transport.FindStream(0x13), nullptr);
    EXPECT_TRUE(transport.RegisterStream(&streams[16], 5, 5));
    EXPECT_EQ(transport.FindStream(0x55), &streams[16]);
    // A byte keeps the stream it has.
    transport.UnregisterStream(1, 4);
    EXPECT_FALSE(transport.RegisterStream(&streams[3], 5, 5));
    EXPECT_EQ(transport.FindStream(0x55), &streams[16]);
    EXPECT_FALSE(transport.RegisterStream(nullptr, 1, 4));
  });
}

TEST(RootTransport, RoutesByDestinationByte) {
  RunOnEe([] {
    Kit::ChecksumSeeds seeds;
    seeds.SetFromText(3, "abc");
    Kit::RootTransport transport(seeds);
    RecordingStream lan, service, session;
    ASSERT_TRUE(transport.RegisterStream(&lan, 6, 1));
    ASSERT_TRUE(transport.RegisterStream(&service, 3, 1));
    ASSERT_TRUE(transport.RegisterStream(&session, 1, 2));
    const struct {
      uint8_t type, sourcePort, destinationPort;
      RecordingStream* to;  // null: dropped as unrouted
    } cases[] = {{6, 1, 1, &lan}, {3, 2, 1, &service}, {1, 1, 2, &session},
                 {6, 1, 2, nullptr}, {1, 2, 3, nullptr}, {2, 1, 1, nullptr}};
    uint32_t unrouted = 0;
    const uint32_t before = Blocks();
    for (const auto& c : cases) {
      const Bytes payload(24, static_cast<uint8_t>(c.type * 16 + c.destinationPort));
      const Bytes d = tools::RUDPPacketWriter::User(c.type, c.sourcePort, c.destinationPort, payload,
                                                    seeds.Get(c.type));
      const size_t had = c.to ? c.to->payloads.size() : 0;
      EXPECT_EQ(transport.Route(d.data(), d.size(), 0x7F000001, 4660), c.to != nullptr);
      if (c.to == nullptr) {
        ++unrouted;
        continue;
      }
      ASSERT_EQ(c.to->payloads.size(), had + 1);
      EXPECT_EQ(c.to->payloads.back(), payload);
      EXPECT_EQ(c.to->sources.back(), Kit::StreamByte(c.type, c.sourcePort));
      EXPECT_EQ(c.to->addresses.back(), 0x7F000001u);
      EXPECT_EQ(c.to->ports.back(), 4660);
    }
    EXPECT_EQ(Blocks(), before);  // every delivered packet was released
    const auto n = transport.GetCounters();
    EXPECT_EQ(n.received, 6u);
    EXPECT_EQ(n.delivered, 3u);
    EXPECT_EQ(n.unrouted, unrouted);
    EXPECT_EQ(n.refused, 0u);
  });
}

TEST(RootTransport, BadDatagramsAreCountedAndNeverDelivered) {
  RunOnEe([] {
    Kit::ChecksumSeeds seeds;
    seeds.Set(6, 0x26);
    Kit::RootTransport transport(seeds);
    RecordingStream lan;
    ASSERT_TRUE(transport.RegisterStream(&lan, 6, 1));
    const Bytes wrongSeed = tools::RUDPPacketWriter::User(6, 1, 1, Bytes(24, 1), 0x27);
    const Bytes good = tools::RUDPPacketWriter::User(6, 1, 1, Bytes(24, 1), 0x26);
    const Bytes tooLong = tools::RUDPPacketWriter::User(6, 1, 1, Bytes(Kit::kRUDPMaxUserPayload + 1, 1), 0x26);
    EXPECT_FALSE(transport.Route(wrongSeed.data(), wrongSeed.size(), 1, 1));
    EXPECT_FALSE(transport.Route(good.data(), 5, 1, 1));
    EXPECT_FALSE(transport.Route(tooLong.data(), tooLong.size(), 1, 1));
    EXPECT_FALSE(transport.Route(nullptr, 0, 1, 1));
    EXPECT_TRUE(lan.payloads.empty());
    EXPECT_EQ(transport.GetCounters().refused, 4u);
    EXPECT_TRUE(transport.Route(good.data(), good.size(), 1, 1));
    EXPECT_EQ(lan.payloads.size(), 1u);
  });
}

TEST(RootTransport, RefusedPacketsAreReleasedByTheTransport) {
  RunOnEe([] {
    Kit::ChecksumSeeds seeds;
    Kit::RootTransport transport(seeds);
    RecordingStream refusing(false);
    ASSERT_TRUE(transport.RegisterStream(&refusing, 6, 1));
    const Bytes d = tools::RUDPPacketWriter::User(6, 1, 1, Bytes(100, 9), 0);
    const uint32_t before = Blocks();
    EXPECT_TRUE(transport.Route(d.data(), d.size(), 1, 1));
    EXPECT_EQ(Blocks(), before);
    EXPECT_EQ(refusing.payloads.size(), 1u);
    EXPECT_EQ(transport.GetCounters().returned, 1u);
  });
}

// A stream may unregister itself while it is being given a packet; after
// that nothing reaches it.
TEST(RootTransport, UnregisterDuringDelivery) {
  RunOnEe([] {
    Kit::ChecksumSeeds seeds;
    Kit::RootTransport transport(seeds);
    RecordingStream lan;
    lan.onPacket = [&] { transport.UnregisterStream(6, 1); };
    ASSERT_TRUE(transport.RegisterStream(&lan, 6, 1));
    const Bytes d = tools::RUDPPacketWriter::User(6, 1, 1, Bytes(8, 2), 0);
    EXPECT_TRUE(transport.Route(d.data(), d.size(), 1, 1));
    EXPECT_FALSE(transport.Route(d.data(), d.size(), 1, 1));
    EXPECT_EQ(lan.payloads.size(), 1u);
    EXPECT_EQ(transport.GetCounters().unrouted, 1u);
  });
}

}  // namespace

namespace {

// What one station prepares for stream type 6, port 1 to port 1 reaches the
// stream of type 6, port 1 of a station with the same seed, and no other.
TEST(RootTransport, PreparedPacketsCarryStreamBytesAndSeed) {
  RunOnEe([] {
    Kit::ChecksumSeeds seeds;
    seeds.SetFromText(6, "abc");
    Kit::RootTransport sender(seeds), receiver(seeds);
    RecordingStream lan, other;
    ASSERT_TRUE(receiver.RegisterStream(&lan, 6, 1));
    ASSERT_TRUE(receiver.RegisterStream(&other, 6, 2));
    const Bytes query(24, 0x3C);
    auto* packet = new Kit::PacketOut(Kit::RUDPPacketType::kUser, 0, query.data(), 24);
    packet->SetDestination(0x7F000002, 4659);
    Kit::Buffer d;
    ASSERT_TRUE(sender.PrepareDatagram(6, 1, 1, *packet, d));
    ASSERT_EQ(d.GetSize(), 34u);
    EXPECT_EQ(Bytes(d.GetData(), d.GetData() + 4), (Bytes{0x61, 0x61, 0x05, d.GetData()[3]}));
    EXPECT_EQ(Bytes(d.GetData(), d.GetData() + d.GetSize()), tools::RUDPPacketWriter::User(6, 1, 1, query, 0x26));
    EXPECT_TRUE(receiver.Route(d.GetData(), d.GetSize(), 0x7F000001, 4660));
    ASSERT_EQ(lan.payloads.size(), 1u);
    EXPECT_EQ(lan.payloads[0], query);
    EXPECT_TRUE(other.payloads.empty());

    Kit::ChecksumSeeds otherSeeds;  // a station whose key gives another seed
    otherSeeds.SetFromText(6, "abd");
    Kit::RootTransport stranger(otherSeeds);
    ASSERT_TRUE(stranger.PrepareDatagram(6, 1, 1, *packet, d));
    EXPECT_FALSE(receiver.Route(d.GetData(), d.GetSize(), 0x7F000003, 4660));
    EXPECT_EQ(lan.payloads.size(), 1u);
    packet->Release();

    const Bytes big(Kit::kRUDPMaxUserPayload + 1, 1);
    Kit::PacketOut tooBig(Kit::RUDPPacketType::kUser, 0, big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_FALSE(sender.PrepareDatagram(6, 1, 1, tooBig, d));
    EXPECT_EQ(d.GetSize(), 0u);
  });
}

}  // namespace
