// RUDP stations that hold: station processes on loopback, through their
// connection managers, under the console's fault switch. Connections made
// and closed under loss, a station started again on its address and port,
// a peer that forges and replays packets from its own address, and a flood
// of connection requests from new ports beside a real transfer.
//
// The soak (label soak, `make soak`) runs the long forms: 1 MB under 25 %
// and 40 % loss, and the flood for ten seconds.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "StationProcess.h"
#include "tools/net/RUDPPacketWriter.h"

namespace net_test {
namespace {

// The number after `key` in a station's line (-1 when absent).
long Number(const std::string& line, const char* key) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(line.c_str() + at + std::strlen(key), nullptr, 10);
}

// A station's resident memory in KB, from the kernel's view of it.
long ResidentKB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (in >> word) {
    if (word == "VmRSS:") {
      long kb = -1;
      in >> kb;
      return kb;
    }
  }
  return -1;
}

// The console's fault switch: loss, duplication and reordering in percent.
std::vector<std::string> Faults(int loss, int shuffle, int seed) {
  const std::string l = std::to_string(loss), s = std::to_string(shuffle);
  return {"--net-faults", l + "," + s + "," + s + "," + std::to_string(seed)};
}

// Connection requests as a flood sends them: each from a new host socket
// (so a new source port) on the flooder's address, with a random number
// and no cookie or a made-up one; what comes back is counted on the
// sockets still open.
class Flooder {
 public:
  struct Figures {
    uint64_t requests = 0, bytesSent = 0, replies = 0, bytesBack = 0;
  };
  Flooder(uint32_t fromHost, uint32_t toHost, uint16_t port) : from_(fromHost), to_(toHost), port_(port) {}
  ~Flooder() { Stop(); }
  void Start(int perSecond) {
    thread_ = std::thread([this, perSecond] { Run(perSecond); });
  }
  Figures Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return figures_;
  }

 private:
  void Run(int perSecond) {
    std::mt19937 random(12345);
    std::deque<int> open;
    const auto start = std::chrono::steady_clock::now();
    while (!stop_) {
      const auto due = static_cast<uint64_t>(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * perSecond);
      while (figures_.requests < due && !stop_) {
        Send(random, open);
        if (open.size() > 256) Close(open);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last answers
    while (!open.empty()) Close(open);
  }
  void Send(std::mt19937& random, std::deque<int>& open) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(StationAddress(from_));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (fd >= 0) ::close(fd);
      return;
    }
    std::vector<uint8_t> cookie(8, 0);
    if (random() % 2 == 0) {
      for (uint8_t& b : cookie) b = static_cast<uint8_t>(random());
    }
    const std::vector<uint8_t> d = tools::RUDPPacketWriter::Connect(3, random() | 1, cookie, {}, 0);
    a.sin_addr.s_addr = htonl(StationAddress(to_));
    a.sin_port = htons(port_);
    if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
        static_cast<ssize_t>(d.size())) {
      ++figures_.requests;
      figures_.bytesSent += d.size();
    }
    open.push_back(fd);
  }
  void Close(std::deque<int>& open) {
    const int fd = open.front();
    open.pop_front();
    uint8_t b[2048];
    for (ssize_t n; (n = ::recv(fd, b, sizeof b, 0)) > 0;) {
      ++figures_.replies;
      figures_.bytesBack += static_cast<uint64_t>(n);
    }
    ::close(fd);
  }

  uint32_t from_, to_;
  uint16_t port_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  Figures figures_;
};

// 100 connections made and closed at 25 % loss (and a little duplication
// and reordering) on both sides, by four stations at once. Each
// disconnection ends cleanly on the peer's answer, never by the 10 s fault
// time-out (a wait that long would take a dozen losses in a row; a few in a
// row, which back the resends off to seconds, happen now and then on a busy
// machine), every echo comes back on its own connection, the accepting
// side's greetings, sent the moment it accepts, all arrive, and the
// accepting side sees exactly the connections made: no ghost of a late
// request, none faulty.
TEST(RudpStations, ConnectCloseCyclesUnderLoss) {
  Station b = Start("cycles-accept", 102, {"rudp_accept", "4659", "120", "stay=1", "greet=4"}, Faults(25, 5, 5));
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  const std::string url = Address(102) + ":4659";
  std::vector<Station> clients;
  for (uint32_t i = 0; i < 4; ++i) {
    clients.push_back(Start("cycles-" + std::to_string(i), 103 + i, {"rudp_cycles", "4660", url, "25", "greet=4"},
                            Faults(25, 5, static_cast<int>(6 + i))));
  }
  long longest = 0;
  for (const Station& a : clients) {
    EXPECT_EQ(Finish(a, 120), 0) << Read(a.out);
    EXPECT_EQ(Line(a, "rudp_cycles: cycles"),
              "rudp_cycles: cycles 25 connected 25 answered 25 greetings 100 slow disconnects 0")
        << Read(a.out);
    const long ms = Number(Line(a, "rudp_cycles: longest"), "longest disconnect ");
    EXPECT_GE(ms, 0) << Read(a.out);
    longest = std::max(longest, ms);
  }
  EXPECT_LT(longest, 10000) << "the fault time-out";
  Station quit = Start("cycles-quit", 110, {"rudp_connect", "4660", url, "1", "1", "1", "10000", "200", "quit"});
  EXPECT_EQ(Finish(quit, 60), 0) << Read(quit.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
  const std::string accepted = Line(b, "rudp_accept: connected");
  EXPECT_EQ(Number(accepted, "connected "), 101) << "the cycles and the one that says quit\n" << Read(b.out);
  EXPECT_EQ(Number(accepted, "faults "), 0) << accepted;
  EXPECT_LE(Number(accepted, "live "), 1) << accepted;
}

// A station killed and started again at once on its address and port
// connects within a second: the accepting side takes its request for a new
// connection (the old one ends Faulty there), and the greeting sent at once
// arrives.
TEST(RudpStations, AStationStartedAgainOnItsAddressConnectsAtOnce) {
  Station b = Start("restart-accept", 112, {"rudp_accept", "4659", "60", "stay=1", "greet=1"});
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  const std::string url = Address(112) + ":4659";
  Station first = Start("restart-first", 113, {"rudp_connect", "4660", url, "100", "1", "1", "10000", "200", "hold"});
  ASSERT_TRUE(WaitFor(first, "rudp_connect: holding", 30)) << Read(first.out);
  ::kill(first.pid, SIGKILL);
  EXPECT_EQ(Finish(first, 10), -1);
  Station again = Start("restart-again", 113,
                        {"rudp_connect", "4660", url, "100", "1", "1", "10000", "200", "quit", "greet=1"});
  EXPECT_EQ(Finish(again, 60), 0) << Read(again.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
  const long ms = Number(Line(again, "rudp_connect: connect took"), "took ");
  EXPECT_GE(ms, 0) << Read(again.out);
  EXPECT_LT(ms, 1000) << Read(again.out);
  EXPECT_EQ(Line(again, "rudp_connect: sent"), "rudp_connect: sent 1 refused 0 echoed 1 intact 1") << Read(again.out);
  EXPECT_EQ(Number(Line(again, "rudp_connect: transfer"), "greetings "), 1) << Read(again.out);
  EXPECT_EQ(Number(Line(b, "rudp_accept: connected"), "faults "), 1) << "the old connection" << Read(b.out);
}

// A peer that replays its earlier connection's datagrams and sends data,
// acknowledgements and disconnections under other connection numbers, all
// from its own address and port, at 25 % loss: the accepting side delivers
// exactly the real messages (3 of the first connection, 20 of the second
// and "quit") and refuses the rest, and the forged acknowledgements stop
// none of its resends, so every echo of the 20 comes back once, in order.
TEST(RudpStations, ForgedAndReplayedPacketsAreRefused) {
  Station b = Start("hostile-accept", 122, {"rudp_accept", "4659", "60", "stay=1"}, {"--net-faults", "25,0,0,3"});
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  Station h = Start("hostile", 123, {"rudp_hostile", "4660", Address(122) + ":4659"}, {"--net-faults", "25,0,0,4"});
  EXPECT_EQ(Finish(h, 60), 0) << Read(h.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
  const std::string hostile = Line(h, "rudp_hostile:");
  EXPECT_NE(hostile.find("echoed 20 of 20 intact 1"), std::string::npos) << Read(h.out);
  const long forged = Number(hostile, "forged "), replayed = Number(hostile, "replayed ");
  EXPECT_GT(forged, 0) << hostile;
  EXPECT_GT(replayed, 0) << hostile;
  const std::string accepted = Line(b, "rudp_accept: messages");
  EXPECT_EQ(Number(accepted, "messages "), 24) << Read(b.out);
  // Most of what was forged got through the lossy link, and all of it was refused.
  EXPECT_GE(Number(accepted, "refused "), forged / 2) << accepted << "\n" << hostile;
}

// Forged connection requests from new ports beside a real transfer of
// 1 MB: the accepting side keeps no state for them (its memory grows by
// less than 1 MB), answers each with no more bytes than it got, and the
// transfer during the flood takes at most twice its time without it (and
// slackMs: a short run on a loaded host may lose a few scheduling turns).
void FloodBesideATransfer(int perSecond, int seconds, uint32_t host, long slackMs) {
  Station b = Start("flood-accept", host, {"rudp_accept", "4659", "120", "stay=1", "sink=1"});
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  const std::string url = Address(host) + ":4659";
  const std::vector<std::string> transfer = {"rudp_connect", "4660", url, "65536", "16", "1", "10000", "200", "close",
                                             "sink=1"};
  auto transferMs = [](const Station& st) { return Number(Line(st, "rudp_connect: transfer"), "took "); };
  Station clean = Start("flood-clean", host + 1, transfer);
  EXPECT_EQ(Finish(clean, 60), 0) << Read(clean.out);
  EXPECT_EQ(Line(clean, "rudp_connect: sent"), "rudp_connect: sent 16 refused 0 echoed 16 intact 1") << Read(clean.out);
  const long before = ResidentKB(b.pid);

  Flooder flooder(host + 3, host, 4659);
  flooder.Start(perSecond);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Station during = Start("flood-during", host + 2, transfer);
  EXPECT_EQ(Finish(during, 60), 0) << Read(during.out);
  std::this_thread::sleep_for(std::chrono::seconds(seconds) - std::chrono::milliseconds(300));
  const Flooder::Figures f = flooder.Stop();
  const long after = ResidentKB(b.pid);
  Station quit = Start("flood-quit", host + 1, {"rudp_connect", "4660", url, "1", "1", "1", "10000", "200", "quit"});
  EXPECT_EQ(Finish(quit, 60), 0) << Read(quit.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);

  EXPECT_EQ(Line(during, "rudp_connect: sent"), "rudp_connect: sent 16 refused 0 echoed 16 intact 1")
      << Read(during.out);
  const long cleanMs = transferMs(clean), duringMs = transferMs(during);
  std::printf("flood of %llu requests (%d a second): 1 MB in %ld ms clean, %ld ms during it; memory %ld KB -> %ld KB; "
              "%llu bytes sent, %llu answered in %llu replies\n",
              static_cast<unsigned long long>(f.requests), perSecond, cleanMs, duringMs, before, after,
              static_cast<unsigned long long>(f.bytesSent), static_cast<unsigned long long>(f.bytesBack),
              static_cast<unsigned long long>(f.replies));
  EXPECT_GE(f.requests, static_cast<uint64_t>(perSecond) * seconds * 9 / 10);
  EXPECT_GT(f.replies, 0u) << "the requests were answered";
  EXPECT_LE(f.bytesBack, f.bytesSent) << "answers larger than the requests";
  ASSERT_GT(before, 0);
#ifndef VX_SANITIZE
  EXPECT_LT(after - before, 1024) << "KB of memory grown under the flood";
#endif  // the sanitizer's quarantine keeps every freed block resident a while
  ASSERT_GT(cleanMs, 0);
  EXPECT_LE(duringMs, 2 * cleanMs + slackMs);
  const std::string accepted = Line(b, "rudp_accept: connected");
  EXPECT_EQ(Number(accepted, "accepted "), 3) << "no request of the flood made a connection\n" << accepted;
}

// At a third of the rate for two seconds here; `make soak` has the whole
// flood, 3,000 a second for ten seconds.
TEST(RudpStations, AConnectFloodCostsLittle) { FloodBesideATransfer(1000, 2, 132, 300); }

TEST(RudpSoak, DISABLED_ConnectFloodForTenSeconds) { FloodBesideATransfer(3000, 10, 142, 0); }

// 1 MB one way (the accepting side answers each 64 KB message with a
// receipt), clean and under loss, duplication and reordering on both
// stations: at most 2 s at 25 % loss and 6 s at 40 %.
TEST(RudpSoak, DISABLED_OneMegabyteUnderLoss) {
  const struct {
    int loss;
    long limitMs;
  } cases[] = {{0, 60000}, {25, 2000}, {40, 6000}};
  uint32_t host = 150;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loss);
    host += 2;
    const std::vector<std::string> faults = c.loss == 0 ? std::vector<std::string>{} : Faults(c.loss, c.loss, host);
    Station b = Start("soak-accept-" + std::to_string(c.loss), host, {"rudp_accept", "4659", "60", "sink=1"}, faults);
    ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
    Station a = Start("soak-" + std::to_string(c.loss), host + 1,
                      {"rudp_connect", "4660", Address(host) + ":4659", "65536", "16", "1", "10000", "200", "quit",
                       "sink=1"},
                      faults);
    EXPECT_EQ(Finish(a, 90), 0) << Read(a.out);
    EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
    EXPECT_EQ(Line(a, "rudp_connect: sent"), "rudp_connect: sent 16 refused 0 echoed 16 intact 1") << Read(a.out);
    const long ms = Number(Line(a, "rudp_connect: transfer"), "took ");
    std::printf("1 MB at %d %% loss: %ld ms (%s)\n", c.loss, ms, Line(a, "rudp_connect: statistics").c_str());
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, c.limitMs);
  }
}

}  // namespace
}  // namespace net_test
