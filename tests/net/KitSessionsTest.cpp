// Kit sessions on loopback, each station a process on its own address: one
// creates the session, the others find it with a LAN search and join it
// through the join job; every station ends up holding a Station DO for
// every other. Then they leave in turn, the others seeing their count of
// stations drop by one each time, and the host last. A join with another
// access key is denied, one to a silent address fails, and a flood of join
// requests keeps the master's admission jobs at their cap.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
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
                  int seconds = 150, const std::string& stopFile = "") {
  std::vector<std::string> args = {"st_host", "4670", std::to_string(seconds), std::to_string(peers), name};
  if (!stopFile.empty()) args.push_back(stopFile);
  return Start(name + "-host", host, args, faults, "kit_station");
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
    // The blocks come round again every third run of the process (every
    // test's runs count), names and all: a leave file that an earlier run
    // left would send the new peer away as soon as it is in.
    fs::remove(leave.back());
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

// Thousands of join requests hold at most the cap of admission jobs. The
// host ends once the flood is over; its stop then waits out the admissions
// that the flood left waiting for their joiners (the store's 20 s give-up).
TEST(KitSessions, JoinRequestFloodStaysAtTheCap) {
  const uint32_t block = NextBlock(140);
  const std::string name = "flood" + std::to_string(block);
  const fs::path stop = ProcessRoot() / (name + "-stop");
  fs::remove(stop);
  Station host = StartHost(name, block, 1, {}, 60, stop.string());
  ASSERT_TRUE(WaitFor(host, "listening", 30)) << Read(host.out);
  Station flood = Start(name + "-flood", block + 1, {"st_flood", "4670", Address(block) + ":4670", "3000"}, {},
                        "kit_station");
  EXPECT_EQ(Finish(flood, 90), 0) << Read(flood.out);
  std::ofstream(stop).put('\n');
  EXPECT_EQ(Finish(host, 90), 3) << Read(host.out);  // nobody joined
  unsigned jobs = 0;
  unsigned long long dropped = 0;
  ASSERT_EQ(std::sscanf(Line(host, "host: join jobs").c_str(), "host: join jobs at most %u, requests dropped %llu",
                        &jobs, &dropped),
            2)
      << Read(host.out);
  EXPECT_EQ(jobs, 16u) << "the admission cap";
  EXPECT_GT(dropped, 1000u) << Read(flood.out);
}

// --- stations that die

struct KillScenario {
  const char* name;
  uint32_t firstHost;
  int stations;
  int players;
  std::vector<int> kills;  // station IDs, in order
  std::vector<std::string> faults;
  bool checkClock = true;  // else the distances are only printed
  double clockBound = 20.0;  // ms
};

// The "st ID: R DO=... M=..." lines of one round: DO -> master.
std::map<std::string, std::string> Masters(const Station& st, int id, int round) {
  std::map<std::string, std::string> out;
  std::istringstream in(Read(st.out));
  const std::string prefix = "st " + std::to_string(id) + ": " + std::to_string(round) + " DO=";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t m = line.find(" M=");
    out[line.substr(prefix.size(), m - prefix.size())] = line.substr(m + 3);
  }
  return out;
}

struct ClockSample {
  long long wall;
  long long session;
  unsigned responses;
};

std::vector<ClockSample> ClockLines(const Station& st, int id, const char* role) {
  std::vector<ClockSample> out;
  std::istringstream in(Read(st.out));
  const std::string prefix = "st " + std::to_string(id) + ": clock " + role + " ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    ClockSample c{};
    if (std::sscanf(line.c_str() + prefix.size(), "%lld %lld responses %u", &c.wall, &c.session, &c.responses) == 3)
      out.push_back(c);
  }
  return out;
}

// The samples the clock check takes from each station: the stations print
// five a second once their clock is ready.
constexpr size_t kClockSamples = 15;

// Waits until done() holds, looking every 50 ms for at most seconds.
template <class Done>
bool WaitUntil(Done done, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// The largest distance, in ms, of a ready duplica's session time from the
// master's at the same moment (the master's time runs with the machine's).
double ClockDistance(const std::vector<ClockSample>& master, const std::vector<ClockSample>& duplica, int* compared) {
  double worst = 0;
  *compared = 0;
  for (const ClockSample& d : duplica) {
    const ClockSample* near = nullptr;
    for (const ClockSample& m : master)
      if (near == nullptr || std::llabs(m.wall - d.wall) < std::llabs(near->wall - d.wall)) near = &m;
    if (near == nullptr || std::llabs(near->wall - d.wall) > 1000000) continue;
    const double expected = static_cast<double>(near->session) + static_cast<double>(d.wall - near->wall) / 1000.0;
    worst = std::max(worst, std::fabs(static_cast<double>(d.session) - expected));
    ++*compared;
  }
  return worst;
}

void RunKills(KillScenario sc) {
  static uint32_t runs = 0;
  sc.firstHost += 20 * (runs++ % 3);  // blocks stay below .255, the broadcast
  const std::string name = sc.name + std::to_string(runs);
  const fs::path stop = ProcessRoot() / (name + "-stop");
  fs::remove(stop);
  std::vector<Station> st;
  std::map<uint32_t, int> ids;  // station handle -> station ID
  for (int id = 1; id <= sc.stations; ++id) {
    std::vector<std::string> args = {"st_fault", "4670", std::to_string(id), "300", std::to_string(sc.stations),
                                     std::to_string(sc.players), stop.string()};
    if (id > 1) args.push_back(Address(sc.firstHost) + ":4670");
    const uint32_t host = sc.firstHost + static_cast<uint32_t>(id - 1);
    st.push_back(Start(name + "-st" + std::to_string(id), host, args, sc.faults, "kit_station"));
    ASSERT_TRUE(WaitFor(st.back(), "listening", 60)) << Read(st.back().out);
    unsigned handle = 0;
    const std::string tag = "st " + std::to_string(id) + ": station ";
    ASSERT_EQ(std::sscanf(Line(st.back(), tag.c_str()).c_str() + tag.size(), "%X", &handle), 1) << Read(st.back().out);
    ids[handle] = id;
  }
  for (int id = 1; id <= sc.stations; ++id)
    ASSERT_TRUE(WaitFor(st[id - 1], "st " + std::to_string(id) + ": ready", 120)) << Read(st[id - 1].out);
  // The clock: every duplica within the bound of the master once ready,
  // over three seconds' worth of samples from each station.
  for (int id = 1; id <= sc.stations; ++id) {
    const char* role = id == 1 ? "master" : "duplica";
    ASSERT_TRUE(WaitUntil([&] { return ClockLines(st[id - 1], id, role).size() >= kClockSamples; }, 60))
        << Read(st[id - 1].out);
  }
  const std::vector<ClockSample> master = ClockLines(st[0], 1, "master");
  for (int id = 2; id <= sc.stations; ++id) {
    int compared = 0;
    const double worst = ClockDistance(master, ClockLines(st[id - 1], id, "duplica"), &compared);
    std::printf("%s: station %d clock within %.1f ms of the master's over %d samples\n", sc.name, id, worst, compared);
    EXPECT_GT(compared, 0) << Read(st[id - 1].out);
    if (sc.checkClock) {
      EXPECT_LE(worst, sc.clockBound) << Read(st[id - 1].out);
    }
  }
  std::vector<bool> alive(sc.stations + 1, true);
  for (size_t round = 1; round <= sc.kills.size(); ++round) {
    const int victim = sc.kills[round - 1];
    ::kill(st[victim - 1].pid, SIGKILL);
    Finish(st[victim - 1], 10);
    alive[victim] = false;
    const auto killed = std::chrono::steady_clock::now();
    std::map<std::string, std::string> agreed;
    for (int id = 1; id <= sc.stations; ++id) {
      if (!alive[id]) continue;
      const std::string tag = "st " + std::to_string(id) + ": ";
      ASSERT_TRUE(WaitFor(st[id - 1], tag + "recovered " + std::to_string(round), 90)) << Read(st[id - 1].out);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
      std::printf("%s: round %zu station %d recovered %.1f s after the kill of station %d\n", sc.name, round, id, s,
                  victim);
      const std::map<std::string, std::string> masters = Masters(st[id - 1], id, static_cast<int>(round));
      if (agreed.empty()) agreed = masters;
      EXPECT_EQ(masters, agreed) << "station " << id << " disagrees\n" << Read(st[id - 1].out);
    }
    // Every DO has one master, on a live station.
    // The players, the session's well-known leader, the referee, the session
    // and the clock.
    EXPECT_EQ(agreed.size(), static_cast<size_t>(sc.stations * sc.players + 4));
    for (const auto& [object, m] : agreed) {
      const auto master = ids.find(static_cast<uint32_t>(std::stoul(m, nullptr, 16)));
      EXPECT_TRUE(master != ids.end() && alive[master->second]) << object << " mastered by " << m;
    }
    for (int id = 1; id <= sc.stations; ++id) {
      if (!alive[id]) continue;
      EXPECT_TRUE(WaitFor(st[id - 1], "st " + std::to_string(id) + ": updated " + std::to_string(round), 30))
          << Read(st[id - 1].out);
    }
  }
  std::ofstream(stop).put('\n');
  for (int id = 1; id <= sc.stations; ++id)
    if (alive[id]) {
      EXPECT_EQ(Finish(st[id - 1], 60), 0) << Read(st[id - 1].out);
    }
}

TEST(KitFaults, ThreeStationsSurviveTheDeathOfAStationThenOfTheMaster) {
  RunKills({"kill3", 190, 3, 2, {3, 1}, {}});
}

TEST(KitFaults, EightStationsSurviveTheDeathOfAStationThenOfTheMaster) {
  // Eight processes on a shared machine: the clock's distances are printed.
  RunKills({"kill8", 200, 8, 2, {6, 1}, {}, false});
}

// The clock's figures hold under 10 % loss. A sample is off by half the
// difference between its two legs, and a round trip between these stations
// takes 60-140 ms (a message waits out frames at both ends); under loss the
// legs drift apart more often, and one duplica in three runs of the same
// seed came out 41-47 ms off, so the bound is half the longest round trip.
// Under the sanitizers frames take several times longer and round trips
// with them, so the first samples, which weigh most in a clock just ready,
// can be off by more than any bound that still means something (runs on a
// loaded machine came out 75.6 ms and over 105 ms off): there the distances
// are only printed, as for eight stations.
#ifdef VX_SANITIZE
constexpr bool kCheckLossClock = false;
#else
constexpr bool kCheckLossClock = true;
#endif
TEST(KitFaults, ThreeStationsUnderLossKeepOneTime) {
  RunKills({"loss3", 130, 3, 1, {2}, {"--net-faults", "10,0,0,7"}, kCheckLossClock, 70.0});
}

// --- the mesh: stations restarted, connections ended -------------------------

// Three stations of one session, each printing which others it holds a
// connection to (st_mesh).
struct Mesh {
  std::string name;
  uint32_t first;
  fs::path stop;
  std::vector<Station> st;
  std::vector<unsigned> handles;  // by ID - 1

  Mesh(const std::string& label, uint32_t block) : name(label), first(block), stop(ProcessRoot() / (label + "-stop")) {
    fs::remove(stop);
  }
  ~Mesh() { std::ofstream(stop).put('\n'); }
  // Starts station id (1 creates the session) on its address; false when it
  // does not get in.
  bool StartStation(int id, const std::string& suffix = "") {
    std::vector<std::string> args = {"st_mesh", "4670", std::to_string(id), "120", stop.string()};
    if (id > 1) args.push_back(Address(first) + ":4670");
    Station s = Start(name + "-st" + std::to_string(id) + suffix, first + static_cast<uint32_t>(id - 1), args, {},
                      "kit_station");
    if (static_cast<size_t>(id) > st.size()) {
      st.resize(id);
      handles.resize(id);
    }
    st[id - 1] = s;
    if (!WaitFor(s, "listening", 60)) return false;
    const std::string tag = "st " + std::to_string(id) + ": station ";
    return std::sscanf(Line(s, tag.c_str()).c_str() + tag.size(), "%X", &handles[id - 1]) == 1;
  }
  // The mesh line that station id prints when it is connected to exactly
  // the others of ids.
  std::string Expected(int id, const std::vector<int>& ids) const {
    std::vector<unsigned> others;
    for (int other : ids)
      if (other != id) others.push_back(handles[other - 1]);
    std::sort(others.begin(), others.end());
    std::string line = "st " + std::to_string(id) + ": mesh";
    char text[16];
    for (unsigned h : others) {
      std::snprintf(text, sizeof text, " %08X", h);
      line += text;
    }
    return line;
  }
  // Waits until station id's last mesh line is the one expected.
  bool WaitForMesh(int id, const std::vector<int>& ids, int seconds) const {
    const std::string want = Expected(id, ids);
    const std::string tag = "st " + std::to_string(id) + ": mesh";
    for (int i = 0; i < seconds * 20; ++i) {
      const std::string out = Read(st[id - 1].out);
      const size_t at = out.rfind(tag);
      if (at != std::string::npos && out.compare(at, want.size() + 1, want + "\n") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Everyone() const {
    std::string all;
    for (const Station& s : st) all += "\n---- " + s.out.string() + "\n" + Read(s.out);
    return all;
  }
};

// A station killed and started again at once on its address and port joins
// as a new station, while the others still hold the connection of its
// earlier instance: every peer ends that one and connects the new
// instance, and the earlier station's part in the session ends.
TEST(KitMesh, ARestartedStationIsConnectedAgainByEveryPeer) {
  Mesh mesh("restart", 60);
  for (int id = 1; id <= 3; ++id) ASSERT_TRUE(mesh.StartStation(id)) << mesh.Everyone();
  for (int id = 1; id <= 3; ++id) ASSERT_TRUE(mesh.WaitForMesh(id, {1, 2, 3}, 60)) << mesh.Everyone();
  const unsigned earlier = mesh.handles[2];
  ::kill(mesh.st[2].pid, SIGKILL);
  Finish(mesh.st[2], 10);
  ASSERT_TRUE(mesh.StartStation(3, "-again")) << mesh.Everyone();
  ASSERT_NE(mesh.handles[2], earlier);
  // Well within the peers' fault time-out of the earlier instance (10 s)
  // on a quiet machine.
  for (int id = 1; id <= 3; ++id) EXPECT_TRUE(mesh.WaitForMesh(id, {1, 2, 3}, 60)) << mesh.Everyone();
  for (int id = 1; id <= 2; ++id) {
    const std::string out = Read(mesh.st[id - 1].out);
    EXPECT_EQ(out.find("JobConnectStation: no connection to station"), std::string::npos) << out;
  }
}

// The datagrams of loopback as the wire carries them, and datagrams sent
// from any address of it: the test's network namespace is its own, and in
// it the test may read and write raw packets.
class Wire {
 public:
  Wire() {
    capture_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    send_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_UDP);
  }
  ~Wire() {
    if (capture_ >= 0) ::close(capture_);
    if (send_ >= 0) ::close(send_);
  }
  bool Ready() const { return capture_ >= 0 && send_ >= 0; }
  // The UDP payload of the next datagram from (from, port) to (to, port)
  // whose first bytes pass take; empty when none came in time.
  template <class Take>
  std::vector<uint8_t> Capture(uint32_t from, uint32_t to, uint16_t port, Take take, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    uint8_t b[2048];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{capture_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(capture_, b, sizeof b, 0);
      if (n < 28 || (b[0] >> 4) != 4 || b[9] != IPPROTO_UDP) continue;
      const size_t ihl = (b[0] & 0x0F) * 4u;
      auto u32 = [&](size_t at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | b[at + 2] << 8 | b[at + 3]; };
      auto u16 = [&](size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); };
      if (static_cast<size_t>(n) < ihl + 8 || u32(12) != from || u32(16) != to || u16(ihl) != port ||
          u16(ihl + 2) != port)
        continue;
      std::vector<uint8_t> payload(b + ihl + 8, b + n);
      if (take(payload)) return payload;
    }
    return {};
  }
  // Sends payload from (from, port) to (to, port).
  bool Send(uint32_t from, uint32_t to, uint16_t port, const std::vector<uint8_t>& payload) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(from);
    if (::bind(send_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINVAL) return false;
    std::vector<uint8_t> udp(8 + payload.size());
    udp[0] = static_cast<uint8_t>(port >> 8);
    udp[1] = static_cast<uint8_t>(port);
    udp[2] = udp[0];
    udp[3] = udp[1];
    udp[4] = static_cast<uint8_t>(udp.size() >> 8);
    udp[5] = static_cast<uint8_t>(udp.size());
    std::copy(payload.begin(), payload.end(), udp.begin() + 8);  // checksum 0: none
    a.sin_addr.s_addr = htonl(to);
    return ::sendto(send_, udp.data(), udp.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(udp.size());
  }

 private:
  int capture_ = -1;
  int send_ = -1;
};

// The datagrams' checksum: a byte sum from a seed that the build's key
// gives, which one datagram shows.
uint8_t ByteSum(const std::vector<uint8_t>& d) {
  uint8_t sum = 0;
  for (size_t i = 0; i < d.size(); ++i)
    if (i != 3) sum = static_cast<uint8_t>(sum + d[i]);
  return sum;
}

// A disconnection forged from the joiner's address, made from one of its
// own datagrams (the connection's number, the checksum's seed), ends the
// host's connection to it. The host's part ends there: the joiner leaves its
// session; the joiner, told by the host that the connection is no more,
// ends the host's part on its side too.
TEST(KitMesh, AConnectionEndedUnderAStationsFeetEndsItsPartOnBothSides) {
  Wire wire;
  // Outside a namespace of its own (a machine without user namespaces) the
  // test may not read or forge packets.
  if (!wire.Ready() && (errno == EPERM || errno == EACCES)) GTEST_SKIP() << "no raw sockets: " << std::strerror(errno);
  ASSERT_TRUE(wire.Ready()) << std::strerror(errno);
  Mesh mesh("forged", 70);
  for (int id = 1; id <= 2; ++id) ASSERT_TRUE(mesh.StartStation(id)) << mesh.Everyone();
  for (int id = 1; id <= 2; ++id) ASSERT_TRUE(mesh.WaitForMesh(id, {1, 2}, 60)) << mesh.Everyone();
  const uint32_t host = StationAddress(70), joiner = StationAddress(71);
  // A packet of the connection (data, ping or acknowledgement): it names
  // the host's number for it.
  const std::vector<uint8_t> seen = wire.Capture(joiner, host, 4670, [](const std::vector<uint8_t>& d) {
    const int type = d.size() >= 14 ? d[2] & 0x0F : -1;
    return type == 2 || type == 4 || type == 6;
  }, 30);
  ASSERT_FALSE(seen.empty()) << mesh.Everyone();
  const uint8_t seed = static_cast<uint8_t>(seen[3] - ByteSum(seen));
  std::vector<uint8_t> forged(seen.begin(), seen.begin() + 14);
  forged[2] = 3;  // a disconnection, unreliable
  std::fill(forged.begin() + 6, forged.begin() + 10, 0);
  forged[3] = static_cast<uint8_t>(seed + ByteSum(forged));
  ASSERT_TRUE(wire.Send(joiner, host, 4670, forged)) << std::strerror(errno);
  // Both hold no other station any more, and both say why.
  for (int id = 1; id <= 2; ++id) EXPECT_TRUE(mesh.WaitForMesh(id, {id}, 60)) << mesh.Everyone();
  const std::string hostOut = Read(mesh.st[0].out), joinerOut = Read(mesh.st[1].out);
  char text[96];
  std::snprintf(text, sizeof text, "The connection to station %x has ended", mesh.handles[1]);
  EXPECT_NE(hostOut.find(text), std::string::npos) << hostOut;
  std::snprintf(text, sizeof text, "Processing the fault of station %x", mesh.handles[1]);
  EXPECT_NE(hostOut.find(text), std::string::npos) << hostOut;
  std::snprintf(text, sizeof text, "Processing the fault of station %x", mesh.handles[0]);
  EXPECT_NE(joinerOut.find(text), std::string::npos) << joinerOut;
}

// The drill (tests/net/kill_drill.sh): VX_KILL_DRILL runs of
// VX_KILL_DRILL_STATIONS stations (three by default), each killing another
// station, the master every third run. Its clock distances are printed only:
// the kill scenarios check them.
TEST(KitKillDrill, KillAStationEachRun) {
  const char* runs = std::getenv("VX_KILL_DRILL");
  const char* size = std::getenv("VX_KILL_DRILL_STATIONS");
  const int n = runs != nullptr ? std::atoi(runs) : 1;
  const int stations = size != nullptr ? std::max(3, std::min(8, std::atoi(size))) : 3;
  for (int run = 0; run < n && !HasFailure(); ++run) {
    // 1 is the master; the others in turn between.
    const int victim = run % 3 == 1 ? 1 : 2 + (run - run / 3 - (run % 3 == 2 ? 1 : 0)) % (stations - 1);
    std::printf("drill: run %d of %d kills station %d of %d\n", run + 1, n, victim, stations);
    RunKills({"drill", 10, stations, 1, {victim}, {}, false});
  }
}

}  // namespace
}  // namespace net_test
