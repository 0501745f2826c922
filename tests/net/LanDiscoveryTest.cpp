// LAN session discovery between kit station processes: a search with no
// host ends empty and successful after its time-out; hosts with another
// access key or build are filtered out unless the filter is off; a query
// under another LAN key gets no answer; a searcher whose discovery port is
// taken listens elsewhere, still queries the discovery port and gets its
// replies.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "StationProcess.h"

namespace {

using namespace net_test;

const std::string kKey = "VX2LANKEY";

// The found count, the call's state, the ms it took and the port.
struct Found {
  int count = -1, state = -1, ms = -1, port = -1;
};
Found Result(const Station& st) {
  Found f;
  std::sscanf(Line(st, "lan_search: found").c_str(), "lan_search: found %d state %d after %d ms port %d", &f.count,
              &f.state, &f.ms, &f.port);
  return f;
}

TEST(LanDiscovery, NoHostEndsEmptyAfterTheTimeOut) {
  Station s = Start("lan-alone", 150, {"lan_search", "4670", "1000", "1", kKey}, {}, "kit_station");
  EXPECT_EQ(Finish(s, 30), 0) << Read(s.out);
  const Found f = Result(s);
  EXPECT_EQ(f.count, 0) << Read(s.out);
  EXPECT_EQ(f.state, 2) << "CallSuccess";
  EXPECT_GE(f.ms, 1000);
  EXPECT_LT(f.ms, 3000);
  EXPECT_EQ(f.port, 9100);
}

// The hosts answer until the searches are over (their stop file), at most
// 30 s.
TEST(LanDiscovery, HostsFilteredByKeyAndBuild) {
  const fs::path stop = ProcessRoot() / ("lan-stop-" + std::to_string(::getpid()));
  fs::remove(stop);
  auto host = [&](const char* name, uint32_t at, const char* session, const std::string& key, const char* build) {
    return Start(name, at, {"lan_host", "4671", "30", session, key, build, stop.string()}, {}, "kit_station");
  };
  Station a = host("lan-host", 151, "Harbour", kKey, "1223");
  Station b = host("lan-other-key", 152, "OtherKey", "OTHERKEY0", "1223");
  Station c = host("lan-other-build", 153, "OtherBuild", kKey, "1224");
  for (const Station* h : {&a, &b, &c}) ASSERT_TRUE(WaitFor(*h, "listening", 30)) << Read(h->out);

  // A process holds the searcher's discovery port on its address.
  const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(9100);
  ::inet_pton(AF_INET, Address(157).c_str(), &at.sin_addr);
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);

  Station filtered = Start("lan-filtered", 154, {"lan_search", "4672", "1500", "1", kKey}, {}, "kit_station");
  Station all = Start("lan-all", 155, {"lan_search", "4672", "1500", "0", kKey}, {}, "kit_station");
  Station foreign = Start("lan-foreign", 156, {"lan_search", "4672", "1500", "0", kKey, "AnotherLANKey"}, {},
                          "kit_station");
  Station moved = Start("lan-moved", 157, {"lan_search", "4672", "1500", "1", kKey}, {}, "kit_station");
  for (const Station* s : {&filtered, &all, &foreign, &moved}) EXPECT_EQ(Finish(*s, 30), 0) << Read(s->out);
  ::close(held);
  std::ofstream(stop).put('\n');

  EXPECT_EQ(Result(filtered).count, 1) << Read(filtered.out);
  const std::string listed = Line(filtered, "lan_search: session");
  EXPECT_EQ(listed.substr(0, listed.find(" url ")),
            "lan_search: session Harbour key VX2LANKEY build 1223 id 5E55 protocol LAN") << listed;
  EXPECT_NE(listed.find("address=" + Address(151)), std::string::npos) << listed;
  EXPECT_NE(listed.find("port=4671"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" attributes gt=ctf|mp=8|"), std::string::npos) << listed;

  EXPECT_EQ(Result(all).count, 3) << Read(all.out);
  EXPECT_EQ(Result(foreign).count, 0) << Read(foreign.out);
  const Found m = Result(moved);
  EXPECT_EQ(m.count, 1) << Read(moved.out);
  EXPECT_NE(m.port, 9100) << "the discovery port was taken";
  EXPECT_GT(m.port, 0);

  for (const Station* h : {&a, &b, &c}) EXPECT_EQ(Finish(*h, 60), 0) << Read(h->out);
  fs::remove(stop);
  unsigned port = 0, answered = 0, undecodable = 0;
  ASSERT_EQ(std::sscanf(Line(a, "lan_host:").c_str(), "lan_host: port %u answered %u undecodable %u", &port,
                        &answered, &undecodable), 3) << Read(a.out);
  EXPECT_EQ(port, 9100u);
  EXPECT_EQ(answered, 3u) << "the three searchers under the LAN key";
  EXPECT_EQ(undecodable, 1u) << "the query under another key";
}

}  // namespace
