// Where the player's pieces meet: an ammunition station refilling the
// inventory, death putting the weapons away, and the ladder probe against a
// ladder's own faces.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "FloorFixture.h"
#include "WeaponFixture.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Stations.h"
#include "game/player/PlayerStates.h"
#include "foundation/Math.h"
#include "tools/ObjectTuneWriter.h"

namespace {

using game::PlayerBehavior;
constexpr float kDt = 1.0f / 60.0f;

std::string StateOf(const PlayerBehavior* p) { return p->GetStateName().CStr(); }

class PlayerJoins : public gametest::WeaponTest {
 protected:
  void Clear() override {
    game::InstallAmmoTableCopier(nullptr);
    WeaponTest::Clear();
  }
  vrk::Creature* PlaceStation(const tools::TuneRecord& tune) {
    records_.push_back(gametest::LoadRecord(tune));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("station");
    setup.mainBehavior = &game::AmmoStationFactory;
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    return new vrk::Creature(setup);
  }
  static bool Use(vrk::Creature* station, vrk::Creature* user) {
    game::UseRequest request;
    request.user = user;
    return station->SendMessage(vrk::CreatureMessage(game::UseRequest::kId, 0, &request));
  }
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

// The station reads the player's ammunition table through the copier the
// player installs at start-up; before that a player carries nothing it
// could refill.
TEST_F(PlayerJoins, AnAmmunitionStationRefillsThePlayersAmmunition) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(3, 12), gametest::ClipWeapon(6, 8)});
    game::InstallAmmoTableCopier(nullptr);
    PlayerBehavior* p = SpawnArmed();
    SetReserve(p, 3, 2);
    SetReserve(p, 6, 0);
    vrk::Creature* station =
        PlaceStation(tools::StationTuneRecord({"use_station", "st_hum", 2.0f, "st_busy", "st_ready", "st_used", "st_nothing"}));
    Use(station, p->GetOwner());
    EXPECT_EQ(Reserve(p, 3), 2) << "no copier: nothing is offered";
    game::InstallPlayerServices();
    for (int i = 0; i < 3; ++i) {
      float step = 1.0f;
      station->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &step));  // the cool-down runs out
    }
    Use(station, p->GetOwner());
    EXPECT_EQ(Reserve(p, 3), game::FindAmmoEntry(p->Data().inventory, 3)->maximum);
    EXPECT_EQ(Reserve(p, 6), game::FindAmmoEntry(p->Data().inventory, 6)->maximum);
    EXPECT_GT(Reserve(p, 3), 2);
    // Anything but a player carries no table.
    vrk::Array<int32_t> types{vrk::kMemGame};
    game::CopyPlayerAmmoTypes(station, types);
    EXPECT_EQ(types.GetCount(), 0);
  });
}

// Dying ends whatever the weapons were doing: a reload under way is
// cancelled, and the weapon is no longer ready or asked to reload.
TEST_F(PlayerJoins, DeathCancelsTheWeaponsActions) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(3, 12)});
    PlayerBehavior* p = SpawnArmed();
    game::PlayerData& d = p->Data();
    game::Weapon* pistol = Give(p, 3);
    ASSERT_NE(pistol, nullptr);
    d.inventory.primary.selected = 3;
    SetReserve(p, 3, 20);
    pistol->clip = 0;
    ASSERT_TRUE(game::StartReload(p->GetOwner(), d, &p->Tune(), nullptr));
    ASSERT_NE(game::CurrentAction(d), nullptr);
    d.weaponReady = 1;
    d.reloadRequested = 1;
    game::BeginPlayerDeath(*p);
    EXPECT_EQ(game::CurrentAction(d), nullptr);
    EXPECT_EQ(d.weaponReady, 0);
    EXPECT_EQ(d.reloadRequested, 0);
    EXPECT_EQ(pistol->clip, 0) << "the cancelled reload moved nothing";
  });
}

// A ladder face in the plane x = 50 (y -20 ... 20, height 0 ... 200), facing
// the player at the origin, owned by the ladder creature and in the usable
// category the probe looks in.
class LadderProbe : public gametest::PlayerOnFloorTest {
 protected:
  void SetUp() override {
    PlayerOnFloorTest::SetUp();
    console::test::RunOnEe([] { game::InstallWeaponFamily(); });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      if (ladderTree_ != nullptr) vrk::CollisionSystem::Get()->RemoveStaticTree(ladderTree_);
      delete instance_;
      vrk::DeleteCollisionModel(ladderModel_);
    });
    PlayerOnFloorTest::TearDown();
  }
  vrk::Creature* BuildLadder(uint32_t category) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("ladder");
    // In front of its face, facing out from it (-x).
    setup.position = vrk::Vector4(35, 0, 0, 1);
    setup.orientation = vrk::Vector4(0, 0, vrk::kPi, 0);
    auto* ladder = new vrk::Creature(setup);
    vrk::CollisionMeshDesc desc;
    const vrk::Vector3 a(50, 20, 0), b(50, -20, 0), c(50, 20, 200), e(50, -20, 200);
    for (const auto& tri : {std::array<vrk::Vector3, 3>{a, b, c}, std::array<vrk::Vector3, 3>{e, c, b}}) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
      desc.triangles.Add(t);
    }
    ladderModel_ = vrk::BuildCollisionModel(desc);
    vrk::Matrix at;
    vrk::Matrix::SetIdentity(at);
    instance_ = new vrk::CollisionInstance(ladder, ladderModel_, at, category, 0, "ladder");
    vrk::CollisionSystem* system = vrk::CollisionSystem::Get();
    system->BeginStaticBatch();
    system->AddInstance(instance_);
    ladderTree_ = system->EndStaticBatch();
    return ladder;
  }
  void Tick(PlayerBehavior* p, int count = 1) {
    for (int i = 0; i < count; ++i) {
      ++frame_;
      Step(p, kDt);
    }
  }
  vrk::CollisionModel* ladderModel_ = nullptr;
  vrk::CollisionInstance* instance_ = nullptr;
  vrk::StaticTreeHandle ladderTree_ = nullptr;
  gametest::ScriptedControls controls_;
};

TEST_F(LadderProbe, TheProbeFindsTheLadderFaceAndThePlayerClimbsAndLeavesOverTheTop) {
  console::test::RunOnEe([this] {
    vrk::Creature* ladder = BuildLadder(0x100000);
    game::PlayerInputFrame up;
    up.walk = -1.0f;
    controls_.frames = {game::PlayerInputFrame(), game::PlayerInputFrame(), up};
    game::SetPlayerControls(&controls_);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    game::PlayerData& d = p->Data();
    Tick(p);
    // From the player's eye, looking at the ladder.
    ASSERT_TRUE(game::TryAttachToLadder(*p->GetOwner(), *ladder, d, false));
    EXPECT_EQ(d.ladderAvailable, 1);
    EXPECT_FLOAT_EQ(d.ladderBottom, 0.0f);
    EXPECT_FLOAT_EQ(d.ladderTop, 200.0f);
    EXPECT_NEAR(d.ladderNormal[0], -1.0f, 1e-5f);
    EXPECT_NEAR(d.ladderNormal[1], 0.0f, 1e-5f);
    EXPECT_NEAR(d.ladderEdgeA.x, 50.0f, 1e-4f);
    EXPECT_NEAR(d.ladderEdgeB.x, 50.0f, 1e-4f);
    Tick(p);
    ASSERT_EQ(StateOf(p), "Ladder");
    ASSERT_NE(game::CurrentAction(d), nullptr);
    EXPECT_EQ(game::CurrentAction(d)->type, game::kActionLadder) << "the weapon is away while climbing";
    EXPECT_TRUE(game::IsActionBlocked(d, game::kActionShot));
    const float start = p->GetOwner()->GetPosition().z;
    int ticks = 0;
    while (StateOf(p) == "Ladder" && ticks++ < 2000) Tick(p);
    EXPECT_EQ(StateOf(p) == "Ladder", false) << "climbed past the top and left";
    EXPECT_GT(p->GetOwner()->GetPosition().z, start + 150.0f);
    Tick(p);
    EXPECT_EQ(game::CurrentAction(d), nullptr) << "leaving brings the weapon back and ends the action";
    // From the ladder's own position the probe runs back into its face.
    d.ladderAvailable = 0;
    EXPECT_TRUE(game::TryAttachToLadder(*p->GetOwner(), *ladder, d, true));
    EXPECT_FLOAT_EQ(d.ladderTop, 200.0f);
  });
}

// Faces the probe must not take: outside the usable category, another
// creature's, or seen by a player standing off to the side of the ladder.
TEST_F(LadderProbe, AFaceOutsideTheUsableCategoryIsNoLadder) {
  console::test::RunOnEe([this] {
    vrk::Creature* ladder = BuildLadder(1);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    EXPECT_FALSE(game::TryAttachToLadder(*p->GetOwner(), *ladder, p->Data(), false)) << "not a usable face";
    EXPECT_EQ(p->Data().ladderAvailable, 0);
  });
}

TEST_F(LadderProbe, AnotherCreaturesFaceOrAPlayerBesideTheLadderFindsNone) {
  console::test::RunOnEe([this] {
    vrk::Creature* ladder = BuildLadder(0x100000);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("other");
    auto* other = new vrk::Creature(setup);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    EXPECT_FALSE(game::TryAttachToLadder(*p->GetOwner(), *other, p->Data(), false)) << "another creature's";
    // Off to the side, looking at the ladder's middle: the probe reaches the
    // face but starts 40 units beyond its edge.
    PlayerBehavior* beside = Spawn(vrk::Vector4(0, 60, 0, 1));
    beside->GetOwner()->SetOrientation(vrk::Vector4(0, 0, vrk::Atan2(-60.0f, 50.0f), 0));
    EXPECT_FALSE(game::TryAttachToLadder(*beside->GetOwner(), *ladder, beside->Data(), false));
    EXPECT_EQ(beside->Data().ladderAvailable, 0);
  });
}

}  // namespace
