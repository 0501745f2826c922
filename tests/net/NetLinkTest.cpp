// Two station processes on loopback in real time, each with its own card and
// address, exchanging datagrams through the whole link.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "StationProcess.h"

namespace net_test {
namespace {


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
    // Unheard, no "quit" reaches the answering station: it ends once it has
    // refused the three queries and the five quits.
    std::vector<std::string> answer = {"kit_answer", "4659", "30", "abc", c.answerMode};
    if (!heard) answer.push_back("8");
    Station b = Start(std::string("kit-answer-") + c.answerMode, host, answer);
    ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
    Station a = Start(std::string("kit-query-") + c.queryMode, host + 1,
                      {"kit_query", "4660", Address(host), "4659", count.c_str(), c.queryKey, c.queryMode});
    EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
    EXPECT_EQ(Finish(b, 40), 0) << Read(b.out);
    EXPECT_NE(Read(a.out).find(c.answers), std::string::npos) << Read(a.out);
    EXPECT_NE(Read(b.out).find(c.refused), std::string::npos) << Read(b.out);
  }
}

// RUDP connections between two stations through their connection managers.

// A 64 KB reliable message and smaller ones under 25 % loss, 25 %
// duplication and reordering on both stations, with a few seeds: each
// echo comes back whole, once and in order.
TEST(NetStations, RudpReliableMessagesSurviveTheFaultSwitch) {
  uint32_t host = 60;
  for (const char* seed : {"3", "17"}) {
    SCOPED_TRACE(seed);
    host += 2;
    const std::vector<std::string> faults = {"--net-faults", std::string("25,25,25,") + seed};
    Station b = Start(std::string("rudp-accept-") + seed, host, {"rudp_accept", "4659", "60"}, faults);
    ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
    Station a = Start(std::string("rudp-soak-") + seed, host + 1,
                      {"rudp_connect", "4660", Address(host) + ":4659", "65536", "3", "1", "10000", "200", "quit"},
                      faults);
    EXPECT_EQ(Finish(a, 90), 0) << Read(a.out);
    EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
    EXPECT_EQ(Line(a, "rudp_connect: sent"), "rudp_connect: sent 3 refused 0 echoed 3 intact 1") << Read(a.out);
    EXPECT_NE(Line(b, "rudp_accept: messages 4"), "") << Read(b.out) << Read(a.out);  // three and "quit"
  }
}

// A disconnection started with messages still queued (fragmented ones
// among them) under 25 % duplication and reordering on both stations: the
// peer takes every message, whole and in order, before the disconnection;
// the disconnection then completes with success, once; a send after it
// began is refused.
TEST(NetStations, RudpDisconnectionDeliversEveryQueuedMessageFirst) {
  const std::vector<std::string> faults = {"--net-faults", "0,25,25,5"};
  Station b = Start("rudp-accept-drain", 102, {"rudp_accept", "4659", "60"}, faults);
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  Station a = Start("rudp-drain", 103,
                    {"rudp_connect", "4660", Address(102) + ":4659", "2500", "6", "1", "10000", "200", "drain"}, faults);
  EXPECT_EQ(Finish(a, 90), 0) << Read(a.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
  unsigned sentDigest = 0, gotDigest = 0;
  EXPECT_EQ(std::sscanf(Line(a, "rudp_connect: drained").c_str(),
                        "rudp_connect: drained 6 started 1 late send refused 1 callbacks 1 success 1 state "
                        "NotConnected digest %x",
                        &sentDigest), 1)
      << Read(a.out) << Read(b.out);
  size_t messages = 0, before = 0;
  ASSERT_EQ(std::sscanf(Line(b, "rudp_accept: messages").c_str(),
                        "rudp_accept: messages %zu refused %*u disconnected after %zu digest %x", &messages, &before,
                        &gotDigest), 3)
      << Read(b.out);
  EXPECT_EQ(messages, 6u);
  EXPECT_EQ(before, 6u) << "every queued message arrived before the disconnection";
  EXPECT_EQ(gotDigest, sentDigest) << "whole and in order";
  EXPECT_NE(Read(b.out).find("rudp_accept: done (faults 0, disconnects 1)"), std::string::npos) << Read(b.out);
}

// Connect over [dead, live] ends on the live URL and over [dead, dead]
// fails after the resend limit's requests to each. Unreliable messages fit
// one packet: a larger one is refused and not sent.
TEST(NetStations, RudpConnectSkipsADeadURLAndRefusesLargeUnreliableMessages) {
  Station b = Start("rudp-accept-live", 72, {"rudp_accept", "4659", "30"});
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  Station a = Start("rudp-dead-live", 73,
                    {"rudp_connect", "4660", Address(79) + ":4659," + Address(72) + ":4659", "1015", "2", "0",
                     "10000", "200", "quit"});
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
  EXPECT_NE(Line(a, "rudp_connect: connected to").find("address=" + Address(72)), std::string::npos) << Read(a.out);
  EXPECT_EQ(Line(a, "rudp_connect: sent"), "rudp_connect: sent 0 refused 2 echoed 0 intact 1") << Read(a.out);

  Station c = Start("rudp-dead-dead", 74,
                    {"rudp_connect", "4660", Address(79) + ":4659," + Address(78) + ":4659", "10", "1", "1",
                     "10000", "200", "quit"});
  EXPECT_EQ(Finish(c, 60), 0) << Read(c.out);
  EXPECT_EQ(Line(c, "rudp_connect: connect failed"), "rudp_connect: connect failed after 6 requests")
      << "three to each dead URL, as the resend limit says" << Read(c.out);
}

// An idle connection pings at the keep-alive period; when the peer process
// is killed the end point becomes Faulty after the fault time-out, once.
TEST(NetStations, RudpKeepAliveAndFaultWhenThePeerDies) {
  Station b = Start("rudp-accept-idle", 82, {"rudp_accept", "4659", "60"});
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  Station a = Start("rudp-idle", 83,
                    {"rudp_connect", "4660", Address(82) + ":4659", "100", "1", "1", "500", "100", "idle"});
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  // A ping goes when the connection has been quiet for the period at a
  // service; on a loaded host the services come further apart, so the
  // bounds go by the time measured: at least one ping each two periods
  // (the default keep-alive of 1 s would give one in all), at most one a period.
  int pings = 0, ms = 0;
  ASSERT_EQ(std::sscanf(Line(a, "rudp_connect: idle pings").c_str(), "rudp_connect: idle pings %d in %d ms", &pings,
                        &ms), 2)
      << Read(a.out);
  EXPECT_GE(ms, 1000) << Read(a.out);
  EXPECT_GE(pings, ms / 200) << Read(a.out);
  EXPECT_LE(pings, ms / 100 + 1) << Read(a.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);

  Station d = Start("rudp-accept-dies", 84, {"rudp_accept", "4659", "60"});
  ASSERT_TRUE(WaitFor(d, "listening", 30)) << Read(d.out);
  Station e = Start("rudp-fault", 85,
                    {"rudp_connect", "4660", Address(84) + ":4659", "100", "1", "1", "500", "100", "fault"});
  ASSERT_TRUE(WaitFor(e, "waiting for the fault", 30)) << Read(e.out);
  ::kill(d.pid, SIGKILL);
  EXPECT_EQ(Finish(d, 10), -1);
  EXPECT_EQ(Finish(e, 60), 0) << Read(e.out);
  int faulty = 0, silent = 0, events = 0;
  ASSERT_EQ(std::sscanf(Line(e, "rudp_connect: faulty").c_str(), "rudp_connect: faulty %d after %d ms events %d",
                        &faulty, &silent, &events), 3) << Read(e.out);
  EXPECT_EQ(faulty, 1);
  EXPECT_GE(silent, 500);
  EXPECT_EQ(events, 1);
}

// Two kit stations, each started and serviced through the engine glue on one
// thread, each with a request broker: a client protocol's numbered requests
// reach the server protocol of the other station and its replies come back
// to it: a value, an unknown method's error, and a reply postponed past the
// caller's deadline, which finds no call when it comes; a local call is
// served by the station's own server without a message, under the caller's
// loopback identity. Each kit then tears down to CallSuccess.
TEST(KitStation, ProtocolRequestAndReply) {
  Station b = Start("kit-serve", 92, {"serve", "4659", "60"}, {}, "kit_station");
  ASSERT_TRUE(WaitFor(b, "listening", 30)) << Read(b.out);
  Station a = Start("kit-call", 93, {"call", "4660", Address(92) + ":4659", "41"}, {}, "kit_station");
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  EXPECT_EQ(Finish(b, 30), 0) << Read(b.out);
  EXPECT_EQ(Line(a, "call: method 1"), "call: method 1 state 2 result 0x00010001 value 42") << Read(a.out);
  EXPECT_EQ(Line(a, "call: method 2"), "call: method 2 state 3 result 0x80010002") << Read(a.out);
  EXPECT_EQ(Line(a, "call: deadline"), "call: deadline state 4 after the deadline late reply dropped value 0")
      << Read(a.out);
  EXPECT_EQ(Line(a, "call: local"), "call: local 1 state 2 value 42 caller 7/8 messages 0") << Read(a.out);
  EXPECT_EQ(Line(b, "serve:"), "serve: requests 5 unknown 1 postponed 1 connection named") << Read(b.out);
  EXPECT_EQ(Line(a, "kit_station: stopped"), "kit_station: stopped state 2") << Read(a.out);
  EXPECT_EQ(Line(b, "kit_station: stopped"), "kit_station: stopped state 2") << Read(b.out);
}

// A DO created on one kit station appears on another with every dataset,
// follows its master's updates to the last, moves its master role there and
// is deleted by its new master; with and without the console's fault switch
// (loss, duplication and reordering), under which the reliable datasets
// still end equal and the extrapolated one converges to its last sample.
void RunDOStations(const std::string& name, uint32_t host, const std::vector<std::string>& faults) {
  const std::string updates = "1000";
  Station a = Start(name + "-master", host, {"do_master", "4659", "90", updates}, faults, "kit_station");
  ASSERT_TRUE(WaitFor(a, "listening", 30)) << Read(a.out);
  Station b = Start(name + "-duplica", host + 1, {"do_duplica", "4660", Address(host) + ":4659", "90", updates},
                    faults, "kit_station");
  EXPECT_EQ(Finish(b, 120), 0) << Read(b.out);
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  const std::string created = Line(a, "master: created");
  ASSERT_FALSE(created.empty()) << Read(a.out);
  EXPECT_EQ(Line(b, "duplica: created"), "duplica: created " + created.substr(16) + " master 00C00001")
      << Read(b.out);
  const std::string state = Line(a, "master: state");
  EXPECT_EQ(state, "master: state health 1000 position 1000 2000 -1000 motion 3000 -1000 30") << Read(a.out);
  EXPECT_EQ(Line(b, "duplica: state"), "duplica" + state.substr(6)) << Read(b.out);
  // The updates went out in bundles: many messages to a transport packet.
  unsigned long long messages = 0, packets = 0;
  ASSERT_EQ(std::sscanf(Line(a, "master: bundling").c_str(), "master: bundling messages %llu packets %llu", &messages,
                        &packets), 2) << Read(a.out);
  EXPECT_GE(messages, 2000u);
  EXPECT_GT(packets, 0u);
  EXPECT_LT(packets * 10, messages) << messages << " messages in " << packets << " packets";
  EXPECT_EQ(Line(a, "master: migrated"), "master: migrated to 00C00002 sequence 3") << Read(a.out);
  EXPECT_EQ(Line(b, "duplica: now master"), "duplica: now master sequence 3") << Read(b.out);
  EXPECT_EQ(Line(a, "master: from the new master"), "master: from the new master health 5000") << Read(a.out);
  EXPECT_EQ(Line(a, "master: duplica"), "master: duplica deleted") << Read(a.out);
  EXPECT_NE(Line(a, "master: received").find("unknown 0"), std::string::npos) << Read(a.out);
  EXPECT_EQ(Line(a, "kit_station: stopped"), "kit_station: stopped state 2") << Read(a.out);
  EXPECT_EQ(Line(b, "kit_station: stopped"), "kit_station: stopped state 2") << Read(b.out);
}

TEST(KitStation, DuplicatedObjectAcrossStations) { RunDOStations("do", 94, {}); }

TEST(KitStation, DuplicatedObjectAcrossStationsUnderFaults) {
  RunDOStations("do-faults", 96, {"--net-faults", "25,25,25,11"});
}

// Every line of the output that begins with prefix, without it.
std::vector<std::string> LinesAfter(const Station& st, const std::string& prefix) {
  std::vector<std::string> out;
  const std::string text = Read(st.out);
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// The game's classes between two stations: a vehicle duplicated with its
// datasets, a marked update that arrives, an unmarked one and a constant
// one that do not. Then a persona and its player, a pool of projectiles, a
// door and a flag mastered on station 1: station 2 holds them all with
// their datasets; its shots and hits reach the player's master with every
// bit of their arguments (a hit of no known kind is refused, one whose
// amount is not a number is not even read); it opens the door and takes a
// seat in the vehicle on the master; it sees the pooled projectile launched
// without a DO created and a pooled riot wall stand and die, and asks for
// the flag to be picked up, dropped, picked up again and captured, each of
// which both stations see alike; it sets off a pooled mine through its
// master and hears it explode, and sees a pooled grenade fly and go off. When station 1 leaves, its door moves to
// station 2 and its projectile, walls and mines go.
TEST(KitStation, GameClassesAcrossStations) {
  Station a = Start("game-master", 140, {"game_master", "4661", "60"}, {}, "kit_station");
  ASSERT_TRUE(WaitFor(a, "listening", 30)) << Read(a.out);
  Station b = Start("game-duplica", 141, {"game_duplica", "4662", Address(140) + ":4661", "60"}, {}, "kit_station");
  EXPECT_EQ(Finish(b, 90), 0) << Read(b.out);
  EXPECT_EQ(Finish(a, 90), 0) << Read(a.out);
  const std::string created = Line(a, "master: created");
  ASSERT_FALSE(created.empty()) << Read(a.out);
  EXPECT_EQ(Line(b, "duplica: created"), "duplica: created " + created.substr(16) + " master 00C00001")
      << Read(b.out);
  EXPECT_EQ(Line(a, "master: vehicle"), "master: vehicle health 125.5 state 2 ruid 99 seats 2 team 1") << Read(a.out);
  EXPECT_EQ(Line(b, "duplica: vehicle"), "duplica: vehicle health 125.5 state 2 ruid 77 seats 2 team -1")
      << Read(b.out);

  const std::string persona = Line(a, "master: persona").substr(16);
  ASSERT_EQ(persona.size(), 8u) << Read(a.out);
  EXPECT_EQ(Line(b, "duplica: persona"), "duplica: persona " + persona + " alpha team 1") << Read(b.out);
  EXPECT_EQ(Line(b, "duplica: player"), "duplica: player of " + persona + " state 1 weapon 5 x -300") << Read(b.out);
  EXPECT_EQ(Line(b, "duplica: projectiles 10"), "duplica: projectiles 10 owned 10") << Read(b.out);
  EXPECT_EQ(Line(b, "duplica: game objects players"), "duplica: game objects players 1 of 1 projectiles 10 of 10 live 13")
      << "made in the frame the duplicas arrived, with the door's and the flag's";
  EXPECT_EQ(Line(b, "duplica: door team"), "duplica: door team 1 ruid 12 open 0") << Read(b.out);
  const std::vector<std::string> fired = LinesAfter(b, "duplica: fire ");
  EXPECT_EQ(fired.size(), 7u) << Read(b.out);
  EXPECT_EQ(LinesAfter(a, "master: fire "), fired) << Read(a.out);
  const std::vector<std::string> hit = LinesAfter(b, "duplica: hit ");
  ASSERT_EQ(hit.size(), 6u) << Read(b.out);
  EXPECT_EQ(LinesAfter(a, "master: hit "), std::vector<std::string>(hit.begin(), hit.begin() + 4)) << Read(a.out);
  EXPECT_EQ(hit[4], "11 done") << "refused by the receiver, not by the call";
  EXPECT_NE(Read(a.out).find("DOPlayer::RMCGetHit refused on"), std::string::npos) << Read(a.out);
  EXPECT_EQ(hit[5], "3 failed") << "an amount that is not a number does not read";
  EXPECT_EQ(Line(b, "duplica: seat"), "duplica: seat done accepted 1 for station 1's player 0") << Read(b.out);
  const std::string ownLine = Line(b, "duplica: own player ");
  ASSERT_FALSE(ownLine.empty()) << Read(b.out);
  const std::string ownPlayer = ownLine.substr(std::string("duplica: own player ").size());
  // The flag's road, each step asked by station 2 for its own player.
  const std::vector<std::string> flag = LinesAfter(a, "master: flag ");
  ASSERT_EQ(flag.size(), 4u) << Read(a.out) << Read(b.out);
  const std::string carried = "state 2 carrier " + ownPlayer + " at 10 20 30";
  EXPECT_EQ(flag[0], carried) << "taken from its home";
  EXPECT_EQ(flag[1], "state 3 carrier 00000000 at -13 3 40") << "rounded half away from zero";
  EXPECT_EQ(flag[2], "state 2 carrier " + ownPlayer + " at -13 3 40") << "taken from the ground";
  EXPECT_EQ(flag[3], "state 1 carrier 00000000 at 10 20 30") << "brought home";
  EXPECT_EQ(LinesAfter(b, "duplica: flag "), flag) << Read(b.out);
  const std::string launched = Line(a, "master: launched").substr(17);
  EXPECT_EQ(Line(b, "duplica: launched"), "duplica: launched " + launched + " type 2") << Read(b.out);
  EXPECT_EQ(Line(b, "duplica: projectiles now"), "duplica: projectiles now 10") << "none created at launch";
  EXPECT_EQ(Line(a, "master: door open"), "master: door open 1") << Read(a.out);
  // A riot wall of station 1's own pool: station 2 sees it stand for team 1
  // where it was deployed (rounded half away from zero), then its avatar
  // hears of its death while the wall still stands there, so that the
  // avatar cannot have gone with the cleared state first.
  const std::string wall = Line(a, "master: wall ").substr(13, 8);
  EXPECT_EQ(Line(b, "duplica: walls"),
            "duplica: walls 4 owned, standing " + wall + " state 2 at -13 3 41 yaw 0.75 deaths 0, at its death state 2")
      << Read(b.out);
  // A mine of its pool, armed on station 1: station 2 sees it armed where it
  // was placed and asks its master to set it off; the master does, and
  // station 2 hears the explosion where the mine lay (rounded half away
  // from zero) while the mine is still armed there, so that its avatar
  // cannot have gone with the cleared state first.
  const std::string mine = Line(a, "master: mine ").substr(13, 8);
  EXPECT_EQ(Line(a, "master: mine set off"), "master: mine set off by its request, state 0") << Read(a.out);
  // The explosion reaches station 2's avatar of the mine (the game's
  // forwarding, with the mine's own avatar name).
  std::string avatar = "MineAvatar" + mine;
  for (char& c : avatar) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  avatar.replace(0, 10, "MineAvatar");
  EXPECT_EQ(Line(b, "duplica: mines"), "duplica: mines 8 owned, armed " + mine + " at 5 -6 7 kind 2, asked 1, exploded " +
                                           mine + " at 5.0 -7.0 7.0 state 1 to its avatar " + avatar)
      << Read(b.out);
  // A grenade of its pool thrown on station 1: station 2 sees it fly (a
  // quarter turn about z), move on the way and go off where station 1 said
  // (rounded half away from zero), heard while it still flies there.
  const std::string grenade = Line(a, "master: grenade ").substr(16, 8);
  EXPECT_EQ(Line(a, "master: grenade went off"), "master: grenade went off, state 0") << Read(a.out);
  EXPECT_EQ(Line(b, "duplica: grenade"), "duplica: grenade " + grenade +
                                             " angles 0 0 64, moving on the way, exploded " + grenade +
                                             " at 100.0 -1.0 11.0 state 1")
      << Read(b.out);
  EXPECT_EQ(Line(b, "duplica: door open"), "duplica: door open 1") << Read(b.out);
  // Station 1 leaves: its door lives on, mastered by station 2; the
  // projectile it launched does not.
  EXPECT_EQ(Line(a, "master: left"), "master: left") << Read(a.out);
  EXPECT_EQ(Line(b, "duplica: after the leave"),
            "duplica: after the leave door master here 1 open 1 projectiles 9 walls 0 mines 0")
      << Read(b.out);
  EXPECT_EQ(Line(b, "duplica: game objects after the leave"),
            "duplica: game objects after the leave projectiles 9 live 12") << "the departed projectile's went";
  // The flag's object outlives the map (only its avatar goes with it).
  EXPECT_EQ(Line(b, "duplica: game objects after the map"), "duplica: game objects after the map live 1") << Read(b.out);
  // The seat went to the duplica station's own player.
  EXPECT_EQ(Line(b, "duplica: occupants"), "duplica: occupants " + ownPlayer + " 00000000 team 0") << Read(b.out);
}

// A door across a real leave: station 1 creates the session and a door
// (and a projectile) that station 2, which joined it, holds; station 2 asks
// for the door to be opened for its team, and the master opens it. Then
// station 1 leaves the session: station 2 holds the door as its new master,
// still open with its close time, the projectile gone, and masters the
// session clock too, whose time shuts the door once it is up.
TEST(KitStation, ADoorOutlivesTheStationThatLeaves) {
  const fs::path leave = ProcessRoot() / ("door-leave-" + std::to_string(::getpid()));
  fs::remove(leave);
  Station a = Start("door-host", 150, {"st_door_host", "4690", "90", leave.string()}, {}, "kit_station");
  ASSERT_TRUE(WaitFor(a, "listening", 30)) << Read(a.out);
  Station b = Start("door-peer", 151, {"st_door_peer", "4690", Address(150) + ":4690", "90"}, {}, "kit_station");
  const std::string door = "team 1 ruid 12 nonce 3 open ";
  EXPECT_TRUE(WaitFor(b, "door peer: door opened " + door + "1 master 00C00001 here 0", 60)) << Read(b.out)
      << Read(a.out);
  std::ofstream(leave).put('\n');
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  EXPECT_EQ(Finish(b, 60), 0) << Read(b.out);
  fs::remove(leave);
  EXPECT_EQ(Line(a, "door host: door made"), "door host: door made " + door + "0 master 00C00001 here 1");
  EXPECT_EQ(Line(a, "door host: door asked"), "door host: door asked " + door + "1 master 00C00001 here 1");
  EXPECT_EQ(Line(a, "door host: left"), "door host: left stations 0") << Read(a.out);
  EXPECT_EQ(Line(b, "door peer: door arrived"), "door peer: door arrived " + door + "0 master 00C00001 here 0")
      << Read(b.out);
  EXPECT_EQ(Line(b, "door peer: asked"), "door peer: asked 1") << Read(b.out);
  EXPECT_EQ(Line(b, "door peer: door after the leave"),
            "door peer: door after the leave " + door + "1 master 00C00002 here 1") << Read(b.out);
  EXPECT_EQ(Line(b, "door peer: stations"), "door peer: stations 0 close time kept 1 projectile 0") << Read(b.out);
  EXPECT_EQ(Line(b, "door peer: clock master"), "door peer: clock master 00C00002 here 1 ready 1") << Read(b.out);
  EXPECT_EQ(Line(b, "door peer: shut"), "door peer: shut 1 late 0") << Read(b.out);
}

// Calls between two kit stations: a call on a duplica runs on the master and
// returns its value; a method the master does not have, a call it never
// answers (ended at its deadline, within a tick of the register's check)
// and a fetch of a DO the caller does not hold; a one-way call to every
// duplica and the master runs once on each; a call pending when its
// station leaves ends with the disconnection.
TEST(KitStation, CallsBetweenStations) {
  Station a = Start("rmc-master", 98, {"do_rmc_master", "4659", "90"}, {}, "kit_station");
  ASSERT_TRUE(WaitFor(a, "listening", 30)) << Read(a.out);
  Station b = Start("rmc-caller", 99, {"do_rmc_caller", "4660", Address(98) + ":4659", "90"}, {}, "kit_station");
  EXPECT_EQ(Finish(b, 120), 0) << Read(b.out);
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  EXPECT_EQ(Line(b, "rmc_caller: to the master"), "rmc_caller: to the master state 2 outcome Success health 95")
      << Read(b.out);
  EXPECT_EQ(Line(b, "rmc_caller: unknown method"),
            "rmc_caller: unknown method state 3 outcome ErrorRMCDispatchFailed") << Read(b.out);
  int ms = 0;
  ASSERT_EQ(std::sscanf(Line(b, "rmc_caller: deadline").c_str(),
                        "rmc_caller: deadline state 3 outcome ErrorCallTimeout after %d", &ms), 1) << Read(b.out);
  EXPECT_GE(ms, 2000);
  EXPECT_LT(ms, 2600) << "the register checks every 100 ms";
  EXPECT_EQ(Line(b, "rmc_caller: fetch"), "rmc_caller: fetch state 2 outcome Success held as a duplica")
      << Read(b.out);
  EXPECT_EQ(Line(a, "rmc_master: done signal"), "rmc_master: done signal 9 health 95") << Read(a.out);
  EXPECT_EQ(Line(a, "rmc_master: all duplicas"), "rmc_master: all duplicas launched 1 moves 2") << Read(a.out);
  EXPECT_EQ(Line(b, "rmc_caller: all duplicas"), "rmc_caller: all duplicas moves 1 position 7") << Read(b.out);
  EXPECT_EQ(Line(b, "rmc_caller: leave"), "rmc_caller: leave state 3 outcome ErrorTargetStationDisconnect")
      << Read(b.out) << Read(a.out);
  EXPECT_EQ(Line(b, "rmc_caller: pending"), "rmc_caller: pending 0") << Read(b.out);
  EXPECT_EQ(Line(a, "kit_station: stopped"), "kit_station: stopped state 2") << Read(a.out);
  EXPECT_EQ(Line(b, "kit_station: stopped"), "kit_station: stopped state 2") << Read(b.out);
}

// Two kit stations, each started, stopped and started again, list the same
// class IDs, method IDs and well-known handles: the table below, which
// every station built from this code must give.
const char* const kObjDupGolden[] = {
    "class RootDO 2",
    "class Station 3",
    "class Session 4",
    "class IDGenerator 5",
    "class PromotionReferee 6",
    "class SessionClock 12",
    "class VoiceChannel 18",
    "class TestAudited 34",
    "class TestPlayer 35",
    "first-user 34",
    "next 37",
    "descriptor 2 RootDO",
    "descriptor 3 Station",
    "descriptor 4 Session",
    "descriptor 5 IDGenerator",
    "descriptor 6 PromotionReferee",
    "descriptor 12 SessionClock",
    "descriptor 34 TestAudited",
    "descriptor 35 TestPlayer",
    "method AddDuplicaLocation 1",
    "method DeleteDuplica 2",
    "method RemoveFromCachedDuplicationSet 3",
    "method RequestIDRangeFromMaster 4",
    "method ElectNewMaster 5",
    "method ConfirmElection 6",
    "method RetrieveURLs 7",
    "method SynchronizeTermination 8",
    "method AdjustTime 9",
    "method SyncRequest 10",
    "method SyncResponse 11",
    "method RMCTestHit 12",
    "method RMCTestMove 13",
    "method RMCTestPing 14",
    "handle PromotionReferee 0x01800001",
    "handle CoreSession 0x01000002",
    "handle SessionClock 0x03000003",
    "handle TestMatch 0x08800004",
    "handle TestLeader 0x08C00005",
};

// The lines of one run's list.
std::vector<std::string> RunLines(const std::string& out, int run) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("run ", 0) == 0 || line.rfind("ids:", 0) == 0) {
      inside = line == "run " + std::to_string(run);
      continue;
    }
    if (inside && line.find(' ') != std::string::npos && line.find('|') == std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(ObjDupGolden, TwoStationsListTheSameIDs) {
  Station a = Start("ids-a", 200, {"ids"}, {}, "kit_station");
  Station b = Start("ids-b", 201, {"ids"}, {}, "kit_station");
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  EXPECT_EQ(Finish(b, 60), 0) << Read(b.out);
  const std::vector<std::string> golden(std::begin(kObjDupGolden), std::end(kObjDupGolden));
  for (const Station* st : {&a, &b}) {
    const std::string out = Read(st->out);
    ASSERT_NE(out.find("ids: done"), std::string::npos) << out;
    EXPECT_EQ(RunLines(out, 1), golden) << out;
    EXPECT_EQ(RunLines(out, 2), golden) << "a restart gives the same" << out;
  }
}

// Two stations started as skirmish starts the kit, each twice, list the
// game's classes, datasets, method IDs and well-known handles exactly as
// the committed table does.
TEST(ObjDupGolden, TwoStationsListTheGameClasses) {
  Station a = Start("classes-a", 202, {"classes"}, {}, "kit_station");
  Station b = Start("classes-b", 203, {"classes"}, {}, "kit_station");
  EXPECT_EQ(Finish(a, 60), 0) << Read(a.out);
  EXPECT_EQ(Finish(b, 60), 0) << Read(b.out);
  std::vector<std::string> golden;
  std::istringstream table(Read(BuildDir() / "golden" / "GameDDLClasses.txt"));
  for (std::string line; std::getline(table, line);) {
    if (!line.empty() && line[0] != '#') golden.push_back(line);
  }
  ASSERT_GT(golden.size(), 100u);
  for (const Station* st : {&a, &b}) {
    const std::string out = Read(st->out);
    ASSERT_NE(out.find("ids: done"), std::string::npos) << out;
    EXPECT_EQ(RunLines(out, 1), golden) << out;
    EXPECT_EQ(RunLines(out, 2), golden) << "a restart gives the same" << out;
  }
}

}  // namespace
}  // namespace net_test
