// The player's side of the networked game, played against a scripted
// session: the mirror into the DOPlayer, acquired loadouts, the position
// data set's modes, the death report and the multiplayer requests; and the
// quantisation and decoding of the player state record.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FloorFixture.h"
#include "foundation/Math.h"
#include "game/objects/GameMessages.h"
#include "game/player/NetSession.h"
#include "game/player/PlayerNetState.h"
#include "game/player/PlayerNetwork.h"
#include "game/player/PlayerStates.h"
#include "world/models/Model.h"

namespace {

using game::NetPlayerState;
using game::PlayerBehavior;
using game::PlayerNetState;
constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t kPersona = 0x0400'0011;
constexpr uint32_t kOwnPlayer = 0x0800'0012;
constexpr uint32_t kOtherPersona = 0x0400'0021;
constexpr uint32_t kOtherPlayer = 0x0800'0022;

// A DOPlayer of the stand-in session: what was published and asked of it.
class ScriptedPlayerObject : public game::NetPlayerObject {
 public:
  const PlayerNetState& State() const override { return state; }
  void Publish(const PlayerNetState& s) override {
    state = s;
    ++publishes;
  }
  uint8_t LoadoutBits() const override { return loadoutBits; }
  void SetPositionMode(uint8_t mode) override { positionModes.push_back(mode); }
  void SetRotationMode(uint8_t mode) override { rotationModes.push_back(mode); }
  void AcquireLoadout(int32_t index) override { acquired.push_back(index); }
  void SetDead() override { ++deaths; }

  PlayerNetState state;
  uint8_t loadoutBits = 0;
  int publishes = 0;
  int deaths = 0;
  std::vector<uint8_t> positionModes, rotationModes;
  std::vector<int32_t> acquired;
};

// The session: two participants, the local one and another; everything
// the player asks is counted.
class ScriptedSession : public game::NetSession {
 public:
  game::NetPlayerObject* ResolvePlayer(uint32_t handle) override {
    ++resolves;
    auto it = players.find(handle);
    return it != players.end() ? it->second.get() : nullptr;
  }
  uint32_t LocalPersona() const override { return kPersona; }
  uint32_t LocalPlayer() const override { return kOwnPlayer; }
  int32_t GameType() const override { return gameType; }
  uint32_t ModeFlags() const override { return modeFlags; }
  bool RecordScoreForDeath(uint32_t victim, uint32_t killer, int32_t weapon) override {
    scores.push_back({victim, killer, static_cast<uint32_t>(weapon)});
    return true;
  }
  bool IsHunterTokenHolder(uint32_t handle) const override { return tokenHolder == handle; }
  bool IsFriendly(uint32_t handle) const override { return friendly.count(handle) != 0; }
  uint32_t ParticipantPlayer(uint32_t handle) const override { return handle == kOtherPersona ? kOtherPlayer : 0; }
  int32_t LocalOwnerClan() const override { return ownerClan; }
  const PlayerLoadout* SpawnLoadout(int32_t index) const override {
    ++loadoutLookups[index];
    return nullptr;
  }
  int32_t LocalSpawnLoadoutIndex() const override { return 4; }
  const PlayerLoadout* HunterLoadout() const override { return nullptr; }
  void SetPersonaTeam(uint32_t persona, int32_t team) override { teams.push_back({persona, team}); }
  void DropCarriedObjects(const vrk::Vector4& at) override { drops.push_back(at); }
  uint32_t BombSiteHandle(const vrk::Creature*) const override { return 0; }
  bool AttemptBombDeploy(uint32_t) override { return true; }
  bool AttemptBombPickup() override { return ++pickups, true; }
  bool AttemptFlagPickup(int32_t) override { return ++pickups, true; }
  bool AttemptHunterTokenPickup() override { return ++pickups, true; }

  ScriptedPlayerObject& Own() { return *players[kOwnPlayer]; }
  ScriptedPlayerObject& Other() { return *players[kOtherPlayer]; }

  std::map<uint32_t, std::unique_ptr<ScriptedPlayerObject>> players;
  int32_t gameType = 1;
  uint32_t modeFlags = 0;
  std::set<uint32_t> friendly;
  std::vector<std::array<uint32_t, 3>> scores;
  std::vector<vrk::Vector4> drops;
  mutable std::map<int32_t, int> loadoutLookups;
  int resolves = 0;
  int pickups = 0;
  uint32_t tokenHolder = 0;
  int32_t ownerClan = 0;
  std::vector<std::pair<uint32_t, int32_t>> teams;
};

ScriptedSession* g_session = nullptr;
uint8_t g_movement = 0;
game::PuppetCodes PuppetCodes(PlayerBehavior&) { return {g_movement, 5}; }

class PlayerNet : public gametest::PlayerOnFloorTest {
 protected:
  void SetUp() override {
    PlayerOnFloorTest::SetUp();
    session_.players[kOwnPlayer] = std::make_unique<ScriptedPlayerObject>();
    session_.players[kOtherPlayer] = std::make_unique<ScriptedPlayerObject>();
    g_session = &session_;
    game::PlayerNetLinks links;
    links.puppetCodes = &PuppetCodes;
    game::SetPlayerNetLinks(links);
  }
  void Clear() override {
    game::SetNetSession(nullptr);
    game::SetPlayerNetLinks(game::PlayerNetLinks());
    PlayerOnFloorTest::Clear();
  }
  void TearDown() override {
    console::test::RunOnEe([] { vrk::DestroyAllCreatures(); });
    PlayerOnFloorTest::TearDown();
  }
  // A player born into the session (or outside one).
  PlayerBehavior* Join(bool inSession) {
    game::SetNetSession(inSession ? &session_ : nullptr);
    return Spawn(vrk::Vector4(10, 20, 0, 1));
  }
  void Tick(PlayerBehavior* p, int count = 1) {
    for (int i = 0; i < count; ++i) {
      ++frame_;
      Step(p, kDt);
    }
  }
  ScriptedSession session_;
};

// Outside a session the end of tick, the death and the requests reach no
// networked object, and the requests are not taken.
TEST_F(PlayerNet, OutsideASessionNothingIsSent) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Join(false);
    Tick(p, 3);
    game::NetworkReference killer;
    killer.id = kOtherPersona;
    game::ReportPlayerDeath(*p, killer, 3);
    EXPECT_FALSE(p->GetOwner()->SendMessage(vrk::CreatureMessage(game::kBombPickupRequestId, 0, nullptr)));
    EXPECT_EQ(session_.resolves, 0);
    EXPECT_EQ(session_.Own().publishes, 0);
    EXPECT_EQ(session_.Own().deaths, 0);
    EXPECT_TRUE(session_.scores.empty());
    EXPECT_EQ(session_.pickups, 0);
    EXPECT_EQ(p->Data().doPlayerHandle, 0u);
  });
}

// The spawn loadout's bit counts as applied; a loadout granted later is
// applied once, the ones already applied never again.
TEST_F(PlayerNet, AcquiredLoadoutsAreAppliedOnce) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Join(true);
    EXPECT_EQ(p->Data().loadoutsApplied, 1u << 4) << "the session's spawn loadout";
    p->Data().loadoutsApplied = 1;  // {0}
    session_.loadoutLookups.clear();
    session_.Own().loadoutBits = 0b101;  // {0, 2}
    Tick(p, 3);
    EXPECT_EQ(session_.loadoutLookups, (std::map<int32_t, int>{{2, 1}}));
    EXPECT_EQ(p->Data().loadoutsApplied, 0b101);
  });
}

// The position data set's mode follows the change of movement code; a
// DOPlayer that was not alive gets mode 1 on both data sets first.
TEST_F(PlayerNet, MovementCodeChangesSetThePositionMode) {
  struct Case {
    uint8_t from, to;
    std::vector<uint8_t> modes;
  };
  for (const Case& c : {Case{3, 0, {2}}, Case{0, 3, {3}}, Case{2, 3, {}}, Case{4, 2, {3}}, Case{1, 1, {}}}) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << int(c.to));
    console::test::RunOnEe([&] {
      PlayerBehavior* p = Join(true);
      ScriptedPlayerObject& own = session_.Own();
      own.state = PlayerNetState();
      own.state.SetAnimation(c.from, 0);
      own.positionModes.clear();
      g_movement = c.to;
      Tick(p);
      EXPECT_EQ(own.positionModes, c.modes);
      EXPECT_EQ(own.state.MovementCode(), c.to);
      EXPECT_EQ(own.state.PoseCode(), 5);
      own.state.state = NetPlayerState::kDead;
      own.positionModes.clear();
      Tick(p);
      EXPECT_EQ(own.positionModes, std::vector<uint8_t>{1}) << "back to alive";
      EXPECT_EQ(own.rotationModes.back(), 1);
      EXPECT_EQ(own.state.state, NetPlayerState::kAlive);
      vrk::DestroyAllCreatures();
    });
  }
}

// The mirror: pose quantised, the weapon sent is 0 while reloading, and
// seated the state names the vehicle and the seat flag.
TEST_F(PlayerNet, TheMirrorCarriesPoseWeaponAndSeat) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Join(true);
    game::PlayerData& d = p->Data();
    auto weapon = std::make_unique<game::InventoryWeapon>();
    weapon->id = 3;
    d.inventory.primary.weapons.push_back(std::move(weapon));
    d.inventory.primary.selected = 3;
    Tick(p);
    const PlayerNetState& sent = session_.Own().state;
    const vrk::Vector4& at = p->GetOwner()->GetPosition();
    EXPECT_EQ(sent.position, game::NetPosition(at));
    EXPECT_EQ(sent.position[0], 10);
    EXPECT_EQ(sent.weapon, 3);
    d.inventory.reloadLock = 1;
    Tick(p);
    EXPECT_EQ(session_.Own().state.weapon, 0) << "no weapon while reloading";
    d.inventory.reloadLock = 0;
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("car");
    auto* car = new vrk::Creature(setup);
    d.vehicleSeat = game::CountedHandle(car);
    d.vehicleNetHandle = 0x1000'0031;
    d.seatExposed = 1;
    Tick(p);
    EXPECT_EQ(session_.Own().state.state, NetPlayerState::kInVehicle);
    EXPECT_EQ(session_.Own().state.vehicleHandle, 0x1000'0031u);
    EXPECT_EQ(session_.Own().state.seatFlag, 1);
  });
}

// The death report: the score always; the arms-race loadout only for a
// hostile killer (never a friend or the player itself); the dead state and
// the carried match objects dropped where the player lay.
TEST_F(PlayerNet, TheDeathReportGrantsArmsRaceLoadoutsToEnemiesOnly) {
  struct Case {
    const char* what;
    uint32_t killer;
    bool friendly;
    bool granted;
  };
  for (const Case& c : {Case{"enemy", kOtherPersona, false, true}, Case{"friend", kOtherPersona, true, false},
                        Case{"suicide", kPersona, false, false}}) {
    SCOPED_TRACE(c.what);
    console::test::RunOnEe([&] {
      PlayerBehavior* p = Join(true);
      session_.modeFlags = 2;
      session_.friendly.clear();
      if (c.friendly) session_.friendly.insert(c.killer);
      session_.Other().acquired.clear();
      session_.scores.clear();
      session_.drops.clear();
      p->Data().onGround = 1;
      game::NetworkReference killer;
      killer.id = c.killer;
      game::ReportPlayerDeath(*p, killer, 7);
      ASSERT_EQ(session_.scores.size(), 1u);
      EXPECT_EQ(session_.scores[0], (std::array<uint32_t, 3>{kPersona, c.killer, 7}));
      EXPECT_EQ(session_.Other().acquired, c.granted ? std::vector<int32_t>{4} : std::vector<int32_t>{});
      EXPECT_EQ(session_.Own().deaths, 1);
      EXPECT_EQ(session_.drops.size(), 1u);
      session_.Own().deaths = 0;
      vrk::DestroyAllCreatures();
    });
  }
}

// The pick-up requests: refused when dead or seated, and the hunter token
// again by its holder.
TEST_F(PlayerNet, PickupRequestsAreRefusedWhenDeadSeatedOrAlreadyHolding) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Join(true);
    vrk::Creature* self = p->GetOwner();
    auto send = [self](uint32_t id) { return self->SendMessage(vrk::CreatureMessage(id, 0, nullptr)); };
    EXPECT_TRUE(send(game::kBombPickupRequestId));
    EXPECT_TRUE(send(game::kHunterTokenPickupRequestId));
    EXPECT_EQ(session_.pickups, 2);
    p->Data().hunterTokenHolder = 1;
    EXPECT_FALSE(send(game::kHunterTokenPickupRequestId));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("car");
    p->Data().vehicleSeat = game::CountedHandle(new vrk::Creature(setup));
    EXPECT_FALSE(send(game::kBombPickupRequestId));
    p->Data().vehicleSeat.Reset();
    p->Data().health = 0.0f;
    EXPECT_FALSE(send(game::kBombPickupRequestId));
    EXPECT_EQ(session_.pickups, 2);
  });
}

// In the hunter game the holder of the token becomes the hunter once: team
// 1, full health and bio-energy, the biomods' charge ready, invisibility no
// longer its own to switch, and the token's bit in the biomod flags it
// sends. A
// player whose stats give no maximum health (no spawn loadout set one, as
// in the sample match) gets the starting health: it lives on as the hunter.
TEST_F(PlayerNet, TheTokenHolderBecomesTheHunterOnce) {
  console::test::RunOnEe([this] {
    PlayerBehavior* p = Join(true);
    session_.gameType = 5;
    p->Data().maxHealthStat.base = 0.0f;
    p->Data().maxHealthStat.level = 0.0f;
    Tick(p);
    EXPECT_EQ(p->Data().hunterTokenHolder, 0) << "not the holder yet";
    session_.tokenHolder = kOwnPlayer;
    p->Data().health = 5.0f;
    game::PlayerBiomods& biomods = p->Data().biomods;
    biomods.energy = 0.0f;
    biomods.state = game::kChargeDisabled;
    Tick(p, 3);
    EXPECT_EQ(p->Data().hunterTokenHolder, 1);
    EXPECT_EQ(biomods.energy, biomods.GetEnergyMax()) << "bio-energy full";
    EXPECT_EQ(biomods.state, game::kChargeReady);
    EXPECT_EQ(biomods.noInvisibility, 1) << "the hunter's cloak is for good";
    EXPECT_EQ(session_.teams, (std::vector<std::pair<uint32_t, int32_t>>{{kPersona, 1}}));
    EXPECT_EQ(p->Data().health, game::kStartingHealth);
    EXPECT_EQ(session_.Own().state.biomodFlags & game::kNetHunterToken, game::kNetHunterToken);
  });
}

// Positions are clamped into int16 before rounding half away from zero;
// angles are wrapped into one turn around 0 before becoming bytes.
TEST(PlayerNetState, PositionsAndAnglesAreQuantisedSafely) {
  struct Coordinate {
    float in;
    int16_t out;
  };
  for (const Coordinate& c : {Coordinate{1.5f, 2}, Coordinate{-1.5f, -2}, Coordinate{2.5f, 3}, Coordinate{0.49f, 0},
                              Coordinate{32767.6f, 32767}, Coordinate{40000.0f, 32767}, Coordinate{-40000.0f, -32768},
                              Coordinate{-32768.7f, -32768}, Coordinate{std::nanf(""), 0},
                              Coordinate{INFINITY, 32767}}) {
    EXPECT_EQ(game::NetCoordinate(c.in), c.out) << c.in;
  }
  struct Angle {
    float in;
    int8_t out;
  };
  const float pi = vrk::kPi;
  for (const Angle& a : {Angle{0.1f, 4}, Angle{2 * pi + 0.1f, 4}, Angle{-0.1f, -4}, Angle{pi, -128},
                         Angle{-pi, -128}, Angle{1.5f * pi, -64}, Angle{pi - 0.001f, -128}, Angle{-4 * pi, 0},
                         Angle{std::nanf(""), 0}}) {
    EXPECT_EQ(game::NetAngle(a.in), a.out) << a.in;
  }
}

// A record survives the trip; a received record that is cut, names an
// unknown state, carries a flag byte other than 0 or 1 or a vehicle
// outside one is refused with a reason.
TEST(PlayerNetState, ReceivedRecordsAreChecked) {
  PlayerNetState s;
  s.position = {-5, 300, 32767};
  s.rotation = {1, -2, -128};
  s.aimTilt = -7;
  s.SetAnimation(3, 9);
  s.biomodFlags = game::kNetHunterToken | game::kNetVision;
  s.weapon = 301;
  s.state = NetPlayerState::kInVehicle;
  s.seatFlag = 1;
  s.vehicleHandle = 0x1000'0031;
  s.herfActive = 1;
  s.herfTarget = {7, 8, 9};
  const auto bytes = game::EncodePlayerNetState(s);
  std::string error;
  const auto back = game::DecodePlayerNetState(bytes.data(), bytes.size(), &error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(*back, s);
  struct Bad {
    size_t at;
    uint8_t value;
    const char* why;
  };
  // Offsets: biomod flags 11, state 16, seat flag 17, herf flag 22.
  for (const Bad& b : {Bad{16, 3, "unknown player state"}, Bad{17, 2, "flag byte other than 0 or 1"},
                       Bad{11, 64, "biomod flag that names no power"}, Bad{22, 7, "flag byte other than 0 or 1"},
                       Bad{16, 0, "vehicle fields outside a vehicle"}}) {
    auto broken = bytes;
    broken[b.at] = b.value;
    error.clear();
    EXPECT_FALSE(game::DecodePlayerNetState(broken.data(), broken.size(), &error).has_value()) << b.why;
    EXPECT_EQ(error, b.why);
  }
  EXPECT_FALSE(game::DecodePlayerNetState(bytes.data(), bytes.size() - 1, &error).has_value());
  EXPECT_EQ(error, "player state record of the wrong size");
}

}  // namespace

// The player's model variant is the local participant's owner clan in a
// session, 0 outside one, and is left alone when the set has no variant of
// that number.
TEST_F(PlayerNet, TheModelVariantFollowsTheOwnerClan) {
  console::test::RunOnEe([this] {
    vrk::RefPtr<vrk::Model> parts[3] = {vrk::RefPtr<vrk::Model>(new (vrk::kMemModel) vrk::Model(vrk::Symbol("a"))),
                                        vrk::RefPtr<vrk::Model>(new (vrk::kMemModel) vrk::Model(vrk::Symbol("b"))),
                                        vrk::RefPtr<vrk::Model>(new (vrk::kMemModel) vrk::Model(vrk::Symbol("c")))};
    vrk::RefPtr<vrk::ModelSet> set(new (vrk::ModelSet::kCategory) vrk::ModelSet);
    for (auto& part : parts) ASSERT_TRUE(set->AddModel({part.Get()}));
    tunes_.push_back(gametest::LoadRecord(tools::PlayerTuneRecord(tools::DefaultPlayerTune())));
    auto born = [&](bool inSession) {
      game::SetNetSession(inSession ? &session_ : nullptr);
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("player");
      setup.mainBehavior = &game::PlayerBehaviorFactory;
      setup.classData = tunes_.back()->GetData();
      setup.classDataExtent = vrk::RecordExtent(tunes_.back().Get());
      setup.models.set = set.Get();
      return static_cast<PlayerBehavior*>((new vrk::Creature(setup))->GetMainBehavior());
    };
    session_.ownerClan = 2;
    PlayerBehavior* clanTwo = born(true);
    EXPECT_EQ(clanTwo->GetOwner()->GetModelIndex(), 2) << "chosen when the player is made";
    PlayerBehavior* outside = born(false);
    EXPECT_EQ(outside->GetOwner()->GetModelIndex(), 0);
    game::SetNetSession(&session_);
    session_.ownerClan = 3;  // the set has no fourth variant
    game::ApplyModelVariant(*clanTwo);
    EXPECT_EQ(clanTwo->GetOwner()->GetModelIndex(), 2);
    session_.ownerClan = 1;
    game::ApplyModelVariant(*clanTwo);
    EXPECT_EQ(clanTwo->GetOwner()->GetModelIndex(), 1);
    vrk::DestroyAllCreatures();
  });
}
