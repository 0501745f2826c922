// Kit sessions on loopback, each station a process on its own address: one
// creates the session, the others find it with a LAN search and join it
// through the join job; every station ends up holding a Station DO for
// every other. Then they leave in turn, the others seeing their count of
// stations drop by one each time, and the host last. A join with another
// access key is denied, one to a silent address fails, and a flood of join
// requests keeps the master's admission jobs at their cap.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "StationProcess.h"

namespace net_test {
namespace {

// Waits for a line of text that comes after marker in the station's output.
bool WaitForAfter(const Station& st, const std::string& marker, const std::string& text, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    const std::string out = Read(st.out);
    const size_t at = out.find(marker);
    if (at != std::string::npos && out.find(text + "\n", at) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct Scenario {
  const char* name;
  uint32_t firstHost;
  int peers;
  std::vector<std::string> faults;
};

// A fresh address block per run: nothing of the last run's connections
// reaches it. Each test has its own ten addresses at its base (100-140),
// and the three turns lie 50 apart, so no two tests ever share one.
uint32_t NextBlock(uint32_t first) {
  static uint32_t runs = 0;
  return first + 50 * (runs++ % 3);
}

Station StartHost(const std::string& name, uint32_t host, int peers, const std::vector<std::string>& faults,
                  int seconds = 150) {
  return Start(name + "-host", host,
               {"st_host", "4670", std::to_string(seconds), std::to_string(peers), name}, faults, "kit_station");
}

void RunStations(Scenario sc) {
  sc.firstHost = NextBlock(sc.firstHost);
  const std::string name = sc.name + std::to_string(sc.firstHost);
  Station host = StartHost(name, sc.firstHost, sc.peers, sc.faults);
  ASSERT_TRUE(WaitFor(host, "listening", 30)) << Read(host.out);
  std::vector<Station> peers;
  std::vector<fs::path> leave;
  const int total = sc.peers + 1;
  for (int i = 0; i < sc.peers; ++i) {
    const std::string id = std::to_string(i + 2);
    leave.push_back(ProcessRoot() / (name + "-leave-" + id));
    peers.push_back(Start(name + "-peer" + id, sc.firstHost + 1 + static_cast<uint32_t>(i),
                          {"st_peer", "4670", id, name, "60", leave.back().string(), std::to_string(total)},
                          sc.faults, "kit_station"));
  }
  // Every station's own account: a station missing on one is usually
  // explained by another.
  auto everyone = [&] {
    std::string all = Read(host.out);
    for (const Station& peer : peers) all += "\n----\n" + Read(peer.out);
    return all;
  };
  for (int i = 0; i < sc.peers; ++i)
    ASSERT_TRUE(WaitFor(peers[i], "peer " + std::to_string(i + 2) + ": in", 100)) << everyone();
  ASSERT_TRUE(WaitFor(host, "host: all in", 60)) << everyone();
  // Found by the search, joined through the join job; the joiner reaches
  // the master through the end point its join opened.
  for (int i = 0; i < sc.peers; ++i) {
    const std::string out = Read(peers[i].out);
    EXPECT_NE(out.find(": found " + name + " at rudp:/"), std::string::npos) << out;
    EXPECT_NE(out.find("JobJoinSession: joined as station"), std::string::npos) << out;
    EXPECT_NE(out.find("station c00001 connected by JobConnectStation::TryConnectViaInitialEndPoint"),
              std::string::npos)
        << out;
  }
  // In turn: each leaves, and the host's and the remaining peers' counts
  // drop by one.
  for (int i = 0; i < sc.peers; ++i) {
    std::ofstream(leave[i]).put('\n');
    EXPECT_EQ(Finish(peers[i], 60), 0) << Read(peers[i].out);
    const std::string count = "stations " + std::to_string(sc.peers - 1 - i);
    EXPECT_TRUE(WaitForAfter(host, "host: all in", "host: " + count, 30)) << Read(host.out) << Read(peers[i].out);
    for (int j = i + 1; j < sc.peers; ++j) {
      const std::string role = "peer " + std::to_string(j + 2);
      EXPECT_TRUE(WaitForAfter(peers[j], role + ": in", role + ": " + count, 30)) << Read(peers[j].out);
    }
    const std::string left = "peer " + std::to_string(i + 2) + ": left";
    EXPECT_EQ(Line(peers[i], left.c_str()), left + " stations 0") << Read(peers[i].out);
  }
  EXPECT_EQ(Finish(host, 60), 0) << Read(host.out);
  EXPECT_EQ(Line(host, "host: done"), "host: done stations 0 jobs 0 dropped 0") << Read(host.out);
  // Down by one at each leave once everybody was in.
  const std::string out = Read(host.out);
  size_t at = out.find("host: all in");
  ASSERT_NE(at, std::string::npos);
  for (int n = sc.peers - 1; n >= 0; --n) {
    const size_t next = out.find("host: stations ", at + 1);
    ASSERT_NE(next, std::string::npos) << out;
    EXPECT_EQ(out.substr(next, out.find('\n', next) - next), "host: stations " + std::to_string(n)) << out;
    at = next;
  }
}

TEST(KitSessions, TwoStationsJoinAndLeave) { RunStations({"two", 100, 1, {}}); }

TEST(KitSessions, EightStationsJoinAndLeaveInTurn) { RunStations({"eight", 110, 7, {}}); }

TEST(KitSessions, EightStationsUnderTheFaultSwitch) {
  RunStations({"eight-faults", 120, 7, {"--net-faults", "10,10,10,7"}});
}

// A joiner with another access key is denied (outcome 3); one that joins
// an address where nobody listens fails (outcome 2) once its connection
// gives up.
TEST(KitSessions, RefusedAndUnansweredJoins) {
  const uint32_t block = NextBlock(130);
  const std::string name = "refused" + std::to_string(block);
  Station host = StartHost(name, block, 1, {}, 40);
  ASSERT_TRUE(WaitFor(host, "listening", 30)) << Read(host.out);
  const std::string leave = (ProcessRoot() / (name + "-never")).string();
  Station other = Start(name + "-key", block + 1,
                        {"st_peer", "4670", "key", Address(block) + ":4670", "60", leave, "2", "OTHERKEY"}, {},
                        "kit_station");
  Station silent = Start(name + "-silent", block + 2,
                         {"st_peer", "4670", "silent", Address(block + 9) + ":4670", "90", leave, "2"}, {},
                         "kit_station");
  EXPECT_EQ(Finish(other, 60), 5) << Read(other.out);
  EXPECT_NE(Line(other, "peer key: join ended").find("join ended 3 outcome 3"), std::string::npos)
      << Read(other.out);
  EXPECT_EQ(Finish(silent, 90), 5) << Read(silent.out);
  unsigned ms = 0;
  EXPECT_EQ(std::sscanf(Line(silent, "peer silent: join ended").c_str(),
                        "peer silent: join ended 3 outcome 2 after %u ms", &ms),
            1)
      << Read(silent.out);
  // The connection's own retries give up (well within its 30 s time-out).
  EXPECT_GE(ms, 1000u);
  EXPECT_LE(ms, 35000u);
  ::kill(host.pid, SIGTERM);
  Finish(host, 10);
}

// Thousands of join requests hold at most the cap of admission jobs.
TEST(KitSessions, JoinRequestFloodStaysAtTheCap) {
  const uint32_t block = NextBlock(140);
  const std::string name = "flood" + std::to_string(block);
  Station host = StartHost(name, block, 1, {}, 25);
  ASSERT_TRUE(WaitFor(host, "listening", 30)) << Read(host.out);
  Station flood = Start(name + "-flood", block + 1, {"st_flood", "4670", Address(block) + ":4670", "3000"}, {},
                        "kit_station");
  EXPECT_EQ(Finish(flood, 90), 0) << Read(flood.out);
  EXPECT_EQ(Finish(host, 60), 3) << Read(host.out);  // nobody joined
  unsigned jobs = 0;
  unsigned long long dropped = 0;
  ASSERT_EQ(std::sscanf(Line(host, "host: join jobs").c_str(), "host: join jobs at most %u, requests dropped %llu",
                        &jobs, &dropped),
            2)
      << Read(host.out);
  EXPECT_EQ(jobs, 16u) << "the admission cap";
  EXPECT_GT(dropped, 1000u) << Read(flood.out);
}

}  // namespace
}  // namespace net_test
