// The lobby's service protocols, client side: every request byte for byte,
// replies read into the caller's variables (lists emptied first, values
// dropped when the caller gave no variable), replies that do not read, and
// the match search's clause, which only numbers can shape.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Protocol.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/MatchMakingClient.h"
#include "kit/Services/Gathering.h"
#include "net/lobby/LobbyProtocols.h"
#include "net/lobby/LobbyRecords.h"
#include "net/lobby/MatchSearch.h"
#include "support/EeRunner.h"
#include "tools/net/LobbyWriter.h"
#include "tools/net/ProtocolWriter.h"

using console::test::RunOnEe;
using Kit::CallContext;
using Kit::ProtocolCallContext;

namespace {

using Bytes = std::vector<uint8_t>;

struct Wire : Kit::ProtocolEndPoint {
  std::vector<Bytes> sent;
  Kit::Result Send(const Kit::Buffer& packet, uint32_t) override {
    sent.emplace_back(packet.GetData(), packet.GetData() + packet.GetSize());
    return Kit::Result(true);
  }
  uint32_t GetConnectionId() const override { return 9; }
};

struct Broker : Kit::ProtocolBroker {
  bool CallLocal(Kit::ClientProtocol*, CallContext*, const Kit::Buffer&) override { return false; }
};

// A kit core, the gathering adapter in use with the match prototype, and
// both clients on a captured wire.
struct Lobby {
  Lobby() {
    Kit::Core::Acquire();
    Kit::AnyGatheringAdapter::GetInstance().Acquire();
    LobbyRecords::RegisterMatchPrototype();
    for (Kit::ClientProtocol* c : {static_cast<Kit::ClientProtocol*>(mm), static_cast<Kit::ClientProtocol*>(friends)}) {
      c->SetRequestBroker(&broker);
      c->SetEndPoint(&wire);
    }
  }
  ~Lobby() {
    mm->ReleaseRef();
    friends->ReleaseRef();
    Kit::AnyGatheringAdapter::GetInstance().Release();
    Kit::Core::Release();
  }
  Wire wire;
  Broker broker;
  LobbyMatchMakingProtocolClient* mm = new LobbyMatchMakingProtocolClient;
  SvcFriendsProtocolClient* friends = new SvcFriendsProtocolClient;
};

Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Text(const char* s) {
  Bytes out;
  tools::LobbyWriter::Text(out, s);
  return out;
}

// A successful reply to call callId, its results written by results.
bool Answer(Kit::ClientProtocol* client, uint32_t callId, const std::function<void(Kit::Message&)>& results,
            Wire* from) {
  Kit::Message m;
  m.AddUInt8(1);
  m.AddUInt32(callId);
  results(m);
  m.Rewind();
  return Kit::ClientProtocol::ProcessResponse(client, m, from);
}

// The same, its results the writer's bytes.
bool Answer(Kit::ClientProtocol* client, uint32_t callId, uint32_t method, const Bytes& results, Wire* from) {
  const Bytes packet = tools::ProtocolWriter::SuccessReply(client->GetProtocolID(), callId, method, results);
  Kit::Message m;
  m.AddUInt8Array(packet.data() + 1, static_cast<uint32_t>(packet.size() - 1));
  m.Rewind();
  return Kit::ClientProtocol::ProcessResponse(client, m, from);
}

using W = tools::LobbyWriter;

MatchSearchCriteria TypeTwo() {
  MatchSearchCriteria c;
  c.filterType = true;
  c.type = 2;
  return c;
}

TEST(LobbyProtocols, RequestsAreWrittenByteForByte) {
  RunOnEe([] {
    Lobby lobby;
    std::vector<float> tunes;
    std::vector<StatsRow> rows;
    std::vector<MatchQueryResult> matches;
    std::vector<FriendRecord> friendList;
    bool answer = false;
    PersonalStats stats;
    stats["kills"] = 3.0f;  // inserted first, sent second
    stats["deaths"] = 1.5f;
    const MatchSearchClause clause(TypeTwo());
    using MM = LobbyMatchMakingProtocolClient;
    using Friends = SvcFriendsProtocolClient;
    struct Case {
      const char* what;
      std::function<bool(ProtocolCallContext*)> call;
      uint8_t key;
      uint32_t method;
      Bytes arguments;
      void* result;
    };
    const Case cases[] = {
        {"GetTunes", [&](ProtocolCallContext* c) { return MM::CallGetTunes(lobby.mm, c, &tunes); }, 0xE5, 1, {},
         &tunes},
        {"GetStats", [&](ProtocolCallContext* c) { return MM::CallGetStats(lobby.mm, c, 3, "VX2Stats", 25, &rows); },
         0xE5, 2, Cat({{3}, Text("VX2Stats"), U32(25)}), &rows},
        {"FindBySQLQuery", [&](ProtocolCallContext* c) { return MM::CallFindBySQLQuery(lobby.mm, c, clause, &matches); },
         0xE5, 3, Text(clause.GetText().CStr()), &matches},
        {"AddStatsPersonal", [&](ProtocolCallContext* c) { return MM::CallAddStatsPersonal(lobby.mm, c, stats); }, 0xE5,
         4, Cat({U32(2), Text("deaths"), {0, 0, 0xC0, 0x3F}, Text("kills"), {0, 0, 0x40, 0x40}}), nullptr},
        {"AddStatsPersonal, none", [&](ProtocolCallContext* c) { return MM::CallAddStatsPersonal(lobby.mm, c, {}); },
         0xE5, 4, U32(0), nullptr},
        {"EndParticipation", [&](ProtocolCallContext* c) { return MM::CallEndParticipation(lobby.mm, c, 77, "", &answer); },
         0xE5, 5, Cat({U32(77), Text("")}), &answer},
        {"FriendInvite", [&](ProtocolCallContext* c) { return Friends::CallFriendInvite(lobby.friends, c, "ann", &answer); },
         0xE7, 1, Text("ann"), &answer},
        {"FriendAccept", [&](ProtocolCallContext* c) { return Friends::CallFriendAccept(lobby.friends, c, 5, &answer); },
         0xE7, 2, U32(5), &answer},
        {"FriendReject",
         [&](ProtocolCallContext* c) { return Friends::CallFriendReject(lobby.friends, c, 5, true, &answer); }, 0xE7, 3,
         Cat({U32(5), {1}}), &answer},
        {"FriendDelete", [&](ProtocolCallContext* c) { return Friends::CallFriendDelete(lobby.friends, c, 6, &answer); },
         0xE7, 4, U32(6), &answer},
        {"FriendsQuery",
         [&](ProtocolCallContext* c) { return Friends::CallFriendsQuery(lobby.friends, c, "ann", &friendList); }, 0xE7,
         5, Text("ann"), &friendList},
    };
    for (const Case& c : cases) {
      ProtocolCallContext call;
      lobby.wire.sent.clear();
      ASSERT_TRUE(c.call(&call)) << c.what;
      ASSERT_EQ(lobby.wire.sent.size(), 1u) << c.what;
      EXPECT_EQ(lobby.wire.sent[0], tools::ProtocolWriter::Request(c.key & 0x7F, call.GetCallId(), c.method, c.arguments))
          << c.what;
      EXPECT_EQ(call.GetState(), CallContext::kCallInProgress) << c.what;
      EXPECT_EQ(call.GetOutParameterCount(), c.result != nullptr ? 1u : 0u) << c.what;
      EXPECT_EQ(call.GetOutParameter(0), c.result) << c.what;
      // A context still in use sends nothing.
      EXPECT_FALSE(c.call(&call)) << c.what;
      EXPECT_EQ(lobby.wire.sent.size(), 1u) << c.what;
      EXPECT_FALSE(c.call(nullptr)) << c.what;
      call.SetState(CallContext::kCallCancelled);
    }
  });
}

TEST(LobbyProtocols, RepliesFillTheCallersVariables) {
  RunOnEe([] {
    Lobby lobby;
    using MM = LobbyMatchMakingProtocolClient;
    using Friends = SvcFriendsProtocolClient;
    {
      ProtocolCallContext call;
      std::vector<float> tunes = {9.0f};
      ASSERT_TRUE(MM::CallGetTunes(lobby.mm, &call, &tunes));
      ASSERT_TRUE(Answer(lobby.mm, call.GetCallId(), [](Kit::Message& m) {
        m.AddUInt32(0x8001);
        m.AddUInt32(2);
        m.AddFloat(0.5f);
        m.AddFloat(2.0f);
      }, &lobby.wire));
      EXPECT_EQ(call.GetState(), CallContext::kCallSuccess);
      EXPECT_EQ(tunes, (std::vector<float>{0.5f, 2.0f}));
    }
    {
      ProtocolCallContext call;
      std::vector<StatsRow> rows;
      ASSERT_TRUE(MM::CallGetStats(lobby.mm, &call, 1, "VX2Stats", 10, &rows));
      ASSERT_TRUE(Answer(lobby.mm, call.GetCallId(), 2, W::List({W::StatsRow("k1", "ann", 4, {1.0f, 2.5f})}),
                         &lobby.wire));
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_STREQ(rows[0].m_name.CStr(), "ann");
      EXPECT_EQ(rows[0].m_number, 4);
      EXPECT_STREQ(rows[0].m_key.CStr(), "k1");
      EXPECT_EQ(rows[0].m_values, (std::vector<float>{1.0f, 2.5f}));
    }
    {
      // A found match: the match record and its players' URLs.
      ProtocolCallContext call;
      std::vector<MatchQueryResult> matches;
      ASSERT_TRUE(MM::CallFindBySQLQuery(lobby.mm, &call, MatchSearchClause(MatchSearchCriteria{}), &matches));
      W::Match match;
      match.gathering.description = "den";
      match.mapID = 12;
      const std::vector<std::string> urls = {"rudp:/address=10.0.0.1;port=5000", "rudp:/address=10.0.0.2;port=5001"};
      ASSERT_TRUE(Answer(lobby.mm, call.GetCallId(), 3,
                         W::List({W::MatchQueryResult(W::Holder("VX2Match", W::VX2Match(match)), urls)}),
                         &lobby.wire));
      ASSERT_EQ(matches.size(), 1u);
      ASSERT_TRUE(matches[0].m_gathering && matches[0].m_gathering->IsA("VX2Match"));
      EXPECT_EQ(static_cast<VX2Match*>(matches[0].m_gathering.Get())->m_mapID, 12);
      ASSERT_EQ(matches[0].m_urls.size(), 2u);
      EXPECT_EQ(matches[0].m_urls[1].GetURL(), urls[1]);

      // No matches: the caller's list is emptied all the same.
      ASSERT_TRUE(MM::CallFindBySQLQuery(lobby.mm, &call, MatchSearchClause(MatchSearchCriteria{}), &matches));
      ASSERT_TRUE(Answer(lobby.mm, call.GetCallId(), [](Kit::Message& m) {
        m.AddUInt32(0x8003);
        m.AddUInt32(0);
      }, &lobby.wire));
      EXPECT_EQ(call.GetState(), CallContext::kCallSuccess);
      EXPECT_TRUE(matches.empty());
    }
    {
      // Any non-zero byte is true; no value at all for method 4.
      ProtocolCallContext call;
      bool ended = false;
      ASSERT_TRUE(MM::CallEndParticipation(lobby.mm, &call, 3, "", &ended));
      ASSERT_TRUE(Answer(lobby.mm, call.GetCallId(), [](Kit::Message& m) {
        m.AddUInt32(0x8005);
        m.AddUInt8(7);
      }, &lobby.wire));
      EXPECT_TRUE(ended);
      ASSERT_TRUE(MM::CallAddStatsPersonal(lobby.mm, &call, {}));
      ASSERT_TRUE(Answer(lobby.mm, call.GetCallId(), [](Kit::Message& m) { m.AddUInt32(0x8004); }, &lobby.wire));
      EXPECT_EQ(call.GetState(), CallContext::kCallSuccess);
    }
    {
      // A friend in no match; then a refused invitation keeps its code.
      ProtocolCallContext call;
      std::vector<FriendRecord> list;
      ASSERT_TRUE(Friends::CallFriendsQuery(lobby.friends, &call, "ann", &list));
      W::Friend f;
      f.id = 31;
      f.name = "bob";
      f.status = 2;
      f.details = "a|b|c";
      f.text = "hi";
      const Bytes record = W::FriendRecord(f);
      EXPECT_EQ(Bytes(record.end() - 4, record.end()), U32(0));  // in no match
      ASSERT_TRUE(Answer(lobby.friends, call.GetCallId(), 5, W::List({record}), &lobby.wire));
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0].m_id, 31);
      EXPECT_EQ(list[0].m_status, 2);
      EXPECT_STREQ(list[0].m_details.CStr(), "a|b|c");
      EXPECT_TRUE(list[0].m_gatherings.empty());

      bool invited = true;
      ASSERT_TRUE(Friends::CallFriendInvite(lobby.friends, &call, "nobody", &invited));
      Kit::Message refusal;
      refusal.AddUInt8(0);
      refusal.AddUInt32(0x80040066u);
      refusal.AddUInt32(call.GetCallId());
      refusal.Rewind();
      ASSERT_TRUE(Kit::ClientProtocol::ProcessResponse(lobby.friends, refusal, &lobby.wire));
      EXPECT_EQ(call.GetState(), CallContext::kCallFailure);
      EXPECT_EQ(call.GetOutcome().GetCode(), 0x80040066u);
    }
  });
}

TEST(LobbyProtocols, RepliesThatDoNotReadFailTheCall) {
  RunOnEe([] {
    Lobby lobby;
    Kit::EventLog* log = Kit::EventLog::GetInstance();
    const int threshold = log->GetThreshold();
    log->SetThreshold(Kit::EventLog::kCritical + 1);
    struct Case {
      const char* what;
      std::function<void(Kit::Message&)> results;
      uint32_t outcome;
    };
    const Case cases[] = {
        {"an unknown method", [](Kit::Message& m) { m.AddUInt32(0x8009); }, 0x80010002u},
        {"a request's method ID", [](Kit::Message& m) { m.AddUInt32(1); }, 0x80010002u},
        // Statistics rows are not read into the call's list of tunes.
        {"another method's reply",
         [](Kit::Message& m) {
           StatsRow row;
           m.AddUInt32(0x8002);
           m.AddUInt32(1);
           row.AddToMessage(m);
         },
         0x80010002u},
        {"no method ID", [](Kit::Message&) {}, 0x80010001u},
        {"fewer values than counted",
         [](Kit::Message& m) {
           m.AddUInt32(0x8001);
           m.AddUInt32(3);
           m.AddFloat(1.0f);
         },
         0x80010001u},
        {"a count past any message",
         [](Kit::Message& m) {
           m.AddUInt32(0x8001);
           m.AddUInt32(0xFFFFFFFFu);
         },
         0x80010001u},
    };
    for (const Case& c : cases) {
      ProtocolCallContext call;
      std::vector<float> tunes = {4.0f};
      ASSERT_TRUE(LobbyMatchMakingProtocolClient::CallGetTunes(lobby.mm, &call, &tunes)) << c.what;
      Answer(lobby.mm, call.GetCallId(), c.results, &lobby.wire);
      EXPECT_EQ(call.GetState(), CallContext::kCallFailure) << c.what;
      EXPECT_EQ(call.GetOutcome().GetCode(), c.outcome) << c.what;
      EXPECT_TRUE(tunes.empty() || tunes == std::vector<float>{4.0f}) << c.what;
    }
    log->SetThreshold(threshold);

    // With no variable to fill, the value is read all the same.
    Kit::Message m;
    m.AddUInt32(0x8003);
    m.AddUInt32(1);
    MatchQueryResult one;
    one.m_gathering.Reset(LobbyRecords::NewVX2Match());
    one.m_urls = {Kit::StationURL("rudp:/address=10.0.0.1;port=5000")};
    one.AddToMessage(m);
    m.Rewind();
    EXPECT_TRUE(lobby.mm->ExtractCallResponse(m, nullptr));
    EXPECT_EQ(m.GetBytesLeft(), 0u);
  });
}

// The login's registration: the two clients ride the matchmaking client's
// broker under 101 and 103, call through its end point, and are let go
// with it; the kit's own IDs are refused.
TEST(LobbyProtocols, TheClientsRegisterAsExtraProtocolsOfTheMatchMakingClient) {
  RunOnEe([] {
    Kit::Core::Acquire();
    Kit::EventLog* log = Kit::EventLog::GetInstance();
    const int threshold = log->GetThreshold();
    log->SetThreshold(Kit::EventLog::kCritical + 1);
    Kit::ProtocolRequestBroker broker;
    auto* mm = new LobbyMatchMakingProtocolClient;
    auto* friends = new SvcFriendsProtocolClient;
    {
      Kit::MatchMakingClient none(nullptr);
      EXPECT_FALSE(none.RegisterExtraProtocol(mm, 101));  // no service stream yet
    }
    auto* client = new Kit::MatchMakingClient(&broker);
    EXPECT_FALSE(client->RegisterExtraProtocol(mm, 99));
    ASSERT_TRUE(client->RegisterExtraProtocol(mm, LobbyMatchMakingProtocolClient::kProtocolID));
    ASSERT_TRUE(client->RegisterExtraProtocol(friends, SvcFriendsProtocolClient::kProtocolID));
    EXPECT_FALSE(client->RegisterExtraProtocol(friends, 101));  // taken
    EXPECT_EQ(broker.FindProtocol(101, Kit::Protocol::kClient), mm);
    EXPECT_EQ(broker.FindProtocol(103, Kit::Protocol::kClient), friends);
    EXPECT_EQ(broker.FindProtocol(102, Kit::Protocol::kClient), nullptr);
    EXPECT_EQ(mm->GetRefCount(), 2);

    // Without an end point a call fails at once; with one it is sent and
    // its reply, found by protocol byte, fills the caller's list.
    std::vector<float> tunes;
    ProtocolCallContext call;
    EXPECT_FALSE(LobbyMatchMakingProtocolClient::CallGetTunes(mm, &call, &tunes));
    EXPECT_EQ(call.GetState(), CallContext::kCallFailure);
    Wire wire;
    client->SetEndPoint(&wire);
    EXPECT_EQ(friends->GetEndPoint(), &wire);
    ASSERT_TRUE(LobbyMatchMakingProtocolClient::CallGetTunes(mm, &call, &tunes));
    ASSERT_EQ(wire.sent.size(), 1u);
    Bytes tune;
    W::U32(tune, 1);
    W::F32(tune, 0.75f);
    auto* found = static_cast<Kit::ClientProtocol*>(broker.FindProtocol(wire.sent[0][0] & 0x7F, Kit::Protocol::kClient));
    ASSERT_TRUE(Answer(found, call.GetCallId(), 1, tune, &wire));
    EXPECT_EQ(tunes, std::vector<float>{0.75f});

    delete client;
    EXPECT_EQ(broker.GetProtocolCount(), 0u);
    EXPECT_EQ(mm->GetRefCount(), 1);
    EXPECT_EQ(mm->GetEndPoint(), nullptr);
    mm->ReleaseRef();
    friends->ReleaseRef();
    log->SetThreshold(threshold);
    Kit::Core::Release();
  });
}

// The clause: the fixed text and its numbers, in the order the filters
// come; nothing but the criteria's numbers can change it.
TEST(LobbyProtocols, TheSearchClauseIsMadeOfFixedTextAndNumbers) {
  static_assert(!std::is_constructible_v<MatchSearchClause, const char*>);
  static_assert(!std::is_constructible_v<MatchSearchClause, Kit::String>);
  static_assert(!std::is_convertible_v<Kit::String, MatchSearchClause>);
  const std::string head =
      "INNER JOIN VX2Matches ON Gatherings.id = VX2Matches.gid WHERE Gatherings.type='VX2Match' AND "
      "VX2Matches.platform=1 AND VX2Matches.numPlayers > 0 AND VX2Matches.numPlayers < Gatherings.maxParticipants";
  MatchSearchCriteria all;
  all.filterType = true;
  all.type = 4;
  all.filterMap = true;
  all.mapID = 0xFFFFFFFFu;
  all.filterFriendlyFire = true;
  all.friendlyFire = false;
  all.filterMods = true;
  all.mods = 0xFF;
  all.filterVoice = true;
  all.voice = true;
  MatchSearchCriteria friendly;
  friendly.filterFriendlyFire = true;
  friendly.friendlyFire = true;
  MatchSearchCriteria quiet;
  quiet.filterVoice = true;
  struct Case {
    const char* what;
    MatchSearchCriteria criteria;
    std::string tail;
  };
  const Case cases[] = {
      {"no filter", MatchSearchCriteria{}, ""},
      {"a type", TypeTwo(), " AND VX2Matches.type=2"},
      {"friendly fire", friendly, " AND (VX2Matches.type = 0 OR (VX2Matches.mods & 1))"},
      {"no voice", quiet, " AND !(VX2Matches.mods & 128)"},
      {"every filter", all,
       " AND VX2Matches.type=4 AND VX2Matches.mapID=4294967295 AND (VX2Matches.type = 0 OR !(VX2Matches.mods & 1))"
       " AND (VX2Matches.mods & ~(1 | 128))=126 AND (VX2Matches.mods & 128)"},
  };
  RunOnEe([&] {
    for (const Case& c : cases) EXPECT_EQ(MatchSearchClause(c.criteria).GetText().CStr(), head + c.tail) << c.what;
    // Whatever the numbers, only digits vary.
    const std::regex shape(
        "INNER JOIN VX2Matches ON Gatherings\\.id = VX2Matches\\.gid WHERE Gatherings\\.type='VX2Match' AND "
        "VX2Matches\\.platform=1 AND VX2Matches\\.numPlayers > 0 AND VX2Matches\\.numPlayers < "
        "Gatherings\\.maxParticipants AND VX2Matches\\.type=[0-9]+ AND VX2Matches\\.mapID=[0-9]+ AND "
        "\\(VX2Matches\\.type = 0 OR !?\\(VX2Matches\\.mods & 1\\)\\) AND \\(VX2Matches\\.mods & ~\\(1 \\| 128\\)\\)="
        "[0-9]+ AND !?\\(VX2Matches\\.mods & 128\\)");
    for (uint32_t v : {0u, 1u, 9u, 0x7Fu, 0x80000000u, 0xFFFFFFFFu}) {
      MatchSearchCriteria c = all;
      c.type = v;
      c.mapID = v * 7;
      c.mods = v;
      c.friendlyFire = (v & 1) != 0;
      c.voice = (v & 2) != 0;
      EXPECT_TRUE(std::regex_match(MatchSearchClause(c).GetText().CStr(), shape)) << v;
    }
  });
}

}  // namespace
