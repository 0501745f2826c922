// The local player's puppet: made only for a team with a model, shown in
// the player's body state and weapon pose, hidden out of third person,
// with the storm and slow-time powers.
#include <gtest/gtest.h>

#include <memory>

#include "PlayerFixture.h"
#include "game/core/GameTuneRecords.h"
#include "game/puppet/PuppetEffects.h"
#include "tools/WeaponListWriter.h"
#include "game/objects/TeamGame.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerThirdPerson.h"
#include "game/player/PlayerView.h"
#include "game/player/WeaponAction.h"
#include "game/puppet/LocalPuppet.h"
#include "game/puppet/PlayerPuppet.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponFactory.h"
#include "tools/PuppetTuneWriter.h"
#include "foundation/Matrix.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace {

vrk::TuneData* g_descriptor = nullptr;

bool TeamOneModel(int32_t team, game::PuppetModel& out) {
  if (team != 1) return false;
  out.bodyClass = "puppet_body";
  out.descriptor = g_descriptor->GetData();
  out.extent = vrk::RecordExtent(g_descriptor);
  return true;
}

// The sounds and one-shot effects the puppet plays.
std::vector<std::string>* g_played = nullptr;
vrk::WeakRef NoHeld(const char*, vrk::Creature*, int32_t, const vrk::Vector3*, const vrk::Vector3*) { return {}; }
void Once(const char* name, vrk::Creature*, int32_t node, const vrk::Vector3*, const vrk::Vector3*) {
  g_played->push_back(std::string(name) + "@" + std::to_string(node));
}
vrk::EffectInstance* NoEffect(const char*) { return nullptr; }
void Sound(const char* name, const vrk::Vector4&) { g_played->push_back(name); }
void NoLoop(const char*, vrk::SoundInst**, const vrk::Vector4&) {}
const game::PuppetFxServices kRecorded{&NoHeld, &Once, &NoEffect, &Sound, &NoLoop};

// A networked game whose local team is team 1.
const game::TeamGame kTeamOneGame = [] {
  game::TeamGame g;
  g.networked = [] { return true; };
  g.localTeam = [] { return int32_t{1}; };
  return g;
}();

class Pose : public game::WeaponAction {
 public:
  Pose(int32_t t, bool released) : WeaponAction(nullptr, nullptr, nullptr), released_(released) { type = t; }
  bool HasReleased() override { return released_; }

 private:
  bool released_;
};

class LocalPuppet : public gametest::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    console::test::RunOnEe([this] {
      loader_.Class("puppet_body", tools::ClassTemplate{});
      loader_.Class("pistol", tools::ClassTemplate{});
      loader_.Class("rifle", tools::ClassTemplate{});
      loader_.Class("railgun", tools::ClassTemplate{});
      tools::PuppetTuneDef def;
      def.weapons = {{2, "pistol", ""}, {3, "rifle", ""}, {8, "railgun", ""}};
      descriptor_ = gametest::LoadRecord(tools::PuppetTuneRecord(def));
      g_descriptor = descriptor_.Get();
      game::SetPuppetModelSource(&TeamOneModel);
    });
  }
  void Clear() override {
    local_.reset();
    game::SetThirdPersonBodyFactory(nullptr);
    game::SetTeamGame(nullptr);
    vrk::InstallCreatureFrameCounter(nullptr);
    GunAmmoList::Release();
    game::SetPuppetFxServices(nullptr);
    g_played = nullptr;
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    game::SetPuppetModelSource(nullptr);
    g_descriptor = nullptr;
    descriptor_ = nullptr;
    PlayerTest::Clear();
  }
  // Each frame processes the player once.
  void NextFrame(game::PlayerBehavior* p) {
    ++frame_;
    Step(p, 0.1f);
  }
  std::vector<std::string> played_;
  uint32_t frame_ = 0;
  std::unique_ptr<game::LocalPuppet> local_ = std::make_unique<game::LocalPuppet>();
  vrk::RefPtr<vrk::TuneData> descriptor_;
};

TEST_F(LocalPuppet, IsMadeOnlyForATeamWithAModelAndFollowsThePlayer) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Spawn(vrk::Vector4(3, 4, 0, 1));
    EXPECT_FALSE(local_->Create(*p, 0, true)) << "team 0 has no puppet model";
    EXPECT_EQ(local_->Get(), nullptr);
    game::SetPuppetModelSource(nullptr);
    EXPECT_FALSE(local_->Create(*p, 1, true)) << "no multiplayer game, no puppet";
    game::SetPuppetModelSource(&TeamOneModel);
    ASSERT_TRUE(local_->Create(*p, 1, false));
    game::PlayerPuppet* puppet = local_->Get();
    ASSERT_NE(puppet, nullptr);
    EXPECT_TRUE(puppet->IsHidden());
    EXPECT_TRUE(puppet->GetBody()->IsOutOfWorld());
    EXPECT_EQ(puppet->GetBody()->GetPosition().x, 3.0f);

    p->GetOwner()->SetPosition(vrk::Vector4(5, 4, 0, 1));
    game::PuppetPowers powers;
    powers.storm = true;
    local_->Update(*p, powers, true, 0.1f);
    EXPECT_FALSE(puppet->IsHidden());
    EXPECT_FALSE(puppet->GetBody()->IsOutOfWorld());
    EXPECT_EQ(puppet->GetBody()->GetPosition().x, 5.0f);
    EXPECT_NEAR(puppet->GetVelocity().x, 20.0f, 1e-4f);
    EXPECT_EQ(puppet->GetStormSwitch().GetState(), game::EffectSwitch::kOn);
    EXPECT_EQ(puppet->GetSlowSlot().GetState(), game::EffectSwitch::kOff);

    vrk::Creature* body = puppet->GetBody();
    ASSERT_TRUE(local_->Create(*p, 1, true)) << "a new puppet replaces the old";
    EXPECT_NE(local_->Get()->GetBody(), body);
    local_->Destroy();
    EXPECT_EQ(local_->Get(), nullptr);
  });
}

// The cloak follows the player's invisibility onto the body, the current
// weapon (and each weapon that becomes current) and the held object, which
// loses it when let go.
TEST_F(LocalPuppet, TheCloakReachesTheBodyTheWeaponAndTheHeldObject) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    ASSERT_TRUE(local_->Create(*p, 1, true));
    game::PlayerPuppet& puppet = *local_->Get();
    game::PuppetPowers powers;
    local_->Update(*p, powers, true, 0.1f);
    EXPECT_FALSE(puppet.IsCloaked());
    puppet.SetWeapon(2);
    powers.cloaked = true;
    local_->Update(*p, powers, true, 0.1f);
    EXPECT_TRUE(puppet.IsCloaked());
    EXPECT_TRUE(puppet.GetWeapons().IsCloaked());
    puppet.SetWeapon(3);
    EXPECT_TRUE(puppet.GetWeapons().IsCloaked()) << "the new weapon is cloaked too";
    powers.cloaked = false;
    local_->Update(*p, powers, true, 0.1f);
    EXPECT_FALSE(puppet.IsCloaked());
    EXPECT_FALSE(puppet.GetWeapons().IsCloaked());
    // A held object that goes away leaves nothing dangling.
    vrk::Creature* crate = Spawn(vrk::Vector4(4, 0, 0, 1))->GetOwner();
    puppet.SetHeldObject(crate);
    puppet.SetCloaked(true);
    delete crate;
    puppet.SetCloaked(false);
    puppet.SetHeldObject(nullptr);
  });
}

TEST_F(LocalPuppet, ThePlayerBuildsItsPuppetAtStartAndMovesAndHidesItWithItself) {
  console::test::RunOnEe([this] {
    vrk::InstallCreatureFrameCounter(&frame_);
    game::InstallLocalPuppet();
    EXPECT_EQ(Spawn(vrk::Vector4(0, 0, 0, 1))->Data().localPuppet, nullptr) << "outside a networked game: none";
    game::SetTeamGame(&kTeamOneGame);
    game::PlayerBehavior* p = Spawn(vrk::Vector4(3, 4, 0, 1));
    ASSERT_NE(p->Data().localPuppet, nullptr);
    vrk::Creature* body = p->Data().localPuppet->GetBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetPosition().x, 3.0f);
    EXPECT_TRUE(body->IsOutOfWorld()) << "no camera: first person";
    p->GetOwner()->SetPosition(vrk::Vector4(8, 4, 0, 1));
    NextFrame(p);
    EXPECT_EQ(body->GetPosition().x, 8.0f) << "the player's processing moves it";
    p->Data().seatCreature = p->GetOwner()->GetWeakRef();
    p->Data().seatExposed = 1;
    NextFrame(p);
    EXPECT_TRUE(game::IsPuppetVisible(*p));
    EXPECT_FALSE(body->IsOutOfWorld()) << "seen in an exposed seat";
    game::SetPlayerOutOfWorld(*p, true);
    EXPECT_TRUE(body->IsOutOfWorld());
    NextFrame(p);
    EXPECT_TRUE(body->IsOutOfWorld()) << "stays hidden while the player is out of the world";
    p->Shutdown();
    EXPECT_EQ(p->Data().localPuppet, nullptr) << "shutdown destroys it";
  });
}

TEST_F(LocalPuppet, TheBodyStateFollowsThePlayerState) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    struct Case {
      vrk::BehaviorFactory state;
      bool crouched;
      int32_t body;
    };
    const Case cases[] = {
        {&game::CreateIdleState, false, 0}, {&game::CreateIdleState, true, 1}, {&game::CreateRunState, false, 2},
        {&game::CreateRunState, true, 3},   {&game::CreateJumpState, false, 4}, {&game::CreateFallState, true, 4},
        {&game::CreateLadderState, false, 6}, {&game::CreateDeathState, false, 5},
    };
    for (const Case& k : cases) {
      p->EnterState(k.state);
      p->Data().crouched = k.crouched ? 1 : 0;
      EXPECT_EQ(game::PuppetBodyState(*p), k.body) << k.body;
    }
  });
}

TEST_F(LocalPuppet, TheUpperPoseFollowsTheCurrentWeaponAction) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    game::PlayerData& d = p->Data();
    EXPECT_EQ(game::PuppetUpperPose(d), 0) << "no action";
    struct Case {
      int32_t type;
      bool released;
      int32_t pose;
    };
    const Case cases[] = {
        {game::kActionShot, false, 1},   {game::kActionDetonate, false, 1}, {game::kActionThrow, false, 3},
        {game::kActionThrow, true, 4},   {game::kActionBiomod, false, 7},   {game::kActionMelee, false, 5},
        {game::kActionReload, false, 2}, {game::kActionSwitch, false, 6},   {game::kActionZoom, false, 0},
    };
    for (const Case& k : cases) {
      game::CancelActions(d, 0);
      game::AppendAction(d, new Pose(k.type, k.released));
      EXPECT_EQ(game::PuppetUpperPose(d), k.pose) << k.type;
    }
    game::CancelActions(d, 0);
  });
}

TEST_F(LocalPuppet, RemoteShotsAndDryClicksPlayTheWeaponsSoundsAndEffects) {
  console::test::RunOnEe([this] {
    g_played = &played_;
    game::SetPuppetFxServices(&kRecorded);
    tools::WeaponDefinition pistol;
    pistol.id = 2;
    pistol.names = {{388, "bang"}, {392, "alt_bang"}, {372, "muzzle_flash"}, {396, "pistol_click"}};
    tools::WeaponDefinition rifle;
    rifle.id = 3;
    rifle.names = {{388, "boom"}};
    loader_.held.emplace_back(gametest::ReadNamed("gunammolist_net", tools::WeaponListRecord({pistol, rifle})));
    GunAmmoList::Load();
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.names[0x110] = "default_click";
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    ASSERT_TRUE(local_->Create(*p, 1, true));
    game::PlayerPuppet& puppet = *local_->Get();

    puppet.PlayShot(false);
    EXPECT_TRUE(played_.empty()) << "no weapon, no shot";
    puppet.SetWeapon(2);
    puppet.PlayShot(false);
    puppet.PlayShot(true);
    puppet.PlayDryClick();
    EXPECT_EQ(played_, (std::vector<std::string>{"bang", "alt_bang", "muzzle_flash@-1", "pistol_click"}));
    played_.clear();
    puppet.SetWeapon(3);
    puppet.PlayShot(true);
    puppet.PlayDryClick();
    EXPECT_EQ(played_, (std::vector<std::string>{"default_click"})) << "the player's click without the weapon's";
  });
}

// A remote primary shot with a target: the weapon's trail from the muzzle
// to the target, the rail laser's beam there, and every shot effect at the
// muzzle; without a target or a trail speed no trail and no beam.
std::vector<std::pair<vrk::Vector4, vrk::Vector4>>* g_trails = nullptr;
void Trail(const uint8_t*, const vrk::RecordExtent&, const vrk::Vector4& from, const vrk::Vector4& to) {
  g_trails->push_back({from, to});
}

TEST_F(LocalPuppet, ARemoteShotAtATargetDrawsTheTrailTheRailBeamAndTheShotEffects) {
  console::test::RunOnEe([this] {
    g_played = &played_;
    std::vector<std::pair<vrk::Vector4, vrk::Vector4>> trails;
    g_trails = &trails;
    game::SetPuppetFxServices(&kRecorded);
    game::SetShotEffectRoutines({nullptr, nullptr, &Trail, nullptr});
    tools::WeaponDefinition rail;
    rail.id = 8;
    rail.names = {{388, "zap"}};
    rail.floats[220] = 3000.0f;  // the trail's speed
    rail.subRecords[432] = tools::RailSubRecord({.baseDamage = 1, .radius = 4, .beamPhaseSpeed = 1, .beamEffect = "fx/x"});
    tools::PutNameArray(rail, 172, 176, {"rail_glow", "rail_smoke"});
    tools::WeaponDefinition plain = rail;
    plain.id = 3;
    plain.floats[220] = 0.0f;
    loader_.held.emplace_back(gametest::ReadNamed("gunammolist_net", tools::WeaponListRecord({rail, plain})));
    GunAmmoList::Load();
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), nullptr);
    ASSERT_TRUE(local_->Create(*p, 1, true));
    game::PlayerPuppet& puppet = *local_->Get();
    const vrk::Vector3 target(300, 40, 10);
    puppet.SetWeapon(8);
    puppet.PlayShot(false, nullptr);
    EXPECT_TRUE(trails.empty()) << "no target, no trail";
    EXPECT_EQ(puppet.GetBeam().GetState(), game::RailBeamEffect::kStopped);
    played_.clear();
    puppet.PlayShot(false, &target);
    ASSERT_EQ(trails.size(), 1u);
    EXPECT_EQ(trails[0].second.x, 300.0f);
    EXPECT_EQ(trails[0].second.y, 40.0f);
    EXPECT_EQ(played_, (std::vector<std::string>{"zap", "rail_glow@-1", "rail_smoke@-1"}));
    ASSERT_EQ(puppet.GetBeam().GetState(), game::RailBeamEffect::kRunning);
    EXPECT_EQ(puppet.GetBeam().GetSegment()->GetEnd().x, 300.0f);
    const float phase = puppet.GetBeam().GetSegment()->GetPhase();
    puppet.BeamUpdate(0.25f);
    EXPECT_GT(puppet.GetBeam().GetSegment()->GetPhase(), phase);
    // A weapon of no trail speed draws no trail and fires no beam.
    trails.clear();
    puppet.SetWeapon(3);
    puppet.PlayShot(false, &target);
    EXPECT_TRUE(trails.empty());
    game::SetShotEffectRoutines({});
    g_trails = nullptr;
  });
}

// A remote primary shot that reaches no target (none given, or a weapon
// of no trail) draws its instant-hit block's impact at the muzzle along
// the muzzle node's forward axis, and orients its shot effects the same way.
struct MuzzleImpact {
  const uint8_t* params;
  vrk::Vector3 at;
  vrk::Vector3 direction;
};
std::vector<MuzzleImpact>* g_impacts = nullptr;
void RecordImpact(const uint8_t* params, const vrk::RecordExtent&, const vrk::Vector3& at,
                  const vrk::Vector3& direction) {
  g_impacts->push_back({params, at, direction});
}

TEST_F(LocalPuppet, ARemoteShotWithoutATargetDrawsTheImpactAlongTheMuzzle) {
  console::test::RunOnEe([this] {
    g_played = &played_;
    std::vector<std::pair<vrk::Vector4, vrk::Vector4>> trails;
    std::vector<MuzzleImpact> impacts;
    g_trails = &trails;
    g_impacts = &impacts;
    game::SetPuppetFxServices(&kRecorded);
    game::ShotEffectRoutines routines;
    routines.trail = &Trail;
    routines.muzzleImpact = &RecordImpact;
    game::SetShotEffectRoutines(routines);
    tools::WeaponDefinition traced;
    traced.id = 2;
    traced.floats[220] = 3000.0f;
    traced.floats[160 + 60] = 3000.0f;  // the instant-hit block's tracer speed
    tools::WeaponDefinition plain = traced;
    plain.id = 3;
    plain.floats[220] = 0.0f;
    loader_.held.emplace_back(gametest::ReadNamed("gunammolist_net", tools::WeaponListRecord({traced, plain})));
    GunAmmoList::Load();
    game::PlayerBehavior* p = Spawn(vrk::Vector4(10, 20, 30, 1), nullptr);
    ASSERT_TRUE(local_->Create(*p, 1, true));
    game::PlayerPuppet& puppet = *local_->Get();
    const vrk::Vector3 target(300, 40, 10);
    struct Case {
      int32_t weapon;
      const vrk::Vector3* target;
      size_t trails;
      size_t impacts;
    };
    const Case cases[] = {{2, nullptr, 0, 1}, {2, &target, 1, 0}, {3, &target, 0, 1}, {3, nullptr, 0, 1}};
    for (const Case& k : cases) {
      trails.clear();
      impacts.clear();
      puppet.SetWeapon(k.weapon);
      // The weapon held facing +y.
      vrk::Creature* held = puppet.GetWeapons().GetWeaponCreature();
      ASSERT_NE(held, nullptr);
      held->SetPositionOrientation(vrk::Vector4(10, 20, 30, 1), vrk::Vector4(0, 0, 1.5707964f, 0));
      held->UpdateTransform();
      puppet.PlayShot(false, k.target);
      EXPECT_EQ(trails.size(), k.trails) << k.weapon;
      ASSERT_EQ(impacts.size(), k.impacts) << k.weapon;
      if (k.impacts == 0) continue;
      const vrk::Creature* weapon = puppet.GetWeapons().GetWeaponCreature();
      ASSERT_NE(weapon, nullptr);
      vrk::Matrix muzzle;
      weapon->GetNodeMatrix(muzzle, -1);
      const MuzzleImpact& impact = impacts[0];
      const game::WeaponRecord record = game::GetWeaponData(k.weapon);
      EXPECT_EQ(impact.params, record.Bytes() + 160) << "the record's instant-hit block";
      EXPECT_FLOAT_EQ(impact.at.x, muzzle.m[3][0]);
      EXPECT_FLOAT_EQ(impact.at.y, muzzle.m[3][1]);
      EXPECT_FLOAT_EQ(impact.at.z, muzzle.m[3][2]);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR((&impact.direction.x)[i], muzzle.m[0][i], 1e-5f) << i;
    }
    EXPECT_NEAR(impacts[0].direction.y, 1.0f, 1e-4f) << "the weapon faces +y, so does its muzzle";
    game::SetShotEffectRoutines({});
    g_trails = nullptr;
    g_impacts = nullptr;
  });
}

}  // namespace
