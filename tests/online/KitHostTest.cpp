// The kit on the host platform layer: threads, semaphores and the clock of a
// POSIX process, and the root transport's ports as real UDP sockets on
// loopback. This executable links no console library at all.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Semaphore.h"
#include "kit/Core/Thread.h"
#include "kit/Core/Time.h"
#include "kit/Host/HostNetwork.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/RootTransport.h"

namespace {

using namespace std::chrono_literals;

TEST(KitHost, ThreadsRunAndSemaphoresWakeThemOrTimeOut) {
  Kit::Semaphore go(0), done(0);
  std::atomic<int> ran{0};
  Kit::Thread t("worker");
  struct Arg {
    Kit::Semaphore* go;
    Kit::Semaphore* done;
    std::atomic<int>* ran;
  } arg{&go, &done, &ran};
  ASSERT_TRUE(t.Launch(
      [](void* p) {
        auto* a = static_cast<Arg*>(p);
        a->go->Wait();
        a->ran->store(1);
        a->done->Signal();
      },
      &arg));
  EXPECT_FALSE(t.Launch([](void*) {}, nullptr)) << "a launched thread is launched once";
  EXPECT_FALSE(t.HasFinished());
  // Nothing signals `done` yet: the wait times out after about its span.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(Kit::Thread::WaitFor(done, 50));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 45ms);
  go.Signal();
  // Generous: the thread only has to be scheduled once.
  EXPECT_TRUE(Kit::Thread::WaitFor(done, 20000));
  EXPECT_EQ(ran.load(), 1);
  for (int i = 0; i < 20000 && !t.HasFinished(); ++i) Kit::Thread::Sleep(1);
  EXPECT_TRUE(t.HasFinished());
  EXPECT_NE(t.GetKitThreadId(), 0u);
}

TEST(KitHost, ASemaphoreCountStopsAtItsMaximum) {
  Kit::Semaphore s(Kit::Semaphore::kMaxCount + 5);
  int taken = 0;
  while (s.TryWait()) ++taken;
  EXPECT_EQ(taken, Kit::Semaphore::kMaxCount);
  for (int i = 0; i < Kit::Semaphore::kMaxCount + 3; ++i) s.Signal();
  taken = 0;
  while (s.TryWait()) ++taken;
  EXPECT_EQ(taken, Kit::Semaphore::kMaxCount);
}

TEST(KitHost, TheClockFollowsRealTime) {
  const Kit::Time a = Kit::LocalClock::GetTime();
  std::this_thread::sleep_for(30ms);
  const Kit::Time b = Kit::LocalClock::GetTime();
  EXPECT_GE(b.Difference(a), 29);
  // A tick is 1/147456000 s: two samples 30 ms apart differ by at least 29 ms of ticks.
  const uint64_t t0 = Kit::HighResolutionClock::Sample();
  std::this_thread::sleep_for(30ms);
  EXPECT_GE(Kit::HighResolutionClock::Sample() - t0, 29 * Kit::HighResolutionClock::kTicksPerSecond / 1000);
}

class Recorder : public Kit::Stream {
 public:
  bool ProcessPacket(Kit::PacketIn* packet) override {
    std::lock_guard<std::mutex> hold(lock);
    const Kit::Buffer& p = packet->GetPayload();
    payloads.emplace_back(p.GetData(), p.GetData() + p.GetSize());
    fromPorts.push_back(packet->GetSourcePort());
    fromStreams.push_back(packet->GetHeader().source);
    packet->Release();
    return true;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return payloads.size();
  }
  std::mutex lock;
  std::vector<std::vector<uint8_t>> payloads;
  std::vector<uint16_t> fromPorts;
  std::vector<uint8_t> fromStreams;
};

// The root transport opens real UDP ports: a packet sent from one of its
// ports reaches the stream registered for its destination byte, through
// the host's loopback, with the sending port as its source; a datagram of
// garbage from a plain socket is checked and dropped, never delivered.
TEST(KitHost, TheRootTransportRoutesDatagramsBetweenItsRealPorts) {
  Kit::Host::SetBindAddress(INADDR_LOOPBACK);
  Kit::Network* network = Kit::Network::AcquireInstance();
  Kit::RootTransport& root = network->GetRootTransport();
  Recorder stream;
  ASSERT_TRUE(root.RegisterStream(&stream, 3, 2));
  uint16_t a = 0, b = 0;
  ASSERT_TRUE(root.StartListen(0, &a));
  ASSERT_TRUE(root.StartListen(0, &b));
  ASSERT_NE(a, b);
  EXPECT_TRUE(root.HasTransportThread());
  Kit::StationURL url;
  ASSERT_TRUE(root.GetLocalURL(0, url));
  EXPECT_EQ(url.GetPort(), b) << "the newest port's URL comes first";

  // A second bind of a port this process holds elsewhere is refused.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in taken{};
  taken.sin_family = AF_INET;
  taken.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&taken), sizeof taken), 0);
  socklen_t size = sizeof taken;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&taken), &size);
  EXPECT_FALSE(root.StartListen(ntohs(taken.sin_port)));

  // Garbage sent to a straight at b: dropped by the datagram check.
  const uint8_t junk[] = {0xFF, 0x00, 0x13, 0x37, 0x42};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(b);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::sendto(holder, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(sizeof junk));

  const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
  Kit::PacketOut packet(Kit::RUDPPacketType::kUser, 0, hello, sizeof hello);
  packet.SetDestination(INADDR_LOOPBACK, b);
  ASSERT_TRUE(root.Send(a, 3, 1, 2, packet));
  for (int i = 0; i < 20000 && (stream.Count() == 0 || root.GetCounters().refused == 0); ++i) Kit::Thread::Sleep(1);
  ASSERT_EQ(stream.Count(), 1u);
  EXPECT_EQ(stream.payloads[0], std::vector<uint8_t>(hello, hello + sizeof hello));
  EXPECT_EQ(stream.fromPorts[0], a);
  EXPECT_EQ(stream.fromStreams[0], Kit::StreamByte(3, 1));
  EXPECT_EQ(root.GetCounters().refused, 1u);

  ::close(holder);
  root.StopListen(a);
  root.StopListen(b);
  EXPECT_FALSE(root.HasTransportThread());
  root.UnregisterStream(3, 2);
  Kit::Network::ReleaseInstance();
}

// Two root transports in one process, each with a stream of the same byte
// (a back end's two services both answer on stream 3:1): the host's link
// hands out what any socket received to whichever root reads, and each
// datagram still reaches the stream of the root that owns its port.
TEST(KitHost, EachRootTransportReceivesWhatArrivesOnItsOwnPorts) {
  Kit::Host::SetBindAddress(INADDR_LOOPBACK);
  Kit::Network* network = Kit::Network::AcquireInstance();
  Kit::RootTransport& first = network->GetRootTransport();
  Kit::RootTransport second(network->GetChecksumSeeds());
  Recorder one, two;
  ASSERT_TRUE(first.RegisterStream(&one, 3, 1));
  ASSERT_TRUE(second.RegisterStream(&two, 3, 1));
  uint16_t a = 0, b = 0;
  ASSERT_TRUE(first.StartListen(0, &a));
  ASSERT_TRUE(second.StartListen(0, &b));
  ASSERT_NE(a, b);
  const uint8_t toA[] = {'a'}, toB[] = {'b', 'b'};
  for (int round = 0; round < 10; ++round) {
    Kit::PacketOut pa(Kit::RUDPPacketType::kUser, 0, toA, sizeof toA), pb(Kit::RUDPPacketType::kUser, 0, toB, sizeof toB);
    pa.SetDestination(INADDR_LOOPBACK, a);
    pb.SetDestination(INADDR_LOOPBACK, b);
    // Each sent from the other root's port, so that both roots read.
    ASSERT_TRUE(second.Send(b, 3, 2, 1, pa));
    ASSERT_TRUE(first.Send(a, 3, 2, 1, pb));
  }
  for (int i = 0; i < 20000 && one.Count() + two.Count() < 20; ++i) Kit::Thread::Sleep(1);
  ASSERT_EQ(one.Count(), 10u);
  ASSERT_EQ(two.Count(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(one.payloads[i], std::vector<uint8_t>(toA, toA + 1));
    EXPECT_EQ(two.payloads[i], std::vector<uint8_t>(toB, toB + 2));
  }
  second.StopListen(b);
  first.StopListen(a);
  second.UnregisterStream(3, 1);
  first.UnregisterStream(3, 1);
  Kit::Network::ReleaseInstance();
}

// Ports, transports and connection attempts opened and closed again leave
// no job (nor any other kit block) behind once their jobs have ended: the
// kit's memory is the host's here, so a lost block is seen.
TEST(KitHost, OpeningAndClosingTransportsKeepsNoBlocks) {
  Kit::Core* core = Kit::Core::Acquire();
  Kit::RootTransport::UseThreads(false);
  Kit::Network* network = Kit::Network::AcquireInstance();
  Kit::RootTransport& root = network->GetRootTransport();
  auto settle = [&] {
    for (int i = 0; i < 20; ++i) Kit::Scheduler::Dispatch(core->GetScheduler(), 5, 0);
  };
  auto cycle = [&] {
    uint16_t port = 0;
    ASSERT_TRUE(root.StartListen(0, &port));
    {
      Kit::RUDPTransport transport(3);
      Kit::ConnectionManager manager(static_cast<Kit::EndPointEventHandler*>(nullptr));
      manager.AddTransport(&transport, true);
      ASSERT_TRUE(transport.Open(root, port, 2));
      // A connection attempt to a port nobody serves, given up quickly.
      Kit::StationURL url("rudp:/");
      url.SetInetAddress(INADDR_LOOPBACK, 9);
      url.SetStreamID(1);
      Kit::CallContext call;
      Kit::EndPoint* endPoint = nullptr;
      ASSERT_TRUE(manager.Connect(&call, nullptr, nullptr, {url}, &endPoint, 200));
      for (int i = 0; i < 2000 && call.GetState() == Kit::CallContext::kCallInProgress; ++i) {
        Kit::Scheduler::Dispatch(core->GetScheduler(), 5, 0);
      }
      EXPECT_EQ(call.GetState(), Kit::CallContext::kCallFailure);
      if (endPoint != nullptr) transport.ReleaseEndPoint(endPoint);
      transport.Close();
    }
    root.StopListen(port);
    settle();
  };
  cycle();  // the logs and tables made on first use
  const uint32_t before = Kit::MemoryManager::GetDefaultMemoryManager()->GetBlockCount();
  for (int i = 0; i < 3; ++i) cycle();
  EXPECT_EQ(Kit::MemoryManager::GetDefaultMemoryManager()->GetBlockCount(), before);
  Kit::Network::ReleaseInstance();
  Kit::Core::Release();
  Kit::RootTransport::UseThreads(true);
}

}  // namespace
