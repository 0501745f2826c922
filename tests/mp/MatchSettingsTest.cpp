// Match settings: the game-type names, the loadout test, the option keys a
// hosted match writes, the multiplayer map list's ids and level names, the
// record an online match registers, and the online lobby's account records.
#include <gtest/gtest.h>

#include <string>

#include "foundation/CommandLine.h"
#include "mp/MPGameData.h"
#include "mp/MatchSettings.h"
#include "kit/Core/Core.h"
#include "kit/Services/Data.h"
#include "kit/Services/Gathering.h"
#include "kit/Services/MatchMakingClient.h"
#include "net/ddl/GameDDL.h"
#include "net/lobby/LobbyProtocols.h"
#include "net/lobby/LobbyRecords.h"
#include "online/NetLobby.h"
#include "support/EeRunner.h"

namespace {

int32_t Int(const char* key, int32_t otherwise = -999) {
  return vrk::CommandLine::s_instance->GetInt(vrk::Symbol(key), otherwise);
}

std::string Text(const char* key) {
  return vrk::CommandLine::s_instance->GetSymbol(vrk::Symbol(key), vrk::Symbol()).GetText();
}

TEST(MatchSettingsTest, GameTypeNamesAndLoadoutMasks) {
  const char* names[] = {"dm", "tdm", "ctf", "at", "tat", "hnt", "dem", "stf", "hot"};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_STREQ(GameTypeName(i), names[i]);
  EXPECT_STREQ(GameTypeName(9), "");
  EXPECT_STREQ(GameTypeName(0xFFFFFFFFu), "");
  const struct {
    uint8_t mask;
    bool all;
  } masks[] = {{255, true}, {0x7E, true}, {0x3F, false}, {0x7C, false}, {0xFE, true}};
  for (const auto& m : masks) {
    MatchSettings s;
    s.loadouts = m.mask;
    EXPECT_EQ(s.HasAllLoadouts(), m.all) << int(m.mask);
  }
}

TEST(MatchSettingsTest, AFreshDeathmatchWritesItsDefaults) {
  console::test::RunOnEe([] {
    vrk::CommandLine::Create();
    MatchSettings s;
    s.maps.Add(1234);  // no map list: its name key stays unwritten
    s.SaveGameTypeOptions();
    const struct {
      const char* key;
      int32_t value;
    } keys[] = {{"net/create/dm/FriendlyFire", 0}, {"net/create/dm/ArmsRace", 0}, {"net/create/dm/VOIP", 1},
                {"net/create/dm/ScoreLimit", 10},  {"net/create/dm/TimeLimit", 10}, {"net/create/dm/MaxPlayers", 16},
                {"net/create/dm/TeamClan", 0},     {"net/create/dm/TeamClan1", 1},  {"net/create/dm/NumMaps", 1}};
    for (const auto& k : keys) EXPECT_EQ(Int(k.key), k.value) << k.key;
    EXPECT_EQ(Text("net/create/dm/MapName"), "");
    // A game type outside the table keeps its keys under an empty name.
    MatchSettings odd;
    odd.gameType = 9;
    odd.scoreLimit = 25;
    odd.modFlags = MatchSettings::kFriendlyFire | MatchSettings::kArmsRace;
    odd.SaveGameTypeOptions();
    EXPECT_EQ(Int("net/create//ScoreLimit"), 25);
    EXPECT_EQ(Int("net/create//FriendlyFire"), 1);
    EXPECT_EQ(Int("net/create//ArmsRace"), 1);
    EXPECT_EQ(Int("net/create//VOIP"), 0);
    vrk::CommandLine::Destroy();
  });
}

TEST(MatchSettingsTest, HostingKeepsTheFourLatestSessionNames) {
  console::test::RunOnEe([] {
    vrk::CommandLine::Create();
    MatchSettings s;
    s.gameType = 2;
    s.scoreLimit = 3;
    for (const char* name : {"A", "B", "A"}) {
      s.name = name;
      s.SaveToOptions();
    }
    EXPECT_EQ(Text("net/create/SessionName"), "A");
    EXPECT_EQ(Text("net/create/SessionName1"), "B");
    EXPECT_EQ(Text("net/create/SessionName2"), "");
    EXPECT_EQ(Int("net/create/GameType"), 2);
    EXPECT_EQ(Int("net/create/ctf/ScoreLimit"), 3);
    for (const char* name : {"C", "D", "E"}) {
      s.name = name;
      s.SaveToOptions();
    }
    EXPECT_EQ(Text("net/create/SessionName"), "E");
    EXPECT_EQ(Text("net/create/SessionName3"), "A") << "B, the oldest, fell off";
    vrk::CommandLine::Destroy();
  });
}

TEST(MatchSettingsTest, MapIdsAndLevelNames) {
  console::test::RunOnEe([] {
    EXPECT_EQ(MPMapList::MapId("abc"), 2324u);
    EXPECT_EQ(MPMapList::MapId(""), 0u);
    // Characters above 127 count as negative.
    EXPECT_EQ(MPMapList::MapId("\xFF"), static_cast<uint32_t>(-1) % 8191u);
    MPMapList list;
    list.AddMap(vrk::Symbol("levels/sample"));
    list.AddMap(vrk::Symbol("arena*"));
    const uint32_t arena = MPMapList::MapId("arena*");
    const uint32_t sample = MPMapList::MapId("levels/sample");
    ASSERT_NE(list.FindEntry(arena), nullptr);
    EXPECT_TRUE(list.FindEntry(arena)->wildcard);
    EXPECT_STREQ(list.GetMapSymbol(arena).GetText(), "arena");
    const struct {
      uint32_t id, gameType;
      const char* level;
    } cases[] = {{arena, 6, "arena_tat"}, {arena, 5, "arena_dm"}, {arena, 7, "arena_ctf"}, {arena, 9, "arena"},
                 {sample, 2, "levels/sample"}, {MPMapList::MapId("arena"), 0, ""}};
    for (const auto& c : cases) EXPECT_STREQ(list.GetLevelName(c.id, c.gameType).GetText(), c.level) << c.level;
    EXPECT_EQ(list.GetMapSymbol(12345).IsEmpty(), true);
    EXPECT_EQ(list.GetDisplayName(sample).ByteLength(), 0) << "no string table";
  });
}

}  // namespace

namespace {

TEST(MatchSettingsTest, TheSessionObjectDescribesTheSameMatch) {
  console::test::RunOnEe([] {
    MatchSettings s;
    s.gameType = 6;
    s.modFlags = 0x81;
    s.loadouts = 0x3F;
    s.timeLimit = 15;
    s.scoreLimit = 7;
    s.maxPlayers = 8;
    s.teamClan[0] = 2;
    s.teamClan[1] = 0;
    s.maps.Add(2324);
    s.maps.Add(17);
    DDSessionDesc desc;
    s.WriteSessionDesc(desc);
    EXPECT_EQ(desc.m_gameType, 6);
    EXPECT_EQ(desc.m_gameModFlags, 0x81);
    EXPECT_EQ(desc.m_loadouts, 0x3F);
    EXPECT_EQ(desc.m_nTimeLimit, 15 * 60 * 1000) << "milliseconds";
    EXPECT_EQ(desc.m_nScoreLimit, 7);
    EXPECT_EQ(desc.m_nMaxPlayers, 8);
    EXPECT_EQ(desc.m_teamClan[0], 2);
    EXPECT_EQ(desc.m_teamClan[1], 0);
    ASSERT_EQ(desc.m_mapCycle.Size(), 2u);
    EXPECT_EQ(desc.m_mapCycle[0], 2324);
    EXPECT_EQ(desc.m_mapCycle[1], 17);
    ASSERT_EQ(desc.m_mapCycle.GetLog().size(), 2u) << "each map recorded";
    EXPECT_TRUE((desc.m_mapCycle.GetLog().front() == LoggedVector::Entry{16, 1, 17, 1}));
    s.maps.Resize(0);
    s.WriteSessionDesc(desc);
    EXPECT_EQ(desc.m_mapCycle.Size(), 0u) << "a second description replaces the cycle";
  });
}

TEST(MatchSettingsTest, AnOnlineMatchRegistersTheSameMatch) {
  console::test::RunOnEe([] {
    MatchSettings s;  // the defaults: every loadout
    s.gameType = 3;
    s.modFlags = 0x83;
    s.maxPlayers = 12;
    s.maps.Add(2324);
    s.maps.Add(17);
    VX2Match match;
    s.WriteMatchRecord(match, "den");
    EXPECT_EQ(match.m_minParticipants, 1);
    EXPECT_EQ(match.m_maxParticipants, 12);
    EXPECT_EQ(match.m_policy, 7u);
    EXPECT_EQ(match.m_policyArgument, 0u);
    EXPECT_EQ(match.m_flags, 0x10u);
    EXPECT_STREQ(match.m_description.CStr(), "den");
    EXPECT_EQ(match.m_fixedA, 1);
    EXPECT_EQ(match.m_gameType, 3);
    EXPECT_EQ(match.m_gameModFlags, 0x83);
    EXPECT_EQ(match.m_loadouts, 255);
    EXPECT_EQ(match.m_fixedB, 1);
    EXPECT_EQ(match.m_mapID, 2324) << "the first map of the list";
  });
}

TEST(MatchSettingsTest, TheOnlineLobbyHoldsItsPrototypesAndProtocolsWhileItLives) {
  console::test::RunOnEe([] {
    Kit::Core::Acquire();
    Kit::AnyDataAdapter& data = Kit::AnyDataAdapter::GetInstance();
    NetLobby::Create();
    ASSERT_NE(GetNetLobby(), nullptr);
    EXPECT_NE(data.FindPrototype(SvcAccountPrivate::kTypeName), nullptr);
    EXPECT_NE(data.FindPrototype(SvcAccountPublic::kTypeName), nullptr);

    // The login registers the match prototype and the lobby's protocols;
    // no back end answers, so the tuning value stays 0.
    NetLobby* lobby = GetNetLobby();
    ASSERT_TRUE(lobby->Login());
    Kit::MatchMakingClient* client = lobby->GetMatchMakingClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetExtraProtocolCount(), 2u);
    EXPECT_EQ(lobby->GetMatchMakingProtocol()->GetProtocolID(), 101u);
    EXPECT_EQ(lobby->GetFriendsProtocol()->GetProtocolID(), 103u);
    EXPECT_NE(Kit::AnyGatheringAdapter::GetInstance().FindPrototype(VX2Match::kTypeName), nullptr);
    EXPECT_EQ(lobby->GetTune(), 0.0f);
    ASSERT_TRUE(lobby->Login());
    EXPECT_EQ(lobby->GetMatchMakingClient(), client);

    NetLobby::Destroy();
    EXPECT_EQ(data.FindPrototype(SvcAccountPrivate::kTypeName), nullptr);
    EXPECT_EQ(data.FindPrototype(SvcAccountPublic::kTypeName), nullptr);
    EXPECT_EQ(Kit::AnyGatheringAdapter::GetInstance().GetPrototypeCount(), 0u);
    Kit::Core::Release();
  });
}

}  // namespace
