// The rocket launcher (locks, salvos of homing missiles, the live-rocket
// limit), the sniper rifle (scope levels, automatic alternate fire, scoped
// shots) and the rail laser (the beam's walk through creatures, its charge
// and damage).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "WeaponFixture.h"
#include "cinematics/CameraManager.h"
#include "collision/Collideable.h"
#include "collision/WorldSweep.h"
#include "foundation/KeywordSet.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Missiles.h"
#include "game/objects/ProjectilePayload.h"
#include "game/player/PlayerHUDLink.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/RailLaser.h"
#include "game/weapons/RocketLauncher.h"
#include "game/weapons/SniperRifle.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/MissileWriter.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/Region.h"

namespace {

namespace R = game::WeaponRecordOffset;

// A creature that records the damage it takes and answers the identify
// query with its identity (32: no answer).
struct Victim {
  std::vector<float> damage;
  std::vector<int32_t> types;
  int32_t identity = 32;
};
class VictimBehavior : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { v_ = static_cast<Victim*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == game::DamageInfo::kId) {
      v_->damage.push_back(m.Payload<game::DamageInfo>()->amount);
      v_->types.push_back(m.Payload<game::DamageInfo>()->type);
      return true;
    }
    if (m.GetId() == game::IdentifyQuery::kId && v_->identity != 32) {
      m.Payload<game::IdentifyQuery>()->identity = v_->identity;
      return true;
    }
    return false;
  }

 private:
  Victim* v_ = nullptr;
};
vrk::Behavior* MakeVictim(vrk::Creature*) { return new VictimBehavior; }

// Plays what it is asked and never finishes on its own.
class HeldAnimation : public game::PlayerAnimationLink {
 public:
  bool HasAnimation(vrk::Creature*) override { return true; }
  bool Play(vrk::Creature* c, const vrk::Symbol& name, int32_t layer) override {
    layers[{c, layer}] = name;
    return true;
  }
  vrk::Symbol LayerName(vrk::Creature* c, int32_t layer) override { return layers[{c, layer}]; }
  bool LayerFinished(vrk::Creature*, int32_t) override { return false; }
  void ReturnToIdle(vrk::Creature* c, int32_t layer) override { layers[{c, layer}] = vrk::Symbol(); }
  std::map<std::pair<vrk::Creature*, int32_t>, vrk::Symbol> layers;
};

// The HUD's lock markers and reticle colour.
class LockHud : public game::PlayerHUDLink {
 public:
  void ShowDamageDirection(vrk::Creature*, const vrk::Vector3&) override {}
  void ShowRevivePrompt(const game::RevivePrompt&) override {}
  void SetWeaponSlotState(int32_t, bool) override {}
  void ShowMessage(const vrk::Symbol&) override {}
  void AddLockMarker(vrk::Creature* c) override { markers.push_back(c); }
  void RemoveLockMarker(vrk::Creature* c) override { std::erase(markers, c); }
  void ClearLockMarkers() override { markers.clear(); }
  void SetReticleColour(const vrk::Vector4& c) override { reticle = c; }
  std::vector<vrk::Creature*> markers;
  vrk::Vector4 reticle;
};

// Records every instant hit: its damage and pass-through values.
std::vector<game::InstantHitShot> g_instantHits;
int32_t RecordInstantHit(const game::InstantHitShot& shot) {
  g_instantHits.push_back(shot);
  return 0;
}

class GunTest : public gametest::WeaponTest {
 protected:
  void SetUp() override {
    WeaponTest::SetUp();
    g_instantHits.clear();
    console::test::RunOnEe([this] {
      vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("missile"), &game::MissileFactory);
      region_ = new vrk::Region(vrk::Symbol("range"));
      game::SetPlayerAnimationLink(&animation_);
      game::SetPlayerHUDLink(&hud_);
      game::SetInstantHitRoutine(&RecordInstantHit);
      game::ClearPlayerStats();
    });
  }
  void Clear() override {
    game::SetPlayerHUDLink(nullptr);
    game::SetChargedShotBuilder(nullptr);
    vrk::ProcessKillList();
    for (vrk::Creature* c : extras_) delete c;
    extras_.clear();
    WeaponTest::Clear();
    region_ = nullptr;
  }
  // An armed player at the origin, in the test's region, facing +x.
  game::PlayerBehavior* Player() {
    tunes_.push_back(gametest::LoadRecord(tools::PlayerTuneRecord(tools::DefaultPlayerTune())));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("player");
    setup.region = region_.Get();
    setup.mainBehavior = &game::PlayerBehaviorFactory;
    setup.classData = tunes_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(tunes_.back().Get());
    auto* p = static_cast<game::PlayerBehavior*>((new vrk::Creature(setup))->GetMainBehavior());
    p->Data().doPlayer = &network_;
    return p;
  }
  vrk::Creature* Place(Victim* v, const vrk::Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("victim");
    setup.position = at;
    setup.region = region_.Get();
    setup.mainBehavior = &MakeVictim;
    setup.parameters = v;
    extras_.push_back(new vrk::Creature(setup));
    return extras_.back();
  }
  void DefineMissile(const char* name, bool homing) {
    tools::MissileRecordDef def;
    if (homing) def.homing.emplace();
    loader_.held.emplace_back(gametest::ReadNamed(name, tools::MissileRecord(def)));
    tools::ClassTemplate t;
    t.behaviorType = "missile";
    ASSERT_NE(loader_.Class(name, t), nullptr);
  }
  // The missiles alive now, in creation order.
  std::vector<vrk::Creature*> Missiles() {
    std::vector<vrk::Creature*> out;
    for (vrk::Creature* c : vrk::SnapshotAllCreatures()) {
      if (dynamic_cast<game::Missile*>(c->GetMainBehavior()) != nullptr) out.push_back(c);
    }
    return out;
  }
  // One frame of the weapon with these buttons (down, pressed, released).
  static void Buttons(game::PlayerData& pd, int button, bool down, bool pressed, bool released, float held = 0.0f) {
    pd.buttonDown[button] = down ? 1 : 0;
    pd.buttonPressed[button] = pressed ? 1 : 0;
    pd.buttonReleased[button] = released ? 1 : 0;
    pd.timeSincePressed[button] = held;
  }
  static void Frame(game::PlayerBehavior* p, game::Weapon* w) {
    w->UpdateSelected(p->Data(), p->GetOwner(), &p->Tune(), game::GetWeaponData(w->id));
  }

  vrk::RefPtr<vrk::Region> region_;
  HeldAnimation animation_;
  LockHud hud_;
  std::vector<vrk::Creature*> extras_;
};

// ---------------------------------------------------------------------------
// Rocket launcher

constexpr float kMinHold = 1.0f;
constexpr float kRingRadius = 10.0f;

tools::WeaponDefinition Launcher() {
  tools::WeaponDefinition w = gametest::ClipWeapon(2, 10);
  w.names[R::kRocketClass] = "rocket";
  w.ints[R::kLockOn] = 1;
  w.floats[R::kTriggerHoldLimit] = 0.1f;
  w.subRecords[R::kLockOnRecord] = tools::LockOnSubRecord({.missileClass = "homer",
                                                          .maxLocks = 4,
                                                          .minHold = kMinHold,
                                                          .lockDelay = 0.5f,
                                                          .range = 1000.0f,
                                                          .ringRadius = kRingRadius,
                                                          .baseAngle = 0.1f,
                                                          .notReadyColour = {1.0f, 0.0f, 0.0f, 0.5f}});
  return w;
}

class RocketLauncher : public GunTest {
 protected:
  static std::vector<float> Rgba(const vrk::Vector4& c) { return {c.x, c.y, c.z, c.w}; }
  game::Weapon* Arm(game::PlayerBehavior* p, const tools::WeaponDefinition& def) {
    LoadWeapons({def});
    DefineMissile("rocket", false);
    DefineMissile("homer", true);
    game::Weapon* w = Give(p, 2);
    p->Data().inventory.primary.selected = 2;
    w->clip = 10;
    return w;
  }
  static void Aim(game::PlayerData& pd, vrk::Creature* target, int32_t kind = 0) {
    pd.crosshairCreature = game::CountedHandle(target);
    pd.crosshairTime = 0.6f;
    pd.crosshairKind = kind;
  }
};

TEST_F(RocketLauncher, OneLockReleasedAfterTheHoldFiresFourHomingMissilesOnARingForOneShot) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    game::Weapon* w = Arm(p, Launcher());
    ASSERT_NE(dynamic_cast<game::RocketLauncher*>(w), nullptr);
    game::PlayerData& pd = p->Data();
    pd.frameTime = 0.1f;
    Victim v;
    vrk::Creature* target = Place(&v, vrk::Vector4(500, 0, 60, 1));
    Aim(pd, target);
    for (int i = 0; i < 3; ++i) {
      Buttons(pd, game::kButtonAlternateAttack, true, i == 0, false, 0.4f * static_cast<float>(i));
      Frame(p, w);
    }
    ASSERT_EQ(pd.trackedCreatures.size(), 1u) << "one target, locked once";
    EXPECT_EQ(hud_.markers, std::vector<vrk::Creature*>{target});
    EXPECT_EQ(Rgba(hud_.reticle), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.5f})) << "locked, held too briefly";
    Buttons(pd, game::kButtonAlternateAttack, true, false, false, kMinHold);
    Frame(p, w);
    EXPECT_EQ(Rgba(hud_.reticle), (std::vector<float>{1, 1, 1, 1})) << "ready";
    EXPECT_GT(pd.lockTime, 0.0f);
    Buttons(pd, game::kButtonAlternateAttack, false, false, true, kMinHold + 0.1f);
    Frame(p, w);
    EXPECT_EQ(w->clip, 9) << "one shot's ammunition for the salvo";
    const std::vector<vrk::Creature*> missiles = Missiles();
    ASSERT_EQ(missiles.size(), 4u);
    const vrk::Vector4 muzzle = game::ComputeMuzzlePosition(*p->GetOwner(), w, game::ShotAim(), pd, false, true);
    // The ring about the aim axis (+x): up, right, down, left.
    const vrk::Vector3 ring[4] = {{0, 0, kRingRadius}, {0, -kRingRadius, 0}, {0, 0, -kRingRadius}, {0, kRingRadius, 0}};
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const vrk::Vector4& at = missiles[i]->GetPosition();
      EXPECT_NEAR(at.x - muzzle.x, ring[i].x, 0.05f);
      EXPECT_NEAR(at.y - muzzle.y, ring[i].y, 0.05f);
      EXPECT_NEAR(at.z - muzzle.z, ring[i].z, 0.05f);
      auto* homing = dynamic_cast<game::HomingPayload*>(
          static_cast<game::Missile*>(missiles[i]->GetMainBehavior())->GetPayload());
      ASSERT_NE(homing, nullptr);
      EXPECT_EQ(homing->GetTarget(), target);
    }
    EXPECT_TRUE(hud_.markers.empty()) << "the salvo clears the markers";
    EXPECT_TRUE(w->effectObjects.empty()) << "salvo missiles are not counted as rockets";
    ASSERT_FALSE(network_.words.empty());
    EXPECT_EQ(network_.words.back(), game::MakeFireWord(2, true, false, false));
  });
}

TEST_F(RocketLauncher, ASalvoRecordAskingForThousandsOfMissilesFiresAtMostSixtyFour) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    tools::WeaponDefinition def = Launcher();
    def.subRecords[R::kLockOnRecord].ints[8] = 100000;
    game::Weapon* w = Arm(p, def);
    game::PlayerData& pd = p->Data();
    Victim v;
    Aim(pd, Place(&v, vrk::Vector4(500, 0, 60, 1)));
    Buttons(pd, game::kButtonAlternateAttack, true, true, false);
    Frame(p, w);
    Buttons(pd, game::kButtonAlternateAttack, false, false, true, kMinHold + 0.1f);
    Frame(p, w);
    EXPECT_EQ(Missiles().size(), 64u);
  });
}

TEST_F(RocketLauncher, AnEarlyReleaseFiresNothingAndTheLocksGoWithTheButton) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    game::Weapon* w = Arm(p, Launcher());
    game::PlayerData& pd = p->Data();
    Victim v;
    Aim(pd, Place(&v, vrk::Vector4(500, 0, 60, 1)));
    Buttons(pd, game::kButtonAlternateAttack, true, true, false, 0.0f);
    Frame(p, w);
    ASSERT_EQ(pd.trackedCreatures.size(), 1u);
    Buttons(pd, game::kButtonAlternateAttack, false, false, true, kMinHold - 0.1f);
    Frame(p, w);
    EXPECT_TRUE(Missiles().empty());
    EXPECT_EQ(w->clip, 10) << "a refused salvo takes nothing";
    EXPECT_TRUE(network_.words.empty());
    // The next frame the button is up: the player's weapon update drops the
    // locks and their markers.
    Buttons(pd, game::kButtonAlternateAttack, false, false, false);
    game::UpdatePlayerWeapons(*p);
    EXPECT_TRUE(pd.trackedCreatures.empty());
    EXPECT_TRUE(hud_.markers.empty());
    EXPECT_EQ(pd.lockTime, 0.0f);
  });
}

TEST_F(RocketLauncher, OnlyHostileLockableTargetsInRangeAreLockedAndKept) {
  struct Case {
    const char* what;
    int32_t kind;
    int32_t identity;
    float crosshairTime;
    float x;
    bool locked;
  };
  const Case cases[] = {
      {"hostile in range", 0, 32, 0.6f, 500, true},
      {"friendly", 1, 32, 0.6f, 500, false},
      {"answers as unlockable", 0, 17, 0.6f, 500, false},
      {"not under the crosshair long enough", 0, 32, 0.4f, 500, false},
      {"out of range", 0, 32, 0.6f, 1500, false},
  };
  console::test::RunOnEe([&] {
    game::PlayerBehavior* p = Player();
    game::Weapon* w = Arm(p, Launcher());
    game::PlayerData& pd = p->Data();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      game::DropWeaponLocks(pd);
      Victim v;
      v.identity = c.identity;
      Aim(pd, Place(&v, vrk::Vector4(c.x, 0, 60, 1)), c.kind);
      pd.crosshairTime = c.crosshairTime;
      Buttons(pd, game::kButtonAlternateAttack, true, true, false);
      Frame(p, w);
      EXPECT_EQ(pd.trackedCreatures.size(), c.locked ? 1u : 0u);
    }
    // A locked target that leaves the range loses its lock and marker.
    Victim v;
    vrk::Creature* leaving = Place(&v, vrk::Vector4(500, 0, 60, 1));
    game::DropWeaponLocks(pd);
    Aim(pd, leaving);
    Frame(p, w);
    ASSERT_EQ(pd.trackedCreatures.size(), 1u);
    pd.crosshairCreature.Reset();
    leaving->SetPosition(vrk::Vector4(1200, 0, 60, 1));
    Frame(p, w);
    EXPECT_TRUE(pd.trackedCreatures.empty());
    EXPECT_TRUE(hud_.markers.empty());
  });
}

TEST_F(RocketLauncher, TheLiveRocketLimitRefusesAShotAndTakesNothing) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    tools::WeaponDefinition def = Launcher();
    def.ints[R::kMaxLiveShots] = 2;
    game::Weapon* w = Arm(p, def);
    game::PlayerData& pd = p->Data();
    for (int shot = 0; shot < 3; ++shot) {
      game::CancelActions(pd, game::kActionAny);
      Buttons(pd, game::kButtonAttack, true, true, false);
      Frame(p, w);
    }
    EXPECT_EQ(w->clip, 8) << "the third rocket was refused";
    ASSERT_EQ(w->effectObjects.size(), 2u);
    EXPECT_EQ(Missiles().size(), 2u);
    // One rocket gone: the next shot flies.
    vrk::Creature* first = game::HandleCreature(w->effectObjects.front());
    std::erase(extras_, first);
    delete first;
    w->UpdateOwned(pd, p->GetOwner(), &p->Tune());
    game::CancelActions(pd, game::kActionAny);
    Frame(p, w);
    EXPECT_EQ(w->clip, 7);
    EXPECT_EQ(w->effectObjects.size(), 2u);
    EXPECT_EQ(pd.viewKick, -0.0f);
  });
}

// ---------------------------------------------------------------------------
// Sniper rifle

constexpr float kScopeKick = 0.25f;

tools::WeaponDefinition Rifle() {
  tools::WeaponDefinition w = gametest::ClipWeapon(4, 8);
  w.zoomLevels = {{40, 0, 0, 0}, {20, 0, 0, 0}, {10, 0, 0, 0}};
  w.floats[R::kZoomTime] = 0.2f;
  w.floats[R::kDamage] = 30.0f;
  w.floats[R::kTriggerHoldLimit] = 0.2f;
  w.floats[R::kRefireDelay] = 0.5f;
  w.floats[R::kPrimaryKick] = 1.0f;
  w.subRecords[R::kScopeRecord] = tools::ScopeSubRecord({.enterSound = "scope_in",
                                                        .exitSound = "scope_out",
                                                        .primaryKick = kScopeKick,
                                                        .alternateKick = 0.5f});
  return w;
}

class SniperRifle : public GunTest {
 protected:
  game::SniperRifle* Arm(game::PlayerBehavior* p, const tools::WeaponDefinition& def) {
    LoadWeapons({def});
    auto* w = dynamic_cast<game::SniperRifle*>(Give(p, 4));
    p->Data().inventory.primary.selected = 4;
    if (w != nullptr) w->clip = 8;
    return w;
  }
  // Pressing the scope button this frame.
  static void PressScope(game::PlayerBehavior* p) {
    Buttons(p->Data(), game::kButtonScopeZoom, true, true, false);
    game::UpdatePlayerWeapons(*p);
    Buttons(p->Data(), game::kButtonScopeZoom, false, false, false);
  }
  vrk::Symbol Layer1(game::PlayerBehavior* p) { return animation_.layers[{p->GetOwner(), 1}]; }
  static bool FinishLayer(game::PlayerBehavior* p, const char* name) {
    game::WeaponAction* a = game::CurrentAction(p->Data());
    return a != nullptr && a->OnLayerFinished(vrk::Symbol(name), 1);
  }
};

TEST_F(SniperRifle, TheScopeButtonCyclesZoomInThreeLevelsAndOff) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    game::SniperRifle* w = Arm(p, Rifle());
    ASSERT_NE(w, nullptr);
    game::PlayerData& pd = p->Data();
    pd.frameTime = 0.05f;
    PressScope(p);
    EXPECT_EQ(pd.scoped, 0) << "the view waits for the zoom-in animation";
    EXPECT_EQ(Layer1(p), vrk::Symbol("sniper_zoomin"));
    ASSERT_NE(game::CurrentAction(pd), nullptr);
    EXPECT_EQ(game::CurrentAction(pd)->type, game::kActionZoom);
    EXPECT_FALSE(game::IsActionBlocked(pd, game::kActionSwitch)) << "zooming in lets a switch start";
    ASSERT_TRUE(FinishLayer(p, "sniper_zoomin"));
    EXPECT_EQ(pd.scoped, 1);
    EXPECT_EQ(pd.zoomLevel, 1);
    EXPECT_EQ(pd.zoomTargetFov, 40.0f);
    for (int level = 2; level <= 3; ++level) {
      PressScope(p);
      EXPECT_EQ(pd.zoomLevel, level);
      EXPECT_EQ(pd.zoomTargetFov, level == 2 ? 20.0f : 10.0f);
    }
    PressScope(p);
    EXPECT_EQ(pd.scoped, 0);
    EXPECT_EQ(pd.zoomLevel, 0);
    EXPECT_EQ(Layer1(p), vrk::Symbol("sniper_zoomout"));
    EXPECT_TRUE(game::IsActionBlocked(pd, game::kActionSwitch)) << "zooming out lets nothing start";
    // A press during the zoom-out does nothing.
    PressScope(p);
    EXPECT_EQ(Layer1(p), vrk::Symbol("sniper_zoomout"));
    EXPECT_EQ(pd.scoped, 0);
  });
}

TEST_F(SniperRifle, OneAlternatePressFiresEveryRoundAtTheRefireIntervalThenStopsWithoutAClick) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    game::SniperRifle* w = Arm(p, Rifle());
    ASSERT_NE(w, nullptr);
    game::PlayerData& pd = p->Data();
    pd.frameTime = 0.125f;  // four frames to the refire delay, exactly
    std::vector<int> shotFrames;
    for (int frame = 0; frame < 60; ++frame) {
      Buttons(pd, game::kButtonAlternateAttack, frame == 0, frame == 0, frame == 1);
      const size_t before = g_instantHits.size();
      game::UpdatePlayerWeapons(*p);
      if (g_instantHits.size() != before) shotFrames.push_back(frame);
    }
    const std::vector<int> expected = {0, 4, 8, 12, 16, 20, 24, 28};
    EXPECT_EQ(shotFrames, expected);
    EXPECT_EQ(w->clip, 0);
    EXPECT_EQ(w->altShotTimer, 0.0f);
    for (uint16_t word : network_.words) {
      EXPECT_EQ(word, game::MakeFireWord(4, true, false, false)) << "eight alternate shots, no dry click";
    }
    EXPECT_EQ(network_.words.size(), 8u);
  });
}

TEST_F(SniperRifle, AScopedShotKicksByTheScopeRecordAndHitsFourTimesHarderUntilTheRifleIsPutAway) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    game::SniperRifle* w = Arm(p, Rifle());
    ASSERT_NE(w, nullptr);
    game::PlayerData& pd = p->Data();
    game::SetScoped(true, pd, &p->Tune(), true);
    ASSERT_EQ(pd.scoped, 1);
    Buttons(pd, game::kButtonAttack, true, true, false);
    Frame(p, w);
    ASSERT_EQ(g_instantHits.size(), 1u);
    EXPECT_EQ(g_instantHits[0].damage, 120.0f);
    EXPECT_EQ(g_instantHits[0].passThrough1, 2);
    EXPECT_EQ(pd.viewKick, -kScopeKick);
    EXPECT_EQ(network_.words, (std::vector<uint16_t>{game::MakeFireWord(4, false, false, false)}));
    w->OnDeselect(pd, p->GetOwner(), &p->Tune(), game::GetWeaponData(4));
    EXPECT_EQ(pd.scoped, 0);
    EXPECT_EQ(pd.zoomLevel, 0);
    EXPECT_EQ(pd.soundSlots[2], nullptr);
    // Outside the scope: the record's damage and kick.
    game::CancelActions(pd, game::kActionAny);
    Frame(p, w);
    ASSERT_EQ(g_instantHits.size(), 2u);
    EXPECT_EQ(g_instantHits[1].damage, 30.0f);
    EXPECT_EQ(pd.viewKick, -1.0f);
  });
}

TEST_F(SniperRifle, ARecordWithoutZoomLevelsNeverEntersTheScope) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    tools::WeaponDefinition def = Rifle();
    def.zoomLevels.clear();
    ASSERT_NE(Arm(p, def), nullptr);
    game::SetScoped(true, p->Data(), &p->Tune(), true);
    EXPECT_EQ(p->Data().scoped, 0);
    EXPECT_EQ(p->Data().zoomLevel, 0);
  });
}

// ---------------------------------------------------------------------------
// Rail laser

constexpr float kBaseDamage = 10.0f;
constexpr float kPerUnit = 5.0f;
constexpr int32_t kThreshold = 2;

tools::WeaponDefinition Rail() {
  tools::WeaponDefinition w = gametest::ClipWeapon(8, 0);
  w.floats[R::kDamage] = 2000.0f;  // the beam's length
  w.floats[R::kTriggerHoldLimit] = 0.3f;
  w.subRecords[R::kRailRecord] = tools::RailSubRecord({.baseDamage = kBaseDamage, .damagePerUnit = kPerUnit, .radius = 4});
  w.subRecords[R::kChargeRecord] = tools::ChargeRecord({.initial = static_cast<float>(kThreshold), .maxCharge = 10});
  return w;
}

// A charge that hands its fire action over on its first update with a set
// charge.
float g_charge = 0.0f;
class InstantCharge : public game::WeaponAction {
 public:
  InstantCharge(game::WeaponAction* fire, vrk::Creature* o, game::PlayerData* pd)
      : WeaponAction(o, pd, nullptr), fire_(fire) {
    type = game::kActionCharge;
  }
  ~InstantCharge() override { delete fire_; }
  void Update() override {
    fire_->SetCharge(g_charge);
    game::AppendAction(*playerData, fire_);
    fire_ = nullptr;
    done = 1;
  }

 private:
  game::WeaponAction* fire_;
};
game::WeaponAction* BuildInstantCharge(game::WeaponAction* fire, game::Weapon&, const game::WeaponRecord&,
                                       vrk::Creature* o, game::PlayerData& pd, const game::PlayerTune*) {
  return new InstantCharge(fire, o, &pd);
}

class RailLaser : public GunTest {
 protected:
  // A hit on the creature (or the world for null) at t, solid for the beam
  // when tagged.
  vrk::CollisionSummary Hit(vrk::Creature* c, float t, bool solid) {
    vrk::CollisionSummary s;
    s.owner = c;
    s.t = t;
    if (solid) {
      vrk::KeywordSet set = vrk::KeywordSet::Create();
      set.SetInt(vrk::Symbol("RailLaserSolid"), 1);
      materials_.push_back(std::make_unique<MaterialHolder>(set));
      s.material = materials_.back()->material;
    }
    return s;
  }
  void Clear() override {
    materials_.clear();
    GunTest::Clear();
  }
  struct MaterialHolder {
    explicit MaterialHolder(const vrk::KeywordSet& set) : material(new vrk::CollisionMaterial(set)) {}
    ~MaterialHolder() { delete material; }
    vrk::CollisionMaterial* material;
  };
  std::vector<std::unique_ptr<MaterialHolder>> materials_;
};

TEST_F(RailLaser, TheBeamHurtsEachCreatureOnceUpToASolidSurfaceAndNeverItsOwner) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    vrk::Creature* owner = p->GetOwner();
    Victim va, vb, vc, vstale;
    vrk::Creature* a = Place(&va, vrk::Vector4(100, 0, 0, 1));
    vrk::Creature* b = Place(&vb, vrk::Vector4(200, 0, 0, 1));
    vrk::Creature* c = Place(&vc, vrk::Vector4(300, 0, 0, 1));
    vrk::Creature* stale = Place(&vstale, vrk::Vector4(50, 0, 0, 1));
    // Processed this frame, all but the stale one.
    vrk::PrepareCreaturesForTick(0, 0.05f);
    for (vrk::Creature* x : {a, b, c, owner}) {
      float step = 0.05f;
      x->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &step));
    }
    struct Case {
      const char* what;
      std::vector<vrk::CollisionSummary> hits;
      std::vector<vrk::Creature*> victims;
    };
    const vrk::Vector3 start(0, 0, 0), end(2000, 0, 0);
    std::vector<Case> cases;
    cases.push_back({"three in a line, one hit twice",
                     {Hit(owner, 0.0f, false), Hit(stale, 0.02f, false), Hit(a, 0.05f, false), Hit(a, 0.06f, false),
                      Hit(b, 0.1f, false), Hit(c, 0.15f, false)},
                     {a, b, c}});
    cases.push_back({"a solid wall in front of the last one",
                     {Hit(a, 0.05f, false), Hit(b, 0.1f, false), Hit(nullptr, 0.12f, true), Hit(c, 0.15f, false)},
                     {a, b}});
    cases.push_back({"a creature on a solid surface is hurt", {Hit(a, 0.05f, true), Hit(b, 0.1f, false)}, {a}});
    cases.push_back({"a plain wall lets the beam through", {Hit(nullptr, 0.02f, false), Hit(a, 0.05f, false)}, {a}});
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      vrk::Array<vrk::CollisionSummary> hits;
      for (const vrk::CollisionSummary& h : k.hits) hits.Add(h);
      EXPECT_EQ(game::WalkRailHits(hits, start, end, owner, 8), k.victims);
    }
    game::DamageRailVictims({a, b, c}, 25.0f, start, owner, p->Data());
    for (Victim* v : {&va, &vb, &vc}) {
      EXPECT_EQ(v->damage, std::vector<float>{25.0f});
      EXPECT_EQ(v->types, std::vector<int32_t>{game::kDamageLaser});
    }
    game::DamageRailVictims({a}, 0.0f, start, owner, p->Data());
    EXPECT_EQ(va.damage.size(), 1u) << "a beam of no damage hurts nobody";
  });
}

TEST_F(RailLaser, ThePressChargesTheReleaseFiresOnceTakesTheWholeUnitsAndHoldsOtherActionsOff) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    LoadWeapons({Rail()});
    auto* w = dynamic_cast<game::RailLaser*>(Give(p, 8));
    ASSERT_NE(w, nullptr);
    game::PlayerData& pd = p->Data();
    pd.inventory.primary.selected = 8;
    pd.frameTime = 0.1f;
    SetReserve(p, 8, 10);
    game::SetChargedShotBuilder(&BuildInstantCharge);
    g_charge = 3.7f;
    Buttons(pd, game::kButtonAttack, true, true, false);
    game::UpdatePlayerWeapons(*p);  // the press builds the charge
    Buttons(pd, game::kButtonAttack, true, false, false);
    game::UpdatePlayerWeapons(*p);  // the charge hands over
    game::UpdatePlayerWeapons(*p);  // the beam
    EXPECT_EQ(Reserve(p, 8), 7) << "three whole charge units";
    EXPECT_EQ(game::GetPlayerStats().shotsFired, 1);
    EXPECT_EQ(network_.words, (std::vector<uint16_t>{game::MakeFireWord(8, false, false, false)}));
    EXPECT_TRUE(game::IsActionBlocked(pd, game::kActionSwitch)) << "the fire action holds a switch off";
    for (int i = 0; i < 4; ++i) game::UpdatePlayerWeapons(*p);
    EXPECT_FALSE(game::IsActionBlocked(pd, game::kActionSwitch));
    EXPECT_EQ(Reserve(p, 8), 7) << "one beam per press while the button stays down";
    // A charge worth more rounds than the reserve holds empties it, never
    // below.
    SetReserve(p, 8, 2);
    game::CancelActions(pd, game::kActionAny);
    Buttons(pd, game::kButtonAttack, false, false, true);
    game::UpdatePlayerWeapons(*p);
    Buttons(pd, game::kButtonAttack, true, true, false);
    for (int i = 0; i < 3; ++i) game::UpdatePlayerWeapons(*p);
    EXPECT_EQ(Reserve(p, 8), 0);
    EXPECT_EQ(game::GetPlayerStats().shotsFired, 2);
    // Damage: base + (whole units - threshold) x per unit, unclamped.
    const game::WeaponRecord rec = game::GetWeaponData(8);
    EXPECT_EQ(game::RailBeamDamage(rec, 3.7f), kBaseDamage + 1 * kPerUnit);
    EXPECT_EQ(game::RailBeamDamage(rec, 1.2f), kBaseDamage - 1 * kPerUnit);
    EXPECT_EQ(game::RailBeamDamage(rec, std::nanf("")), kBaseDamage - kThreshold * kPerUnit);
  });
}

// The beam is drawn three ways: the trail of its instant-hit block from the
// eye to its end, the muzzle's light flash, and the first-person beam from
// node 2 of the first-person model, which follows the model as it moves.
struct TrailLog {
  std::vector<std::pair<vrk::Vector4, vrk::Vector4>> trails;
  int flashes = 0;
};
TrailLog* g_trails = nullptr;
void RecordTrail(const uint8_t*, const vrk::RecordExtent&, const vrk::Vector4& from, const vrk::Vector4& to) {
  g_trails->trails.push_back({from, to});
}
void CountFlash(const vrk::Vector4&, const game::ShotAim&, const game::ShotLightBlock&) { ++g_trails->flashes; }

TEST_F(RailLaser, TheBeamIsDrawnAsATrailAFlashAndAFirstPersonBeamThatFollowsTheModel) {
  console::test::RunOnEe([this] {
    TrailLog log;
    g_trails = &log;
    game::SetShotEffectRoutines({&CountFlash, nullptr, &RecordTrail, nullptr});
    game::PlayerBehavior* p = Player();
    tools::WeaponDefinition def = Rail();
    def.subRecords[R::kRailRecord] = tools::RailSubRecord(
        {.baseDamage = kBaseDamage, .damagePerUnit = kPerUnit, .radius = 4, .beamPhaseSpeed = 2.5f, .beamEffect = "fx/none"});
    LoadWeapons({def});
    auto* w = dynamic_cast<game::RailLaser*>(Give(p, 8));
    ASSERT_NE(w, nullptr);
    game::PlayerData& pd = p->Data();
    Victim model;
    pd.viewModel = Place(&model, vrk::Vector4(5, 0, 60, 1));
    pd.inventory.primary.selected = 8;
    pd.frameTime = 0.1f;
    SetReserve(p, 8, 10);
    game::SetChargedShotBuilder(&BuildInstantCharge);
    g_charge = 3.0f;
    EXPECT_EQ(w->beamEffect.GetState(), game::RailBeamEffect::kStopped);
    Buttons(pd, game::kButtonAttack, true, true, false);
    game::UpdatePlayerWeapons(*p);
    Buttons(pd, game::kButtonAttack, true, false, false);
    game::UpdatePlayerWeapons(*p);
    game::UpdatePlayerWeapons(*p);  // the beam
    ASSERT_EQ(log.trails.size(), 1u);
    const vrk::Vector4& from = log.trails[0].first;
    const vrk::Vector4& to = log.trails[0].second;
    EXPECT_NEAR(to.x - from.x, 2000.0f, 0.01f) << "the trail runs the beam's length along the aim";
    EXPECT_NEAR(to.y - from.y, 0.0f, 0.01f);
    EXPECT_EQ(log.flashes, 1);
    ASSERT_EQ(w->beamEffect.GetState(), game::RailBeamEffect::kRunning);
    const game::BeamSegment* segment = w->beamEffect.GetSegment();
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->GetStart().x, 5.0f) << "from the first-person model";
    EXPECT_EQ(segment->GetStart().z, 60.0f);
    EXPECT_NEAR(segment->GetEnd().x, to.x, 0.01f);
    // The owned weapon's upkeep runs the phase and keeps the start on the model.
    pd.viewModel->SetPosition(vrk::Vector4(8, 1, 60, 1));
    const float phase = segment->GetPhase();
    game::UpdatePlayerWeapons(*p);
    EXPECT_EQ(segment->GetStart().x, 8.0f);
    EXPECT_EQ(segment->GetStart().y, 1.0f);
    EXPECT_NEAR(segment->GetPhase(), phase + 0.25f * segment->GetRate(), 1e-5f);
    w->beamEffect.Stop();
    EXPECT_EQ(w->beamEffect.GetSegment(), nullptr);
    pd.viewModel = nullptr;
    game::SetShotEffectRoutines({});
    g_trails = nullptr;
  });
}

// The phase runs at the speed times a rate drawn once in [0.9, 1.1) and
// keeps only its fraction; a beam without a rail record or a source is not
// fired; a speed that is no number leaves the phase alone.
TEST(RailBeam, ThePhaseKeepsItsFractionAndBadInputFiresNothing) {
  console::test::RunOnEe([] {
    game::BeamSegment segment(3.0f, nullptr, vrk::Vector3(0, 0, 0), vrk::Vector3(10, 0, 0));
    EXPECT_GE(segment.GetRate(), 0.9f);
    EXPECT_LT(segment.GetRate(), 1.1f);
    EXPECT_EQ(segment.GetEffect(), nullptr) << "no effect type, nothing drawn";
    for (int i = 0; i < 20; ++i) {
      segment.Advance(0.5f);
      EXPECT_GE(segment.GetPhase(), 0.0f);
      EXPECT_LT(segment.GetPhase(), 1.0f);
    }
    game::BeamSegment broken(std::nanf(""), "", vrk::Vector3(), vrk::Vector3());
    broken.Advance(1.0f);
    EXPECT_EQ(broken.GetPhase(), 0.0f);
    game::RailBeamEffect beam;
    beam.Fire(game::WeaponRecordView(), nullptr, 2, vrk::Vector3());
    EXPECT_EQ(beam.GetState(), game::RailBeamEffect::kStopped);
    beam.Update(0.1f);
    EXPECT_EQ(beam.GetSegment(), nullptr);
  });
}

TEST_F(RailLaser, WithoutAmmunitionThePressOnlyClicks) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player();
    LoadWeapons({Rail()});
    game::Weapon* w = Give(p, 8);
    ASSERT_NE(w, nullptr);
    game::PlayerData& pd = p->Data();
    pd.inventory.primary.selected = 8;
    SetReserve(p, 8, 0);
    game::SetChargedShotBuilder(&BuildInstantCharge);
    Buttons(pd, game::kButtonAttack, true, true, false);
    Frame(p, w);
    EXPECT_EQ(game::CurrentAction(pd), nullptr);
    EXPECT_EQ(network_.words, (std::vector<uint16_t>{game::MakeFireWord(8, false, true, false)}));
  });
}

}  // namespace
