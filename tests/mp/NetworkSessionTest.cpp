// The network singleton's rules around a session: the kit's port from the
// "netport" option, what the session queries answer while no session runs,
// and the session master's say on a joining station.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../net/objdup/ObjDupFixture.h"
#include "foundation/CommandLine.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"
#include "game/player/NetSession.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/Plugins/Network.h"
#include "kit/Session/LANSessionDiscovery.h"
#include "kit/Session/SessionOperation.h"
#include "kit/Session/Station.h"
#include "mp/MPGame.h"
#include "mp/NetObjectManager.h"
#include "mp/Network.h"
#include "net/ddl/GameDDL.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;

TEST(NetworkPort, TheGamesPortUnlessTheOptionNamesAnother) {
  RunOnEe([] {
    const struct {
      bool commandLine, set;
      int32_t option;
      uint16_t port;
    } cases[] = {
        {false, false, 0, 4659},                 // no command line at all
        {true, false, 0, 4659},                  // no "netport"
        {true, true, 5200, 5200},
        {true, true, 0, Kit::Network::kDefaultPort},  // 0 keeps the kit's own
        {true, true, 0x10000 + 4700, 4700},      // the low 16 bits
    };
    for (const auto& c : cases) {
      Kit::Network::SetKitPort(Kit::Network::kDefaultPort);
      if (c.commandLine) vrk::CommandLine::Create();
      if (c.set) vrk::CommandLine::s_instance->SetInt(vrk::Symbol("netport"), c.option);
      Network::ApplyKitOptions();
      EXPECT_EQ(Kit::Network::GetKitPort(), c.port) << "netport " << (c.set ? std::to_string(c.option) : "unset");
      if (c.commandLine) vrk::CommandLine::Destroy();
    }
    Kit::Network::SetKitPort(Kit::Network::kDefaultPort);
  });
}

// The kit's connection time-out and LAN key text come from the option store
// ("game.ini" or the command line), each kit default kept when the option
// is absent; a value out of range is an error that names the option and
// leaves the kit's default.
TEST(NetworkPort, TheKitsTimeOutAndLanKeyFollowTheirOptions) {
  RunOnEe([] {
    const std::string longKey(Network::kMaxLanKeyLength + 1, 'k');
    const struct {
      int32_t timeout;  // 0: not set
      const char* key;  // null: not set
      uint32_t kitTimeout;
      const char* kitKey;
      const char* error;  // "" when none
    } cases[] = {
        {0, nullptr, 30000, "LANSessionDiscovery", ""},
        {5000, "OurLanParty", 5000, "OurLanParty", ""},
        {600000, nullptr, 600000, "LANSessionDiscovery", ""},
        {999, nullptr, 30000, "LANSessionDiscovery",
         "network: option \"netconnecttimeout\" is 999: not a whole number from 1000 to 600000; 30000 is used"},
        {-5, nullptr, 30000, "LANSessionDiscovery", "option \"netconnecttimeout\" is -5"},
        {600001, nullptr, 30000, "LANSessionDiscovery", "option \"netconnecttimeout\" is 600001"},
        {0, longKey.c_str(), 30000, "LANSessionDiscovery",
         "network: option \"netlankey\" has 128 characters, more than 127; \"LANSessionDiscovery\" is used"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.timeout) + " " + (c.key ? c.key : "(no key)"));
      vrk::CommandLine::Create();
      if (c.timeout != 0) vrk::CommandLine::s_instance->SetInt(vrk::Symbol("netconnecttimeout"), c.timeout);
      if (c.key != nullptr) vrk::CommandLine::s_instance->SetSymbol(vrk::Symbol("netlankey"), vrk::Symbol(c.key));
      testing::internal::CaptureStderr();
      Network::ApplyKitOptions();
      const std::string errors = testing::internal::GetCapturedStderr();
      vrk::CommandLine::Destroy();
      EXPECT_EQ(Kit::Network::GetConnectionTimeout(), c.kitTimeout);
      EXPECT_STREQ(Kit::LANSessionDiscovery::GetKeyText(), c.kitKey);
      if (*c.error == 0) {
        EXPECT_EQ(errors, "");
      } else {
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
      }
    }
    Kit::Network::SetConnectionTimeout(Kit::Network::kDefaultConnectionTimeout);
    Kit::LANSessionDiscovery::SetKeyText(nullptr);
  });
}

void RegisterGame() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

// What the session queries answer, by name.
std::vector<std::pair<std::string, int64_t>> NoSessionAnswers() {
  const Kit::DOHandle persona = Kit::DOHandle::Make(Kit::_DO_DOPersona::s_uiClassID, 7);
  vrk::UTF8String name("untouched");
  int32_t type = 99;
  const int32_t clan = MPGame::GetPersonaNameAndClan(name, persona);
  return {
      {"load nonce", NetObjectManager::GetLoadNonce()},
      {"game type", NetObjectManager::GetGameType()},
      {"local persona", NetObjectManager::GetLocalPersona().GetValue()},
      {"local player", NetObjectManager::GetLocalPlayer().GetValue()},
      {"creature handle", NetObjectManager::GetCreatureHandle(nullptr).GetValue()},
      {"player creature", NetObjectManager::GetPlayerCreature(persona) != nullptr},
      {"local team", MPGame::GetLocalTeam()},
      {"team 0 clan", MPGame::GetTeamClan(0)},
      {"team 1 clan", MPGame::GetTeamClan(1)},
      {"persona's clan", clan},
      {"persona's name kept", std::string(name.CStr()) == "untouched"},
      {"persona's player", MPGame::GetPersonaPlayer(persona) != nullptr},
      {"persona's spawn loadout", MPGame::GetPersonaSpawnLoadout(persona)},
      {"game type known", MPGame::GetGameType(type)},
      {"player session", game::GetNetSession() != nullptr},
  };
}

TEST(NoSession, EveryQueryAnswersItsCode) {
  const std::vector<std::pair<std::string, int64_t>> expected = {
      {"load nonce", -1},
      {"game type", 0},
      {"local persona", 0},
      {"local player", 0},
      {"creature handle", 0},
      {"player creature", 0},
      {"local team", -1},
      {"team 0 clan", 0},
      {"team 1 clan", 0},
      {"persona's clan", -1},
      {"persona's name kept", 1},
      {"persona's player", 0},
      {"persona's spawn loadout", 0},
      {"game type known", 0},
      {"player session", 0},
  };
  RunOnEe([&] {
    EXPECT_EQ(NoSessionAnswers(), expected) << "without a kit";
    // A running kit session without the match's session object.
    objdup_test::KitScope kit{false, &RegisterGame};
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    EXPECT_EQ(NoSessionAnswers(), expected) << "in a kit session";
  });
}

// The master's decision on one join request of a station not yet in the
// store (as the joiner's own station is when the hook runs).
uint32_t Decide() {
  Kit::JoinSessionOperation join(objdup_test::Station(40));
  Network::ApproveJoinRequest(&join);
  return join.GetDecision();
}

TEST(JoinApproval, AdmitsWhileTheStationsNotLeavingAreFewerThanThePlayerLimit) {
  RunOnEe([] {
    objdup_test::KitScope kit{false, &RegisterGame, nullptr, &Kit::_DO_Station::RegisterClass};
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);  // station 1, this one
    for (uint32_t serial = 2; serial <= 15; ++serial) ASSERT_NE(kit.AddStation(serial), nullptr);
    constexpr uint32_t kAdmitted = Kit::JoinSessionOperation::kAccepted;
    constexpr uint32_t kRefused = Kit::JoinSessionOperation::kRefused;
    EXPECT_EQ(Decide(), kRefused) << "no match session object";

    DOSession* session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
    ASSERT_NE(session, nullptr);
    session->ds_desc.m_nMaxPlayers = 16;
    ASSERT_TRUE(session->Publish(0));
    EXPECT_EQ(Decide(), kAdmitted) << "15 stations, 16 players";
    ASSERT_NE(kit.AddStation(16), nullptr);
    EXPECT_EQ(Decide(), kRefused) << "16 stations, 16 players";
    Kit::Station* leaving = Kit::Station::Find(objdup_test::Station(16));
    ASSERT_NE(leaving, nullptr);
    leaving->m_dsStationState.m_ui16State = Kit::StationLink::kLeaving;
    EXPECT_EQ(Decide(), kAdmitted) << "a leaving station is not counted";
    session->ds_desc.m_nMaxPlayers = 15;
    EXPECT_EQ(Decide(), kRefused) << "15 stations, 15 players";
    session->ds_desc.m_nMaxPlayers = 0;
    EXPECT_EQ(Decide(), kRefused) << "no players";
  });
}

}  // namespace
