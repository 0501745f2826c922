// The RUDP transport's reliability state machine in one process: two
// transports joined by a wire that checks every datagram as the root
// transport does and can lose, duplicate and reorder them; time is a manual
// kit clock.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/TransportTable.h"
#include "support/EeRunner.h"
#include "tools/net/RUDPPacketWriter.h"

using Bytes = std::vector<uint8_t>;
using Kit::EndPoint;
using console::test::RunOnEe;
using Kit::RUDPTransport;

namespace {

constexpr uint8_t kType = 3;
constexpr uint32_t kAddressA = 0x7F000001, kAddressB = 0x7F000002;
constexpr uint16_t kPort = 9103;

class ManualClock : public Kit::ClockSource {
 public:
  Kit::Time GetTime() override { return Kit::Time(ms); }
  int64_t ms = 1000000;
};

struct Faults {
  int lossPercent = 0, duplicatePercent = 0, reorderPercent = 0;
};

// Datagrams from one transport on their way to the other.
class Wire : public Kit::RUDPDatagramSink {
 public:
  Wire(uint32_t from, uint32_t seed) : m_from(from), m_random(seed) {}
  bool SendPacket(uint8_t type, uint8_t sourcePort, uint8_t destinationPort, const Kit::PacketOut& packet) override {
    Kit::Buffer out;
    if (!packet.WriteDatagram(Kit::StreamByte(type, sourcePort), Kit::StreamByte(type, destinationPort), 0, out)) {
      return false;
    }
    Bytes datagram(out.GetData(), out.GetData() + out.GetSize());
    sent.push_back(datagram);
    sentAt.push_back(clock != nullptr ? clock->ms : 0);
    if (!up || (live != 0 && packet.GetDestinationAddress() != live)) return true;
    const bool data = packet.GetHeader().type == Kit::RUDPPacketType::kData;
    if (loseSequence >= 0 && data && packet.GetHeader().sequence == loseSequence) return true;
    if (loseOnce >= 0 && data && packet.GetHeader().sequence == loseOnce) {
      loseOnce = -1;
      return true;
    }
    if (Roll(faults.lossPercent)) return true;
    Queue(datagram);
    if (Roll(faults.duplicatePercent)) Queue(datagram);
    return true;
  }
  // Hands what is on the wire to the far transport: the datagrams routed.
  int DeliverTo(RUDPTransport& far) {
    int count = 0;
    std::deque<Bytes> now;
    now.swap(m_queue);
    for (const Bytes& d : now) count += Inject(far, d, m_from) ? 1 : 0;
    return count;
  }
  // A datagram from `from`, checked as the root transport checks it.
  static bool Inject(RUDPTransport& far, const Bytes& d, uint32_t from, uint16_t port = kPort) {
    Kit::ChecksumSeeds seeds;
    Kit::RUDPHeader header;
    if (Kit::CheckRUDPDatagram(d.data(), d.size(), seeds, header) != Kit::RUDPCheck::kGood) return false;
    auto* packet = new Kit::PacketIn(header, d.data() + header.Size(),
                                     static_cast<uint32_t>(d.size() - header.Size()), from, port);
    if (!far.ProcessPacket(packet)) packet->Release();
    return true;
  }
  bool Empty() const { return m_queue.empty(); }
  int Count(Kit::RUDPPacketType type) const {
    int n = 0;
    for (const Bytes& d : sent) n += (d[2] & 0x0F) == static_cast<uint8_t>(type) ? 1 : 0;
    return n;
  }
  // When the datagrams of a type were sent.
  std::vector<int64_t> Times(Kit::RUDPPacketType type) const {
    std::vector<int64_t> times;
    for (size_t i = 0; i < sent.size(); ++i) {
      if ((sent[i][2] & 0x0F) == static_cast<uint8_t>(type)) times.push_back(sentAt[i]);
    }
    return times;
  }

  Faults faults;
  bool up = true;
  uint32_t live = 0;  // when set, datagrams to any other address are lost
  int loseSequence = -1;  // when set, data with this sequence is lost
  int loseOnce = -1;      // when set, data with this sequence is lost the first time
  const ManualClock* clock = nullptr;
  std::vector<Bytes> sent;
  std::vector<int64_t> sentAt;

 private:
  bool Roll(int percent) { return percent > 0 && static_cast<int>(m_random() % 100) < percent; }
  void Queue(const Bytes& d) {
    if (!m_queue.empty() && Roll(faults.reorderPercent)) m_queue.insert(m_queue.end() - 1, d);
    else m_queue.push_back(d);
  }
  uint32_t m_from;
  std::mt19937 m_random;
  std::deque<Bytes> m_queue;
};

class Recorder : public Kit::EndPointEventHandler, public Kit::TransportEventHandler {
 public:
  void OnMessageReceived(EndPoint*, Kit::PacketIn* packet) override {
    const Kit::Buffer& b = packet->GetPayload();
    messages.emplace_back(b.GetData(), b.GetData() + b.GetSize());
    flags.push_back(packet->GetHeader().flags);
  }
  void OnEndPointEvent(EndPoint*, uint32_t code) override { events.push_back(code); }
  bool OnConnectionRequest(EndPoint* endPoint, const Kit::Buffer& data, Kit::Buffer& reply) override {
    requests.emplace_back(data.GetData(), data.GetData() + data.GetSize());
    if (!accept) return false;
    incoming = endPoint;
    endPoint->SetEventHandler(this);
    reply.Write("ok", 2);
    return true;
  }
  int Count(uint32_t code) const {
    int n = 0;
    for (uint32_t e : events) n += e == code ? 1 : 0;
    return n;
  }
  std::vector<Bytes> messages;
  std::vector<uint8_t> flags;
  std::vector<uint32_t> events;
  std::vector<Bytes> requests;
  EndPoint* incoming = nullptr;
  bool accept = true;
};

Bytes Pattern(size_t size, uint32_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  return b;
}

Kit::Buffer ToBuffer(const Bytes& b) {
  Kit::Buffer buffer(b.empty() ? 1 : static_cast<uint32_t>(b.size()));
  if (!b.empty()) buffer.Write(b.data(), static_cast<uint32_t>(b.size()));
  return buffer;
}

Kit::StationURL URLOf(uint32_t address) {
  Kit::StationURL url("rudp:/");
  url.SetInetAddress(address, kPort);
  url.SetStreamID(1);
  return url;
}

struct ConnectOutcome {
  int calls = 0;
  bool success = false;
};
void OnConnected(EndPoint*, uint64_t context, const Kit::Result& result) {
  auto* outcome = reinterpret_cast<ConnectOutcome*>(context);
  ++outcome->calls;
  outcome->success = result.IsSuccess();
}

// Station A connects to station B; both are serviced every `step` ms.
class RUDPPair : public ::testing::Test {
 protected:
  void SetUp() override {
    Kit::InstallClock(&clock);
    toB.clock = toA.clock = &clock;
    ASSERT_TRUE(a.Open(&toB, 1));
    ASSERT_TRUE(b.Open(&toA, 1));
    InstallHandlers();
  }
  virtual void InstallHandlers() { ASSERT_TRUE(b.SetEventHandler(&atB).IsSuccess()); }
  void TearDown() override {
    if (endPoint != nullptr) a.ReleaseEndPoint(endPoint);
    Kit::InstallClock(nullptr);
  }
  // Moves datagrams both ways and services both sides, for ms.
  void Run(int64_t ms, int64_t step = 5) {
    for (int64_t t = 0; t < ms; t += step) {
      for (int i = 0; i < 4 && !(toB.Empty() && toA.Empty()); ++i) {
        toB.DeliverTo(b);
        toA.DeliverTo(a);
      }
      clock.ms += step;
      a.Service();
      b.Service();
      if (Kit::Scheduler::GetInstance() != nullptr) {
        Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 100);
      }
    }
  }
  void Connect() {
    endPoint = a.CreateEndPoint(URLOf(kAddressB));
    ASSERT_NE(endPoint, nullptr);
    ASSERT_TRUE(endPoint->SetEventHandler(&atA).IsSuccess());
    Kit::Buffer data = ToBuffer({1, 2, 3});
    ASSERT_TRUE(endPoint->Connect(&data, nullptr, OnConnected, reinterpret_cast<uint64_t>(&outcome)).IsSuccess());
    Run(200);
    ASSERT_TRUE(endPoint->IsConnected());
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.success);
    ASSERT_NE(atB.incoming, nullptr);
    ASSERT_TRUE(atB.incoming->IsConnected());
  }

  ManualClock clock;
  Wire toB{kAddressA, 1}, toA{kAddressB, 2};
  RUDPTransport a{kType}, b{kType};
  Recorder atA, atB;
  EndPoint* endPoint = nullptr;
  ConnectOutcome outcome;
};

TEST_F(RUDPPair, MessagesOfEverySizeArriveWholeAndTooLargeOnesAreRefused) {
  Connect();
  EXPECT_EQ(atB.requests, std::vector<Bytes>{Bytes({1, 2, 3})});
  const struct {
    size_t size;
    uint32_t options;
    uint32_t code;
  } cases[] = {
      {0, 1, Kit::Result::kSuccess},          {1, 1, Kit::Result::kSuccess},
      {Kit::kRUDPMaxPayload, 1, Kit::Result::kSuccess}, {Kit::kRUDPMaxPayload + 1, 1, Kit::Result::kSuccess},
      {65536, 1, Kit::Result::kSuccess},      {RUDPTransport::kMaxMessage, 1, Kit::Result::kSuccess},
      {RUDPTransport::kMaxMessage + 1, 1, 0x8001000A}, {Kit::kRUDPMaxPayload, 0, Kit::Result::kSuccess},
      {Kit::kRUDPMaxPayload + 1, 0, 0x8001000A}, {20, 3, Kit::Result::kSuccess},
  };
  std::vector<Bytes> expected;
  for (const auto& c : cases) {
    const Bytes message = Pattern(c.size, static_cast<uint32_t>(expected.size()));
    const size_t before = toB.sent.size();
    const Kit::Result result = endPoint->Send(ToBuffer(message), c.options);
    EXPECT_EQ(result.GetCode(), c.code) << c.size << " options " << c.options;
    if (result.IsSuccess()) expected.push_back(message);
    if (!result.IsSuccess()) {
      EXPECT_EQ(toB.sent.size(), before) << "nothing is sent for a refused message";
    }
    Run(100);
  }
  EXPECT_EQ(atB.messages, expected);
  // Send option bit 1 marks the packet.
  EXPECT_EQ(atB.flags.back() & Kit::kRUDPFlagMarked, Kit::kRUDPFlagMarked);
  EXPECT_EQ(atB.flags.front() & Kit::kRUDPFlagMarked, 0);
}

TEST_F(RUDPPair, UnderLossDuplicationAndReorderingReliableMessagesArriveOnceInOrder) {
  for (uint32_t seed : {7u, 11u, 23u}) {
    SCOPED_TRACE(seed);
    toB = Wire(kAddressA, seed);
    toA = Wire(kAddressB, seed + 100);
    Connect();
    for (Wire* w : {&toB, &toA}) w->faults = Faults{25, 25, 25};
    std::vector<Bytes> sent = {Pattern(65536, seed), Pattern(10, 1), Pattern(3000, 2), Pattern(1, 3)};
    for (const Bytes& m : sent) ASSERT_TRUE(endPoint->Send(ToBuffer(m), EndPoint::kSendReliable).IsSuccess());
    Run(20000);
    EXPECT_EQ(atB.messages, sent);
    EXPECT_TRUE(endPoint->IsConnected());
    auto* rudp = static_cast<Kit::RUDPEndPoint*>(endPoint);
    EXPECT_GT(rudp->GetCounters().resent, 0u);
    EXPECT_GT(static_cast<Kit::RUDPEndPoint*>(atB.incoming)->GetCounters().duplicates, 0u);
    EXPECT_EQ(atA.Count(EndPoint::kEventFaulty), 0);
    // Again from a clean slate.
    a.ReleaseEndPoint(endPoint);
    endPoint->Disconnect();
    for (Wire* w : {&toB, &toA}) w->faults = Faults{};
    Run(500);
    endPoint = nullptr;
    atB = Recorder();
    outcome = ConnectOutcome();
  }
}

// While the oldest packet is lost, the sender keeps within the receiver's
// window: nothing is refused there, nothing faults and all arrives in order.
TEST_F(RUDPPair, ALostPacketHoldsTheSenderWithinTheReceiveWindow) {
  Connect();
  // The first message (sequence 1, after the request) is lost for a while.
  toB.loseSequence = 1;
  std::vector<Bytes> sent;
  for (uint32_t i = 0; i < 300; ++i) {
    sent.push_back(Pattern(8, i));
    ASSERT_TRUE(endPoint->Send(ToBuffer(sent.back()), EndPoint::kSendReliable).IsSuccess());
  }
  Run(500);
  toB.loseSequence = -1;
  Run(5000);
  EXPECT_EQ(atB.messages, sent);
  EXPECT_EQ(static_cast<Kit::RUDPEndPoint*>(atB.incoming)->GetCounters().refused, 0u);
  EXPECT_EQ(b.GetCounters().refused, 0u);
  EXPECT_TRUE(endPoint->IsConnected());
}

TEST_F(RUDPPair, SequenceNumbersWrap) {
  Connect();
  const int count = 70000;
  int delivered = 0;
  for (int i = 0; i < count; ++i) {
    const Bytes m = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
    ASSERT_TRUE(endPoint->Send(ToBuffer(m), EndPoint::kSendReliable).IsSuccess());
    if (i % 16 == 15) {
      Run(1, 1);
      for (const Bytes& got : atB.messages) {
        ASSERT_EQ(got, Bytes({static_cast<uint8_t>(delivered), static_cast<uint8_t>(delivered >> 8)}));
        ++delivered;
      }
      atB.messages.clear();
    }
  }
  Run(50, 1);
  delivered += static_cast<int>(atB.messages.size());
  EXPECT_EQ(delivered, count);
  EXPECT_TRUE(endPoint->IsConnected());
}

TEST_F(RUDPPair, ConnectionRequestToADeadURLIsSentAsOftenAsTheResendLimitSays) {
  ASSERT_TRUE(a.SetOption(RUDPTransport::kOptionResendLimit, 3).IsSuccess());
  toB.up = false;
  endPoint = a.CreateEndPoint(URLOf(kAddressB));
  ASSERT_TRUE(endPoint->Connect(nullptr, nullptr, OnConnected, reinterpret_cast<uint64_t>(&outcome)).IsSuccess());
  EXPECT_TRUE(endPoint->IsConnecting());
  Run(30000);
  EXPECT_EQ(toB.Count(Kit::RUDPPacketType::kConnect), 3);
  EXPECT_TRUE(endPoint->IsNotConnected());
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.success);
}

TEST_F(RUDPPair, RefusedRequestLeavesTheRequesterNotConnected) {
  atB.accept = false;
  endPoint = a.CreateEndPoint(URLOf(kAddressB));
  ASSERT_TRUE(endPoint->Connect(nullptr, nullptr, OnConnected, reinterpret_cast<uint64_t>(&outcome)).IsSuccess());
  Run(200);
  EXPECT_TRUE(endPoint->IsNotConnected());
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(b.GetCounters().rejected, 1u);
}

TEST_F(RUDPPair, SilentPeerMakesTheEndPointFaultyOnceAfterTheFaultTimeout) {
  ASSERT_TRUE(a.SetOption(RUDPTransport::kOptionFaultTimeout, 500).IsSuccess());
  Connect();
  // B's last word, then silence.
  ASSERT_TRUE(atB.incoming->Send(ToBuffer({9}), 0).IsSuccess());
  toA.DeliverTo(a);
  ASSERT_EQ(atA.messages.size(), 1u);
  toA.up = false;
  const int64_t silentFrom = clock.ms;
  while (!endPoint->IsFaulty() && clock.ms - silentFrom < 5000) Run(1, 1);
  EXPECT_TRUE(endPoint->IsFaulty());
  EXPECT_GE(clock.ms - silentFrom, 500);
  EXPECT_LE(clock.ms - silentFrom, 520);
  Run(2000);
  EXPECT_EQ(atA.Count(EndPoint::kEventFaulty), 1);
}

TEST_F(RUDPPair, UnacknowledgedDataMakesTheEndPointFaultyAndTellsItsHandler) {
  ASSERT_TRUE(a.SetOption(RUDPTransport::kOptionResendLimit, 3).IsSuccess());
  ASSERT_TRUE(a.SetOption(RUDPTransport::kOptionKeepAlive, 0).IsSuccess());
  Connect();
  toB.up = false;
  ASSERT_TRUE(endPoint->Send(ToBuffer(Pattern(100, 1)), EndPoint::kSendReliable).IsSuccess());
  Run(9000);
  EXPECT_TRUE(endPoint->IsFaulty());
  EXPECT_EQ(atA.Count(EndPoint::kEventFaulty), 1);
}

TEST_F(RUDPPair, IdleEndPointPingsAtTheKeepAlivePeriod) {
  ASSERT_TRUE(a.SetOption(RUDPTransport::kOptionKeepAlive, 100).IsSuccess());
  ASSERT_TRUE(a.SetOption(RUDPTransport::kOptionFaultTimeout, 700).IsSuccess());
  ASSERT_TRUE(a.SetOption(RUDPTransport::kOptionRoundTrip, 77).IsSuccess());
  ASSERT_TRUE(b.SetOption(RUDPTransport::kOptionKeepAlive, 100).IsSuccess());
  endPoint = a.CreateEndPoint(URLOf(kAddressB));
  uint32_t value = 0;
  EXPECT_TRUE(endPoint->GetOption(EndPoint::kOptionKeepAlive, value));
  EXPECT_EQ(value, 100u);
  EXPECT_TRUE(endPoint->GetOption(EndPoint::kOptionFaultTimeout, value));
  EXPECT_EQ(value, 700u);
  EXPECT_FALSE(endPoint->GetOption(262, value));
  EXPECT_EQ(endPoint->GetRoundTripTime(), 77u);
  a.ReleaseEndPoint(endPoint);
  endPoint = nullptr;
  Connect();
  Run(300);
  const int before = toB.Count(Kit::RUDPPacketType::kPing);
  Run(1000);
  const int pings = toB.Count(Kit::RUDPPacketType::kPing) - before;
  EXPECT_GE(pings, 8);
  EXPECT_LE(pings, 11);
  EXPECT_TRUE(endPoint->IsConnected()) << "pings keep the far side's fault time-out away";
}

TEST_F(RUDPPair, DisconnectionEndsBothSides) {
  Connect();
  ConnectOutcome done;
  ASSERT_TRUE(endPoint->Disconnect(OnConnected, reinterpret_cast<uint64_t>(&done)).IsSuccess());
  EXPECT_TRUE(endPoint->IsDisconnecting());
  Run(200);
  EXPECT_TRUE(endPoint->IsNotConnected());
  EXPECT_EQ(done.calls, 1);
  EXPECT_TRUE(done.success);
  EXPECT_EQ(atB.Count(EndPoint::kEventDisconnected), 1);
  Run(100);
  EXPECT_EQ(b.GetEndPointCount(), 0u) << "an ended incoming end point nobody holds is released";
}

// The peer may acknowledge the disconnection before a lost message ahead of
// it: the disconnection waits for that message too, which arrives first.
TEST_F(RUDPPair, DisconnectionWaitsForTheMessagesSentBeforeIt) {
  Connect();
  toB.loseSequence = 1;  // the message, sent first, is lost for a while
  ASSERT_TRUE(endPoint->Send(ToBuffer({7, 7}), EndPoint::kSendReliable).IsSuccess());
  ASSERT_TRUE(endPoint->Disconnect().IsSuccess());
  Run(100);
  EXPECT_TRUE(endPoint->IsDisconnecting()) << "the message is not acknowledged yet";
  toB.loseSequence = -1;
  Run(3000);
  EXPECT_TRUE(endPoint->IsNotConnected());
  EXPECT_EQ(atB.messages, std::vector<Bytes>{Bytes({7, 7})});
  EXPECT_EQ(atB.Count(EndPoint::kEventDisconnected), 1);
}

TEST_F(RUDPPair, StatisticsCountDatagramsAndResetToZero) {
  Connect();
  Run(300);
  a.ResetStatistics();
  b.ResetStatistics();
  toB.up = false;  // only what A sends is counted below
  for (size_t size : {10u, 100u, 1000u}) ASSERT_TRUE(endPoint->Send(ToBuffer(Pattern(size, 0)), 0).IsSuccess());
  using S = Kit::RUDPStatistics;
  const struct {
    uint32_t counter, kind;
    uint64_t value;
  } cases[] = {{S::kBytesSent, S::kTotal, 1152}, {S::kBytesSent, S::kMinimum, 24},
               {S::kBytesSent, S::kMaximum, 1014}, {S::kBytesSent, S::kAverage, 384},
               {S::kPacketsSent, S::kTotal, 3}, {S::kBytesReceived, S::kTotal, 0}};
  for (const auto& c : cases) EXPECT_EQ(a.GetStatistic(c.counter, c.kind), c.value) << c.counter << "/" << c.kind;
  toB.up = true;
  toB.sent.clear();
  ASSERT_TRUE(endPoint->Send(ToBuffer(Pattern(50, 0)), 0).IsSuccess());
  toB.DeliverTo(b);
  EXPECT_EQ(b.GetStatistic(S::kBytesReceived, S::kTotal), 64u);
  EXPECT_EQ(b.GetStatistic(S::kPacketsReceived, S::kTotal), 1u);
  a.ResetStatistics();
  for (uint32_t counter = 0; counter < 4; ++counter) {
    for (uint32_t kind = 2; kind <= 5; ++kind) EXPECT_EQ(a.GetStatistic(counter, kind), 0u);
  }
}

// Hand-made datagrams from B's address to A's connected end point, each
// refused for its reason and counted as such; the connection goes on.
TEST_F(RUDPPair, BadDatagramsAreDroppedAndCountedByReason) {
  Connect();
  Run(50);
  const RUDPTransport::Counters before = a.GetCounters();
  const uint32_t number = endPoint->GetConnectionID();
  auto data = [](uint32_t to, uint16_t sequence, uint8_t index, uint8_t count, size_t size) {
    return tools::RUDPPacketWriter::Reliable(kType, Kit::RUDPPacketType::kData, to, sequence, Pattern(size, sequence),
                                             0, index, count);
  };
  // B's next reliable sequence is 1 (0 was its reply).
  const struct {
    Bytes datagram;
    uint32_t from;
    int refusal;  // -1: taken
  } cases[] = {
      {data(number, 1, 0, 3, 1010), kAddressB, -1},
      {data(number, 2, 2, 3, 1010), kAddressB, RUDPTransport::kRefusedBadFragment},  // index 1 skipped
      {data(number, 3, 2, 3, 10), kAddressB, RUDPTransport::kRefusedBadFragment},    // a stray last fragment
      {data(number, 4, 0, 0, 7), kAddressB, -1},                                     // whole: delivered
      {data(number, 4, 0, 0, 7), kAddressB, -1},                                     // its duplicate: not again
      {data(number, 4 + 200, 0, 0, 7), kAddressB, RUDPTransport::kRefusedOutsideWindow},
      {data(number, 5, 0, 0, 5), kAddressA + 9, RUDPTransport::kRefusedWrongSender},  // a stranger with the number
      {data(0, 5, 0, 0, 5), kAddressB, RUDPTransport::kRefusedNoConnection},           // no number
      {data(number ^ 0x10000, 5, 0, 0, 5), kAddressB, RUDPTransport::kRefusedNoConnection},
      // Acknowledgements of everything A sent, forged without the number.
      {tools::RUDPPacketWriter::Ack(kType, number + 1, 1, 60, ~0u, 0), kAddressB, RUDPTransport::kRefusedNoConnection},
      {tools::RUDPPacketWriter::Ack(kType, number, 1, 60, ~0u, 0), kAddressB, RUDPTransport::kRefusedBadAck},
  };
  uint32_t expected[RUDPTransport::kRefusalCount] = {};
  for (const auto& c : cases) {
    ASSERT_TRUE(Wire::Inject(a, c.datagram, c.from));
    if (c.refusal >= 0) ++expected[c.refusal];
  }
  ASSERT_EQ(atA.messages.size(), 1u);
  EXPECT_EQ(atA.messages[0], Pattern(7, 4));
  const RUDPTransport::Counters after = a.GetCounters();
  uint32_t total = 0;
  for (uint32_t r = 0; r < RUDPTransport::kRefusalCount; ++r) {
    EXPECT_EQ(after.refusedBy[r] - before.refusedBy[r], expected[r]) << RUDPTransport::GetRefusalName(r);
    total += expected[r];
  }
  EXPECT_EQ(after.refused - before.refused, total);
  // A's own messages still need B: nothing forged stopped their resends.
  ASSERT_TRUE(endPoint->Send(ToBuffer({5}), EndPoint::kSendReliable).IsSuccess());
  Run(100);
  EXPECT_EQ(atB.messages, std::vector<Bytes>{Bytes({5})});
  EXPECT_TRUE(endPoint->IsConnected());
}

// A request makes no state until its cookie comes back from the
// requester's address: it is answered with a cookie no larger than it,
// a made-up or an old cookie is refused and answered with a fresh one, and
// the echoed cookie makes the connection.
TEST_F(RUDPPair, ARequestMakesNoStateUntilItsCookieComesBack) {
  const uint32_t number = 0x5EED0001;
  auto requests = [&](const Bytes& cookie) { return tools::RUDPPacketWriter::Connect(kType, number, cookie, {1}, 0); };
  auto challenge = [&]() -> Bytes {
    for (auto d = toA.sent.rbegin(); d != toA.sent.rend(); ++d) {
      if (((*d)[2] & 0x0F) == static_cast<uint8_t>(Kit::RUDPPacketType::kChallenge)) return *d;
    }
    return {};
  };
  const Bytes first = requests({});
  ASSERT_TRUE(Wire::Inject(b, first, kAddressA));
  const Bytes answer = challenge();
  ASSERT_FALSE(answer.empty());
  EXPECT_LE(answer.size(), first.size());
  EXPECT_EQ(b.GetEndPointCount(), 0u);
  EXPECT_TRUE(atB.requests.empty()) << "the request check waits for the cookie";
  const Bytes cookie(answer.end() - Kit::kRUDPCookieSize, answer.end());

  // Another requester number, another address, a made-up cookie: refused.
  const struct {
    Bytes datagram;
    uint32_t from;
  } wrong[] = {{tools::RUDPPacketWriter::Connect(kType, number + 1, cookie, {1}, 0), kAddressA},
               {requests(cookie), kAddressA + 7},
               {requests(Bytes(8, 0x42)), kAddressA}};
  for (const auto& w : wrong) {
    const size_t answers = toA.sent.size();
    ASSERT_TRUE(Wire::Inject(b, w.datagram, w.from));
    EXPECT_EQ(toA.sent.size(), answers + 1) << "a fresh cookie";
    EXPECT_EQ(b.GetEndPointCount(), 0u);
  }
  EXPECT_EQ(b.GetCounters().refusedBy[RUDPTransport::kRefusedStaleCookie], 3u);

  // The cookie lasts its time slot and the next, not longer.
  clock.ms += 2 * RUDPTransport::kCookieSlotMs;
  ASSERT_TRUE(Wire::Inject(b, requests(cookie), kAddressA));
  EXPECT_EQ(b.GetEndPointCount(), 0u);
  EXPECT_EQ(b.GetCounters().refusedBy[RUDPTransport::kRefusedStaleCookie], 4u);
  const Bytes fresh = challenge();
  ASSERT_TRUE(Wire::Inject(b, requests(Bytes(fresh.end() - Kit::kRUDPCookieSize, fresh.end())), kAddressA));
  EXPECT_EQ(b.GetEndPointCount(), 1u);
  EXPECT_EQ(atB.requests, std::vector<Bytes>{Bytes({1})});
  EXPECT_EQ(b.GetCounters().accepted, 1u);
  EXPECT_EQ(b.GetCounters().challenged, 5u);
}

// Forged requests from 10,000 ports: each answered once, with no more
// bytes than it had, and nothing kept for any of them.
TEST_F(RUDPPair, AFloodOfRequestsLeavesNothingBehind) {
  Kit::EventLog::GetInstance();
  Kit::TraceLog::GetInstance();
  auto* memory = Kit::MemoryManager::GetDefaultMemoryManager();
  const uint32_t blocks = memory->GetBlockCount();
  std::mt19937 random(3);
  for (uint32_t i = 0; i < 10000; ++i) {
    Bytes cookie(8, 0);
    if (i % 2) {
      for (uint8_t& c : cookie) c = static_cast<uint8_t>(random());
    }
    const Bytes d = tools::RUDPPacketWriter::Connect(kType, random() | 1, cookie, {}, 0);
    Kit::RUDPHeader header;
    Kit::ChecksumSeeds seeds;
    ASSERT_EQ(Kit::CheckRUDPDatagram(d.data(), d.size(), seeds, header), Kit::RUDPCheck::kGood);
    auto* packet = new Kit::PacketIn(header, d.data() + header.Size(), static_cast<uint32_t>(d.size() - header.Size()),
                                     kAddressA, static_cast<uint16_t>(1024 + i));
    ASSERT_TRUE(b.ProcessPacket(packet));
    if (i % 100 == 0) b.Service();
  }
  b.Service();
  using S = Kit::RUDPStatistics;
  EXPECT_EQ(b.GetEndPointCount(), 0u);
  EXPECT_EQ(b.GetCounters().challenged, 10000u);
  EXPECT_EQ(b.GetStatistic(S::kPacketsSent, S::kTotal), 10000u);
  EXPECT_LE(b.GetStatistic(S::kBytesSent, S::kTotal), b.GetStatistic(S::kBytesReceived, S::kTotal));
  EXPECT_LE(memory->GetBlockCount(), blocks + 4) << "blocks kept for requests";
}

// The datagrams of an ended connection, replayed into the next one from
// the same address and port, are all refused; the new connection goes on.
TEST_F(RUDPPair, AnEarlierConnectionsPacketsAreRefused) {
  Connect();
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(endPoint->Send(ToBuffer(Pattern(2000, i)), EndPoint::kSendReliable).IsSuccess());
  }
  Run(200);
  ASSERT_EQ(atB.messages.size(), 3u);
  ASSERT_TRUE(endPoint->Disconnect().IsSuccess());
  Run(200);
  ASSERT_TRUE(endPoint->IsNotConnected());
  const std::vector<Bytes> captured = toB.sent;
  a.ReleaseEndPoint(endPoint);
  endPoint = nullptr;
  atB = Recorder();
  outcome = ConnectOutcome();
  Connect();
  const uint32_t refused = b.GetCounters().refused;
  for (const Bytes& d : captured) Wire::Inject(b, d, kAddressA);
  EXPECT_TRUE(atB.messages.empty()) << "an old message delivered again";
  EXPECT_GE(b.GetCounters().refused - refused, static_cast<uint32_t>(captured.size()) - 2)
      << "all but the requests (answered with cookies) refused";
  ASSERT_TRUE(endPoint->Send(ToBuffer({4}), EndPoint::kSendReliable).IsSuccess());
  Run(100);
  EXPECT_EQ(atB.messages, std::vector<Bytes>{Bytes({4})});
  EXPECT_EQ(b.GetEndPointCount(), 1u) << "no ghost of the old request";
}

// The peer ended the connection and its answers were lost: the resent
// disconnection is acknowledged by the ended connection's memory, so it
// ends within a resend time-out, not at the resend limit.
TEST_F(RUDPPair, ADisconnectionWhoseAnswersWereLostEndsAtItsNextSend) {
  Connect();
  Run(100);
  ConnectOutcome done;
  toA.up = false;  // B's acknowledgement and answer are lost
  ASSERT_TRUE(endPoint->Disconnect(OnConnected, reinterpret_cast<uint64_t>(&done)).IsSuccess());
  Run(10, 1);
  EXPECT_EQ(atB.Count(EndPoint::kEventDisconnected), 1);
  EXPECT_TRUE(endPoint->IsDisconnecting());
  toA.up = true;
  Run(20);  // B's ended end point is released meanwhile
  EXPECT_EQ(b.GetEndPointCount(), 0u);
  const int64_t from = clock.ms;
  while (endPoint->IsDisconnecting() && clock.ms - from < 5000) Run(1, 1);
  EXPECT_TRUE(endPoint->IsNotConnected());
  EXPECT_LT(clock.ms - from, 1000);
  EXPECT_EQ(done.calls, 1);
  EXPECT_TRUE(done.success);
  EXPECT_EQ(toB.Count(Kit::RUDPPacketType::kDisconnect), 2) << "one resend";
}

// What B sends the moment it accepts arrives at A, whose end point gets its
// handler only later: the messages wait for it, in order.
TEST_F(RUDPPair, MessagesBeforeTheHandlerWaitForIt) {
  endPoint = a.CreateEndPoint(URLOf(kAddressB));
  ASSERT_TRUE(endPoint->Connect().IsSuccess());
  for (int i = 0; i < 20 && atB.incoming == nullptr; ++i) Run(1, 1);
  ASSERT_NE(atB.incoming, nullptr);
  std::vector<Bytes> greetings;
  for (uint32_t i = 0; i < 3; ++i) {
    greetings.push_back(Pattern(i == 1 ? 5000 : 10, i));
    ASSERT_TRUE(atB.incoming->Send(ToBuffer(greetings.back()), i == 2 ? 0 : EndPoint::kSendReliable).IsSuccess());
  }
  Run(200);
  ASSERT_TRUE(endPoint->IsConnected());
  EXPECT_TRUE(atA.messages.empty());
  ASSERT_TRUE(endPoint->SetEventHandler(&atA).IsSuccess());
  ASSERT_TRUE(atB.incoming->Send(ToBuffer({9}), EndPoint::kSendReliable).IsSuccess());
  greetings.push_back({9});
  Run(50);
  EXPECT_EQ(atA.messages, greetings);
}

// A lost packet among many goes again as soon as three sent after it are
// acknowledged, not at the time-out; time-outs double until a fresh
// acknowledgement, which brings the estimate's time-out back.
TEST_F(RUDPPair, ResendsFollowTheAcknowledgementsAndTheRoundTrip) {
  Connect();
  Run(300);
  auto* rudp = static_cast<Kit::RUDPEndPoint*>(endPoint);
  toB.loseOnce = 3;
  for (uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(endPoint->Send(ToBuffer({uint8_t(i)}), 1).IsSuccess());
  Run(5, 5);
  EXPECT_EQ(atB.messages.size(), 10u);
  EXPECT_EQ(rudp->GetCounters().fastResent, 1u);
  EXPECT_EQ(rudp->GetCounters().timeouts, 0u);

  // A blackout: the sends of one packet come at doubling intervals.
  toB.up = false;
  toB.sent.clear();
  toB.sentAt.clear();
  ASSERT_TRUE(endPoint->Send(ToBuffer({42}), 1).IsSuccess());
  Run(700, 1);
  const std::vector<int64_t> sends = toB.Times(Kit::RUDPPacketType::kData);
  ASSERT_GE(sends.size(), 5u);
  for (size_t i = 2; i < sends.size(); ++i) {
    const int64_t before = sends[i - 1] - sends[i - 2], now = sends[i] - sends[i - 1];
    EXPECT_GE(now, 2 * before - 2) << i;
    EXPECT_LE(now, 2 * before + 2) << i;
  }
  toB.up = true;
  Run(Kit::RoundTripEstimator::kMaxTimeout + 10, 1);
  EXPECT_EQ(atB.messages.back(), Bytes({42}));
  // The next loss waits only the estimate's time-out again.
  toB.sent.clear();
  toB.sentAt.clear();
  toB.up = false;
  ASSERT_TRUE(endPoint->Send(ToBuffer({43}), 1).IsSuccess());
  Run(200, 1);
  const std::vector<int64_t> again = toB.Times(Kit::RUDPPacketType::kData);
  ASSERT_GE(again.size(), 2u);
  EXPECT_LE(again[1] - again[0], sends[1] - sends[0] + 2);
  toB.up = true;
  Run(Kit::RoundTripEstimator::kMaxTimeout + 10, 1);
  EXPECT_TRUE(endPoint->IsConnected());
}

TEST(RoundTripEstimator, FollowsTheMeasuredRoundTrip) {
  Kit::RoundTripEstimator e(100);
  EXPECT_EQ(e.GetMean(), 100u);
  EXPECT_EQ(e.GetTimeout(0), 300u) << "the setting, mean + 4 deviations of half of it";
  e.AddSample(8);  // the first measurement replaces the setting
  EXPECT_EQ(e.GetMean(), 8u);
  EXPECT_EQ(e.GetDeviation(), 4u);
  EXPECT_EQ(e.GetTimeout(0), 24u);
  for (int i = 0; i < 50; ++i) e.AddSample(8);
  EXPECT_EQ(e.GetMean(), 8u);
  EXPECT_EQ(e.GetTimeout(0), 20u) << "at least the granularity above the mean, and the floor";
  const struct {
    uint32_t backoffs, timeout;
  } cases[] = {{1, 40}, {2, 80}, {6, 1280}, {7, 2000}, {40, 2000}};
  for (const auto& c : cases) EXPECT_EQ(e.GetTimeout(c.backoffs), c.timeout) << c.backoffs;
  for (int i = 0; i < 50; ++i) e.AddSample(400);
  EXPECT_GE(e.GetMean(), 390u);
  EXPECT_LE(e.GetTimeout(0), 500u);
}

// Refusals are written at most once a second per sender and a few lines a
// second in all; what was held back is counted into the next line.
TEST(RefusalTrace, OncePerSenderPerSecondAndAFewLinesInAll) {
  Kit::RefusalTrace trace;
  const Kit::Time t0(5000);
  uint32_t held = 99;
  EXPECT_TRUE(trace.Allow(1, 1, t0, &held));
  EXPECT_EQ(held, 0u);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(trace.Allow(1, 1, t0 + i, &held));
  EXPECT_TRUE(trace.Allow(1, 1, t0 + 1000, &held));
  EXPECT_EQ(held, 100u);
  int written = 0;
  for (uint32_t sender = 2; sender < 100; ++sender) written += trace.Allow(sender, 9, t0 + 1000, &held) ? 1 : 0;
  EXPECT_EQ(written, static_cast<int>(Kit::RefusalTrace::kLinesPerSecond) - 1);
  EXPECT_TRUE(trace.Allow(500, 9, t0 + 2000, &held));
  EXPECT_EQ(held, 91u) << "the senders held back the second before";
}

int g_droppedLines = 0;
void CountDroppedLine(const Kit::LogEntry& entry) {
  g_droppedLines += std::strstr(entry.GetText(), "RUDP: dropped a packet") != nullptr ? 1 : 0;
}

// A source that opens connections without end, each from a new port of its
// address and each echoing its cookie, holds at most its share of them;
// another address still gets in, and the refusals are counted, with a
// bounded number of lines said about them.
TEST(RUDPTransport, OneAddressHoldsAtMostItsShareOfConnections) {
  ManualClock clock;
  Kit::InstallClock(&clock);
  Wire out(kAddressB, 3);
  RUDPTransport b{kType};
  ASSERT_TRUE(b.Open(&out, 1));
  Recorder handler;
  ASSERT_TRUE(b.SetEventHandler(&handler).IsSuccess());
  Kit::EventLog* log = Kit::EventLog::GetInstance();
  const int threshold = log->GetThreshold();
  log->SetThreshold(Kit::EventLog::kDebug);
  log->SetLineHook(&CountDroppedLine);
  g_droppedLines = 0;
  auto open = [&](uint32_t address, uint16_t port, uint32_t number) {
    Wire::Inject(b, tools::RUDPPacketWriter::Connect(kType, number, {}, {1, 2}, 0), address, port);
    const Bytes& challenge = out.sent.back();
    if ((challenge[2] & 0x0F) != static_cast<uint8_t>(Kit::RUDPPacketType::kChallenge)) return;
    const Bytes cookie(challenge.begin() + Kit::kRUDPConnectionHeaderSize,
                       challenge.begin() + Kit::kRUDPConnectionHeaderSize + Kit::kRUDPCookieSize);
    Wire::Inject(b, tools::RUDPPacketWriter::Connect(kType, number, cookie, {1, 2}, 0), address, port);
  };
  constexpr uint32_t kRequests = 200;
  for (uint32_t i = 0; i < kRequests; ++i) open(kAddressA, static_cast<uint16_t>(20000 + i), 1000 + i);
  RUDPTransport::Counters c = b.GetCounters();
  EXPECT_EQ(c.accepted, RUDPTransport::kMaxIncomingPerAddress);
  EXPECT_EQ(c.overLimit, kRequests - RUDPTransport::kMaxIncomingPerAddress);
  EXPECT_EQ(c.refusedBy[RUDPTransport::kRefusedOverLimit], kRequests - RUDPTransport::kMaxIncomingPerAddress);
  b.Service();  // the refused ones go
  EXPECT_EQ(b.GetEndPointCount(), RUDPTransport::kMaxIncomingPerAddress);
  // Every refused request was told so at once.
  EXPECT_EQ(out.Count(Kit::RUDPPacketType::kDisconnect), static_cast<int>(c.overLimit));
  // All within one second: the limiter's lines for it.
  EXPECT_GE(g_droppedLines, 1);
  EXPECT_LE(g_droppedLines, static_cast<int>(Kit::RefusalTrace::kLinesPerSecond));
  open(kAddressB + 7, 30000, 5000);
  EXPECT_EQ(b.GetCounters().accepted, RUDPTransport::kMaxIncomingPerAddress + 1) << "another address";
  log->SetLineHook(nullptr);
  log->SetThreshold(threshold);
  b.Close();
  Kit::InstallClock(nullptr);
}

TEST(RUDPTransport, OptionsStreamTypesAndBaseAnswers) {
  RUDPTransport t(kType);
  const struct {
    uint32_t id, value;
    uint32_t code;
  } options[] = {{257, 3, Kit::Result::kSuccess}, {259, 500, Kit::Result::kSuccess},
                 {260, 100, Kit::Result::kSuccess}, {262, 40, Kit::Result::kSuccess}, {999, 1, 0x80010001}};
  for (const auto& o : options) {
    EXPECT_EQ(t.SetOption(o.id, o.value).GetCode(), o.code) << o.id;
    uint32_t value = 0;
    EXPECT_EQ(t.GetOption(o.id, value).GetCode(), o.code) << o.id;
    if (o.code == Kit::Result::kSuccess) {
      EXPECT_EQ(value, o.value);
    }
  }
  for (uint32_t type = 0; type < 10; ++type) {
    EXPECT_EQ(t.IsStreamTypeValid(type), type >= 1 && type <= 7 && type != 5) << type;
  }
  Recorder handler;
  EXPECT_TRUE(t.SetEventHandler(&handler).IsSuccess());
  EXPECT_EQ(t.SetEventHandler(&handler).GetCode(), 0x8001000Eu);
  EXPECT_EQ(t.Reserved3().GetCode(), 0x80010002u);
  EXPECT_EQ(t.Reserved5().GetCode(), 0x80050003u);
  EXPECT_EQ(t.GetExtension(), 0u);
  EXPECT_EQ(t.GetLocalURLCount(), 0u);
  EXPECT_EQ(t.CreateEndPoint(Kit::StationURL("xudp:/address=1.2.3.4")), nullptr);

  EndPoint* ep = t.CreateEndPoint(URLOf(kAddressB));
  ASSERT_NE(ep, nullptr);
  EXPECT_TRUE(ep->IsNotConnected());
  EXPECT_EQ(ep->GetExtension(), 0u);
  EXPECT_TRUE(ep->SetEventHandler(&handler).IsSuccess());
  EXPECT_EQ(ep->SetEventHandler(&handler).GetCode(), 0x8001000Eu);
  EXPECT_EQ(ep->Send(ToBuffer({1}), 1).GetCode(), Kit::Result::kFailure) << "not connected";
  EXPECT_EQ(t.AcquireEndPointByConnectionID(ep->GetConnectionID()), ep);
  t.ReleaseEndPoint(ep);
  EXPECT_EQ(t.FindEndPointByFarStation(0x1234), nullptr) << "outgoing end points are not incoming connections";
  t.ReleaseEndPoint(ep);
  t.Service();
  EXPECT_EQ(t.GetEndPointCount(), 0u) << "released by everyone and not connected";
}

// B's process starts again on the same address and connects to A: A's old
// connection to B ends Faulty (its handler told once) and the new request
// is accepted, instead of being taken for a duplicate of B's old packets.
TEST_F(RUDPPair, PeerThatStartsAgainIsAcceptedAndTheOldConnectionFaults) {
  Connect();
  Recorder atA2;
  ASSERT_TRUE(a.SetEventHandler(&atA2).IsSuccess());
  b.Close();
  RUDPTransport restarted(kType);
  ASSERT_TRUE(restarted.Open(&toA, 1));
  EndPoint* fresh = restarted.CreateEndPoint(URLOf(kAddressA));
  ConnectOutcome again;
  ASSERT_TRUE(fresh->Connect(nullptr, nullptr, OnConnected, reinterpret_cast<uint64_t>(&again)).IsSuccess());
  for (int i = 0; i < 40; ++i) {
    toA.DeliverTo(a);
    toB.DeliverTo(restarted);
    clock.ms += 5;
    a.Service();
    restarted.Service();
  }
  EXPECT_TRUE(endPoint->IsFaulty());
  EXPECT_EQ(atA.Count(EndPoint::kEventFaulty), 1);
  EXPECT_EQ(again.calls, 1);
  EXPECT_TRUE(again.success);
  EXPECT_TRUE(fresh->IsConnected());
  ASSERT_NE(atA2.incoming, nullptr);
  EXPECT_TRUE(atA2.incoming->IsConnected());
  restarted.ReleaseEndPoint(fresh);
}

TEST_F(RUDPPair, IncomingEndPointIsFoundByItsFarStation) {
  Connect();
  atB.incoming->SetFarStation(0x1234);
  EXPECT_EQ(b.FindEndPointByFarStation(0x1234), atB.incoming);
  EXPECT_EQ(b.FindEndPointByFarStation(0x9999), nullptr);
}

TEST(TransportTable, FindsTransportsByScheme) {
  Kit::TransportTable table;
  table.Add(new RUDPTransport(kType));
  EXPECT_TRUE(table.Initialize());
  EXPECT_EQ(table.GetCount(), 1u);
  ASSERT_NE(table.FindTransport("rudp"), nullptr);
  EXPECT_EQ(table.FindTransport("rudp"), table.GetTransport(0));
  EXPECT_EQ(table.FindTransport("xudp"), nullptr);
  EXPECT_EQ(table.FindTransport(nullptr), nullptr);
  EXPECT_EQ(table.GetTransport(1), nullptr);
  table.Shutdown();
  EXPECT_EQ(table.GetCount(), 0u);
}

// Connection managers on both sides: B's accepts with its protocol as the
// handler of new end points, A's connects to URL lists.
class RUDPManagers : public RUDPPair {
 protected:
  void InstallHandlers() override {
    toB.live = kAddressB;
    ASSERT_TRUE(a.SetOption(RUDPTransport::kOptionResendLimit, 3).IsSuccess());
    atA.accept = false;
    managerA.AddTransport(&a, true);
    managerB.AddTransport(&b, true);
  }
  static bool CheckFirstByte(void* context, EndPoint*, const Kit::Buffer& data) {
    ++*static_cast<int*>(context);
    return data.GetSize() > 0 && data.GetData()[0] == 1;
  }
  // Connects through A's manager; the call's final state.
  int ConnectTo(std::vector<Kit::StationURL> urls, const Bytes& data = {1}) {
    Kit::CallContext call;
    Kit::Buffer buffer = ToBuffer(data);
    got = nullptr;
    EXPECT_TRUE(managerA.Connect(&call, &buffer, nullptr, urls, &got, 0));
    for (int i = 0; i < 400 && call.GetState() == Kit::CallContext::kCallInProgress; ++i) Run(50);
    return call.GetState();
  }
  Kit::ConnectionManager managerA{static_cast<Kit::EndPointEventHandler*>(nullptr)};
  Kit::ConnectionManager managerB{static_cast<Kit::EndPointEventHandler*>(&atB)};
  EndPoint* got = nullptr;
};

TEST_F(RUDPManagers, ConnectTakesTheFirstReachableURLAndRequestsAreChecked) {
  RunOnEe([&] {
    Kit::Core::Acquire();
    const Kit::StationURL dead = URLOf(0x7F000009), live = URLOf(kAddressB);
    EXPECT_EQ(managerA.FindTransport("rudp"), &a);
    EXPECT_EQ(ConnectTo({dead, live}), Kit::CallContext::kCallSuccess);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->IsConnected());
    EXPECT_EQ(got->GetURL(), live);
    ASSERT_EQ(b.GetEndPointCount(), 1u);
    EndPoint* incoming = b.FindEndPointByConnectionID(got->GetPeerConnectionID());
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(incoming->GetPeerConnectionID(), got->GetConnectionID());
    EXPECT_EQ(incoming->GetEventHandler(), &atB) << "the protocol handles the new end point";
    // One live connection per peer stream: a second one is refused.
    EndPoint* second = a.CreateEndPoint(live);
    EXPECT_FALSE(second->Connect().IsSuccess());
    a.ReleaseEndPoint(second);
    got->Disconnect();
    Run(100);
    a.ReleaseEndPoint(got);

    EXPECT_EQ(ConnectTo({dead, dead}), Kit::CallContext::kCallFailure);
    EXPECT_EQ(got, nullptr);

    // The request check sees the data; a refusal fails the call.
    int checks = 0;
    managerB.SetRequestCheck(CheckFirstByte, &checks);
    EXPECT_EQ(ConnectTo({live}, {2}), Kit::CallContext::kCallFailure);
    EXPECT_GE(checks, 1);
    managerB.SetAcceptRequests(false);
    checks = 0;
    EXPECT_EQ(ConnectTo({live}, {1}), Kit::CallContext::kCallFailure);
    EXPECT_EQ(checks, 0) << "nothing is checked while requests are refused";
    managerB.SetAcceptRequests(true);
    EXPECT_EQ(ConnectTo({live}, {1}), Kit::CallContext::kCallSuccess);
    a.ReleaseEndPoint(got);

    // A call context that cannot start answers false at once.
    Kit::CallContext busy;
    ASSERT_TRUE(busy.Start());
    EXPECT_FALSE(managerA.Connect(&busy, nullptr, nullptr, {live}, &got, 0));
    busy.SetState(Kit::CallContext::kCallCancelled);

    EXPECT_TRUE(managerB.Terminate());
    EXPECT_EQ(managerB.GetState(), 64);
    Run(100);
    Kit::Core::Release();
  });
}

TEST(DOTransportProtocol, StreamStartsReportsItselfStartedAndStops) {
  Kit::ChecksumSeeds seeds;
  Kit::RootTransport root(seeds);
  Kit::DOTransportProtocol protocol;
  const uint8_t streamByte = Kit::StreamByte(Kit::DOTransportProtocol::kStreamType, 1);
  EXPECT_FALSE(protocol.IsStreamStarted());
  ASSERT_TRUE(protocol.StartStream(root, 9103));
  EXPECT_TRUE(protocol.IsStreamStarted());
  EXPECT_EQ(root.FindStream(streamByte), protocol.GetStream());
  EXPECT_TRUE(protocol.StartStream(root, 9103)) << "a started stream stays as it is";
  EXPECT_EQ(root.FindStream(streamByte), protocol.GetStream());
  protocol.StopStream();
  EXPECT_FALSE(protocol.IsStreamStarted());
  EXPECT_EQ(root.FindStream(streamByte), nullptr);
  // The stream byte taken by another stream: the start fails and leaves nothing.
  RUDPTransport other(Kit::DOTransportProtocol::kStreamType);
  ASSERT_TRUE(other.Open(root, 9103, 1));
  EXPECT_FALSE(protocol.StartStream(root, 9103));
  EXPECT_FALSE(protocol.IsStreamStarted());
  other.Close();
}

}  // namespace
