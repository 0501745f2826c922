// RUDP over the network module's link in one process: two transports on
// two stream ports of the root transport's port, their datagrams out
// through the console's network device (and its fault switch) and back.
#include <gtest/gtest.h>

#include <vector>

#include "NetFixture.h"
#include "console/net/NetDevice.h"
#include "kit/Core/Core.h"
#include "kit/Core/Scheduler.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/RUDPTransport.h"

namespace net_test {
namespace {

// Keeps the numbers the messages carry.
class Numbers : public Kit::EndPointEventHandler, public Kit::TransportEventHandler {
 public:
  void OnMessageReceived(Kit::EndPoint*, Kit::PacketIn* packet) override {
    const Kit::Buffer& p = packet->GetPayload();
    uint32_t n = 0;
    for (uint32_t i = 0; i < 4 && i < p.GetSize(); ++i) n |= uint32_t(p.GetData()[i]) << (8 * i);
    received.push_back(n);
    intact = intact && p.GetSize() == 6 && p.GetData()[4] == static_cast<uint8_t>(n * 7) &&
             p.GetData()[5] == static_cast<uint8_t>(~n);
  }
  void OnEndPointEvent(Kit::EndPoint*, uint32_t code) override { faults += code == Kit::EndPoint::kEventFaulty; }
  bool OnConnectionRequest(Kit::EndPoint* endPoint, const Kit::Buffer&, Kit::Buffer&) override {
    endPoint->SetEventHandler(this);
    return true;
  }
  std::vector<uint32_t> received;
  bool intact = true;
  int faults = 0;
};

Kit::Buffer Message(uint32_t n) {
  const uint8_t bytes[6] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                            static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n * 7), static_cast<uint8_t>(~n)};
  Kit::Buffer b(6);
  b.Write(bytes, 6);
  return b;
}

class RudpOverTheLink : public ::testing::Test {
 protected:
  void SetUp() override { console::test::RunOnEe([] { BringUp(); }); }
  void TearDown() override {
    console::net::SetFaults(0, 0, 0, 0);
    Kit::RootTransport::UseThreads(true);
  }
};

// More reliable packets than the 16-bit sequence holds, under loss,
// duplication and reordering from the device: every message arrives once,
// in order and intact, past the wrap and back, and nothing faults.
TEST_F(RudpOverTheLink, SequencesWrapUnderLossAndReordering) {
  console::test::RunOnEe([] {
    Kit::Core* core = Kit::Core::Acquire();
    Kit::RootTransport::UseThreads(false);
    Kit::ChecksumSeeds seeds;
    Kit::RootTransport root(seeds);
    ASSERT_TRUE(root.StartListen(5270));
    Kit::RUDPTransport a(3), b(3);
    Numbers atA, atB;
    ASSERT_TRUE(a.Open(root, 5270, 1));
    ASSERT_TRUE(b.Open(root, 5270, 2));
    ASSERT_TRUE(b.SetEventHandler(&atB).IsSuccess());
    a.SetOption(Kit::RUDPTransport::kOptionResendLimit, 20);
    console::net::SetFaults(10, 5, 10, 77);
    Kit::StationURL url("rudp:/");
    url.SetInetAddress(StationAddress(2), 5270);
    url.SetStreamID(2);
    Kit::EndPoint* endPoint = a.CreateEndPoint(url);
    ASSERT_TRUE(endPoint->SetEventHandler(&atA).IsSuccess());
    ASSERT_TRUE(endPoint->Connect().IsSuccess());
    Kit::Scheduler* scheduler = core->GetScheduler();
    ASSERT_TRUE(scheduler->RunUntil([&] { return endPoint->IsConnected(); }, 5000));
    const uint32_t count = 70000;
    uint32_t sent = 0;
    while (atB.received.size() < count && endPoint->IsConnected()) {
      // Kept a few windows ahead of what has arrived.
      while (sent < count && sent < atB.received.size() + 200) {
        ASSERT_TRUE(endPoint->Send(Message(sent), Kit::EndPoint::kSendReliable).IsSuccess());
        ++sent;
      }
      Kit::Scheduler::Dispatch(scheduler, 1, 0);
    }
    ASSERT_EQ(atB.received.size(), count);
    bool ordered = true;
    for (uint32_t i = 0; i < count && ordered; ++i) ordered = atB.received[i] == i;
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(atB.intact);
    EXPECT_TRUE(endPoint->IsConnected());
    EXPECT_EQ(atA.faults + atB.faults, 0);
    const console::net::DeviceCounters device = console::net::Counters();
    EXPECT_GT(device.lost, 0u);
    EXPECT_GT(device.reordered, 0u);
    EXPECT_GT(static_cast<Kit::RUDPEndPoint*>(endPoint)->GetCounters().resent, 0u);
    console::net::SetFaults(0, 0, 0, 0);
    endPoint->Disconnect();
    scheduler->RunUntil([&] { return !endPoint->IsDisconnecting(); }, 5000);
    a.ReleaseEndPoint(endPoint);
    a.Close();
    b.Close();
    root.StopListen(5270);
    Kit::Core::Release();
  });
}

}  // namespace
}  // namespace net_test
