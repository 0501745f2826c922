// The kit's network object: made by the first acquire in slot 1, deleted by
// the last release; its settings and its stream seeds; a station's update
// contexts.
#include <gtest/gtest.h>

#include "kit/Core/InstanceControl.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/UpdateContext.h"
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
    EXPECT_EQ(n->GetMulticastInterface(), nullptr);
    EXPECT_EQ(n->GetLocalURLCount(), 0u) << "no port open";
    Kit::Network::ReleaseInstance();
  });
}

// A station's update contexts: the table is made empty on first use, keeps
// one context per (handle, dataset index) and deletes them all with itself.
TEST(UpdateContextTable, MadeOnFirstUseEntriesDeletedWithIt) {
  static int deleted = 0;
  struct Counted : Kit::UpdateContext {
    ~Counted() override { ++deleted; }
  };
  RunOnEe([] {
    deleted = 0;
    Kit::UpdateContextTable* table = nullptr;  // the station's, before first use
    Kit::UpdateContextTable& t = Kit::UpdateContextTable::Use(table);
    ASSERT_EQ(table, &t);
    EXPECT_EQ(t.GetCount(), 0u);
    EXPECT_EQ(&Kit::UpdateContextTable::Use(table), &t) << "made once";
    auto* a = new Counted;
    t.Set(0x10, 0, a);
    t.Set(0x10, 1, new Counted);
    t.Set(0x11, 0, new Counted);
    EXPECT_EQ(t.Find(0x10, 0), a);
    EXPECT_EQ(t.Find(0x11, 1), nullptr);
    t.Set(0x10, 0, new Counted);  // replaces, deleting the old one
    EXPECT_EQ(deleted, 1);
    t.Remove(0x10, 1);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(t.GetCount(), 2u);
    Kit::UpdateContextTable::Delete(table);  // the station goes
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(deleted, 4);
    Kit::UpdateContextTable::Delete(table);
  });
}

}  // namespace
