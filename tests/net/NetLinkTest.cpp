// Two station processes on loopback in real time, each with its own card and
// address, exchanging datagrams through the whole link.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"

extern char** environ;

namespace net_test {
namespace {

struct Station {
  pid_t pid = -1;
  fs::path out;
};

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A station with its card at `host` of this process's network.
Station Start(const std::string& name, uint32_t host, std::vector<std::string> args,
              const std::vector<std::string>& flags = {}) {
  const fs::path root = ProcessRoot();
  const fs::path mc = root / ("mc-" + name);
  EXPECT_TRUE(tools::MemoryCardWriter::WriteCard(mc, 0));
  EXPECT_TRUE(tools::NetConfigWriter::WriteCard(tools::MemoryCardWriter::CardFolder(mc, 0),
                                                console::net::kDefaultConsoleId, {EthernetAt(host)}));
  EXPECT_TRUE(PlaceNetworkModule(root / "disc"));
  Station st;
  st.out = root / (name + ".out");
  std::vector<std::string> argv = {(BuildDir() / "bin" / "net_station").string(), "--realtime",
                                   "--disc", (root / "disc").string(), "--mc", mc.string()};
  argv.insert(argv.end(), flags.begin(), flags.end());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, st.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  EXPECT_EQ(posix_spawn(&st.pid, cargv[0], &actions, nullptr, cargv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return st;
}

bool WaitFor(const Station& st, const std::string& text, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (Read(st.out).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The exit status; a station still running after `seconds` is killed (-1).
int Finish(const Station& st, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 20; ++i) {
    if (::waitpid(st.pid, &status, WNOHANG) == st.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(st.pid, SIGKILL);
  ::waitpid(st.pid, &status, 0);
  return -1;
}

std::string Address(uint32_t host) { return console::net::AddressText(StationAddress(host)); }

TEST(NetLink, DatagramsBothWays) {
  Station b = Start("echo", 12, {"echo", "4659", "20"});
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  Station a = Start("ping", 11, {"ping", "4660", Address(12), "4659", "40"});
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
  EXPECT_NE(Read(a.out).find("ping: sent 40 received 40"), std::string::npos) << Read(a.out);
  EXPECT_NE(Read(b.out).find("echo: 40"), std::string::npos) << Read(b.out);
}

TEST(NetLink, FullReceiveQueueDropsAndRecovers) {
  Station b = Start("hold", 22, {"hold", "4659", "20"});
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  Station a = Start("flood", 21, {"flood", "4660", Address(22), "4659", "100"});
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
  EXPECT_NE(Read(b.out).find("hold: queued 64 read 64 after 3"), std::string::npos) << Read(b.out);
}

TEST(NetLink, FaultSwitchLosesDuplicatesReordersAndThePulledCableSendsNothing) {
  Station b = Start("count", 32, {"count", "4659", "10"});
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  Station a = Start("numbered", 31, {"numbered", "4660", Address(32), "4659", "300"},
                    {"--net-faults", "20,20,20,7"});
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
  const std::string out = Read(b.out);
  int received = 0, distinct = 0, duplicates = 0, reordered = 0, cable = -1;
  const size_t at = out.find("count: ");
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "count: received %d distinct %d duplicates %d reordered %d cable %d",
                        &received, &distinct, &duplicates, &reordered, &cable), 5) << out;
  EXPECT_LT(distinct, 300) << "nothing was lost";
  EXPECT_GT(distinct, 150);
  EXPECT_GT(duplicates, 0);
  EXPECT_GT(reordered, 0);
  EXPECT_EQ(cable, 0) << "datagrams went out over a pulled cable";
}

// Two stations route RUDP packets through their root transports: LAN
// queries on stream 6, port 1 reach the other station's stream and come
// back; a station whose key gives another checksum seed is never heard.
TEST(NetStations, LanPacketsBothWaysAndAWrongSeedDropped) {
  const struct {
    const char* queryKey;
    const char* answers;
    const char* refused;
  } cases[] = {{"abc", "lan_query: sent 10 answered 10", "lan_answer: answered 10 refused 0"},
               {"abd", "lan_query: sent 10 answered 0", "lan_answer: answered 0 refused 10"}};
  uint32_t host = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queryKey);
    host += 2;
    Station b = Start(std::string("answer-") + c.queryKey, host, {"lan_answer", "4659", "30", "abc"});
    ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
    Station a = Start(std::string("query-") + c.queryKey, host + 1,
                      {"lan_query", "4660", Address(host), "4659", "10", c.queryKey});
    EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
    EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
    EXPECT_NE(Read(a.out).find(c.answers), std::string::npos) << Read(a.out);
    EXPECT_NE(Read(b.out).find(c.refused), std::string::npos) << Read(b.out);
  }
}

// The same through the kit's own listening, registering and sending, in
// both ways of receiving: the answering station on the transport thread or
// on the scheduler's receive job (as skirmish runs it), the querying one on
// the other; a querier with another key's seed is never heard.
TEST(NetStations, KitStationsListenRegisterAndSend) {
  const struct {
    const char* queryKey;
    const char* answerMode;
    const char* queryMode;
    const char* answers;
    const char* refused;
  } cases[] = {{"abc", "job", "thread", "kit_query: sent 10 answered 10", "kit_answer: answered 10 refused 0"},
               {"abc", "thread", "job", "kit_query: sent 10 answered 10", "kit_answer: answered 10 refused 0"},
               {"abd", "job", "job", "kit_query: sent 3 answered 0", "refused 8"}};
  uint32_t host = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.queryKey) + " " + c.answerMode + "/" + c.queryMode);
    host += 2;
    const bool heard = std::strcmp(c.queryKey, "abc") == 0;
    const std::string count = heard ? "10" : "3";
    // Unheard, the answering station waits out its time: no "quit" reaches it.
    Station b = Start(std::string("kit-answer-") + c.answerMode, host,
                      {"kit_answer", "4659", heard ? "30" : "10", "abc", c.answerMode});
    ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
    Station a = Start(std::string("kit-query-") + c.queryMode, host + 1,
                      {"kit_query", "4660", Address(host), "4659", count.c_str(), c.queryKey, c.queryMode});
    EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
    EXPECT_EQ(Finish(b, 40), 0) << Read(b.out);
    EXPECT_NE(Read(a.out).find(c.answers), std::string::npos) << Read(a.out);
    EXPECT_NE(Read(b.out).find(c.refused), std::string::npos) << Read(b.out);
  }
}

}  // namespace
}  // namespace net_test
