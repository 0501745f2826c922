// The Tarn module's RPC server and queues, driven from the EE through the
// link, on the virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <poll.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "console/core/Clock.h"
#include "console/iop/Kernel.h"
#include "console/net/Inet.h"
#include "console/sif/SifCmd.h"
#include "console/sif/SifIop.h"
#include "iop/Tarn/TarnCommon.h"

namespace net_test {
namespace {

using Kit::TarnLink;
using namespace tarn;

std::vector<uint8_t> Words(std::initializer_list<int32_t> words, size_t bytes = 0) {
  std::vector<uint8_t> b(std::max(words.size() * 4, bytes), 0);
  int i = 0;
  for (int32_t w : words) SetWord(b.data(), i++, w);
  return b;
}

class TarnServer : public ::testing::Test {
 protected:
  void SetUp() override { console::test::RunOnEe([] { BringUp(); }); }
  TarnLink& Link() { return TarnLink::Instance(); }
};

// Each row: a request and the answer in word 0 (the output it must log).
struct Row {
  const char* what;
  int command;
  std::vector<uint8_t> request;
  int answer;
  const char* logged;
};

TEST_F(TarnServer, CommandsAndRefusedRequests) {
  const std::vector<Row> rows = {
      {"unknown command", 77, Words({1}), kErrUnknown, nullptr},
      {"send longer than its request", kSend, Words({1, 0, 5000, 0}), kErrBadRequest, "command 5 refused"},
      {"send-to longer than its request", kSendTo, Words({1, 0, 900, 0, 0, 0, 0, 0, 0}, 40), kErrBadRequest,
       "command 14 refused"},
      {"control longer than its request", kInterfaceControl, Words({1, 8, 100}), kErrBadRequest, "command 9 refused"},
      {"poll of more sockets than its request", kPoll, Words({200, 0}), kErrBadRequest, "poll of 200 sockets refused"},
      {"create without its parameter record", kCreate, Words({0}), kErrBadRequest, "command 1 refused"},
      {"priority", kSetPriority, Words({48}), 0, "Tarn IOP> Changing Prio to 48"},
  };
  console::test::RunOnEe([&] {
    for (const Row& r : rows) {
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      const int answer = Link().Call(r.command, r.request, 4);
      const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(answer, r.answer) << r.what;
      if (r.logged) {
        EXPECT_NE(out.find(r.logged), std::string::npos) << r.what << ": " << out;
      }
    }
  });
}

TEST_F(TarnServer, InitAnswersTheSendQueueAndRefusesOtherVersions) {
  console::test::RunOnEe([&] {
    Link().Shutdown();
    const uint32_t queue = console::ToAddr(console::EeArenaAlloc(kQueueBytes, 64));
    struct Case {
      int version, index;
      bool accepted;
      const char* logged;
    };
    for (const Case& c : {Case{2, TarnLink::kCommandIndex, false, "Refusing Tarn version 2"},
                          Case{3, 64, false, "ASSERTION FAILED TarnCommon, 140"},
                          Case{3, TarnLink::kCommandIndex, true, "Tarn IOP> Running Tarn version 3\n"}}) {
      ::testing::internal::CaptureStdout();
      const int answer = Link().Call(kInit, Words({c.version, c.index, static_cast<int32_t>(queue)}), 4);
      const std::string out = ::testing::internal::GetCapturedStdout();
      EXPECT_NE(out.find(c.logged), std::string::npos) << out;
      if (c.accepted) {
        EXPECT_TRUE(iop::InIopMemory(static_cast<uint32_t>(answer), kQueueBytes)) << answer;
        EXPECT_NE(out.find("Local Send Queue is"), std::string::npos);
      } else {
        EXPECT_EQ(answer, kErrUnknown);
      }
    }
    // The module still serves, and the link comes back.
    EXPECT_EQ(Link().Call(77, Words({0}), 4), kErrUnknown);
    Link().Shutdown();
    ASSERT_EQ(Link().Init(), 0);
    console::EeArenaFree(console::FromAddr<void>(queue));
  });
}

TEST_F(TarnServer, RegisteredSocketIsPolledAndItsDatagramsArrive) {
  HostSocket peer(50);
  console::test::RunOnEe([&] {
    const int s = Link().CreateSocket(5101);
    ASSERT_GT(s, 0);
    // Option 8 with value 2 answers 0 without reaching inet; then polling.
    EXPECT_EQ(Link().Call(kSetOption, Words({s, kOptionPoll, 4, kOptionPollValue}), 4), 0);
    EXPECT_EQ(Link().Call(kSetOption, Words({s, kOptionEnable, 4, 1}), 4), 0);
    peer.SendTo(2, 5101, Payload(1, 100));
    peer.SendTo(2, 5101, Payload(2, 1500));  // longer than an entry: dropped
    peer.SendTo(2, 5101, Payload(3, 1024));
    TarnLink::Datagram d;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(Link().Receive(s, &d, 3000), 1);
    EXPECT_EQ(d.data, Payload(1, 100));
    EXPECT_EQ(d.address, StationAddress(50));
    ASSERT_EQ(Link().Receive(s, &d, 3000), 1);
    EXPECT_EQ(d.data, Payload(3, 1024)) << "the cut datagram was delivered";
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("datagram of 1500 bytes"), std::string::npos) << err;
    EXPECT_EQ(Link().CloseSocket(s), 0);
  });
}

// A sender of oversize datagrams without end gets a line a second, not one
// a datagram; the next line counts those not shown.
TEST_F(TarnServer, OversizeDatagramsAreSaidAtABoundedRate) {
  HostSocket peer(52);
  console::test::RunOnEe([&] {
    const int s = Link().CreateSocket(5103);
    ASSERT_GT(s, 0);
    ASSERT_EQ(Link().StartPolling(s), 0);
    constexpr int kFlood = 50;  // within the host socket's buffer
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    TarnLink::Datagram d;
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < kFlood; ++i) peer.SendTo(2, 5103, Payload(i, 1500));
      peer.SendTo(2, 5103, Payload(round, 40));
      // Behind the flood on the socket: once it is here, the flood was read.
      ASSERT_EQ(Link().Receive(s, &d, 10000), 1);
      EXPECT_EQ(d.data, Payload(round, 40));
      // The second round comes a second after the first line.
      if (round == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string err = ::testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = err.find("datagram of 1500 bytes from"); at != std::string::npos;
         at = err.find("datagram of 1500 bytes from", at + 1))
      ++lines;
    EXPECT_GE(lines, 2u) << err;
    EXPECT_LE(lines, static_cast<size_t>(seconds) + 2) << err;
    // The last line counts the first round's rest.
    unsigned held = 0;
    const size_t last = err.rfind("; and ");
    ASSERT_NE(last, std::string::npos) << err;
    ASSERT_EQ(std::sscanf(err.c_str() + last, "; and %u more not shown)", &held), 1) << err;
    EXPECT_GT(held, 0u) << err;
    EXPECT_EQ(Link().CloseSocket(s), 0);
  });
}

TEST_F(TarnServer, FullReceiveQueueDropsUntilSlotsAreFreed) {
  HostSocket peer(51);
  console::test::RunOnEe([&] {
    const int s = Link().CreateSocket(5102);
    ASSERT_GT(s, 0);
    ASSERT_EQ(Link().StartPolling(s), 0);
    for (int i = 0; i < kQueueEntries + 6; ++i) peer.SendTo(2, 5102, Payload(i, 40));
    // Let the module take all it can without the EE reading anything.
    const uint64_t start = console::ClockCycles();
    while (console::ClockCycles() - start < 2 * console::kEeClockHz) console::SpinHook();
    EXPECT_EQ(Link().PendingEntries(), kQueueEntries);
    TarnLink::Datagram d;
    for (int i = 0; i < kQueueEntries; ++i) {
      ASSERT_EQ(Link().Receive(s, &d, 1000), 1) << i;
      EXPECT_EQ(d.data, Payload(i, 40)) << i;
    }
    EXPECT_EQ(Link().Receive(s, &d, 500), 0) << "a datagram that met a full queue arrived";
    // With the slots free, the next ones arrive.
    for (int i = 100; i < 103; ++i) peer.SendTo(2, 5102, Payload(i, 40));
    for (int i = 100; i < 103; ++i) {
      ASSERT_EQ(Link().Receive(s, &d, 3000), 1);
      EXPECT_EQ(d.data, Payload(i, 40));
    }
    EXPECT_EQ(Link().CloseSocket(s), 0);
  });
}

// A datagram for a socket nobody reads yet does not hold up the next
// socket's: it waits on the EE for its own reader.
TEST_F(TarnServer, OneSocketsDatagramDoesNotHoldUpAnothers) {
  HostSocket peer(52);
  console::test::RunOnEe([&] {
    const int first = Link().CreateSocket(5103), second = Link().CreateSocket(5104);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_EQ(Link().StartPolling(first), 0);
    ASSERT_EQ(Link().StartPolling(second), 0);
    peer.SendTo(2, 5103, Payload(1, 30));
    while (Link().PendingEntries() < 1) console::SpinHook();
    peer.SendTo(2, 5104, Payload(2, 30));
    TarnLink::Datagram d;
    ASSERT_EQ(Link().Receive(second, &d, 1000), 1);
    EXPECT_EQ(d.data, Payload(2, 30));
    ASSERT_EQ(Link().Receive(first, &d, 0), 1);
    EXPECT_EQ(d.data, Payload(1, 30));
    EXPECT_EQ(d.socket, first);
    // What is held for a closed socket goes with it.
    peer.SendTo(2, 5103, Payload(3, 30));
    EXPECT_EQ(Link().Receive(second, &d, 500), 0);
    EXPECT_EQ(Link().CloseSocket(first), 0);
    EXPECT_EQ(Link().Receive(first, &d, 0), 0);
    EXPECT_EQ(Link().CloseSocket(second), 0);
  });
}

int CreateInetSocket(uint16_t port) {
  uint8_t param[iop::kInetParamBytes] = {};
  console::wire::PutU32(param + iop::kInetParamTypeAt, static_cast<uint32_t>(iop::kInetTypeDatagram));
  console::wire::PutU32(param + iop::kInetParamLocalPortAt, port);
  return iop::sceInetCreate(param);
}

// A datagram the reorder fault holds back leaves from its own socket when
// that socket closes, not later through whatever socket reuses its
// descriptor.
TEST_F(TarnServer, HeldDatagramLeavesFromItsSocketWhenItCloses) {
  const int peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(StationAddress(53));
  at.sin_port = htons(5130);
  ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  console::test::RunOnEe([&] {
    console::net::SetFaults(0, 0, 100, 1);
    const int first = CreateInetSocket(5131);
    ASSERT_GT(first, 0);
    const iop::InetAddress to{StationAddress(53), 5130};
    uint32_t flags = 0;
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(iop::sceInetSendTo(first, data, 3, &to, &flags, 0), 3);
    EXPECT_EQ(iop::sceInetClose(first, 0), 0);
    const int second = CreateInetSocket(5132);
    ASSERT_GT(second, 0);
    console::net::SetFaults(0, 0, 0, 1);
    console::net::FlushHeld();
    EXPECT_EQ(iop::sceInetClose(second, 0), 0);
  });
  pollfd p{peer, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1) << "the held datagram was lost";
  uint8_t got[8];
  sockaddr_in from{};
  socklen_t fromLen = sizeof from;
  EXPECT_EQ(::recvfrom(peer, got, sizeof got, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 3);
  EXPECT_EQ(ntohs(from.sin_port), 5131) << "sent from another socket";
  ::close(peer);
}

TEST_F(TarnServer, EleventhPolledSocketIsRefusedAndTheModuleRuns) {
  console::test::RunOnEe([&] {
    std::vector<int> sockets;
    for (int i = 0; i < kSocketTableSize + 1; ++i) sockets.push_back(Link().CreateSocket(static_cast<uint16_t>(5110 + i)));
    for (int i = 0; i < kSocketTableSize; ++i)
      EXPECT_EQ(Link().Call(kSetOption, Words({sockets[i], kOptionPoll, 4, kOptionPollValue}), 4), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Link().Call(kSetOption, Words({sockets.back(), kOptionPoll, 4, kOptionPollValue}), 4), kErrBadRequest);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("ASSERTION FAILED TarnIOP, 410"), std::string::npos);
    for (int s : sockets) EXPECT_EQ(Link().CloseSocket(s), 0);
    EXPECT_EQ(Link().Call(77, Words({0}), 4), kErrUnknown);
  });
}

TEST_F(TarnServer, WaitBeforeNotificationsStartGivesUpAfterFiveTries) {
  console::test::RunOnEe([&] {
    const uint64_t start = console::ClockCycles();
    std::vector<uint8_t> reply;
    EXPECT_EQ(Link().Call(kWaitNotification, Words({0}, 12), 12, &reply), kErrNotified);
    EXPECT_GE(console::ClockCycles() - start, console::kEeClockHz * 3 / 2);
  });
}

TEST_F(TarnServer, NotificationsReportTheInterfaceGoingDownAndUp) {
  console::test::RunOnEe([&] {
    ASSERT_EQ(Link().Call(kNotifyStart, Words({0}), 4), 0);
    PS2NetLayer::InterfaceDownAndWait();
    std::vector<uint8_t> reply;
    EXPECT_EQ(Link().Call(kWaitDown, Words({0}, 12), 12, &reply), 4);
    NetConfigEntry entry("Ethernet", EthernetAt(2).data.data());
    ASSERT_EQ(PS2NetLayer::InterfaceUp(entry), 0);
    while (PS2NetLayer::GetInterfaceState(nullptr, 0) != console::net::kStateConnected) console::SpinHook();
    EXPECT_EQ(Link().Call(kWaitUp, Words({0}, 12), 12, &reply), 1);
    EXPECT_EQ(Word(reply.data(), 1), console::net::kInterfaceId);
    EXPECT_EQ(Link().Call(kNotifyStop, Words({0}), 4), 0);
  });
}

// Once every event is read, a further wait gives up after its tries rather
// than blocking the module's RPC thread for good.
TEST_F(TarnServer, WaitAfterTheLastEventIsReadGivesUp) {
  console::test::RunOnEe([&] {
    ASSERT_EQ(Link().Call(kNotifyStart, Words({0}), 4), 0);
    PS2NetLayer::InterfaceDownAndWait();
    std::vector<uint8_t> reply;
    int events = 0;
    while (events < 20 && Link().Call(kWaitNotification, Words({0}, 12), 12, &reply) == 0) ++events;
    EXPECT_GT(events, 0);
    EXPECT_LT(events, 20);
    const uint64_t start = console::ClockCycles();
    EXPECT_EQ(Link().Call(kWaitNotification, Words({0}, 12), 12, &reply), kErrNotified);
    EXPECT_GE(console::ClockCycles() - start, console::kEeClockHz * 3 / 2);
    NetConfigEntry entry("Ethernet", EthernetAt(2).data.data());
    ASSERT_EQ(PS2NetLayer::InterfaceUp(entry), 0);
    while (PS2NetLayer::GetInterfaceState(nullptr, 0) != console::net::kStateConnected) console::SpinHook();
    EXPECT_EQ(Link().Call(kWaitUp, Words({0}, 12), 12, &reply), 1);
    EXPECT_EQ(Link().Call(kNotifyStop, Words({0}), 4), 0);
  });
}

// A send-back copies IOP memory to EE memory as the EE names them; a
// command naming memory on neither side is refused with a report.
TEST_F(TarnServer, SendBackCopiesOnlyBetweenTheTwoMemories) {
  console::test::RunOnEe([&] {
    auto* from = static_cast<uint8_t*>(iop::AllocSysMemory(iop::kAllocFirst, 64, nullptr));
    ASSERT_NE(from, nullptr);
    for (int i = 0; i < 64; ++i) from[i] = static_cast<uint8_t>(i + 1);
    auto* to = static_cast<uint8_t*>(console::EeArenaAlloc(64, 64));
    auto* packet = static_cast<uint8_t*>(console::EeArenaAlloc(kPacketBytes, 64));
    const auto iopAt = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(from));
    const uint32_t eeAt = console::ToAddr(to);
    struct Case {
      uint32_t source, destination, size;
      bool copied;
    };
    for (const Case& c : {Case{iopAt, eeAt, 64, true}, Case{iopAt, 0x10, 64, false}, Case{eeAt, eeAt, 64, false},
                          Case{iopAt, eeAt, 0x7FFFFFFF, false},
                          // Beside IOP memory lies the thread-stack area, mapped only where stacks are.
                          Case{console::kIopBase + console::kIopSize + 4, eeAt, 64, false}}) {
      std::memset(to, 0, 64);
      ::testing::internal::CaptureStderr();
      CommandPacket{kSubSendBack, 0, c.source, c.destination, c.size}.Encode(packet);
      EXPECT_NE(sceSifSendCmd(TarnLink::kCommandIndex, packet, kPacketBytes, nullptr, nullptr, 0), 0u);
      EXPECT_EQ(Link().Call(77, Words({0}), 4), kErrUnknown);
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(to[63] == 64, c.copied) << std::hex << c.source << " " << c.destination;
      EXPECT_EQ(err.find("send-back of") != std::string::npos, !c.copied) << err;
    }
    iop::FreeSysMemory(from);
    console::EeArenaFree(to);
    console::EeArenaFree(packet);
  });
}

TEST(TarnReceiveEntry, OnlyWholeDatagramsOfKnownSocketsAreRead) {
  struct Case {
    int32_t socket, length;
    bool read;
  };
  const std::vector<int> known = {3, 7};
  for (const Case& c : {Case{3, 0, true}, Case{7, 1024, true}, Case{3, 1025, false}, Case{3, -1, false},
                        Case{5, 10, false}, Case{0, 10, false}}) {
    std::vector<uint8_t> slot(kEntryBytes, 0xAB);
    QueueEntry{c.socket, c.length, 0x7F000001, 4659, 0}.EncodeHeader(slot.data());
    TarnLink::Datagram d;
    std::string why;
    EXPECT_EQ(TarnLink::ReadEntry(slot.data(), known, &d, &why), c.read) << c.socket << "/" << c.length;
    if (c.read) {
      EXPECT_EQ(d.data.size(), static_cast<size_t>(c.length));
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
}

// The module never answers a create with 0, so the reply is written here.
TEST(TarnCreateReply, ZeroReadsAsASemaphoreErrorOthersAsTheyStand) {
  for (auto [word, id] : {std::pair{0, kErrSemaphore}, std::pair{1, 1}, std::pair{12, 12},
                          std::pair{iop::kInetErrNoInterface, iop::kInetErrNoInterface}}) {
    uint8_t reply[4];
    SetWord(reply, 0, word);
    EXPECT_EQ(TarnLink::CreateReply(reply), id) << word;
  }
}

TEST_F(TarnServer, InterfaceListAndPollingOfAnUnknownSocket) {
  console::test::RunOnEe([&] {
    std::vector<int> ids;
    EXPECT_EQ(Link().InterfaceList(4, &ids), 1);
    EXPECT_EQ(ids, std::vector<int>{console::net::kInterfaceId});
    EXPECT_EQ(Link().InterfaceList(0, &ids), 0);
    // A packet naming a socket the module does not poll is reported.
    ::testing::internal::CaptureStdout();
    uint8_t* packet = static_cast<uint8_t*>(console::EeArenaAlloc(kPacketBytes, 64));
    CommandPacket{kSubPollSocket, 0, 99}.Encode(packet);
    EXPECT_NE(sceSifSendCmd(TarnLink::kCommandIndex, packet, kPacketBytes, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(Link().Call(77, Words({0}), 4), kErrUnknown);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("ASSERTION FAILED TarnIOP, 429"), std::string::npos);
    console::EeArenaFree(packet);
  });
}

}  // namespace
}  // namespace net_test
