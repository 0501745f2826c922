// The kit's network object: made by the first acquire in slot 1, deleted by
// the last release; its settings and its stream seeds.
#include <gtest/gtest.h>

#include "kit/Core/InstanceControl.h"
#include "kit/Plugins/Network.h"
#include "support/EeRunner.h"
#include "tools/net/RUDPPacketWriter.h"

using console::test::RunOnEe;

namespace {

TEST(Network, FirstAcquireMakesItLastReleaseDeletesIt) {
  RunOnEe([] {
    ASSERT_EQ(Kit::Network::GetInstance(), nullptr);
    Kit::Network* a = Kit::Network::AcquireInstance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Kit::InstanceControl::GetInstance(1), a);
    EXPECT_EQ(Kit::Network::AcquireInstance(), a);
    EXPECT_EQ(a->GetRefCount(), 2);
    Kit::Network::ReleaseInstance();
    EXPECT_EQ(Kit::Network::GetInstance(), a);
    Kit::Network::ReleaseInstance();
    EXPECT_EQ(Kit::InstanceControl::GetInstance(1), nullptr);
    Kit::Network::ReleaseInstance();  // nothing left to release
    Kit::Network* b = Kit::Network::AcquireInstance();
    EXPECT_EQ(b->GetChecksumSeeds().Get(3), 0);  // a new object, fresh seeds
    Kit::Network::ReleaseInstance();
  });
}

TEST(Network, SettingsAndSeeds) {
  RunOnEe([] {
    EXPECT_EQ(Kit::Network::GetKitPort(), 9103);
    EXPECT_EQ(Kit::Network::GetConnectionTimeout(), 30000u);
    Kit::Network* n = Kit::Network::AcquireInstance();
    // The root transport checks with the network's seeds as they are now.
    n->GetChecksumSeeds().SetFromText(3, "abc");
    n->GetChecksumSeeds().Copy(3, 1);
    struct Sink : Kit::Stream {
      bool ProcessPacket(Kit::PacketIn* p) override {
        p->Release();
        ++count;
        return true;
      }
      int count = 0;
    } sink;
    ASSERT_TRUE(n->GetRootTransport().RegisterStream(&sink, 1, 1));
    const auto good = tools::RUDPPacketWriter::User(1, 1, 1, {1, 2, 3}, 0x26);
    const auto unseeded = tools::RUDPPacketWriter::User(1, 1, 1, {1, 2, 3}, 0);
    EXPECT_TRUE(n->GetRootTransport().Route(good.data(), good.size(), 1, 1));
    EXPECT_FALSE(n->GetRootTransport().Route(unseeded.data(), unseeded.size(), 1, 1));
    EXPECT_EQ(sink.count, 1);
    n->GetRootTransport().UnregisterStream(1, 1);
    Kit::Network::ReleaseInstance();
  });
}

}  // namespace
