// The local player's round: the screens it opens and closes as the round
// ends and the next begins; the statistics report the round's end takes,
// the outcome and placing of a participant, the median score, the
// countdown's marks; and the session the player code sees, over the
// match's objects on a started kit where this station masters them (the
// DOPlayer's life and published state, who is friendly, whose death the
// master scores).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "../net/objdup/ObjDupFixture.h"
#include "../net/objdup/ObjDupTestSet.h"
#include "tests/game/GameFixture.h"
#include "app/ObjectListRecord.h"
#include "foundation/Matrix.h"
#include "game/objects/AttackDrones.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/Grenades.h"
#include "game/objects/Missiles.h"
#include "game/objects/NetProjectiles.h"
#include "game/objects/ProxMine.h"
#include "game/objects/RiotWall.h"
#include "game/biomods/ElectricalStorm.h"
#include "game/objects/TeamGame.h"
#include "game/weapons/HerfGun.h"
#include "game/weapons/WeaponNetworkHooks.h"
#include "game/player/NetSession.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/LevelScreenEffect.h"
#include "game/player/GameRuleServices.h"
#include "game/puppet/LocalPuppet.h"
#include "game/player/PlayerStats.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "mp/Deployables.h"
#include "mp/DeviceAvatars.h"
#include "game/objects/Squib.h"
#include "game/objects/DeployHelper.h"
#include "tools/AttackDroneWriter.h"
#include "tools/SquibWriter.h"
#include "mp/GameNetSession.h"
#include "mp/LevelObjectHooks.h"
#include "mp/LocalPlayer.h"
#include "mp/MPGame.h"
#include "mp/Network.h"
#include "mp/NetObjectManager.h"
#include "mp/PlayerSpawn.h"
#include "mp/Projectiles.h"
#include "kit/ObjDup/DOCore.h"
#include "mp/objects/IGameObject.h"
#include "mp/objects/GameObjectSweeps.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureBirth.h"
#include "game/objects/GameMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/Region.h"
#include "game/menus/ScreenSets.h"
#include "net/ddl/GameDDL.h"
#include "support/EeRunner.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/GrenadeWriter.h"
#include "tools/MPGameWriter.h"
#include "tools/MineBarbWriter.h"
#include "tools/MissileWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/ScreenSetWriter.h"
#include "ui/HUDManager.h"

namespace {

using console::test::RunOnEe;

TEST(RoundStatistics, TheReportTakesEveryCounterInItsOrder) {
  game::PlayerStats s;
  s.timeAlive = 12.5f;
  s.hitsTaken = 3;
  s.shotsFired = 40;
  s.shotsThatHit = 9;
  s.enemiesKilled = 4;
  s.alliesKilled = 1;
  for (int i = 0; i < game::PlayerStats::kWeaponSlots; ++i) {
    s.killsByWeapon[i] = static_cast<int16_t>(i + 1);
    s.deathsByWeapon[i] = static_cast<int16_t>(-(i + 1));  // signed counters stay signed
  }
  for (int i = 0; i < game::PlayerStats::kBiomodSlots; ++i) s.biomodUses[i] = static_cast<int16_t>(100 + i);
  const RoundStatistics r = BuildRoundStatistics(s, 0x8EAu, 2);
  const std::vector<std::pair<std::string, float>> expected = {
      {"timeAlive", 12.5f},          {"numHitsTaken", 3},          {"numShotsFired", 40},
      {"numShotsThatHit", 9},        {"numEnemiesKilled", 4},      {"numAlliesKilled", 1},
      {"killsNumCarbine", 1},        {"killsNumRocketLauncher", 2}, {"killsNumPistol", 3},
      {"killsNumSniper", 4},         {"killsNumHerf", 5},          {"killsNumShotgun", 6},
      {"killsNumFlechette", 7},      {"killsNumRailLaser", 8},     {"killsNumFragGrenade", 9},
      {"killsNumDetpack", 10},       {"killsNumMelee", 11},        {"deathsNumCarbine", -1},
      {"deathsNumRocketLauncher", -2}, {"deathsNumPistol", -3},    {"deathsNumSniper", -4},
      {"deathsNumHerf", -5},         {"deathsNumShotgun", -6},     {"deathsNumFlechette", -7},
      {"deathsNumRailLaser", -8},    {"deathsNumFragGrenade", -9}, {"deathsNumDetpack", -10},
      {"deathsNumMelee", -11},       {"numUsesInvisibility", 100}, {"numUsesForcefield", 101},
      {"numUsesSlowtime", 102},      {"numUsesEStorm", 103},       {"numUsesVision", 104},
      {"mapId", 2282.0f},            {"mapWins", 2},
  };
  EXPECT_EQ(r, expected);
}

TEST(RoundStatistics, OutcomePlacingAndMedian) {
  const Kit::DOHandle me(0x00400005), other(0x00400006), none;
  const struct {
    int32_t type, winnerTeam;
    Kit::DOHandle winner;
    int32_t myTeam, outcome;
  } cases[] = {
      {1, 0, none, 0, 1},   // tdm: the own team won
      {1, 1, none, 0, 0},   // the other did
      {2, -1, none, 1, 2},  // ctf: nobody won
      {8, 255, none, 1, 2},
      {0, -1, me, -1, 1},   // dm: the winner is the persona itself
      {0, -1, other, -1, 0},
      {5, -1, none, 1, 0},  // hnt without a winner
  };
  for (const auto& c : cases)
    EXPECT_EQ(RoundOutcomeFor(c.type, c.winnerTeam, c.winner, me, c.myTeam), c.outcome) << c.type;
  // Team games place by the outcome; dm and hnt by the median score.
  EXPECT_EQ(RoundPlacingFor(1, 2, -5, 3), 2);
  EXPECT_EQ(RoundPlacingFor(0, 0, 3, 3), 1);
  EXPECT_EQ(RoundPlacingFor(5, 1, 2, 3), 0);
  EXPECT_EQ(MedianRoundScore(std::vector<int16_t>{4, 1, 3, 2}), 3);
  EXPECT_EQ(MedianRoundScore(std::vector<int16_t>{2, 3, 1}), 2);
  EXPECT_EQ(MedianRoundScore(std::vector<int16_t>{-2, -2, 5}), -2);
  EXPECT_EQ(MedianRoundScore(std::vector<int16_t>{}), 0);
}

// The marks heard while the clock runs down from a round's start at 60
// frames a second.
std::vector<int32_t> Countdown(float start) {
  std::vector<int32_t> heard;
  int32_t last = IGOLocalPlayer::kNoCountdown;
  for (float t = start; t > 0.0f; t -= 1.0f / 60.0f) {
    const int32_t event = IGOLocalPlayer::NextCountdownEvent(t, last);
    if (event >= 0) heard.push_back(event);
  }
  return heard;
}

TEST(RoundStatistics, TheCountdownCallsEachMarkOnce) {
  EXPECT_EQ(Countdown(600.0f), (std::vector<int32_t>{10, 11, 12, 13}));
  // Joining with 100 s left: only the last two.
  EXPECT_EQ(Countdown(100.0f), (std::vector<int32_t>{12, 13}));
  EXPECT_EQ(Countdown(20.0f), (std::vector<int32_t>{}));
}

TEST(RoundStatistics, TheSessionClock) {
  struct Clock : Kit::ClockSource {
    Kit::Time GetTime() override { return Kit::Time(5000); }
  } clock;
  Kit::InstallClock(&clock);
  EXPECT_EQ(MakeSessionTime(1.5f), 6500);
  EXPECT_EQ(MakeSessionTimeMs(20), 5020);
  EXPECT_FLOAT_EQ(SecondsUntil(7500), 2.5f);
  EXPECT_EQ(SecondsUntil(4000), 0.0f);
  EXPECT_EQ(MillisecondsUntil(4000), 0);
  EXPECT_EQ(MillisecondsUntil(5250), 250);
  EXPECT_FALSE(IsTimePast(5000));
  EXPECT_TRUE(IsTimePast(4999));
  Kit::InstallClock(nullptr);
}

TEST(RoundStatistics, TheYawMovesTheShortWayRound) {
  const struct {
    int16_t previous;
    int8_t steps;
    int16_t expected;
  } cases[] = {
      {0, 10, 10},
      {10, -10, -10},
      {250, 10, 266},    // past a full turn, not back to 10
      {-250, -10, -266},
      {127, -127, 129},  // across the half turn: two steps on
      {1000, static_cast<int8_t>(1000 & 0xFF), 1000},
  };
  for (const auto& c : cases) EXPECT_EQ(doplayer::UnwrapYaw(c.previous, c.steps), c.expected) << c.previous;
}

// ---- the session over the match's objects ----

void RegisterGame() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

template <class T>
T* Master(uint32_t classId) {
  auto* o = static_cast<T*>(Kit::DuplicatedObject::Create(classId, 0));
  if (o != nullptr && !o->Publish(0)) return nullptr;
  return o;
}

// A started kit mastering the match's session object, the networked-object
// manager (which installs the session) and the local participant.
struct Match {
  objdup_test::KitScope kit{false, &RegisterGame};
  DOSession* session = nullptr;
  DOPlayer* local = nullptr;

  explicit Match(int8_t gameType) {
    if (!kit.IsValid() || kit.StartSession() == nullptr) return;
    session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
    if (session == nullptr) return;
    session->ds_desc.m_gameType = gameType;
    if (!session->Publish(0)) session = nullptr;
    NetObjectManager::Create();
    if (!NetObjectManager::CreateLocalParticipant(NetProfile{"me", ""})) return;
    local = dynamic_cast<DOPlayer*>(
        Kit::DuplicatedObjectStore::GetInstance()->Find(NetObjectManager::GetLocalPlayer()));
  }
  ~Match() { NetObjectManager::Destroy(); }
  // Another participant: a persona of the team and its player.
  std::pair<Kit::DOHandle, Kit::DOHandle> Other(int8_t team) {
    DOPersona* p = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    DOPlayer* player = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    if (p == nullptr || player == nullptr) return {};
    p->ds_team.m_value = team;
    player->ds_persona.m_hPersona = p->GetHandle();
    return {p->GetHandle(), player->GetHandle()};
  }
};

TEST(GameNetSession, IsInstalledWithTheManagerAndAnswersForTheParticipants) {
  RunOnEe([] {
    EXPECT_EQ(game::GetNetSession(), nullptr);
    {
      Match m(1);
      ASSERT_NE(m.local, nullptr);
      game::NetSession* s = game::GetNetSession();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->LocalPersona(), NetObjectManager::GetLocalPersona().GetValue());
      EXPECT_EQ(s->LocalPlayer(), m.local->GetHandle().GetValue());
      EXPECT_EQ(s->GameType(), 1);
      // The player's other hooks answer from the match while it runs: the
      // persona owners answer, the game type level effects see, the rules
      // the weapons ask, the puppet's animation codes the mirror sends.
      ASSERT_NE(game::GetLocalPersonaQuery(), nullptr);
      EXPECT_EQ(static_cast<uint32_t>(game::GetLocalPersonaQuery()()), s->LocalPersona());
      EXPECT_EQ(game::CurrentGameType(), 1);
      EXPECT_TRUE(game::GetGameRuleServices().IsNetworkedGame());
      EXPECT_EQ(game::GetGameRuleServices().NetHandleOf(nullptr), 0u);
      EXPECT_EQ(game::GetPlayerNetLinks().puppetCodes, &game::LocalPuppetCodes);
      EXPECT_NE(game::GetPuppetModelSource(), nullptr);
      game::PuppetModel model;
      EXPECT_FALSE(game::GetPuppetModelSource()(0, model)) << "no match data names a puppet class here";
      const auto [mate, matePlayer] = m.Other(0);
      const auto [enemy, enemyPlayer] = m.Other(1);
      // Handles of either kind name the participant.
      EXPECT_EQ(s->ParticipantPlayer(enemy.GetValue()), enemyPlayer.GetValue());
      EXPECT_EQ(s->ParticipantPlayer(enemyPlayer.GetValue()), enemyPlayer.GetValue());
      EXPECT_EQ(s->ParticipantPlayer(m.session->GetHandle().GetValue()), 0u);
      EXPECT_EQ(GameNetSession::PersonaOf(matePlayer), mate);
      // tdm: the own team is friendly, the other not; nothing that is no
      // participant is.
      EXPECT_TRUE(s->IsFriendly(matePlayer.GetValue()));
      EXPECT_TRUE(s->IsFriendly(s->LocalPlayer()));
      EXPECT_FALSE(s->IsFriendly(enemy.GetValue()));
      EXPECT_FALSE(s->IsFriendly(0));
      // In dm only the own participant.
      m.session->ds_desc.m_gameType = 0;
      EXPECT_FALSE(s->IsFriendly(mate.GetValue()));
      EXPECT_TRUE(s->IsFriendly(s->LocalPersona()));
      EXPECT_EQ(s->ResolvePlayer(m.session->GetHandle().GetValue()), nullptr);
      EXPECT_EQ(s->ResolvePlayer(0), nullptr);
      // The team the choice commits goes to the own persona only.
      s->SetPersonaTeam(s->LocalPersona(), 1);
      EXPECT_EQ(MPGame::GetLocalTeam(), 1);
      // The weapons' targets: the other team's avatars (19 team 0's, 20
      // team 1's), every avatar (18) in "dm" or without a team. The herf
      // barb's and mine's area zapper (through skirmish's team-game hooks)
      // and the electrical storm (through the session the manager
      // installs) search the same group.
      InstallLevelObjectHooks();
      const game::TeamGame* teamGame = game::GetTeamGame();
      ASSERT_TRUE(teamGame != nullptr && teamGame->teamGroupId != nullptr);
      ASSERT_TRUE(game::HasStormSession());
      const struct {
        int8_t gameType, team;
        int32_t group;
      } groups[] = {{0, 0, 18}, {0, 1, 18}, {1, 0, 20}, {1, 1, 19}, {2, 0, 20}, {5, 1, 19}, {1, -1, 18}, {1, 2, 18}};
      for (const auto& g : groups) {
        m.session->ds_desc.m_gameType = g.gameType;
        s->SetPersonaTeam(s->LocalPersona(), g.team);
        EXPECT_EQ(s->TeamGroupId(), g.group) << "game type " << int{g.gameType} << ", team " << int{g.team};
        EXPECT_EQ(teamGame->teamGroupId(), g.group) << "zapper: game type " << int{g.gameType} << ", team " << int{g.team};
        EXPECT_EQ(game::GetStormSession().GetTeamGroupId(), g.group)
            << "storm: game type " << int{g.gameType} << ", team " << int{g.team};
      }
      EXPECT_TRUE(game::GetStormSession().IsNetworked());
      m.session->ds_desc.m_gameType = 0;
      // The pools hand out each launchable object once, until it is given
      // back.
      std::set<uint32_t> taken;
      for (int i = 0; i < 10; ++i) taken.insert(s->TakePooledProjectile());
      EXPECT_EQ(taken.size(), 10u);
      EXPECT_EQ(taken.count(0u), 0u);
      EXPECT_EQ(s->TakePooledProjectile(), 0u);
      const uint32_t barb = s->TakePooledHerfBarb();
      ASSERT_NE(barb, 0u);
      for (int i = 0; i < 3; ++i) EXPECT_NE(s->TakePooledHerfBarb(), 0u);
      EXPECT_EQ(s->TakePooledHerfBarb(), 0u);
      s->ReleasePooledHerfBarb(barb);
      s->ReleasePooledMine(barb);  // not a mine: nothing
      EXPECT_EQ(s->TakePooledHerfBarb(), barb);
    }
    EXPECT_EQ(game::GetNetSession(), nullptr);
    EXPECT_FALSE(game::HasStormSession());
    // Gone with the session: no match to answer.
    EXPECT_EQ(game::GetLocalPersonaQuery(), nullptr);
    EXPECT_EQ(game::GetGameTypeQuery(), nullptr);
    EXPECT_EQ(game::CurrentGameType(), 0);
    EXPECT_FALSE(game::HasGameRuleServices());
    EXPECT_EQ(game::GetPlayerNetLinks().puppetCodes, nullptr);
    EXPECT_EQ(game::GetPuppetModelSource(), nullptr);
    game::SetTeamGame(nullptr);
  });
}

// Skirmish's team-game hooks: a team's clan comes from the session object
// (teams other than 0 and 1, and any team without a session object, stand
// for themselves) and its colour is that clan's tint in the match's record.
class TeamColours : public gametest::GameTest {};

TEST_F(TeamColours, TeamsTakeTheSessionsClansAndTheirTints) {
  RunOnEe([] {
    tools::MPGameSource source;
    source.tints = {{{0.5f, 0.5f, 0.5f, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}}};
    vrk::RefPtr<vrk::RefObject> record(gametest::ReadNamed("mpgame", tools::MPGameRecord(source)));
    MPGame::LoadGameData();
    InstallLevelObjectHooks();
    const game::TeamGame* hooks = game::GetTeamGame();
    ASSERT_TRUE(hooks != nullptr && hooks->teamClan != nullptr && hooks->teamColour != nullptr &&
                hooks->clanColour != nullptr);
    const auto red = [](const vrk::Vector4& c) { return c.x; };
    const auto blue = [](const vrk::Vector4& c) { return c.z; };
    // No session object yet: a team is its own clan.
    EXPECT_EQ(hooks->teamClan(1), 1);
    EXPECT_EQ(blue(hooks->teamColour(1)), 1.0f);
    {
      Match m(1);
      ASSERT_NE(m.session, nullptr);
      const struct {
        uint8_t clan0, clan1;
        int32_t team, clan;
        float r, g, b;
      } cases[] = {
          {1, 0, 0, 1, 0, 0, 1},    // swapped clans
          {1, 0, 1, 0, 1, 0, 0},
          {0, 1, 0, 0, 1, 0, 0},
          {0, 1, 1, 1, 0, 0, 1},
          {2, 2, 1, 2, 0, 1, 0},    // both teams of the third clan
          {0, 1, -1, -1, 0.5f, 0.5f, 0.5f},  // no team: neutral
          {0, 1, 2, 2, 0, 1, 0},    // no team of the session: its own index
          {7, 0, 0, 7, 0.5f, 0.5f, 0.5f},    // a clan past the table: neutral
      };
      for (const auto& c : cases) {
        m.session->ds_desc.m_teamClan = {c.clan0, c.clan1};
        EXPECT_EQ(hooks->teamClan(c.team), c.clan) << "team " << c.team << " clans " << int{c.clan0} << int{c.clan1};
        const vrk::Vector4 colour = hooks->teamColour(c.team);
        EXPECT_EQ(red(colour), c.r) << "team " << c.team;
        EXPECT_EQ(colour.y, c.g) << "team " << c.team;
        EXPECT_EQ(blue(colour), c.b) << "team " << c.team;
        EXPECT_EQ(hooks->clanColour(c.clan).x, c.r) << "clan " << c.clan;
      }
      // What the team objects read through the game's helpers.
      m.session->ds_desc.m_teamClan = {1, 0};
      EXPECT_EQ(game::TeamColour(0).z, 1.0f);
      EXPECT_EQ(game::ClanColour(0).x, 1.0f);
    }
    game::SetTeamGame(nullptr);
    MPGame::UnloadGameData();
  });
}

// The hunter token's carrier queries answer in "hnt" only: the carrier, its
// persona, and who carries it (the game's player code asks the same
// through the installed session).
TEST(HunterToken, CarrierQueriesAnswerInTheHunterGameOnly) {
  RunOnEe([] {
    Match m(5);
    ASSERT_NE(m.local, nullptr);
    EXPECT_TRUE(NetObjectManager::GetHunterTokenCarrier().IsNull()) << "no token yet";
    DOHunterToken* token = Kit::_DO_DOHunterToken::CreateWellKnownDO(Kit::g_hHunterToken);
    ASSERT_TRUE(token != nullptr && token->Publish(0));
    const auto [otherPersona, otherPlayer] = m.Other(0);
    const Kit::DOHandle local = m.local->GetHandle();
    const Kit::DOHandle unknown(Kit::DOHandle::Make(Kit::_DO_DOPlayer::s_uiClassID, 999));
    game::NetSession* s = game::GetNetSession();
    ASSERT_NE(s, nullptr);
    const struct {
      int8_t gameType;
      Kit::DOHandle carrier;
      Kit::DOHandle carrierShown, personaShown;
      bool localCarries, otherCarries;
    } cases[] = {
        {5, Kit::DOHandle(), Kit::DOHandle(), Kit::DOHandle(), false, false},
        {5, local, local, NetObjectManager::GetLocalPersona(), true, false},
        {5, otherPlayer, otherPlayer, otherPersona, false, true},
        {5, unknown, unknown, Kit::DOHandle(), false, false},  // a player not here: no persona
        {0, otherPlayer, Kit::DOHandle(), Kit::DOHandle(), false, false},
        {2, local, Kit::DOHandle(), Kit::DOHandle(), false, false},
    };
    for (const auto& c : cases) {
      m.session->ds_desc.m_gameType = c.gameType;
      token->ds_state.m_hCarrier = c.carrier;
      const std::string at = "game type " + std::to_string(c.gameType) + ", carrier " + std::to_string(c.carrier.GetValue());
      EXPECT_EQ(NetObjectManager::GetHunterTokenCarrier(), c.carrierShown) << at;
      EXPECT_EQ(NetObjectManager::GetHunterTokenCarrierPersona(), c.personaShown) << at;
      EXPECT_EQ(NetObjectManager::IsLocalPlayerHunterTokenCarrier(), c.localCarries) << at;
      EXPECT_EQ(NetObjectManager::IsHunterTokenCarrier(otherPlayer), c.otherCarries) << at;
      EXPECT_EQ(s->IsHunterTokenHolder(local.GetValue()), c.localCarries) << at;
      EXPECT_FALSE(NetObjectManager::IsHunterTokenCarrier(Kit::DOHandle())) << at;
    }
  });
}

// The frame's dataset push: each master of the match's classes sends its
// changed datasets to the stations holding its duplicas, once a change.
TEST(NetObjectManagerFrame, MastersSendWhatChangedToTheirDuplicasEachFrame) {
  RunOnEe([] {
    Match m(1);
    ASSERT_NE(m.local, nullptr);
    auto* other = dynamic_cast<objdup_test::LinkedStation*>(m.kit.AddStation(7));
    ASSERT_NE(other, nullptr);
    auto* persona = dynamic_cast<DOPersona*>(
        Kit::DuplicatedObjectStore::GetInstance()->Find(NetObjectManager::GetLocalPersona()));
    ASSERT_NE(persona, nullptr);
    ASSERT_TRUE(persona->GetDuplicationSet().AddByHandle(other->GetHandle()));
    NetObjectManager::UpdateDataSets();
    const int settled = other->sends;
    NetObjectManager::UpdateDataSets();
    EXPECT_EQ(other->sends, settled) << "nothing changed: nothing goes";
    persona->ds_team.m_value = 1;
    persona->ds_team.MarkChanged();
    NetObjectManager::UpdateDataSets();
    EXPECT_EQ(other->sends, settled + 1) << "the changed team goes";
    EXPECT_EQ(persona->ds_team.m_byChanged, 0);
    NetObjectManager::UpdateDataSets();
    EXPECT_EQ(other->sends, settled + 1) << "once";
    persona->GetDuplicationSet().Remove(other->GetHandle());
  });
}

// The DOPlayer's life as the player code and the round drive it: spawn,
// the published state, a death, leaving the round.
TEST(GameNetSession, TheLocalPlayersLifeAndStateReachItsDataSets) {
  RunOnEe([] {
    Match m(0);
    ASSERT_NE(m.local, nullptr);
    DOPlayer& p = *m.local;
    game::NetSession* s = game::GetNetSession();
    ASSERT_NE(s, nullptr);
    const float at[3] = {1.4f, -2.5f, 90.0f};
    doplayer::Spawn(p, 3, at, 0.5f);
    EXPECT_EQ(p.ds_state.m_state, 1);
    EXPECT_EQ(p.ds_state.m_nSpawnLoadout, 3);
    EXPECT_EQ(p.ds_loadout.m_value, 8);
    EXPECT_EQ(p.ds_pos.m_values[0], 1);
    EXPECT_EQ(p.ds_pos.m_values[1], -3);  // half away from zero
    EXPECT_EQ(p.ds_pos.m_values[2], 90);
    EXPECT_TRUE(doplayer::IsAlive(p));
    EXPECT_EQ(s->LocalSpawnLoadoutIndex(), 3);

    game::NetPlayerObject* object = s->ResolvePlayer(s->LocalPlayer());
    ASSERT_NE(object, nullptr);
    game::PlayerNetState state = object->State();
    EXPECT_EQ(state.state, game::NetPlayerState::kAlive);
    state.position = {10, 20, 30};
    state.rotation = {0, 0, -100};
    state.weapon = 4;
    state.biomodFlags = game::kNetSlowTime;
    state.state = game::NetPlayerState::kInVehicle;
    state.seatFlag = 1;
    state.vehicleHandle = 0x01000003;
    object->Publish(state);
    EXPECT_EQ(p.ds_state.m_state, 3);
    EXPECT_EQ(p.ds_state.m_hVehicle.GetValue(), 0x01000003u);
    EXPECT_EQ(p.ds_weapon.m_value, 4);
    // What the data sets hold reads back as it was published.
    const game::PlayerNetState back = object->State();
    EXPECT_EQ(back.position, state.position);
    EXPECT_EQ(back.rotation[2], -100);
    EXPECT_EQ(back.biomodFlags, game::kNetSlowTime);
    EXPECT_EQ(back.state, game::NetPlayerState::kInVehicle);
    EXPECT_EQ(back.seatFlag, 1);
    // A loadout the player already holds is not asked for again.
    object->AcquireLoadout(3);

    object->SetDead();
    EXPECT_EQ(p.ds_state.m_state, 4);
    EXPECT_EQ(p.ds_state.m_lifeNonce, 1);
    EXPECT_EQ(p.ds_animState.m_value, 5);
    EXPECT_FALSE(doplayer::IsAlive(p));
    // A dead player's publishing does not bring it back to life.
    state.state = game::NetPlayerState::kAlive;
    object->Publish(state);
    EXPECT_EQ(p.ds_state.m_state, 4);
    doplayer::Despawn(p);
    EXPECT_EQ(p.ds_state.m_state, 0);
    EXPECT_EQ(p.ds_state.m_lifeNonce, 1);
  });
}

// ---- the match's spawn markers ----

class SpawnMarkers : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([] { SpawnPointChooser::Create(); });
  }
  void Clear() override {
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    SpawnPointChooser::Destroy();
  }
  vrk::Creature* Place(const char* name, const int32_t* record) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.mainBehavior = [](vrk::Creature*) -> vrk::Behavior* { return new PlayerMarkerNet(); };
    setup.parameters = record;
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }
  std::vector<vrk::Creature*> creatures_;
};

// A marker joins the list its record names (the free list without one), a
// list that does not exist is refused, and a marker that goes leaves its
// list.
TEST_F(SpawnMarkers, EachMarkerJoinsTheListItsRecordNamesWhileItRuns) {
  console::test::RunOnEe([this] {
    const int32_t team0 = 0, team1 = 1, free = 2, wrong = 7;
    Place("red", &team0);
    vrk::Creature* blue = Place("blue", &team1);
    Place("free", &free);
    Place("plain", nullptr);
    Place("stray", &wrong);
    const SpawnPointChooser* chooser = SpawnPointChooser::Get();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->GetCount(SpawnPointChooser::kTeam0), 1);
    EXPECT_EQ(chooser->GetCount(SpawnPointChooser::kTeam1), 1);
    EXPECT_EQ(chooser->GetCount(SpawnPointChooser::kFree), 2);
    creatures_.erase(std::find(creatures_.begin(), creatures_.end(), blue));
    delete blue;
    EXPECT_EQ(chooser->GetCount(SpawnPointChooser::kTeam1), 0);
    // ctf spawns from the team's own list; team 1 has none left.
    vrk::Matrix m;
    ObjectListRecord* map = nullptr;
    EXPECT_TRUE(SpawnPointChooser::ChooseFor(2, m, map, 0));
    EXPECT_FALSE(SpawnPointChooser::ChooseFor(2, m, map, 1));
  });
}

// Without a spawn point the player state says so and births nothing; with
// one but no player class (as under "noplayer") the spawn still counts; a
// request of kind 0 changes nothing.
TEST_F(SpawnMarkers, APlayerStateWithoutASpawnPointSaysSo) {
  console::test::RunOnEe([this] {
    PlayerState state;
    EXPECT_EQ(state.Spawn(SpawnRequest{1, -1}), nullptr);
    EXPECT_EQ(state.GetSpawnState(), PlayerState::kNoSpawnPoint);
    EXPECT_EQ(state.Spawn(SpawnRequest{0, -1}), nullptr);
    EXPECT_EQ(state.GetSpawnState(), PlayerState::kNoSpawnPoint) << "kind 0";
    const int32_t free = 2;
    Place("free", &free);
    EXPECT_EQ(state.Spawn(SpawnRequest{1, -1}), nullptr) << "no class: nobody is born";
    EXPECT_EQ(state.GetSpawnState(), PlayerState::kSpawned);
    state.Despawn();
    EXPECT_EQ(state.GetSpawnState(), PlayerState::kNotSpawned);
  });
}

// ---- the round's screens ----

// A screen of a given type that loads without a package.
class RoundScreen : public UIScreen {
 public:
  explicit RoundScreen(const char* type) : type_(type) {}
  bool Load(UIPackage*) override { return true; }
  const vrk::Symbol* GetTypeSymbol() const override { return &type_; }
  template <int N>
  static UIElement* Make(void*, void*, const UIRecord&) {
    return new RoundScreen(kTypes[N]);
  }
  static constexpr const char* kTypes[] = {"igendgamescreen", "igmpdeathpausescreen", "opt_test_menu"};

 private:
  vrk::Symbol type_;
};

// The in-game set's record and stand-ins for the screens the round opens,
// for the test's length.
class RoundScreens : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([this] {
      HUDManager::TypeTable& table = HUDManager::GetHUDTypeTable();
      const HUDManager::Factory made[] = {&RoundScreen::Make<0>, &RoundScreen::Make<1>, &RoundScreen::Make<2>};
      for (int i = 0; i < 3; ++i) {
        auto it = table.find(vrk::Symbol(RoundScreen::kTypes[i]));
        saved_[i] = it != table.end() ? it->second : nullptr;
        table[vrk::Symbol(RoundScreen::kTypes[i])] = made[i];
      }
      if (HUDManager::Get() == nullptr) {
        HUDManager::Create();
        ownHUD_ = true;
      }
      loader_.held.emplace_back(gametest::ReadNamed("ingamenetscreens", tools::InGameNetScreensRecord("", "")));
      InGameScreens::Init();
    });
  }
  void Clear() override {
    HUDManager::Get()->ClearScreens();
    InGameScreens::Shutdown();
    if (ownHUD_) HUDManager::Destroy();
    HUDManager::TypeTable& table = HUDManager::GetHUDTypeTable();
    for (int i = 0; i < 3; ++i) {
      table.erase(vrk::Symbol(RoundScreen::kTypes[i]));
      if (saved_[i] != nullptr) table[vrk::Symbol(RoundScreen::kTypes[i])] = saved_[i];
    }
  }

  // The HUD's stack, bottom first, by type.
  static std::vector<std::string> Stack() {
    std::vector<std::string> out;
    const HUDManager* hud = HUDManager::Get();
    for (int32_t i = 0; i < hud->GetScreenCount(); ++i) out.push_back(hud->GetScreen(i)->GetTypeSymbol()->GetText());
    return out;
  }

  HUDManager::Factory saved_[3] = {};
  bool ownHUD_ = false;
};

// The round ends while the player chooses or plays: its screen replaces
// whatever was up. However the next round begins (the map goes, or the
// player chooses again on the same one), nothing of the last round's end
// stays on the HUD, nor anything opened over it.
TEST_F(RoundScreens, TheEndOfTheRoundShowsUntilTheNextRoundAndLeavesNothingBehind) {
  using Types = std::vector<std::string>;
  const struct {
    const char* next;
    int32_t state;
    Types after;
  } cases[] = {
      {"the map unloads", IGOLocalPlayer::kIdle, {}},
      {"the player chooses again", IGOLocalPlayer::kChoosing, {"igmpdeathpausescreen"}},
  };
  RunOnEe([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.next);
      Match m(1);
      ASSERT_NE(m.local, nullptr);
      IGOLocalPlayer* player = IGOLocalPlayer::Get();
      ASSERT_NE(player, nullptr);
      player->SetState(IGOLocalPlayer::kChoosing);
      EXPECT_EQ(Stack(), (Types{"igmpdeathpausescreen"}));
      m.session->ds_map.m_roundState = 1;
      player->Update(0.02f);
      ASSERT_EQ(player->GetState(), IGOLocalPlayer::kRoundOver);
      EXPECT_EQ(Stack(), (Types{"igendgamescreen"}));
      EXPECT_EQ(InGameScreens::GetPushedCount(), 1);
      // Something opened over it that is not one of the in-game set's.
      ASSERT_EQ(HUDManager::Get()->PushScreen(vrk::Symbol("opt_test_menu")), 1);
      m.session->ds_map.m_roundState = 0;
      player->SetState(c.state);
      EXPECT_EQ(Stack(), c.after);
      EXPECT_EQ(InGameScreens::GetPushedCount(), static_cast<int32_t>(c.after.size()));
      player->SetState(IGOLocalPlayer::kIdle);
      EXPECT_EQ(Stack(), Types{});
    }
  });
}

// ---- launches on the pools of a network game ----

struct Idle : vrk::Behavior {};

// A match's session with the programs' weapon hooks, a thrower in a region
// and the classes a player launches: a grenade, a missile and a riot wall.
class PooledLaunches : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([this] {
      vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
      vrk::RegisterBehaviorFactory(registry, vrk::Symbol("grenade"), &game::GrenadeFactory);
      vrk::RegisterBehaviorFactory(registry, vrk::Symbol("missile"), &game::MissileFactory);
      vrk::RegisterBehaviorFactory(registry, vrk::Symbol("riotwall"), &game::RiotWallFactory);
      vrk::RegisterBehaviorFactory(registry, vrk::Symbol("proxmine"), &game::ProxMineFactory);
      // A frag grenade's own damageable ends it; a flash bang goes at once.
      tools::GrenadeRecordDef frag;
      frag.type = 1;
      frag.damageable = true;
      Define("frag", "grenade", tools::GrenadeRecord(frag));
      tools::GrenadeRecordDef flash;
      flash.type = 3;
      Define("flash", "grenade", tools::GrenadeRecord(flash));
      Define("rocket", "missile", tools::MissileRecord(tools::MissileRecordDef{}));
      Define("wall", "riotwall", tools::RiotWallRecord(tools::RiotWallDefinition{}));
      tools::MineDefinition mine;
      mine.health = 10.0f;
      Define("mine", "proxmine", tools::MineRecord(mine));
      region_ = new vrk::Region(vrk::Symbol("range"));
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("thrower");
      setup.region = region_.Get();
      setup.mainBehavior = [](vrk::Creature*) -> vrk::Behavior* { return new Idle; };
      thrower_ = new vrk::Creature(setup);
      game::InstallWeaponNetworkHooks();
    });
  }
  void Clear() override {
    vrk::ProcessKillList();
    for (vrk::Creature* c : launched_) delete c;
    launched_.clear();
    delete thrower_;
    region_ = nullptr;
    game::SetMissileNetwork(nullptr);
    game::SetAttackDroneNetwork(nullptr);
    game::SetDeviceNetwork(nullptr);
    game::SetHerfNetwork(nullptr);
  }
  void Define(const char* name, const char* behaviour, const tools::TuneRecord& record) {
    loader_.held.emplace_back(gametest::ReadNamed(name, record));
    tools::ClassTemplate t;
    t.behaviorType = behaviour;
    ASSERT_NE(loader_.Class(name, t), nullptr);
  }
  // A launch as the weapons make it: thrown, or fired in the local mode.
  vrk::Creature* Launch(const char* className) {
    vrk::Creature* c =
        std::string(className) == "rocket"
            ? game::SpawnProjectile(thrower_, className, vrk::Vector3(0, 0, 10), vrk::Vector3(1, 0, 0), vrk::Vector3(),
                                    vrk::Vector3(), nullptr, nullptr, game::LocalLaunchMode())
            : game::SpawnGrenade(thrower_, className, vrk::Vector3(0, 0, 10), vrk::Vector3(0, 100, 100));
    if (c != nullptr) launched_.push_back(c);
    return c;
  }
  // The pooled object a launched creature carries.
  static uint32_t PooledOf(vrk::Creature* c) {
    const vrk::Behavior* main = c->GetMainBehavior();
    if (const auto* g = dynamic_cast<const game::Grenade*>(main)) return g->GetPooledProjectile();
    if (const auto* m = dynamic_cast<const game::Missile*>(main)) return m->GetPooledProjectile();
    if (const auto* w = dynamic_cast<const game::RiotWall*>(main)) return w->GetNetworkHandle();
    return 0;
  }
  // The ends of an object: a grenade explodes, a missile detonates, a wall
  // dies of its damage; any of them may be removed with its creature.
  enum End { kExplodes, kRemoved };
  void Finish(vrk::Creature* c, End end) {
    if (end == kRemoved) {
      launched_.erase(std::find(launched_.begin(), launched_.end(), c));
      delete c;
      return;
    }
    vrk::Behavior* main = c->GetMainBehavior();
    if (auto* g = dynamic_cast<game::Grenade*>(main)) {
      g->Explode();
      // A frag's damageable takes its blast and removes it in its own time.
      float dt = 0.1f;
      for (int i = 0; i < 100 && (c->GetStateWord() & vrk::Creature::kQueuedForDeletion) == 0; ++i)
        c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
    }
    if (auto* m = dynamic_cast<game::Missile*>(main)) m->Detonate();
    if (dynamic_cast<game::RiotWall*>(main) != nullptr) {
      game::DamageInfo info;
      info.type = 1;
      info.amount = 1.0e6f;
      c->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, &info));
    }
    // The frame's end: killed creatures leave the world (kept until the
    // test ends), queued ones go.
    vrk::ProcessKillList();
    if ((c->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0)
      launched_.erase(std::find(launched_.begin(), launched_.end(), c));
    vrk::DeletePendingCreatures();
  }
  static DOProjectile* ProjectileDO(uint32_t handle) {
    return dynamic_cast<DOProjectile*>(Kit::DuplicatedObjectStore::GetInstance()->Find(Kit::DOHandle(handle)));
  }

  vrk::RefPtr<vrk::Region> region_;
  vrk::Creature* thrower_ = nullptr;
  std::vector<vrk::Creature*> launched_;
};

// Eleven grenades or missiles one after another all fly, each ended before
// the next: the pool of ten hands the first one's object out again, idle
// again (its state was reset as the first ended), whichever way it ended.
TEST_F(PooledLaunches, MoreLaunchesThanThePoolHoldsFlyWhileTheEarlierOnesEnded) {
  const struct {
    const char* what;
    const char* launched[2];  // alternating
    End end;
  } cases[] = {
      {"grenades that explode", {"frag", "frag"}, kExplodes},
      {"flash bangs that go off", {"flash", "flash"}, kExplodes},
      {"missiles that detonate", {"rocket", "rocket"}, kExplodes},
      {"grenades and missiles removed", {"frag", "rocket"}, kRemoved},
      {"grenades and missiles that go off", {"rocket", "frag"}, kExplodes},
  };
  RunOnEe([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Match m(1);
      ASSERT_NE(m.local, nullptr);
      std::vector<uint32_t> handles;
      for (int i = 0; i < 11; ++i) {
        vrk::Creature* launched = Launch(c.launched[i % 2]);
        ASSERT_NE(launched, nullptr) << "launch " << i + 1;
        const uint32_t handle = PooledOf(launched);
        ASSERT_NE(ProjectileDO(handle), nullptr) << "launch " << i + 1 << " carries a pooled projectile";
        handles.push_back(handle);
        // What a launch publishes, which its end takes back.
        ProjectileDO(handle)->ds_state.m_state = 1;
        ProjectileDO(handle)->ds_state.m_stickyPos.kind = 2;
        Finish(launched, c.end);
        EXPECT_EQ(ProjectileDO(handle)->ds_state.m_state, 0) << "launch " << i + 1;
        EXPECT_EQ(ProjectileDO(handle)->ds_state.m_stickyPos.kind, 0u) << "launch " << i + 1;
      }
      EXPECT_EQ(std::set<uint32_t>(handles.begin(), handles.begin() + 10).size(), 10u) << "round robin";
      EXPECT_EQ(handles[10], handles[0]) << "the eleventh reuses the first";
    }
  });
}

// With all ten projectiles alive neither a grenade nor a missile is made
// (nothing is created in its place) until one of them ends; its object is
// the one handed out next. Riot walls draw on their own pool of four, and
// drone swarms on theirs, in the same way.
TEST_F(PooledLaunches, RunningOutWhileAllAreAliveRefusesUntilOneEnds) {
  RunOnEe([&] {
    Match m(1);
    ASSERT_NE(m.local, nullptr);
    std::vector<vrk::Creature*> live;
    for (int i = 0; i < 10; ++i) {
      live.push_back(Launch(i % 2 == 0 ? "frag" : "rocket"));
      ASSERT_NE(live.back(), nullptr) << "launch " << i + 1;
    }
    const size_t made = launched_.size();
    EXPECT_EQ(Launch("frag"), nullptr);
    EXPECT_EQ(Launch("rocket"), nullptr);
    EXPECT_EQ(launched_.size(), made);
    // The walls come from their own pool, not from the projectiles'.
    std::vector<vrk::Creature*> walls;
    for (int i = 0; i < 4; ++i) {
      walls.push_back(Launch("wall"));
      ASSERT_NE(walls.back(), nullptr) << "wall " << i + 1;
      EXPECT_TRUE(Kit::DOHandle(PooledOf(walls.back())).IsA(Kit::_DO_DORiotWall::s_uiClassID));
    }
    EXPECT_EQ(Launch("wall"), nullptr);
    const uint32_t missile = PooledOf(live[3]);
    Finish(live[3], kExplodes);
    vrk::Creature* next = Launch("frag");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(PooledOf(next), missile);
    EXPECT_EQ(Launch("rocket"), nullptr);
    const uint32_t wall = PooledOf(walls[1]);
    Finish(walls[1], kExplodes);
    vrk::Creature* rebuilt = Launch("wall");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(PooledOf(rebuilt), wall);
    const uint32_t removed = PooledOf(walls[2]);
    Finish(walls[2], kRemoved);
    rebuilt = Launch("wall");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(PooledOf(rebuilt), removed);
    // The swarms' pool of four through the hooks the programs install.
    const game::AttackDroneNetwork* drones = game::GetAttackDroneNetwork();
    ASSERT_NE(drones, nullptr);
    ASSERT_NE(drones->release, nullptr);
    std::vector<uint32_t> swarms;
    for (int i = 0; i < 4; ++i) swarms.push_back(game::TakePooledDroneSwarm());
    EXPECT_EQ(std::count(swarms.begin(), swarms.end(), 0u), 0);
    EXPECT_EQ(game::TakePooledDroneSwarm(), 0u);
    drones->release(swarms[2]);
    EXPECT_EQ(game::TakePooledDroneSwarm(), swarms[2]);
  });
}

// A wall lives on the riot wall its pool handed it: the deploy stands it
// for the local team at its place and publishes that, a death or a
// removal sets it idle and gives it back, and no handle fails to resolve
// on the way.
TEST_F(PooledLaunches, AWallDeploysAndEndsOnItsPooledRiotWall) {
  RunOnEe([&] {
    Match m(1);
    ASSERT_NE(m.local, nullptr);
    for (const End end : {kExplodes, kRemoved}) {
      SCOPED_TRACE(end == kExplodes ? "dies" : "removed");
      Kit::SystemError::ClearLastError();
      vrk::Creature* wall = Launch("wall");
      ASSERT_NE(wall, nullptr);
      const uint32_t handle = PooledOf(wall);
      auto* net = dynamic_cast<DORiotWall*>(Kit::DuplicatedObjectStore::GetInstance()->Find(Kit::DOHandle(handle)));
      ASSERT_NE(net, nullptr);
      const auto* behaviour = dynamic_cast<const game::RiotWall*>(wall->GetMainBehavior());
      EXPECT_EQ(net->ds_state.m_state, behaviour->GetTeam() == 1 ? 2 : 1);
      EXPECT_EQ(net->ds_state.m_pos, (NetPos3{0, 0, 10}));
      EXPECT_EQ(net->ds_state.m_byChanged, 1) << "marked for its update";
      net->ds_state.ClearChanged();
      Finish(wall, end);
      EXPECT_EQ(net->ds_state.m_state, 0);
      EXPECT_EQ(net->ds_state.m_byChanged, 1);
      EXPECT_NE(Kit::SystemError::GetLastError(), Kit::DORef::kErrNotFound);
      EXPECT_NE(Kit::SystemError::GetLastError(), Kit::DORef::kErrMismatchedType);
      // Back in the pool: the four takes of the pool find it again.
      std::vector<uint32_t> taken;
      for (int i = 0; i < 4; ++i) taken.push_back(game::TakePooledRiotWall());
      EXPECT_NE(std::find(taken.begin(), taken.end(), handle), taken.end());
      for (uint32_t h : taken) game::GetDeviceNetwork()->releaseRiotWall(h);
    }
  });
}

// A thrown mine is placed on the mine its pool handed it: armed where it
// was born, its thrower its host, and idle again and back in the pool once
// it has exploded or been removed; with every mine placed, no more is
// thrown.
TEST_F(PooledLaunches, AMineIsPlacedOnItsPooledMine) {
  RunOnEe([&] {
    Match m(1);
    ASSERT_NE(m.local, nullptr);
    for (const End end : {kExplodes, kRemoved}) {
      SCOPED_TRACE(end == kExplodes ? "explodes" : "removed");
      vrk::Creature* placed = Launch("mine");
      ASSERT_NE(placed, nullptr);
      const auto* behaviour = dynamic_cast<const game::ProxMine*>(placed->GetMainBehavior());
      ASSERT_NE(behaviour, nullptr);
      const uint32_t handle = behaviour->GetNetworkHandle();
      auto* net = dynamic_cast<DOMine*>(Kit::DuplicatedObjectStore::GetInstance()->Find(Kit::DOHandle(handle)));
      ASSERT_NE(net, nullptr);
      EXPECT_TRUE(net->IsADuplicationMaster());
      EXPECT_EQ(net->ds_state.m_state, DOMine::kArmed);
      EXPECT_EQ(net->ds_state.m_stickyPos.kind, 2u) << "in the world";
      EXPECT_EQ(net->ds_state.m_stickyPos.position, (NetPos3{0, 0, 10}));
      if (end == kExplodes) {
        game::DamageInfo info;
        info.type = 1;
        info.amount = 1.0e6f;
        placed->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, &info));
      }
      Finish(placed, end);
      EXPECT_EQ(net->ds_state.m_state, DOMine::kInactive);
      std::vector<uint32_t> taken;
      for (int i = 0; i < 8; ++i) taken.push_back(game::TakePooledMine());
      EXPECT_NE(std::find(taken.begin(), taken.end(), handle), taken.end()) << "back in the pool";
      EXPECT_EQ(Launch("mine"), nullptr) << "none free";
      for (uint32_t h : taken) game::GetDeviceNetwork()->releaseMine(h);
    }
  });
}

// A drone swarm deployed here lives on the swarm object its pool handed
// it: deployed for the local team where it settled, moved with it at the
// end of each tick, dead where it was (idle again) when it destroys itself,
// or idle without a word when it is removed, and back in the pool.
TEST_F(PooledLaunches, ASwarmLivesOnItsPooledSwarmObject) {
  RunOnEe([&] {
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("attackdrone"), &game::AttackDroneFactory);
    tools::AttackDroneSource source;
    source.droneletClass = "";
    Define("drone", "attackdrone", tools::AttackDroneRecord(source));
    Match m(1);
    ASSERT_NE(m.local, nullptr);
    for (const End end : {kExplodes, kRemoved}) {
      SCOPED_TRACE(end == kExplodes ? "destroys itself" : "removed");
      const uint32_t entry = game::TakePooledDroneSwarm();
      auto* net = dynamic_cast<DOAttackDrones*>(Kit::DuplicatedObjectStore::GetInstance()->Find(Kit::DOHandle(entry)));
      ASSERT_NE(net, nullptr);
      auto* record = new game::AttackDroneCreationRecord();
      record->fields.deployer = thrower_;
      record->fields.networkObject = entry;
      vrk::Creature* swarm = vrk::CreateCreature("drone", vrk::Vector3(0, 0, 10), vrk::Vector3(), vrk::Vector3::kOne,
                                                 record, vrk::String("birthed attack drone"), nullptr, thrower_);
      ASSERT_NE(swarm, nullptr);
      launched_.push_back(swarm);
      EXPECT_EQ(net->ds_state.m_state, DOAttackDrones::kDeployedByTeam0) << "the local team (none in this match: 0)";
      const vrk::Vector4& at = swarm->GetPosition();
      EXPECT_EQ(net->ds_pos.m_values[2], static_cast<int16_t>(std::lround(at.z)));
      swarm->SetPosition(vrk::Vector4(at.x + 30.0f, at.y, at.z, 1.0f));
      float dt = 0.02f;
      swarm->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
      EXPECT_EQ(net->ds_pos.m_values[0], static_cast<int16_t>(std::lround(swarm->GetPosition().x)));
      if (end == kExplodes) {
        swarm->SendMessage(vrk::CreatureMessage(game::kSelfDestructId, 0, nullptr));
        EXPECT_EQ(net->ds_state.m_state, DOAttackDrones::kInactive);
        vrk::ProcessKillList();
        launched_.erase(std::find(launched_.begin(), launched_.end(), swarm));
        vrk::DeletePendingCreatures();
      } else {
        Finish(swarm, kRemoved);
        EXPECT_EQ(net->ds_state.m_state, DOAttackDrones::kInactive);
      }
      std::vector<uint32_t> taken;
      for (int i = 0; i < 4; ++i) taken.push_back(game::TakePooledDroneSwarm());
      EXPECT_NE(std::find(taken.begin(), taken.end(), entry), taken.end()) << "back in the pool";
      for (uint32_t h : taken) game::GetAttackDroneNetwork()->release(h);
    }
  });
}

// Another station's devices as this station shows them, each through its
// avatar's behaviour: no avatar while idle, one of the match data's class
// where the device is once it is active (born once, with the handle in its
// name), none once it is idle again; a device mastered here has no game
// object of this kind.
class DeviceAvatars : public PooledLaunches {
 protected:
  void SetUp() override {
    PooledLaunches::SetUp();
    RunOnEe([this] {
      vrk::BehaviorRegistry* registry = vrk::BehaviorRegistry::Get();
      deviceavatars::Register();
      vrk::RegisterBehaviorFactory(registry, vrk::Symbol("squib"), &game::SquibFactory);
      Define("blast", "squib", tools::SquibRecord(tools::SquibRecordDef{}));
      Define("wall_avatar", "riotwallavatar", tools::RiotWallRecord(tools::RiotWallDefinition{}));
      tools::MineDefinition shown;
      shown.triggerRadius = 12.0f;
      shown.explosionClass = "blast";
      shown.warningFadeTime = 0.5f;
      Define("mine_avatar", "mineavatar", tools::MineRecord(shown));
      tools::HerfBarbDefinition barb;
      barb.blastSquib = "blast";
      Define("barb_avatar", "herfbarbavatar", tools::HerfBarbRecord(barb));
      tools::AttackDroneSource drones;
      drones.droneletClass = "";
      drones.maxDrones = 3;
      drones.fireInterval = 0.2f;
      drones.searchRadius = 100.0f;
      Define("drones_avatar", "attackdronesavatar", tools::AttackDroneRecord(drones));
      tools::MPGameSource source;
      source.riotWallClass = "wall_avatar";
      source.mineClass = "mine_avatar";
      source.herfBarbClass = "barb_avatar";
      source.droneClass = "drones_avatar";
      data_ = vrk::RefPtr<vrk::RefObject>(gametest::ReadNamed("mpgame", tools::MPGameRecord(source)));
      MPGame::LoadGameData();
      vrk::InstallCreatureFrameCounter(&s_frame);
    });
  }
  void Clear() override {
    vrk::InstallCreatureFrameCounter(nullptr);
    MPGame::UnloadGameData();
    data_ = nullptr;
    PooledLaunches::Clear();
  }
  template <class DO>
  static DO* Duplica(uint32_t serial) {
    auto* o = Kit::DOCore::CreateDuplicaInstance(Kit::DOHandle::Make(DO::s_uiClassID, serial), objdup_test::Station(2), 2);
    return o != nullptr && o->StartAddDuplica(nullptr, objdup_test::Station(2)) ? static_cast<DO*>(o) : nullptr;
  }
  static void Frame(float dt = 1.0f / 60.0f) {
    sweeps::CreateAllDuplicaGameObjects();
    sweeps::UpdateAllGameObjects(dt);
    vrk::ProcessKillList();
  }
  // One process step and end of tick of a creature, as its frame gives it.
  static void Step(vrk::Creature* c, float dt = 1.0f / 60.0f) {
    ++s_frame;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
  }
  static bool Queued(const vrk::Creature* c) { return (c->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0; }
  template <class B>
  static B* Behaviour(IGameObject* igo) {
    return igo != nullptr && igo->GetAvatar() != nullptr ? dynamic_cast<B*>(igo->GetAvatar()->GetMainBehavior()) : nullptr;
  }
  vrk::RefPtr<vrk::RefObject> data_;
  static inline uint32_t s_frame = 0;
};

TEST_F(DeviceAvatars, ShowWhileActiveAndGoWhenIdle) {
  RunOnEe([&] {
    Match m(1);
    ASSERT_NE(m.local, nullptr);
    ASSERT_NE(m.kit.AddStation(2), nullptr);
    auto* wall = Duplica<DORiotWall>(0x400);
    auto* mine = Duplica<DOMine>(0x401);
    auto* barb = Duplica<DOHerfBarb>(0x402);
    auto* drones = Duplica<DOAttackDrones>(0x403);
    ASSERT_TRUE(wall != nullptr && mine != nullptr && barb != nullptr && drones != nullptr);
    Frame();
    const std::vector<std::pair<Kit::DuplicatedObject*, const char*>> devices = {
        {wall, "RiotWallAvatar"}, {mine, "MineAvatar"}, {barb, "HerfBarbAvatar"}, {drones, "AttackDronesAvatar"}};
    for (const auto& [device, prefix] : devices) {
      ASSERT_NE(IGameObject::Find(device->GetHandle()), nullptr) << prefix;
      EXPECT_EQ(IGameObject::Find(device->GetHandle())->GetAvatar(), nullptr) << prefix << " idle";
    }
    wall->ds_state.m_state = DORiotWall::kStandingForTeam1;
    wall->ds_state.m_pos = NetPos3{3, -4, 5};
    wall->ds_state.m_rotZ = 0.5f;
    mine->ds_state.m_state = DOMine::kArmed;
    mine->ds_state.m_stickyPos.kind = 2;
    mine->ds_state.m_stickyPos.position = NetPos3{-1, 2, 0};
    barb->ds_state.m_state = DOHerfBarb::kAttached;
    barb->ds_state.m_stickyPos.kind = 2;
    barb->ds_state.m_stickyPos.position = NetPos3{7, 7, 1};
    drones->ds_state.m_state = DOAttackDrones::kDeployedByTeam1;
    drones->ds_pos.m_values[0] = 20;
    Frame();
    std::vector<vrk::Creature*> avatars;
    for (const auto& [device, prefix] : devices) {
      vrk::Creature* avatar = IGameObject::Find(device->GetHandle())->GetAvatar();
      ASSERT_NE(avatar, nullptr) << prefix;
      char name[48];
      std::snprintf(name, sizeof name, "%s%08x", prefix, device->GetHandle().GetValue());
      EXPECT_EQ(std::string(avatar->GetName().GetText()), name);
      avatars.push_back(avatar);
    }
    EXPECT_EQ(avatars[0]->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(avatars[0]->GetOrientation().z, 0.5f);
    EXPECT_EQ(avatars[1]->GetPosition().y, 2.0f) << "the mine where its place says";
    EXPECT_EQ(avatars[2]->GetPosition().x, 7.0f);
    auto* wallAvatar = Behaviour<deviceavatars::RiotWallAvatar>(IGameObject::Find(wall->GetHandle()));
    auto* mineAvatar = Behaviour<deviceavatars::MineAvatar>(IGameObject::Find(mine->GetHandle()));
    auto* barbAvatar = Behaviour<deviceavatars::HerfBarbAvatar>(IGameObject::Find(barb->GetHandle()));
    auto* dronesAvatar = Behaviour<deviceavatars::AttackDronesAvatar>(IGameObject::Find(drones->GetHandle()));
    ASSERT_TRUE(wallAvatar != nullptr && mineAvatar != nullptr && barbAvatar != nullptr && dronesAvatar != nullptr);
    EXPECT_NE(wallAvatar->GetDeployHelper(), nullptr);
    EXPECT_NE(mineAvatar->GetComponent(), nullptr);
    EXPECT_NE(barbAvatar->GetFx(), nullptr);
    ASSERT_NE(dronesAvatar->GetSwarm(), nullptr);
    EXPECT_EQ(dronesAvatar->GetSwarm()->GetCount(), 3);
    EXPECT_EQ(dronesAvatar->GetGroup(), deviceavatars::AttackDronesAvatar::kGroupOfTeam1) << "tdm, team 1's drones";
    Step(avatars[3]);
    EXPECT_EQ(avatars[3]->GetPosition().x, 20.0f) << "the swarm goes where its object says";
    Frame();
    for (size_t i = 0; i < avatars.size(); ++i)
      EXPECT_EQ(IGameObject::Find(devices[i].first->GetHandle())->GetAvatar(), avatars[i]) << "born once";
    wall->ds_state.m_state = DORiotWall::kInactive;
    mine->ds_state.m_state = DOMine::kInactive;
    barb->ds_state.m_state = DOHerfBarb::kInactive;
    drones->ds_state.m_state = DOAttackDrones::kInactive;
    Frame();
    for (size_t i = 0; i < avatars.size(); ++i) {
      EXPECT_EQ(IGameObject::Find(devices[i].first->GetHandle())->GetAvatar(), nullptr) << devices[i].second;
      EXPECT_TRUE(Queued(avatars[i])) << devices[i].second;
    }
    // Standing again: a new avatar.
    wall->ds_state.m_state = DORiotWall::kStandingForTeam0;
    Frame();
    EXPECT_NE(IGameObject::Find(wall->GetHandle())->GetAvatar(), nullptr);
    // This station's own devices are shown by the creatures that made them.
    const uint32_t own = game::TakePooledRiotWall();
    ASSERT_NE(own, 0u);
    Frame();
    EXPECT_EQ(IGameObject::Find(Kit::DOHandle(own)), nullptr);
    game::GetDeviceNetwork()->releaseRiotWall(own);
    vrk::DeletePendingCreatures();
  });
}

// The broadcast group a swarm's avatar hunts in, by game type and its
// team: every player's in deathmatch, the other team's otherwise; one of
// no team outside deathmatch goes at birth.
TEST_F(DeviceAvatars, ASwarmHuntsTheOtherTeamOrEveryoneInDeathmatch) {
  using A = deviceavatars::AttackDronesAvatar;
  const struct {
    int8_t gameType;
    int32_t team;
    int32_t group;  // kGroupNone: deleted
  } cases[] = {{0, 0, A::kGroupEveryone}, {0, 2, A::kGroupEveryone}, {1, 0, A::kGroupOfTeam0},
               {1, 1, A::kGroupOfTeam1},  {1, 2, A::kGroupNone},      {1, -1, A::kGroupNone}};
  RunOnEe([&] {
    Match m(1);
    ASSERT_NE(m.local, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE("game type " + std::to_string(c.gameType) + " team " + std::to_string(c.team));
      m.session->ds_desc.m_gameType = c.gameType;
      auto* record = new deviceavatars::Parameters;
      record->team = c.team;
      vrk::Creature* avatar = vrk::CreateCreature("drones_avatar", vrk::Vector3(), vrk::Vector3(), vrk::Vector3::kOne,
                                                  record, vrk::String("swarm"), nullptr, thrower_);
      ASSERT_NE(avatar, nullptr);
      launched_.push_back(avatar);
      const auto* swarm = dynamic_cast<const A*>(avatar->GetMainBehavior());
      ASSERT_NE(swarm, nullptr);
      EXPECT_EQ(swarm->GetGroup(), c.group);
      EXPECT_EQ(Queued(avatar), c.group == A::kGroupNone);
      EXPECT_EQ(swarm->GetSwarm() != nullptr, c.group != A::kGroupNone);
    }
  });
}

// The masters' events as they arrive here reach the avatars: a wall
// collapses, a barb zaps the local player and blows up, a swarm is
// dismissed, a mine explodes into its record's squib for its owner, and a
// disarmed mine, no longer its game object's, fades out over its record's
// time and then goes by itself.
TEST_F(DeviceAvatars, TheMastersEventsReachTheAvatars) {
  RunOnEe([&] {
    Match m(1);
    ASSERT_NE(m.local, nullptr);
    ASSERT_NE(m.kit.AddStation(2), nullptr);
    auto* wall = Duplica<DORiotWall>(0x410);
    auto* barb = Duplica<DOHerfBarb>(0x411);
    auto* drones = Duplica<DOAttackDrones>(0x412);
    auto* exploding = Duplica<DOMine>(0x413);
    auto* disarmed = Duplica<DOMine>(0x414);
    auto* farOff = Duplica<DOMine>(0x415);
    auto* near = Duplica<DOMine>(0x416);
    ASSERT_TRUE(wall && barb && drones && exploding && disarmed && farOff && near);
    wall->ds_state.m_state = DORiotWall::kStandingForTeam0;
    barb->ds_state.m_state = DOHerfBarb::kAttached;
    drones->ds_state.m_state = DOAttackDrones::kDeployedByTeam0;
    const Kit::DOHandle owner = m.Other(1).first;
    for (DOMine* mine : {exploding, disarmed, farOff, near}) {
      mine->ds_state.m_state = DOMine::kArmed;
      mine->ds_state.m_stickyPos.kind = 2;
      mine->ds_persona.m_hPersona = owner;
    }
    Frame();
    auto* wallAvatar = Behaviour<deviceavatars::RiotWallAvatar>(IGameObject::Find(wall->GetHandle()));
    auto* barbAvatar = Behaviour<deviceavatars::HerfBarbAvatar>(IGameObject::Find(barb->GetHandle()));
    auto* dronesAvatar = Behaviour<deviceavatars::AttackDronesAvatar>(IGameObject::Find(drones->GetHandle()));
    ASSERT_TRUE(wallAvatar != nullptr && barbAvatar != nullptr && dronesAvatar != nullptr);
    // The local player, whom the barb zaps.
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("me");
    setup.region = region_.Get();
    setup.position = vrk::Vector4(0.0f, 0.0f, 500.0f, 1.0f);
    vrk::Creature me(setup);
    vrk::AddPlayerCreature(&me);
    // A barb stuck on the local player: not drawn here, and it rides on
    // the player at the end of each tick.
    auto* stuck = Duplica<DOHerfBarb>(0x417);
    ASSERT_NE(stuck, nullptr);
    stuck->ds_state.m_state = DOHerfBarb::kAttached;
    stuck->ds_state.m_stickyPos.kind = 3;
    stuck->ds_state.m_stickyPos.attached = m.local->GetHandle();
    stuck->ds_state.m_stickyPos.position = NetPos3{99, 99, 99};  // not read for the local player
    Frame();
    vrk::Creature* rider = IGameObject::Find(stuck->GetHandle())->GetAvatar();
    ASSERT_NE(rider, nullptr);
    EXPECT_NE(rider->GetStateWord() & vrk::Creature::kOutOfWorld, 0u);
    me.SetPosition(vrk::Vector4(10.0f, -5.0f, 500.0f, 1.0f));
    me.UpdateTransform();
    Step(rider);
    EXPECT_NEAR(rider->GetPosition().x, 10.0f, 1e-3f);
    EXPECT_NEAR(rider->GetPosition().y, -5.0f, 1e-3f);
    EXPECT_NEAR(rider->GetPosition().z, 560.0f, 1e-3f) << "60 above the player's origin";
    me.SetPosition(vrk::Vector4(0.0f, 0.0f, 500.0f, 1.0f));
    // The local player sets a mine off within its record's trigger radius
    // (12): its avatar asks the mine's master; not a team mate of the
    // mine's owner.
    auto* farMine = Behaviour<deviceavatars::MineAvatar>(IGameObject::Find(farOff->GetHandle()));
    auto* nearMine = Behaviour<deviceavatars::MineAvatar>(IGameObject::Find(near->GetHandle()));
    ASSERT_TRUE(farMine != nullptr && nearMine != nullptr);
    me.SetPosition(vrk::Vector4(0.0f, 12.5f, 0.0f, 1.0f));
    Step(IGameObject::Find(farOff->GetHandle())->GetAvatar());
    EXPECT_EQ(farMine->GetDetonationRequests(), 0) << "12.5 away";
    me.SetPosition(vrk::Vector4(0.0f, 11.5f, 0.0f, 1.0f));
    Step(IGameObject::Find(near->GetHandle())->GetAvatar());
    EXPECT_EQ(nearMine->GetDetonationRequests(), 1) << "11.5 away";
    game::GetNetSession()->SetPersonaTeam(game::GetNetSession()->LocalPersona(), 1);
    Step(IGameObject::Find(near->GetHandle())->GetAvatar());
    EXPECT_EQ(nearMine->GetDetonationRequests(), 1) << "the owner's team mate";
    me.SetPosition(vrk::Vector4(0.0f, 0.0f, 500.0f, 1.0f));
    wall->RMCDie();
    EXPECT_TRUE(wallAvatar->HasCollapsed());
    Kit::DOHandle target = m.local->GetHandle();
    barb->RMCZapTarget(target);
    EXPECT_EQ(barbAvatar->GetLastZapped(), &me);
    barb->RMCDie();
    EXPECT_TRUE(barbAvatar->IsDead());
    drones->RMCDie();
    EXPECT_TRUE(dronesAvatar->IsDismissed());

    vrk::Creature* explodingAvatar = IGameObject::Find(exploding->GetHandle())->GetAvatar();
    auto* explodingMine = Behaviour<deviceavatars::MineAvatar>(IGameObject::Find(exploding->GetHandle()));
    ASSERT_NE(explodingMine, nullptr);
    exploding->RMCExplode(NetPos3{4, 5, 6});
    vrk::Creature* squib = explodingMine->GetSquib();
    ASSERT_NE(squib, nullptr) << "the record's squib went off";
    EXPECT_EQ(squib->GetPosition().z, 6.0f);
    const auto* blast = dynamic_cast<const game::Squib*>(squib->GetMainBehavior());
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(blast->GetSourceId()), owner.GetValue()) << "its damage is the mine owner's";
    exploding->ds_state.m_state = DOMine::kInactive;
    Frame();
    EXPECT_TRUE(Queued(explodingAvatar));

    IGameObject* disarmedObject = IGameObject::Find(disarmed->GetHandle());
    vrk::Creature* fading = disarmedObject->GetAvatar();
    auto* mineAvatar = Behaviour<deviceavatars::MineAvatar>(disarmedObject);
    ASSERT_NE(mineAvatar, nullptr);
    disarmed->RMCDisarm();
    EXPECT_TRUE(mineAvatar->IsDisarmed());
    EXPECT_EQ(disarmedObject->GetAvatar(), nullptr) << "the game object let it go";
    disarmed->ds_state.m_state = DOMine::kInactive;
    Frame();
    EXPECT_FALSE(Queued(fading)) << "it fades first";
    ASSERT_NE(mineAvatar->GetComponent()->GetFade(), nullptr);
    for (int i = 0; i < 20; ++i) Step(fading, 0.02f);
    EXPECT_FALSE(Queued(fading)) << "0.4 s of 0.5";
    for (int i = 0; i < 6; ++i) Step(fading, 0.02f);
    EXPECT_TRUE(Queued(fading)) << "the fade is done";
    vrk::RemovePlayerCreature(&me);
    vrk::DeletePendingCreatures();
  });
}

// A grenade thrown here flies on the projectile its pool handed it:
// launched with its record's type where it was born, moved as it flies,
// stuck where it came to sit and idle once it went off. Another station's
// projectile is shown by the projectile table's avatar for its type, born
// where the projectile flies and hidden for its first half second; it
// follows the projectile, and goes once its master's word of the
// explosion arrives. A type the table does not name shows nothing.
TEST_F(PooledLaunches, AGrenadeFliesOnItsProjectileAndAnotherStationsIsShownByItsAvatar) {
  RunOnEe([&] {
    ASSERT_EQ(Projectiles::RegisterBehaviors(), 2);
    tools::GrenadeRecordDef tagged;
    tagged.type = 3;
    tagged.launchValue = 33;
    Define("tagged", "grenade", tools::GrenadeRecord(tagged));
    Define("tagged_avatar", "grenadeavatar", tools::GrenadeRecord(tagged));
    tools::MissileRecordDef rocket;
    rocket.launchValue = 2;
    Define("tagged_rocket", "missile", tools::MissileRecord(rocket));
    Define("rocket_avatar", "missileavatar", tools::MissileRecord(rocket));
    tools::MPGameSource source;
    source.projectiles = {{0, "tagged"}, {33, "tagged_avatar"}, {2, "rocket_avatar"}};
    vrk::RefPtr<vrk::RefObject> record(gametest::ReadNamed("mpgame", tools::MPGameRecord(source)));
    MPGame::LoadGameData();
    {
      Match m(1);
      ASSERT_NE(m.local, nullptr);
      vrk::Creature* grenade = Launch("tagged");
      ASSERT_NE(grenade, nullptr);
      const uint32_t handle = PooledOf(grenade);
      DOProjectile* own = ProjectileDO(handle);
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(own->ds_state.m_state, DOProjectile::kFlying);
      EXPECT_EQ(own->ds_state.m_type, 33);
      EXPECT_EQ(own->ds_pos.m_values[2], 10);
      EXPECT_EQ(own->ds_pos.m_control.GetMode(), 1);
      EXPECT_EQ(game::FindDeviceCreature(handle), grenade) << "bound while it flies";
      grenade->SetPosition(vrk::Vector4(4.5f, -6.5f, 7.0f, 1.0f));
      float dt = 0.1f;
      grenade->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
      EXPECT_EQ(own->ds_pos.m_values[0], 5);
      EXPECT_EQ(own->ds_pos.m_values[1], -7);
      game::StickNetProjectile(handle, grenade, nullptr);
      EXPECT_EQ(own->ds_state.m_state, DOProjectile::kStuck);
      EXPECT_EQ(own->ds_state.m_stickyPos.kind, 2u) << "in the world";
      EXPECT_EQ(own->ds_state.m_stickyPos.position, (NetPos3{5, -7, 7}));
      Finish(grenade, kExplodes);
      EXPECT_EQ(own->ds_state.m_state, DOProjectile::kInactive);
      EXPECT_EQ(own->ds_state.m_stickyPos, StickyPos());
      EXPECT_EQ(IGameObject::Find(Kit::DOHandle(handle)), nullptr) << "shown here by its own creature";
      // A missile fired here likewise, until it detonates.
      vrk::Creature* missile = game::SpawnProjectile(thrower_, "tagged_rocket", vrk::Vector3(0, 0, 10),
                                                     vrk::Vector3(1, 0, 0), vrk::Vector3(), vrk::Vector3(), nullptr,
                                                     nullptr, game::LocalLaunchMode());
      ASSERT_NE(missile, nullptr);
      launched_.push_back(missile);
      DOProjectile* fired = ProjectileDO(PooledOf(missile));
      ASSERT_NE(fired, nullptr);
      EXPECT_EQ(fired->ds_state.m_state, DOProjectile::kFlying);
      EXPECT_EQ(fired->ds_state.m_type, 2);
      Finish(missile, kExplodes);
      EXPECT_EQ(fired->ds_state.m_state, DOProjectile::kInactive);

      ASSERT_NE(m.kit.AddStation(2), nullptr);
      auto duplica = [](uint32_t serial) {
        auto* o = Kit::DOCore::CreateDuplicaInstance(Kit::DOHandle::Make(Kit::_DO_DOProjectile::s_uiClassID, serial),
                                                     objdup_test::Station(2), 2);
        return o != nullptr && o->StartAddDuplica(nullptr, objdup_test::Station(2)) ? static_cast<DOProjectile*>(o)
                                                                                     : nullptr;
      };
      DOProjectile* theirs = duplica(0x402);
      DOProjectile* unknown = duplica(0x403);
      DOProjectile* theirRocket = duplica(0x404);
      ASSERT_TRUE(theirs != nullptr && unknown != nullptr && theirRocket != nullptr);
      auto frame = [] {
        sweeps::CreateAllDuplicaGameObjects();
        sweeps::UpdateAllGameObjects(1.0f / 60.0f);
      };
      frame();
      IGameObject* shown = IGameObject::Find(theirs->GetHandle());
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->GetAvatar(), nullptr) << "idle";
      for (DOProjectile* p : {theirs, unknown, theirRocket}) {
        p->ds_state.m_state = DOProjectile::kFlying;
        p->ds_pos.m_values[0] = 100;
        p->ds_pos.m_values[1] = -20;
        p->ds_pos.m_values[2] = 30;
        p->ds_state.m_initRot[2] = 64;
      }
      theirs->ds_state.m_type = 33;
      unknown->ds_state.m_type = 34;
      theirRocket->ds_state.m_type = 2;
      frame();
      vrk::Creature* rocketAvatar = IGameObject::Find(theirRocket->GetHandle())->GetAvatar();
      ASSERT_NE(rocketAvatar, nullptr);
      vrk::Creature* avatar = shown->GetAvatar();
      ASSERT_NE(avatar, nullptr);
      EXPECT_EQ(IGameObject::Find(unknown->GetHandle())->GetAvatar(), nullptr) << "type 34 has no avatar class";
      char name[40];
      std::snprintf(name, sizeof name, "ProjectileAvatar%08x", theirs->GetHandle().GetValue());
      EXPECT_EQ(std::string(avatar->GetName().GetText()), name);
      EXPECT_EQ(avatar->GetPosition().x, 100.0f);
      EXPECT_FLOAT_EQ(avatar->GetOrientation().z, 3.14159265f / 2.0f) << "a quarter turn";
      EXPECT_TRUE(avatar->IsOutOfWorld()) << "hidden at first";
      theirs->ds_pos.m_values[0] = 120;
      // Processed frame after frame (0.1 s each): shown after 0.5 s; then a
      // frame missed.
      const uint32_t* before = vrk::GetInstalledCreatureFrameCounter();
      uint32_t counter = 1000;
      vrk::InstallCreatureFrameCounter(&counter);
      auto process = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++counter) avatar->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
      };
      process(5);
      EXPECT_EQ(avatar->GetPosition().x, 120.0f) << "follows its projectile";
      EXPECT_TRUE(avatar->IsOutOfWorld()) << "the first frame processed starts its time: 0.4 s run";
      process(2);
      EXPECT_FALSE(avatar->IsOutOfWorld()) << "shown after half a second";
      ++counter;
      process(5);
      EXPECT_TRUE(avatar->IsOutOfWorld()) << "hidden again once a frame went by without it";
      process(2);
      EXPECT_FALSE(avatar->IsOutOfWorld());
      vrk::InstallCreatureFrameCounter(before);
      frame();
      EXPECT_EQ(shown->GetAvatar(), avatar) << "born once";
      // Stuck in the world where its record says, and kept there.
      theirs->ds_state.m_state = DOProjectile::kStuck;
      theirs->ds_state.m_stickyPos.kind = 2;
      theirs->ds_state.m_stickyPos.position = NetPos3{121, -20, 29};
      theirs->ds_pos.m_values[0] = 500;
      avatar->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
      avatar->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
      EXPECT_EQ(avatar->GetPosition().x, 121.0f);
      EXPECT_EQ(avatar->GetPosition().z, 29.0f);
      theirs->RMCExplode(NetPos3{121, -20, 30});
      EXPECT_NE(avatar->GetStateWord() & vrk::Creature::kQueuedForDeletion, 0u) << "it went off";
      EXPECT_EQ(shown->GetAvatar(), nullptr) << "and ended itself";
      theirRocket->ds_pos.m_values[1] = 40;
      rocketAvatar->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
      EXPECT_EQ(rocketAvatar->GetPosition().y, 40.0f) << "a missile's avatar follows too";
      theirRocket->RMCExplode(NetPos3{100, 40, 30});
      EXPECT_NE(rocketAvatar->GetStateWord() & vrk::Creature::kQueuedForDeletion, 0u);
      EXPECT_EQ(IGameObject::Find(theirRocket->GetHandle())->GetAvatar(), nullptr);
      theirs->ds_state.m_state = DOProjectile::kInactive;
      frame();
      EXPECT_EQ(shown->GetAvatar(), nullptr);
      vrk::ProcessKillList();
    }
    MPGame::UnloadGameData();
  });
}

}  // namespace
