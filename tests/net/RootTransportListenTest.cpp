// The root transport on the network module's link, one station on this
// process's loopback network: listening, the local URL list, sending, and
// receiving by the transport thread or by the scheduler's receive job.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "NetFixture.h"
#include "console/ee/Kernel.h"
#include "kit/Core/Core.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Thread.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RootTransport.h"
#include "tools/net/RUDPPacketWriter.h"

namespace net_test {
namespace {

using Bytes = std::vector<uint8_t>;

// A host socket of a second station on the loopback network that also
// reads what it is sent.
class Peer {
 public:
  Peer(uint32_t host, uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = At(host, port);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Peer() { ::close(fd_); }
  bool Bound() const { return bound_; }
  void SendTo(uint32_t host, uint16_t port, const Bytes& data) {
    sockaddr_in a = At(host, port);
    ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next datagram, waiting at most 2 s of host time (empty when none).
  Bytes Read() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return {};
    Bytes b(2048);
    const ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }

 private:
  static sockaddr_in At(uint32_t host, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(StationAddress(host));
    a.sin_port = htons(port);
    return a;
  }
  int fd_ = -1;
  bool bound_ = false;
};

// Records each packet with the priority of the thread it arrived on.
class LanStream : public Kit::Stream {
 public:
  bool ProcessPacket(Kit::PacketIn* packet) override {
    ThreadParam self{};
    ReferThreadStatus(0, &self);
    priorities.push_back(self.currentPriority);
    const Kit::Buffer& p = packet->GetPayload();
    payloads.emplace_back(p.GetData(), p.GetData() + p.GetSize());
    if (onPacket) onPacket();
    if (holdMs != 0) {
      inside = true;
      Kit::Thread::Sleep(holdMs);
      inside = false;
    }
    packet->Release();
    return true;
  }
  std::vector<int> priorities;
  std::vector<Bytes> payloads;
  uint32_t holdMs = 0;
  volatile bool inside = false;
  std::function<void()> onPacket;
};

// Sleeps the test's thread until done() or about 3 s of console time.
template <class F>
bool SleepUntil(F done) {
  for (int i = 0; i < 300 && !done(); ++i) Kit::Thread::Sleep(10);
  return done();
}

class RootTransportNet : public ::testing::Test {
 protected:
  void SetUp() override { console::test::RunOnEe([] { BringUp(); }); }
  void TearDown() override {
    Kit::RootTransport::UseThreads(true);
    Kit::Network::SetKitPort(Kit::Network::kDefaultPort);
  }
};

TEST_F(RootTransportNet, ListenOnChosenAndFreePortsAndRelease) {
  console::test::RunOnEe([] {
    Kit::ChecksumSeeds seeds;
    Kit::RootTransport transport(seeds);
    Kit::Network::SetKitPort(5200);
    Peer holder(2, 5200);  // another process's socket on the kit port
    ASSERT_TRUE(holder.Bound());
    uint16_t chosen = 0;
    ASSERT_TRUE(transport.StartListen(0, &chosen));
    EXPECT_EQ(chosen, 5201) << "the first free port above the kit port";
    ASSERT_TRUE(transport.StartListen(5210, &chosen));
    EXPECT_EQ(chosen, 5210);
    EXPECT_TRUE(transport.StartListen(5210)) << "a port already open";
    EXPECT_FALSE(transport.StartListen(5200)) << "a port another socket holds";

    // The URLs of the open ports, the newest first, each flagged.
    ASSERT_EQ(transport.GetLocalURLCount(), 2u);
    Kit::StationURL url;
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(transport.GetLocalURL(0, url));
    ASSERT_TRUE(url.GetInetAddress(address, port));
    EXPECT_EQ(address, StationAddress(2));
    EXPECT_EQ(port, 5210);
    EXPECT_TRUE(url.GetFlag(Kit::RootTransport::kURLFlagListening));
    ASSERT_TRUE(transport.GetLocalURL(1, url));
    EXPECT_EQ(url.GetPort(), 5201);
    EXPECT_FALSE(transport.GetLocalURL(2, url));

    transport.StopListen(5210);
    EXPECT_FALSE(transport.IsListening(5210));
    EXPECT_EQ(transport.GetLocalURLCount(), 1u);
    Peer after(2, 5210);
    EXPECT_TRUE(after.Bound()) << "the port was not released";
    transport.StopListen(5201);
    EXPECT_EQ(transport.GetLocalURLCount(), 0u);
    EXPECT_FALSE(transport.HasTransportThread());
  });
}

// Sends a LAN query shaped datagram to the station's port and checks where
// and on which thread it arrives, for both ways of receiving; the station
// answers through Send.
TEST_F(RootTransportNet, BothThreadModesDeliverAndSend) {
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "transport thread" : "receive job");
    console::test::RunOnEe([threads] {
      struct CoreScope {
        Kit::Core* core = Kit::Core::Acquire();
        ~CoreScope() { Kit::Core::Release(); }
      } scope;
      Kit::Core* core = scope.core;
      Kit::RootTransport::UseThreads(threads);
      Kit::ChecksumSeeds seeds;
      seeds.SetFromText(6, "abc");
      Kit::RootTransport transport(seeds);
      LanStream lan;
      ASSERT_TRUE(transport.RegisterStream(&lan, 6, 1));
      ASSERT_TRUE(transport.StartListen(5220));
      EXPECT_EQ(transport.HasTransportThread(), threads);
      Peer peer(60, 5221);
      const Bytes query(24, 0x3C);
      peer.SendTo(2, 5220, tools::RUDPPacketWriter::User(6, 1, 1, query, 0x26));
      peer.SendTo(2, 5220, tools::RUDPPacketWriter::User(6, 1, 1, query, 0x27));  // another seed
      ThreadParam self{};
      ReferThreadStatus(0, &self);
      if (threads) {
        EXPECT_TRUE(SleepUntil([&] { return transport.GetCounters().received == 2; }));
        ASSERT_EQ(lan.priorities.size(), 1u);
        EXPECT_EQ(lan.priorities[0], Kit::RootTransport::kThreadPriority);
      } else {
        Kit::Thread::Sleep(200);
        EXPECT_TRUE(lan.payloads.empty()) << "delivered outside the scheduler";
        EXPECT_TRUE(core->GetScheduler()->RunUntil([&] { return transport.GetCounters().received == 2; }, 3000));
        ASSERT_EQ(lan.priorities.size(), 1u);
        EXPECT_EQ(lan.priorities[0], self.currentPriority);
      }
      EXPECT_EQ(lan.payloads[0], query);
      EXPECT_EQ(transport.GetCounters().refused, 1u) << "the wrong seed's datagram";

      Kit::PacketOut answer(Kit::RUDPPacketType::kUser, 0, query.data(), 24);
      answer.SetDestination(StationAddress(60), 5221);
      EXPECT_TRUE(transport.Send(5220, 6, 1, 1, answer));
      EXPECT_FALSE(transport.Send(5299, 6, 1, 1, answer)) << "a port not open";
      EXPECT_TRUE(Kit::TarnLink::Instance().WaitSent(2000));
      EXPECT_EQ(peer.Read(), tools::RUDPPacketWriter::User(6, 1, 1, query, 0x26));
      const auto n = transport.GetCounters();
      EXPECT_EQ(n.sent, 1u);
      EXPECT_EQ(n.unsent, 1u);
      transport.StopListen(5220);
      EXPECT_FALSE(transport.HasTransportThread());
    });
  }
}

// Without threads the receive job needs the kit's scheduler.
TEST_F(RootTransportNet, NoSchedulerNoListeningWithoutThreads) {
  console::test::RunOnEe([] {
    Kit::RootTransport::UseThreads(false);
    Kit::ChecksumSeeds seeds;
    Kit::RootTransport transport(seeds);
    EXPECT_FALSE(transport.StartListen(5230));
    Peer after(2, 5230);
    EXPECT_TRUE(after.Bound()) << "the refused port stayed bound";
  });
}

// A stream unregistered while the transport thread is inside it: the
// unregistering waits for that delivery, and nothing reaches it after.
TEST_F(RootTransportNet, UnregisterWhileTheThreadDelivers) {
  console::test::RunOnEe([] {
    Kit::ChecksumSeeds seeds;
    Kit::RootTransport transport(seeds);
    LanStream lan;
    lan.holdMs = 100;
    ASSERT_TRUE(transport.RegisterStream(&lan, 6, 1));
    ASSERT_TRUE(transport.StartListen(5240));
    Peer peer(61, 5241);
    const Bytes d = tools::RUDPPacketWriter::User(6, 1, 1, Bytes(8, 1), 0);
    peer.SendTo(2, 5240, d);
    ASSERT_TRUE(SleepUntil([&] { return lan.inside; }));
    transport.UnregisterStream(6, 1);
    EXPECT_FALSE(lan.inside) << "unregistered while the stream was being given a packet";
    peer.SendTo(2, 5240, d);
    EXPECT_TRUE(SleepUntil([&] { return transport.GetCounters().unrouted == 1; }));
    EXPECT_EQ(lan.payloads.size(), 1u);
    transport.StopListen(5240);
  });
}

// A stream that closes the last port while the transport thread delivers
// to it: the thread ends by itself once the delivery returns, and a port
// opened afterwards gets a new one.
TEST_F(RootTransportNet, LastPortClosedFromInsideADelivery) {
  console::test::RunOnEe([] {
    Kit::ChecksumSeeds seeds;
    Kit::RootTransport transport(seeds);
    LanStream lan;
    lan.onPacket = [&] { transport.StopListen(5250); };
    ASSERT_TRUE(transport.RegisterStream(&lan, 6, 1));
    ASSERT_TRUE(transport.StartListen(5250));
    Peer peer(62, 5251);
    peer.SendTo(2, 5250, tools::RUDPPacketWriter::User(6, 1, 1, Bytes(8, 1), 0));
    ASSERT_TRUE(SleepUntil([&] { return !transport.IsListening(5250) && !transport.HasTransportThread(); }));
    lan.onPacket = nullptr;
    ASSERT_TRUE(transport.StartListen(5250));
    EXPECT_TRUE(transport.HasTransportThread());
    peer.SendTo(2, 5250, tools::RUDPPacketWriter::User(6, 1, 1, Bytes(8, 2), 0));
    EXPECT_TRUE(SleepUntil([&] { return lan.payloads.size() == 2; }));
    transport.StopListen(5250);
  });
}

}  // namespace
}  // namespace net_test
