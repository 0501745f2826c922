// Kit stations on loopback, each a process on its own address: one hosts,
// the others connect to it through the station manager and each side ends
// up holding the other's Station DO; then they leave in turn, the host
// seeing its count of stations drop by one each time, and the host last.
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

void RunStations(Scenario sc) {
  // A repeated run takes fresh addresses: nothing of the last run's
  // connections reaches it.
  static uint32_t runs = 0;
  sc.firstHost += 30 * (runs++ % 3);
  const std::string name = sc.name + std::to_string(runs);
  Station host = Start(name + "-host", sc.firstHost, {"st_host", "4670", "150", std::to_string(sc.peers)}, sc.faults,
                       "kit_station");
  ASSERT_TRUE(WaitFor(host, "listening", 30)) << Read(host.out);
  std::vector<Station> peers;
  std::vector<fs::path> leave;
  for (int i = 0; i < sc.peers; ++i) {
    const std::string id = std::to_string(i + 2);
    leave.push_back(ProcessRoot() / (name + "-leave-" + id));
    peers.push_back(Start(name + "-peer" + id, sc.firstHost + 1 + static_cast<uint32_t>(i),
                          {"st_peer", "4670", id, Address(sc.firstHost) + ":4670", "40", leave.back().string()},
                          sc.faults, "kit_station"));
  }
  for (int i = 0; i < sc.peers; ++i)
    ASSERT_TRUE(WaitFor(peers[i], "peer " + std::to_string(i + 2) + ": in", 90)) << Read(peers[i].out) << Read(host.out);
  ASSERT_TRUE(WaitFor(host, "host: all in", 60)) << Read(host.out);
  // The host reached the peer through the peer's own connection; the peer
  // through the end point it opened to the host.
  EXPECT_NE(Read(host.out).find("connected by JobConnectStation::TryConnectViaIncomingEndPoint"), std::string::npos)
      << Read(host.out);
  for (Station& p : peers)
    EXPECT_NE(Read(p.out).find("connected by JobConnectStation::TryConnectViaInitialEndPoint"), std::string::npos)
        << Read(p.out);
  // In turn: each leaves, and the host's count drops by one.
  for (int i = 0; i < sc.peers; ++i) {
    std::ofstream(leave[i]).put('\n');
    EXPECT_EQ(Finish(peers[i], 60), 0) << Read(peers[i].out);
    EXPECT_TRUE(WaitForAfter(host, "host: all in", "host: stations " + std::to_string(sc.peers - 1 - i), 30))
        << Read(host.out) << Read(peers[i].out);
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

TEST(KitSessions, TwoStationsConnectAndLeave) { RunStations({"two", 150, 1, {}}); }

TEST(KitSessions, EightStationsConnectAndLeaveInTurn) { RunStations({"eight", 160, 7, {}}); }

TEST(KitSessions, EightStationsUnderTheFaultSwitch) {
  RunStations({"eight-faults", 170, 7, {"--net-faults", "10,10,10,7"}});
}

}  // namespace
}  // namespace net_test
