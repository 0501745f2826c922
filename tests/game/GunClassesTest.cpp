// The carbine, the pistol and the shotgun driven frame by frame through the
// weapons' per-frame driver: when shots leave, how many pellets a frame
// fires, what a charge-up and a spang burst do.
#include <gtest/gtest.h>

#include <vector>

#include "WeaponFixture.h"
#include "game/player/GameRuleServices.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/Carbine.h"
#include "game/weapons/Pistol.h"
#include "game/weapons/Shotgun.h"
#include "tools/WeaponListWriter.h"

namespace {

namespace R = game::WeaponRecordOffset;
namespace P = game::ShotgunParameterOffset;

// Every instant hit the weapons fire; a hit routine that strikes the world
// when strikeWorld is set (so spang pellets fix spangs).
std::vector<game::InstantHitShot> s_shots;
bool s_strikeWorld = false;
vrk::Creature* s_struck = nullptr;  // what the world strike hits (null: the world)
int s_flashes = 0;

int32_t RecordShot(const game::InstantHitShot& shot) {
  s_shots.push_back(shot);
  if (s_strikeWorld && shot.hitCallback != nullptr)
    shot.hitCallback(s_struck, true, vrk::Vector4(100.4f, -20.6f, 7.5f, 1.0f), vrk::Vector3(2.0f, 0.0f, 0.0f));
  return 0;
}

void RecordFlash(const vrk::Vector4&, const game::ShotAim&, const game::ShotLightBlock&) { ++s_flashes; }

tools::WeaponDefinition CarbineRecord(float interval) {
  tools::WeaponDefinition w = gametest::ClipWeapon(game::Carbine::kId, 30);
  w.floats[R::kTriggerHoldLimit] = interval;
  w.floats[R::kDamage] = 10.0f;
  w.floats[R::kRefireDelay] = 0.3f;
  return w;
}

class GunClasses : public gametest::WeaponTest {
 protected:
  void SetUp() override {
    WeaponTest::SetUp();
    s_shots.clear();
    s_strikeWorld = false;
    s_struck = nullptr;
    s_flashes = 0;
    game::SetInstantHitRoutine(&RecordShot);
    game::SetShotEffectRoutines({&RecordFlash, nullptr});
  }
  void Clear() override {
    game::SetGameRuleServices(nullptr);
    game::SetShotEffectRoutines({});
    WeaponTest::Clear();
  }
  // One frame of the given length with the two attack buttons as given.
  static void Frame(game::PlayerBehavior* p, bool attack, bool alternate, float dt = 0.1f) {
    game::PlayerData& d = p->Data();
    d.frameTime = dt;
    const std::pair<int, bool> buttons[] = {{game::kButtonAttack, attack}, {game::kButtonAlternateAttack, alternate}};
    for (const auto& [b, down] : buttons) {
      const bool was = d.buttonDown[b] != 0;
      d.buttonPressed[b] = down && !was;
      d.buttonReleased[b] = was && !down;
      d.buttonDown[b] = down;
      d.timeSincePressed[b] = d.buttonPressed[b] ? 0.0f : d.timeSincePressed[b] + dt;
    }
    game::UpdatePlayerWeapons(*p);
  }
  // A player holding the weapon of the record, selected, with a full clip.
  game::PlayerBehavior* Holding(const tools::WeaponDefinition& w) {
    LoadWeapons({w});
    game::PlayerBehavior* p = SpawnArmed();
    game::Weapon* weapon = Give(p, w.id);
    weapon->clip = w.clipSize;
    p->Data().inventory.primary.selected = w.id;
    return p;
  }
  static game::Weapon* Held(game::PlayerBehavior* p) {
    return dynamic_cast<game::Weapon*>(game::GetSelectedPrimary(p->Data().inventory));
  }
  // Shots reported to the peers, split by the alternate bit.
  int Reported(bool alternate) const {
    int n = 0;
    for (uint16_t w : network_.words) n += ((w & 0x8000) != 0) == alternate && (w & 0x2000) == 0;
    return n;
  }
  // The carbine held for heldFrames frames of 0.1 s, then released.
  void CheckCarbineBurst(float interval, int heldFrames, int shots) {
    game::PlayerBehavior* p = Holding(CarbineRecord(interval));
    const int fired = game::GetPlayerStats().shotsFired;
    for (int i = 0; i < heldFrames; ++i) Frame(p, true, false);
    for (int i = 0; i < 10; ++i) Frame(p, false, false);
    EXPECT_EQ(static_cast<int>(s_shots.size()), shots);
    EXPECT_EQ(Held(p)->clip, 30 - shots);
    EXPECT_EQ(Reported(false), shots) << "automatic shots are reported as primary shots";
    EXPECT_EQ(Reported(true), 0);
    EXPECT_EQ(game::GetPlayerStats().shotsFired - fired, shots);
    EXPECT_EQ(game::CurrentAction(p->Data()), nullptr) << "the burst ended after the release";
  }
  int DryClicks() const {
    int n = 0;
    for (uint16_t w : network_.words) n += (w & 0x2000) != 0;
    return n;
  }
};


TEST_F(GunClasses, TheFactoryBuildsTheThreeClasses) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(1, 4), gametest::ClipWeapon(3, 4), gametest::ClipWeapon(6, 4)});
    game::PlayerBehavior* p = SpawnArmed();
    EXPECT_NE(dynamic_cast<game::Carbine*>(Give(p, 1)), nullptr);
    EXPECT_NE(dynamic_cast<game::Pistol*>(Give(p, 3)), nullptr);
    EXPECT_NE(dynamic_cast<game::Shotgun*>(Give(p, 6)), nullptr);
  });
}

// Frames are 0.1 s long: the attack held for heldFrames, then released.
TEST_F(GunClasses, WithIntervalZeroTheCarbineFiresOneMoreShotEveryFrameWhileHeld) {
  console::test::RunOnEe([this] { CheckCarbineBurst(0.0f, 5, 5); });
}

TEST_F(GunClasses, APressShorterThanTheCarbinesIntervalFiresExactlyOne) {
  console::test::RunOnEe([this] { CheckCarbineBurst(0.5f, 1, 1); });
}

TEST_F(GunClasses, TheCarbineFiresOnThePressAndAtEachIntervalWhileHeld) {
  console::test::RunOnEe([this] { CheckCarbineBurst(0.25f, 10, 4); });
}

TEST_F(GunClasses, TheCarbineBurstEndsWhenTheClipRunsDryAndAnEmptyPressClicksOnce) {
  console::test::RunOnEe([this] {
    tools::WeaponDefinition w = CarbineRecord(0.0f);
    w.clipSize = 3;
    game::PlayerBehavior* p = Holding(w);
    // The fourth shot finds the clip empty and ends the burst; the press,
    // unlatched while the burst ran, then gets its one click (no reserve),
    // and no more however long it is held.
    for (int i = 0; i < 9; ++i) Frame(p, true, false);
    EXPECT_EQ(s_shots.size(), 3u);
    EXPECT_EQ(DryClicks(), 1);
    Frame(p, false, false);
    for (int i = 0; i < 5; ++i) Frame(p, true, false);
    EXPECT_EQ(DryClicks(), 2) << "one click a press";
    EXPECT_EQ(s_shots.size(), 3u);
  });
}

TEST_F(GunClasses, TheCarbineAlternateFiresThroughTheCommonShotWithALightFlash) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(CarbineRecord(0.1f));
    // Held for a second: the refire delay (0.3 s) outlasts the trigger
    // window (0.1 s), so one shot a press.
    for (int i = 0; i < 10; ++i) Frame(p, false, true);
    EXPECT_EQ(Reported(true), 1);
    EXPECT_EQ(s_flashes, 1);
    EXPECT_EQ(Held(p)->clip, 29);
    EXPECT_TRUE(s_shots.empty()) << "no instant hit: the record discharges";
    // Both buttons: the attack wins.
    Frame(p, false, false);
    Frame(p, true, true);
    EXPECT_EQ(Reported(true), 1);
    EXPECT_EQ(s_shots.size(), 1u);
  });
}

tools::WeaponDefinition PistolRecord(bool withCharge) {
  tools::WeaponDefinition w = gametest::ClipWeapon(game::Pistol::kId, 12);
  w.floats[R::kTriggerHoldLimit] = 0.25f;
  w.floats[R::kRefireDelay] = 0.4f;
  if (withCharge) w.subRecords[R::kPistolCharge] = tools::PistolChargeRecord("", 0.25f, "");
  return w;
}

TEST_F(GunClasses, HoldingThePistolsAttackFiresOnce) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(PistolRecord(true));
    for (int i = 0; i < 20; ++i) Frame(p, true, false);
    EXPECT_EQ(s_shots.size(), 1u);
    EXPECT_EQ(Held(p)->clip, 11);
    // A new press after the refire delay fires again.
    Frame(p, false, false);
    Frame(p, true, false);
    EXPECT_EQ(s_shots.size(), 2u);
    EXPECT_EQ(Reported(false), 2);
  });
}

TEST_F(GunClasses, ThePistolsChargedShotGoesOffOnceAfterTheChargeTime) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(PistolRecord(true));
    auto* pistol = dynamic_cast<game::Pistol*>(Held(p));
    Frame(p, false, true);
    EXPECT_FLOAT_EQ(pistol->chargeDelay, 0.25f);
    EXPECT_FLOAT_EQ(p->Data().weaponBusyTime, 0.4f) << "the refire delay as busy time";
    EXPECT_EQ(pistol->clip, 12) << "the press takes no ammunition";
    // Neither button does anything while the charge pends.
    Frame(p, true, true);
    EXPECT_TRUE(s_shots.empty());
    Frame(p, true, true);
    EXPECT_EQ(pistol->clip, 12);
    Frame(p, false, true);
    EXPECT_EQ(pistol->clip, 11) << "the charged shot once 0.25 s have passed";
    EXPECT_EQ(Reported(true), 1);
    for (int i = 0; i < 10; ++i) Frame(p, false, true);
    EXPECT_EQ(Reported(true), 1) << "exactly once, the button still held";
    EXPECT_TRUE(s_shots.empty());
  });
}

TEST_F(GunClasses, DeselectingThePistolDropsTheCharge) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(PistolRecord(true));
    game::Weapon* pistol = Held(p);
    Frame(p, false, true);
    pistol->OnDeselect(p->Data(), p->GetOwner(), &p->Tune(), game::GetWeaponData(3));
    for (int i = 0; i < 5; ++i) Frame(p, false, false);
    EXPECT_EQ(pistol->clip, 12);
    EXPECT_TRUE(network_.words.empty());
  });
}

TEST_F(GunClasses, AnEmptyPistolChargeRecordOnlyLatches) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(PistolRecord(false));
    Frame(p, false, true);
    EXPECT_FLOAT_EQ(p->Data().weaponBusyTime, 0.4f);
    EXPECT_EQ(dynamic_cast<game::Pistol*>(Held(p))->secondaryLatched, 1);
    EXPECT_EQ(Held(p)->clip, 12);
    EXPECT_TRUE(network_.words.empty()) << "no charge, no shot, no click";
  });
}

tools::WeaponDefinition ShotgunRecord(bool withParameters, bool withSpangClass, int32_t alternatePellets = 4) {
  tools::WeaponDefinition w = gametest::ClipWeapon(game::Shotgun::kId, 8);
  w.floats[R::kTriggerHoldLimit] = 0.2f;
  w.floats[R::kRefireDelay] = 0.5f;
  w.floats[R::kYawSpread] = 0.1f;
  if (withParameters) {
    tools::ShotgunParameters params;
    params.primaryPellets = 7;
    params.alternatePellets = alternatePellets;
    params.chargeRate = 2.0f;
    params.chargeStart = 1.0f;
    params.chargeMax = 2.5f;
    if (withSpangClass) {
      params.spangName = "spang";
      params.spangClass = "no such spang class";
    }
    w.subRecords[R::kShotgunParameters] = tools::ShotgunParametersRecord(params);
  }
  return w;
}

TEST_F(GunClasses, TheShotgunsSevenPelletsComeOneThreeThree) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(ShotgunRecord(true, false));
    std::vector<size_t> perFrame;
    for (int i = 0; i < 4; ++i) {
      const size_t before = s_shots.size();
      Frame(p, i == 0, false);
      perFrame.push_back(s_shots.size() - before);
    }
    EXPECT_EQ(perFrame, (std::vector<size_t>{1, 3, 3, 0}));
    EXPECT_EQ(Held(p)->clip, 7) << "one shell for the blast";
    EXPECT_EQ(s_shots[0].passThrough1, 3);
    EXPECT_EQ(s_shots[1].passThrough1, 0);
  });
}

TEST_F(GunClasses, WithoutParametersTheShotgunFiresOnePelletAndMakesNoSpang) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(ShotgunRecord(false, false));
    s_strikeWorld = true;
    Frame(p, true, false);
    for (int i = 0; i < 5; ++i) Frame(p, false, false);
    EXPECT_EQ(s_shots.size(), 1u);
    Frame(p, false, true);
    EXPECT_EQ(s_shots.size(), 2u) << "one spang pellet";
    ASSERT_EQ(network_.spangBursts.size(), 1u);
    EXPECT_TRUE(network_.spangBursts[0].empty()) << "no class names, no spang";
    EXPECT_EQ(dynamic_cast<game::Shotgun*>(Held(p))->spangActive, 0);
  });
}

TEST_F(GunClasses, TheShotgunsAlternateBurstFixesSpangsAndPumpsTheirCharge) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(ShotgunRecord(true, true));
    auto* shotgun = dynamic_cast<game::Shotgun*>(Held(p));
    game::PlayerData& d = p->Data();
    s_strikeWorld = true;
    Frame(p, false, true, 0.25f);
    EXPECT_EQ(s_shots.size(), 4u) << "the whole burst in the frame";
    EXPECT_EQ(shotgun->clip, 7);
    ASSERT_EQ(network_.spangBursts.size(), 1u);
    ASSERT_EQ(network_.spangBursts[0].size(), 4u);
    // A world hit: the position moved back 1 unit along the direction,
    // rounded half away from zero; no networked handle outside a session.
    const game::SpangHit& hit = network_.spangBursts[0][0];
    EXPECT_EQ(hit.position[0], 99);
    EXPECT_EQ(hit.position[1], -21);
    EXPECT_EQ(hit.position[2], 8);
    EXPECT_EQ(hit.netHandle, 0);
    EXPECT_EQ(shotgun->spangActive, 1);
    EXPECT_FLOAT_EQ(d.spangCharge, 1.0f);
    // Held, the charge grows at 2 a second up to 2.5 and stays there.
    Frame(p, false, true, 0.25f);
    EXPECT_FLOAT_EQ(d.spangCharge, 1.5f);
    Frame(p, false, true, 0.5f);
    EXPECT_FLOAT_EQ(d.spangCharge, 2.5f);
    Frame(p, false, true, 0.5f);
    EXPECT_FLOAT_EQ(d.spangCharge, 2.5f);
    EXPECT_EQ(shotgun->spangLocked, 1);
  });
}

TEST_F(GunClasses, ReleasingTheAlternateTriggerFreezesTheSpangCharge) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(ShotgunRecord(true, true));
    s_strikeWorld = true;
    Frame(p, false, true, 0.25f);
    Frame(p, false, true, 0.25f);
    for (int i = 0; i < 3; ++i) Frame(p, false, false, 0.25f);
    EXPECT_FLOAT_EQ(p->Data().spangCharge, 1.5f) << "frozen at the release";
    EXPECT_EQ(dynamic_cast<game::Shotgun*>(Held(p))->spangLocked, 1);
  });
}

// A session in which only the creature `tagged` has a networked handle.
class TaggingSession : public game::GameRuleServices {
 public:
  bool IsNetworkedGame() const override { return true; }
  uint32_t NetHandleOf(vrk::Creature* c) const override { return c != nullptr && c == tagged ? 77u : 0u; }
  vrk::Creature* tagged = nullptr;
};

TEST_F(GunClasses, InASessionASpangOnACreatureWithoutANetworkedHandleGoesIntoTheWorld) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(ShotgunRecord(true, true));
    game::PlayerBehavior* target = Spawn(vrk::Vector4(100, -20, 0, 1));
    TaggingSession session;
    game::SetGameRuleServices(&session);
    s_strikeWorld = true;
    s_struck = target->GetOwner();
    const int32_t kWorld = 2, kOnCreature = 4;
    struct Case {
      vrk::Creature* tagged;
      int32_t handle, kind;
    };
    const Case cases[] = {{nullptr, 0, kWorld}, {target->GetOwner(), 77, kOnCreature}};
    for (const Case& c : cases) {
      session.tagged = c.tagged;
      Frame(p, false, true);
      for (int i = 0; i < 10; ++i) Frame(p, false, false);
      ASSERT_FALSE(network_.spangBursts.empty());
      const game::SpangHit& hit = network_.spangBursts.back().at(0);
      EXPECT_EQ(hit.netHandle, c.handle);
      EXPECT_EQ(hit.placement[1], c.kind);
    }
    EXPECT_EQ(network_.spangBursts.size(), 2u);
  });
}

TEST_F(GunClasses, AnAlternateBurstFiresAtMost64PelletsWhateverItsRecordSays) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Holding(ShotgunRecord(true, false, 1000000000));
    Frame(p, false, true);
    EXPECT_EQ(s_shots.size(), 64u);
  });
}

}  // namespace
