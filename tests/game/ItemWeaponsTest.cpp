// The thrown items, the punch, the HERF gun and the flechette gun: the
// throw's wind-up and release, the second press that sets the last item
// off, the melee input modes, the HERF chain's limits and breaks, and the
// flechette's pauses and drone limit.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NullNetSession.h"
#include "FloorFixture.h"
#include "MuzzleFlashFixture.h"
#include "WeaponFixture.h"
#include "collision/CollisionRegistration.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Missiles.h"
#include "game/objects/Squib.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/TriggerVolumes.h"
#include "game/player/NetSession.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerTune.h"
#include "game/weapons/FlechetteGun.h"
#include "game/weapons/HerfGun.h"
#include "game/weapons/MeleePunch.h"
#include "game/weapons/ThrownItems.h"
#include "tools/ClassTemplateWriter.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureProcess.h"

namespace {

namespace R = game::WeaponRecordOffset;
namespace T = game::PlayerTuneOffset;

// A player animation that plays what it is asked on every layer; the test
// finishes layers and sends the animation events.
class ScriptedAnimation : public game::PlayerAnimationLink {
 public:
  bool HasAnimation(vrk::Creature*) override { return true; }
  bool Play(vrk::Creature* c, const vrk::Symbol& name, int32_t layer) override {
    if (refused.count(name.GetText() ? name.GetText() : "") != 0) return false;
    layers[{c, layer}] = name;
    played.push_back(name.GetText() ? name.GetText() : "");
    return true;
  }
  vrk::Symbol LayerName(vrk::Creature* c, int32_t layer) override { return layers[{c, layer}]; }
  bool LayerFinished(vrk::Creature*, int32_t) override { return false; }
  void ReturnToIdle(vrk::Creature* c, int32_t layer) override { layers[{c, layer}] = vrk::Symbol(); }
  bool Played(const std::string& name) const {
    for (const std::string& p : played) {
      if (p == name) return true;
    }
    return false;
  }

  std::map<std::pair<vrk::Creature*, int32_t>, vrk::Symbol> layers;
  std::vector<std::string> played;
  std::set<std::string> refused;
};

// What a stand-in creature heard.
struct Heard {
  std::vector<int32_t> triggers;
  int ownerNotices = 0;
  int selfDestructs = 0;
  std::vector<int32_t> damageTypes;
  std::vector<float> amounts;
  std::vector<vrk::Vector4> impulses;
  int32_t identity = 32;
};

class Listener : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override {
    heard_ = static_cast<Heard*>(const_cast<void*>(parameters));
  }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    Heard* h = heard_ != nullptr ? heard_ : &unheard_;
    switch (m.GetId()) {
      case game::Trigger::kId:
        h->triggers.push_back(m.Payload<game::Trigger>()->value);
        return true;
      case game::OwnerNotice::kId:
        ++h->ownerNotices;
        return true;
      case game::kSelfDestructId:
        ++h->selfDestructs;
        return true;
      case game::IdentifyQuery::kId:
        m.Payload<game::IdentifyQuery>()->identity = h->identity;
        return true;
      case game::DamageInfo::kId:
        h->damageTypes.push_back(m.Payload<game::DamageInfo>()->type);
        h->amounts.push_back(m.Payload<game::DamageInfo>()->amount);
        return true;
      case game::ImpulseMessage::kId:
        h->impulses.push_back(m.Payload<game::ImpulseMessage>()->impulse);
        return true;
      default:
        return false;
    }
  }

 private:
  Heard* heard_ = nullptr;
  Heard unheard_;
};

vrk::Behavior* MakeListener(vrk::Creature*) { return new Listener; }

// A drone born from its class: it only counts the requests to destroy
// itself.
int g_selfDestructs = 0;
class DroneStandIn : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::kSelfDestructId) return false;
    ++g_selfDestructs;
    return true;
  }
};
vrk::Behavior* MakeDrone(vrk::Creature*) { return new DroneStandIn; }

// The gameplay support's light flash: how many and the last block.
int g_flashes = 0;
float g_flashIntensity = 0.0f;
const game::SquibServices kFlashServices{
    [](const vrk::Vector3&, const vrk::Vector3&, const game::SquibFlash& block) {
      ++g_flashes;
      g_flashIntensity = block.intensity;
    },
    nullptr, nullptr, nullptr};
// The same count for a weapon's muzzle flash (its flash routine).
const game::ShotEffectRoutines kMuzzleFlash{
    [](const vrk::Vector4&, const game::ShotAim&, const game::ShotLightBlock& block) {
      ++g_flashes;
      g_flashIntensity = block.a;
    },
    nullptr};

// The networked game's stand-in: the creatures that have a networked
// object, and the pool of drone swarms.
std::map<vrk::Creature*, uint32_t> g_netObjects;
uint32_t g_freeSwarms = 0;
const game::HerfNetwork kHerfNetwork{[](vrk::Creature* c) -> uint32_t {
                                       auto it = g_netObjects.find(c);
                                       return it != g_netObjects.end() ? it->second : 0u;
                                     },
                                     nullptr};
const game::MissileNetwork kMissileNetwork{[] { return true; }, nullptr, nullptr,
                                           []() -> uint32_t { return g_freeSwarms > 0 ? g_freeSwarms-- : 0u; }};

class ItemWeapons : public gametest::WeaponTest {
 protected:
  void SetUp() override {
    gametest::WeaponTest::SetUp();
    console::test::RunOnEe([this] {
      game::SetPlayerAnimationLink(&animation_);
      game::ClearPlayerStats();
    });
  }
  void Clear() override {
    game::SetHerfNetwork(nullptr);
    game::SetMissileNetwork(nullptr);
    g_netObjects.clear();
    g_freeSwarms = 0;
    g_selfDestructs = 0;
    g_flashes = 0;
    game::SetSquibServices(nullptr);
    game::SetShotEffectRoutines({});
    for (vrk::Creature* c : creatures_) {
      if ((c->GetStateWord() & (1u << 27)) == 0) delete c;
    }
    vrk::DeletePendingCreatures();
    creatures_.clear();
    gametest::WeaponTest::Clear();
  }

 public:
  vrk::Creature* Place(Heard* heard, const vrk::Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("thing");
    setup.position = at;
    setup.mainBehavior = &MakeListener;
    setup.parameters = heard;
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }

 protected:
  // One weapons frame with the buttons as given (edges from the last frame).

 public:
  static void Frame(game::PlayerBehavior* p, int button, bool down, float dt = 0.1f) {
    game::PlayerData& d = p->Data();
    d.frameTime = dt;
    d.timeSinceThrowClear += dt;
    const bool was = d.buttonDown[button] != 0;
    d.buttonPressed[button] = down && !was;
    d.buttonReleased[button] = was && !down;
    d.buttonDown[button] = down;
    if (d.buttonPressed[button]) d.timeSincePressed[button] = 0.0f;
    game::UpdatePlayerWeapons(*p);
    d.buttonPressed[button] = 0;
    d.buttonReleased[button] = 0;
  }

 protected:
  void Event(game::PlayerBehavior* p) {
    p->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgTextEvent, 0, nullptr));
  }
  bool Finish(game::PlayerBehavior* p, const char* name, int32_t layer) {
    game::WeaponAction* action = game::CurrentAction(p->Data());
    return action != nullptr && action->OnLayerFinished(vrk::Symbol(name), layer);
  }

  ScriptedAnimation animation_;
  std::vector<vrk::Creature*> creatures_;
};

// ---- thrown items ----

struct Thrown {
  vrk::Vector4 position;
  vrk::Vector3 velocity;
  std::string className;
};
std::vector<Thrown> g_thrown;
ItemWeapons* g_fixture = nullptr;
Heard g_itemHeard;

class ThrownItems : public ItemWeapons {
 protected:
  void SetUp() override {
    ItemWeapons::SetUp();
    g_thrown.clear();
    g_itemHeard = Heard();
    g_fixture = this;
    console::test::RunOnEe([] {
      game::ShotSpawners spawners;
      spawners.grenade = [](vrk::Creature*, const char* cls, const vrk::Vector4& at, const vrk::Vector3& v) {
        g_thrown.push_back({at, v, cls});
        return g_fixture->Place(&g_itemHeard, at);
      };
      game::SetShotSpawners(spawners);
    });
  }
  void TearDown() override {
    ItemWeapons::TearDown();
    g_fixture = nullptr;
  }
  // A frag grenade (102) with `rounds` in the reserve; the throw stays 0.5 s.
  game::PlayerBehavior* Armed(int32_t rounds, const tools::PlayerTuneDefinition* tune = nullptr) {
    tools::WeaponDefinition frag = gametest::ClipWeapon(102, 0);
    frag.floats[R::kTriggerHoldLimit] = 0.5f;
    frag.names[R::kClassSpawnClass] = "frag";
    LoadWeapons({frag});
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), tune);
    p->Data().doPlayer = &network_;
    Give(p, 102);
    p->Data().inventory.items.selected = 102;
    SetReserve(p, 102, rounds);
    return p;
  }
};

TEST_F(ThrownItems, AQuickTapThrowsWhenTheWindUpEnds) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed(3);
    Frame(p, game::kButtonGrenade, true);
    ASSERT_NE(game::CurrentAction(p->Data()), nullptr);
    EXPECT_TRUE(animation_.Played("gunover"));
    Event(p);  // the weapon is over: the wind-up starts
    EXPECT_TRUE(animation_.Played("grenade_windup"));
    Frame(p, game::kButtonGrenade, false);
    EXPECT_FALSE(animation_.Played("grenade_throw")) << "the wind-up still plays";
    EXPECT_TRUE(Finish(p, "grenade_windup", 2));
    Frame(p, game::kButtonGrenade, false);
    EXPECT_TRUE(animation_.Played("grenade_throw"));
    EXPECT_TRUE(g_thrown.empty()) << "the item leaves on the throw's event";
    Event(p);
    ASSERT_EQ(g_thrown.size(), 1u);
    EXPECT_EQ(g_thrown[0].className, "frag");
    EXPECT_EQ(Reserve(p, 102), 2);
    EXPECT_EQ(g_itemHeard.ownerNotices, 1);
    EXPECT_NE(game::HandleCreature(p->Data().lastThrown), nullptr);
  });
}

TEST_F(ThrownItems, AHeldButtonThrowsOnReleaseNotWhenTheWindUpEnds) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed(3);
    Frame(p, game::kButtonGrenade, true);
    Event(p);
    EXPECT_TRUE(Finish(p, "grenade_windup", 2));
    for (int i = 0; i < 5; ++i) Frame(p, game::kButtonGrenade, true);
    EXPECT_FALSE(animation_.Played("grenade_throw"));
    Frame(p, game::kButtonGrenade, false);
    EXPECT_TRUE(animation_.Played("grenade_throw"));
    // The follow-through ends the action.
    EXPECT_TRUE(Finish(p, "gunback", 1));
    Frame(p, game::kButtonGrenade, false);
    EXPECT_EQ(game::CurrentAction(p->Data()), nullptr);
  });
}

TEST_F(ThrownItems, ASecondPressSetsTheLastItemOffAndThrowsNothing) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed(3);
    Frame(p, game::kButtonGrenade, true);
    Event(p);
    Finish(p, "grenade_windup", 2);
    Frame(p, game::kButtonGrenade, false);
    Event(p);
    Finish(p, "gunback", 1);
    Frame(p, game::kButtonGrenade, false);
    ASSERT_EQ(g_thrown.size(), 1u);
    Frame(p, game::kButtonGrenade, true);
    EXPECT_EQ(g_itemHeard.triggers, std::vector<int32_t>{2});
    EXPECT_EQ(game::CurrentAction(p->Data()), nullptr) << "no second throw";
    EXPECT_EQ(p->Data().lastThrown.GetRaw(), nullptr);
    EXPECT_EQ(Reserve(p, 102), 2);
  });
}

TEST_F(ThrownItems, TheItemGoingOffClearsTheLastThrownAndRestartsTheWait) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed(3);
    game::PlayerData& d = p->Data();
    vrk::Creature* item = Place(&g_itemHeard, vrk::Vector4(0, 0, 0, 1));
    vrk::Creature* other = Place(&g_itemHeard, vrk::Vector4(0, 0, 0, 1));
    d.lastThrown = game::CountedHandle(item);
    d.timeSinceThrowClear = 5.0f;
    game::GoneOffNotice notice;
    notice.item = other;
    game::SendGameMessage(p->GetOwner(), notice);
    EXPECT_EQ(game::HandleCreature(d.lastThrown), item) << "another item's notice";
    notice.item = item;
    game::SendGameMessage(p->GetOwner(), notice);
    EXPECT_EQ(d.lastThrown.GetRaw(), nullptr);
    EXPECT_EQ(d.timeSinceThrowClear, 0.0f);
  });
}

TEST_F(ThrownItems, NoThrowWithoutRoundsScopedOrTooSoonAndAClickWhenRoundsGoBeforeRelease) {
  console::test::RunOnEe([this] {
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kThrowClearTime] = 1.0f;
    game::PlayerBehavior* p = Armed(0, &tune);
    game::PlayerData& d = p->Data();
    d.timeSinceThrowClear = 2.0f;
    Frame(p, game::kButtonGrenade, true);
    EXPECT_EQ(game::CurrentAction(d), nullptr) << "no rounds";
    Frame(p, game::kButtonGrenade, false);
    SetReserve(p, 102, 1);
    d.scoped = 1;
    Frame(p, game::kButtonGrenade, true);
    EXPECT_EQ(game::CurrentAction(d), nullptr) << "scoped";
    Frame(p, game::kButtonGrenade, false);
    d.scoped = 0;
    d.timeSinceThrowClear = 0.5f;
    Frame(p, game::kButtonGrenade, true);
    EXPECT_EQ(game::CurrentAction(d), nullptr) << "too soon after the last item went off";
    Frame(p, game::kButtonGrenade, false);
    d.timeSinceThrowClear = 2.0f;
    Frame(p, game::kButtonGrenade, true);
    ASSERT_NE(game::CurrentAction(d), nullptr);
    Event(p);
    Finish(p, "grenade_windup", 2);
    SetReserve(p, 102, 0);  // taken elsewhere
    network_.words.clear();
    Frame(p, game::kButtonGrenade, false);
    EXPECT_FALSE(animation_.Played("grenade_throw"));
    ASSERT_EQ(network_.words.size(), 1u);
    EXPECT_EQ(network_.words[0], game::MakeFireWord(102, false, true, false)) << "a click";
  });
}

TEST_F(ThrownItems, AThrowPitchedPastItsRangeIsClampedStraightUpOrDown) {
  console::test::RunOnEe([this] {
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kThrowSpeed] = 100.0f;
    tune.floats[T::kThrowPitchOffset] = 0.5f;
    tune.floats[T::kThrowOffset + 8] = 30.0f;
    for (const float pitch : {-3.0f, 3.0f}) {
      game::PlayerBehavior* p = Armed(3, &tune);
      p->Data().viewPitch = pitch;
      Frame(p, game::kButtonGrenade, true);
      Event(p);
      Finish(p, "grenade_windup", 2);
      Frame(p, game::kButtonGrenade, false);
      g_thrown.clear();
      Event(p);
      ASSERT_EQ(g_thrown.size(), 1u) << pitch;
      EXPECT_NEAR(std::fabs(g_thrown[0].velocity.x) + std::fabs(g_thrown[0].velocity.y), 0.0f, 1e-3f) << pitch;
      // A pitch about y turns +x down for a positive angle.
      EXPECT_NEAR(g_thrown[0].velocity.z, pitch < 0.0f ? 100.0f : -100.0f, 1e-3f) << pitch;
      EXPECT_NEAR(g_thrown[0].position.z, p->GetOwner()->GetNodePosition(0, nullptr).z + 30.0f, 1e-3f);
    }
  });
}

// ---- the punch ----

class MeleePunch : public ItemWeapons {
 protected:
  game::PlayerBehavior* Player(int32_t mode) {
    LoadWeapons({gametest::ClipWeapon(3, 8)});
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.ints[T::kMeleeInputMode] = mode;
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    p->Data().doPlayer = &network_;
    return p;
  }
  static void Melee(game::PlayerBehavior* p, bool down, bool press) {
    game::PlayerData& d = p->Data();
    d.meleePressed[game::kMeleeDown] = down && d.meleeDown[game::kMeleeDown] == 0;
    d.meleeDown[game::kMeleeDown] = down;
    d.meleePressed[game::kMeleePress] = press && d.meleeDown[game::kMeleePress] == 0;
    d.meleeDown[game::kMeleePress] = press;
    d.frameTime = 0.1f;
    game::UpdatePlayerWeapons(*p);
  }
};

TEST_F(MeleePunch, TheInputModesDecideWhatStrikes) {
  console::test::RunOnEe([this] {
    struct Case {
      int32_t mode;
      bool down, press;
      bool strikes;
    };
    const Case cases[] = {
        {0, false, true, false},  // the press alone does nothing in mode 0
        {0, true, false, false},  // nor the strike button alone
        {0, true, true, true},
        {1, true, false, true},   // mode 1: the strike button going down
        {1, false, true, false},
    };
    for (const Case& c : cases) {
      game::PlayerBehavior* p = Player(c.mode);
      Melee(p, c.down, c.press);
      const game::WeaponAction* action = game::CurrentAction(p->Data());
      EXPECT_EQ(action != nullptr && action->type == game::kActionMelee, c.strikes)
          << c.mode << " " << c.down << " " << c.press;
    }
  });
}

TEST_F(MeleePunch, NoStrikeWhileScopedAndAStrikeAtNothingCountsAShot) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player(1);
    p->Data().scoped = 1;
    Melee(p, true, false);
    EXPECT_EQ(game::CurrentAction(p->Data()), nullptr);
    Melee(p, false, false);
    p->Data().scoped = 0;
    Melee(p, true, false);
    ASSERT_NE(game::CurrentAction(p->Data()), nullptr);
    EXPECT_TRUE(animation_.Played("gunover"));
    Event(p);  // over: the punch starts
    EXPECT_TRUE(animation_.Played("melee_punch"));
    const int32_t before = game::GetPlayerStats().shotsFired;
    Event(p);  // the punch's event: the sweep finds nothing
    EXPECT_EQ(game::GetPlayerStats().shotsFired, before + 1);
    // gunover -> gunback -> done once nothing of the strike plays.
    EXPECT_TRUE(Finish(p, "gunover", 1));
    EXPECT_TRUE(animation_.Played("gunback"));
    EXPECT_TRUE(Finish(p, "melee_punch", 2));
    EXPECT_TRUE(Finish(p, "gunback", 1));
    Melee(p, false, false);
    EXPECT_EQ(game::CurrentAction(p->Data()), nullptr);
  });
}

TEST_F(MeleePunch, BothAnimationsRefusedEndTheStrikeAtOnce) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Player(1);
    animation_.refused = {"gunover", "melee_punch"};
    Melee(p, true, false);
    EXPECT_EQ(game::CurrentAction(p->Data()), nullptr);
    animation_.refused = {"gunover"};
    Melee(p, false, false);
    Melee(p, true, false);
    ASSERT_NE(game::CurrentAction(p->Data()), nullptr) << "the punch plays alone";
    EXPECT_TRUE(animation_.Played("melee_punch"));
  });
}

TEST_F(MeleePunch, AFlashWaitsItsDelayThenFadesInAndAFadeOfZeroTakesATenth) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(3, 8)});
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    // word, delay, duration, fade-in (0: a tenth), four values, descriptor.
    tune.floatRecords[T::kMeleeFlash] = {0, 0.1f, 1.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 0, 0, 0, 0, 0, 0};
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    game::PlayerData& d = p->Data();
    d.frameTime = 0.05f;
    auto* action = new game::MeleeAction(p->GetOwner(), &d, &p->Tune());
    game::AppendAction(d, action);
    ASSERT_TRUE(action->hasFlash);
    const game::ColourPulse& pulse = d.tint.meleePulse;
    action->Update();
    EXPECT_EQ(pulse.duration, 0.0f) << "still waiting";
    action->Update();  // the delay runs out: half of the tenth is faded in
    EXPECT_EQ(pulse.duration, 1.0f);
    EXPECT_FLOAT_EQ(pulse.colour.x, 0.5f);
    EXPECT_FLOAT_EQ(pulse.colour.y, 0.25f);
    action->Update();
    EXPECT_FLOAT_EQ(pulse.colour.x, 1.0f);
    EXPECT_FLOAT_EQ(pulse.colour.w, 1.0f);
  });
}

TEST_F(MeleePunch, AFlashWithoutADelayStartsOnTheFirstUpdate) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(3, 8)});
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floatRecords[T::kMeleeFlash] = {0, 0.0f, 1.0f, 0.1f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0, 0, 0, 0, 0};
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    game::PlayerData& d = p->Data();
    d.frameTime = 0.05f;
    auto* action = new game::MeleeAction(p->GetOwner(), &d, &p->Tune());
    game::AppendAction(d, action);
    action->Update();
    EXPECT_EQ(d.tint.meleePulse.duration, 1.0f);
    EXPECT_FLOAT_EQ(d.tint.meleePulse.colour.x, 0.5f);
  });
}

TEST_F(MeleePunch, AFlashRecordOutsideTheTuneIsRefused) {
  console::test::RunOnEe([this] {
    LoadWeapons({gametest::ClipWeapon(3, 8)});
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floatRecords[T::kMeleeFlash] = {0, 0.1f};  // 8 bytes of a 56-byte record
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    game::PlayerData& d = p->Data();
    auto* action = new game::MeleeAction(p->GetOwner(), &d, &p->Tune());
    game::AppendAction(d, action);
    EXPECT_FALSE(action->hasFlash);
  });
}

// A punch in a collision world: a box ahead of the player's eye.
class MeleeStrike : public gametest::PlayerOnFloorTest {
 protected:
  void SetUp() override {
    PlayerOnFloorTest::SetUp();
    console::test::RunOnEe([this] {
      game::InstallWeaponFamily();
      game::SetPlayerAnimationLink(&animation_);
    });
  }
  void Clear() override {
    game::SetPlayerAnimationLink(nullptr);
    game::SetHerfNetwork(nullptr);
    g_netObjects.clear();
    GunAmmoList::Release();
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    for (vrk::CollisionModel* m : models_) vrk::DeleteCollisionModel(m);
    models_.clear();
    PlayerOnFloorTest::Clear();
  }
  vrk::Creature* PlaceBox(Heard* heard, const vrk::Vector4& at) {
    models_.push_back(game::TriggerVolume::BuildBoxCollideable(vrk::Vector3(10, 10, 100)));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("box");
    setup.position = at;
    setup.mainBehavior = &MakeListener;
    setup.parameters = heard;
    setup.collisionModel = models_.back();
    creatures_.push_back(new vrk::Creature(setup));
    vrk::SetObjectCollisionFlags(creatures_.back(), 0x80000, 0, -1);
    return creatures_.back();
  }

  ScriptedAnimation animation_;
  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::CollisionModel*> models_;
};

TEST_F(MeleeStrike, APunchThatReachesACreatureBashesAndPushesIt) {
  console::test::RunOnEe([this] {
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[T::kMeleeReach] = 100.0f;
    tune.floats[T::kMeleeRadius] = 5.0f;
    tune.floats[T::kMeleeDamage] = 25.0f;
    tune.floats[T::kMeleePush] = 2.0f;
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
    game::PlayerData& d = p->Data();
    vrk::Matrix::SetIdentity(d.viewMatrix);
    d.viewMatrix.m[3][2] = 50.0f;  // the eye, looking along +x
    for (const float x : {60.0f, 200.0f}) {
      Heard heard;
      PlaceBox(&heard, vrk::Vector4(x, 0, 0, 1));
      game::AppendAction(d, new game::MeleeAction(p->GetOwner(), &d, &p->Tune()));
      p->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgTextEvent, 0, nullptr));  // the punch starts
      p->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgTextEvent, 0, nullptr));  // and lands
      if (x > 100.0f) {
        EXPECT_TRUE(heard.damageTypes.empty()) << "out of reach";
      } else {
        EXPECT_EQ(heard.damageTypes, std::vector<int32_t>{1});
        EXPECT_EQ(heard.amounts, std::vector<float>{25.0f});
        ASSERT_EQ(heard.impulses.size(), 1u);
        EXPECT_NEAR(heard.impulses[0].x, 2000.0f, 1e-2f);
        EXPECT_NEAR(heard.impulses[0].y, 0.0f, 1e-3f);
      }
      game::CancelActions(d, game::kActionAny);
      delete creatures_.back();
      creatures_.pop_back();
    }
  });
}

// The HERF gun locks onto what its sweep ahead of the eye finds, but only
// a creature with a networked object.
class HerfLock : public MeleeStrike {
 protected:
  void Clear() override {
    game::SetNetSession(nullptr);
    MeleeStrike::Clear();
  }
  // One sweep of a HERF gun at a box 60 units ahead that the session maps
  // to `reference` (0: not mapped): the references of the chain it locks.
  std::vector<uint32_t> SweepAtBox(uint32_t reference, const game::HerfNetwork* network) {
    tools::WeaponDefinition herf = gametest::ClipWeapon(5, 10);
    herf.floats[R::kTriggerHoldLimit] = 0.25f;
    tools::HerfSubRecordDef sub;
    sub.lockRange = 100.0f;
    sub.lockRadius = 5.0f;
    sub.coneHalfAngle = 0.5f;
    sub.linkMaxDistance = 150.0f;
    sub.maxTargets = 1;
    herf.subRecords[R::kHerfRecord] = tools::HerfSubRecord(sub);
    loader_.held.emplace_back(gametest::ReadNamed("gunammolist_net", tools::WeaponListRecord({herf})));
    GunAmmoList::Load();
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    game::PlayerData& d = p->Data();
    vrk::Matrix::SetIdentity(d.viewMatrix);
    d.viewMatrix.m[3][2] = 50.0f;
    game::PlayerInventory& inv = d.inventory;
    auto* gun = dynamic_cast<game::HerfGun*>(game::GiveWeapon(*p, inv.primary, 5, false, true));
    EXPECT_NE(gun, nullptr);
    if (gun == nullptr) return {};
    inv.primary.selected = 5;
    gun->clip = 10;
    Heard heard;
    vrk::Creature* box = PlaceBox(&heard, vrk::Vector4(60, 0, 0, 1));
    g_netObjects.clear();
    if (reference != 0) g_netObjects[box] = reference;
    if (network != nullptr) game::SetHerfNetwork(network);
    for (int i = 0; i < 2; ++i) ItemWeapons::Frame(p, game::kButtonAttack, true);
    auto* burst = dynamic_cast<game::HerfFireAction*>(game::CurrentAction(d));
    EXPECT_NE(burst, nullptr);
    if (burst != nullptr) {
      EXPECT_EQ(burst->targets.size(), d.herfTargets.size());
    }
    const std::vector<uint32_t> locked = d.herfTargets;
    ItemWeapons::Frame(p, game::kButtonAttack, false);
    delete creatures_.back();
    creatures_.pop_back();
    return locked;
  }
};

TEST_F(HerfLock, TheSweepAheadLocksOnlyANetworkedCreature) {
  console::test::RunOnEe([this] {
    EXPECT_EQ(SweepAtBox(0, &kHerfNetwork), std::vector<uint32_t>{});
    EXPECT_EQ(SweepAtBox(7, &kHerfNetwork), std::vector<uint32_t>{7});
  });
}

// A session that maps creatures to networked objects as g_netObjects says
// and hands out pooled drone swarms 31, 32, ...; the rest is never asked.
class MappingSession : public testsupport::NullNetSession {
 public:
  uint32_t NetworkReferenceOf(const vrk::Creature* c) const override {
    auto it = g_netObjects.find(const_cast<vrk::Creature*>(c));
    return it != g_netObjects.end() ? it->second : 0u;
  }
  uint32_t TakePooledDroneSwarm() override { return ++swarms; }
  void ReleasePooledMine(uint32_t h) override { released.push_back({'m', h}); }
  void ReleasePooledRiotWall(uint32_t h) override { released.push_back({'w', h}); }
  void ReleasePooledHerfBarb(uint32_t h) override { released.push_back({'b', h}); }
  uint32_t swarms = 30;
  std::vector<std::pair<char, uint32_t>> released;  // pool ('m'ine, riot 'w'all, 'b'arb), handle
};

// The hooks the weapon family installs answer from the running session:
// outside one nothing is networked (no lock, no pooled drone swarm, shots
// launch on their own); in one the session's objects are locked and its
// pool is drawn from.
TEST_F(HerfLock, TheInstalledHooksAnswerFromTheSessionAndAsNoneWithout) {
  console::test::RunOnEe([this] {
    EXPECT_EQ(SweepAtBox(7, nullptr), std::vector<uint32_t>{}) << "no session";
    EXPECT_EQ(game::TakePooledDroneSwarm(), 0u);
    EXPECT_EQ(game::LocalLaunchMode(), game::LaunchMode::kIndependent);
    MappingSession session;
    game::SetNetSession(&session);
    EXPECT_EQ(SweepAtBox(7, nullptr), std::vector<uint32_t>{7}) << "in a session";
    EXPECT_EQ(game::TakePooledDroneSwarm(), 31u);
    EXPECT_EQ(game::TakePooledProjectile(), 0u) << "a session without a projectile pool offers none";
    EXPECT_EQ(game::LocalLaunchMode(), game::LaunchMode::kPooled);
    game::SetNetSession(nullptr);
  });
}

// The placed devices' hook comes with the weapon family too: a device
// finds its host's networked object and gives its own back to the
// session's pool of its kind; outside a session there is neither.
TEST_F(HerfLock, TheDevicesFindHandlesAndGiveThemBackThroughTheSession) {
  console::test::RunOnEe([this] {
    const game::DeviceNetwork* network = game::GetDeviceNetwork();
    ASSERT_NE(network, nullptr) << "installed by the weapon family";
    Heard heard;
    vrk::Creature* box = PlaceBox(&heard, vrk::Vector4(60, 0, 0, 1));
    g_netObjects[box] = 9;
    Kit::DOHandle mine = 41;
    EXPECT_EQ(game::DeviceHandleOf(box), 0u) << "no session";
    game::ReturnDevice(mine, network->releaseMine);
    EXPECT_EQ(mine, 0u);
    MappingSession session;
    game::SetNetSession(&session);
    EXPECT_EQ(game::DeviceHandleOf(box), 9u);
    Kit::DOHandle handles[] = {42, 43, 44};
    game::ReturnDevice(handles[0], network->releaseMine);
    game::ReturnDevice(handles[1], network->releaseRiotWall);
    game::ReturnDevice(handles[2], network->releaseHerfBarb);
    const std::vector<std::pair<char, uint32_t>> expected = {{'m', 42}, {'w', 43}, {'b', 44}};
    EXPECT_EQ(session.released, expected);
    game::SetNetSession(nullptr);
  });
}

// ---- the HERF gun ----

class HerfGun : public ItemWeapons {
 public:
  // The HERF gun (id 5, clip 10) with a pulse every 0.25 s, links every
  // 0.1 s within 100 units and at most `maxTargets` targets.
  game::PlayerBehavior* Armed(int32_t maxTargets, const std::vector<tools::BehaviorFxDescDef>& arcs = {}) {
    tools::WeaponDefinition herf = gametest::ClipWeapon(5, 10);
    herf.floats[R::kTriggerHoldLimit] = 0.25f;
    herf.floats[24] = 3.0f;  // hazard
    herf.floats[28] = 4.0f;  // electromagnetic
    herf.floats[188 + 12] = 0.75f;  // flash intensity
    tools::HerfSubRecordDef sub;
    sub.coneHalfAngle = 0.5f;
    sub.linkInterval = 0.1f;
    sub.linkSearchRadius = 100.0f;
    sub.linkMaxDistance = 150.0f;
    sub.maxTargets = maxTargets;
    sub.reacquireDelay = 2.0f;
    sub.arcs = arcs;
    herf.subRecords[R::kHerfRecord] = tools::HerfSubRecord(sub);
    LoadWeapons({herf});
    game::PlayerBehavior* p = SpawnArmed();
    gun_ = dynamic_cast<game::HerfGun*>(Give(p, 5));
    p->Data().inventory.primary.selected = 5;
    gun_->clip = 10;
    game::SetHerfNetwork(&kHerfNetwork);
    return p;
  }
  vrk::Creature* Networked(Heard* heard, const vrk::Vector4& at) {
    vrk::Creature* c = Place(heard, at);
    g_netObjects[c] = 100 + static_cast<uint32_t>(g_netObjects.size());
    game::BroadcastGroups::Push(18, c);
    return c;
  }
  game::HerfFireAction* Burst(game::PlayerBehavior* p) {
    Frame(p, game::kButtonAttack, true);
    return dynamic_cast<game::HerfFireAction*>(game::CurrentAction(p->Data()));
  }

  game::HerfGun* gun_ = nullptr;
};

// Three networked creatures in reach of each other; the first is locked.
void HerfChainUpTo(HerfGun& test, int32_t limit) {
  game::PlayerBehavior* p = test.Armed(limit);
  Heard a, b, c;
  vrk::Creature* first = test.Networked(&a, vrk::Vector4(100, 0, 0, 1));
  test.Networked(&b, vrk::Vector4(150, 0, 0, 1));
  test.Networked(&c, vrk::Vector4(150, 50, 0, 1));
  game::HerfFireAction* burst = test.Burst(p);
  ASSERT_NE(burst, nullptr);
  EXPECT_FALSE(burst->IsHerfTarget(p->GetOwner())) << "never the owner";
  burst->targets.push_back(game::CountedHandle(first));
  EXPECT_FALSE(burst->IsHerfTarget(first)) << "already in the chain";
  for (int i = 0; i < 10; ++i) test.Frame(p, game::kButtonAttack, true);
  std::set<vrk::Creature*> distinct;
  for (const vrk::WeakRef& t : burst->targets) distinct.insert(game::HandleCreature(t));
  EXPECT_EQ(burst->targets.size(), static_cast<size_t>(limit));
  EXPECT_EQ(distinct.size(), burst->targets.size());
  EXPECT_EQ(p->Data().herfTargets.size(), static_cast<size_t>(limit)) << "published";
  EXPECT_EQ(p->Data().herfActive, 1);
  test.Frame(p, game::kButtonAttack, false);
  EXPECT_EQ(p->Data().herfActive, 0);
  EXPECT_TRUE(p->Data().herfTargets.empty());
}

TEST_F(HerfGun, ALimitOfOneKeepsTheChainAtItsFirstTarget) {
  console::test::RunOnEe([this] { HerfChainUpTo(*this, 1); });
}

TEST_F(HerfGun, AChainGrowsUpToItsLimitAndNeverTwiceThroughOneCreature) {
  console::test::RunOnEe([this] { HerfChainUpTo(*this, 3); });
}

TEST_F(HerfGun, PulsesHurtEveryTargetTwiceAndTakeARoundEvenWithoutOne) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed(1);
    Heard a;
    vrk::Creature* first = Networked(&a, vrk::Vector4(100, 0, 0, 1));
    game::SetShotEffectRoutines(kMuzzleFlash);
    game::SetSquibServices(&kFlashServices);
    game::HerfFireAction* burst = Burst(p);
    ASSERT_NE(burst, nullptr);
    Frame(p, game::kButtonAttack, true);
    EXPECT_EQ(gun_->clip, 9) << "the first pulse comes on the first update, with no target";
    EXPECT_EQ(g_flashes, 1);
    EXPECT_EQ(g_flashIntensity, 0.75f) << "the record's flash block";
    EXPECT_EQ(network_.words.size(), 1u);
    burst->targets.push_back(game::CountedHandle(first));
    for (int i = 0; i < 3; ++i) Frame(p, game::kButtonAttack, true);
    EXPECT_EQ(gun_->clip, 8);
    EXPECT_EQ(a.damageTypes, (std::vector<int32_t>{7, 5}));
  });
}

TEST_F(HerfGun, LeavingTheConeBreaksTheChainAndBlocksReacquisition) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed(3);
    Heard a;
    vrk::Creature* first = Networked(&a, vrk::Vector4(100, 0, 0, 1));
    game::HerfFireAction* burst = Burst(p);
    burst->targets.push_back(game::CountedHandle(first));
    p->Data().viewPitch = 1.2f;  // the camera's pitch does not matter
    Frame(p, game::kButtonAttack, true);
    EXPECT_EQ(burst->targets.size(), 1u);
    first->SetPosition(vrk::Vector4(0, 100, 0, 1));  // 90 degrees off the facing
    Frame(p, game::kButtonAttack, true);
    EXPECT_TRUE(burst->targets.empty());
    EXPECT_FLOAT_EQ(burst->reacquireTimer, 2.0f);
  });
}

TEST_F(HerfGun, OutsideANetworkedGameNothingIsATargetAndAnIdentityOf18BreaksTheChain) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed(3);
    Heard a;
    vrk::Creature* first = Networked(&a, vrk::Vector4(100, 0, 0, 1));
    game::HerfFireAction* burst = Burst(p);
    EXPECT_TRUE(burst->IsHerfTarget(first));
    burst->targets.push_back(game::CountedHandle(first));
    a.identity = 18;
    Frame(p, game::kButtonAttack, true);
    EXPECT_TRUE(burst->targets.empty());
    game::SetHerfNetwork(nullptr);
    Heard b;
    EXPECT_FALSE(burst->IsHerfTarget(Place(&b, vrk::Vector4(50, 0, 0, 1))));
  });
}

TEST_F(HerfGun, TheArcVariantsAreReadFromTheListAndArcsFollowTheChain) {
  console::test::RunOnEe([this] {
    tools::BehaviorFxDescDef arc;
    arc.lifetime = -1.0f;
    game::PlayerBehavior* p = Armed(2, {arc, arc});
    ASSERT_NE(gun_->arcEffects, nullptr);
    Heard a, b;
    vrk::Creature* first = Networked(&a, vrk::Vector4(100, 0, 0, 1));
    Networked(&b, vrk::Vector4(150, 0, 0, 1));
    game::HerfFireAction* burst = Burst(p);
    burst->targets.push_back(game::CountedHandle(first));
    Frame(p, game::kButtonAttack, true);
    ASSERT_EQ(burst->targets.size(), 2u);
    size_t active = 0;
    for (const auto& shot : gun_->arcEffects->GetShots()) active += shot.active ? 1 : 0;
    EXPECT_EQ(active, 1u) << "one arc for the link";
    first->SetPosition(vrk::Vector4(0, -100, 0, 1));
    Frame(p, game::kButtonAttack, true);
    active = 0;
    for (const auto& shot : gun_->arcEffects->GetShots()) active += shot.active ? 1 : 0;
    EXPECT_EQ(active, 0u) << "a broken chain stops its arcs";
  });
}

// ---- the flechette gun ----

class FlechetteGun : public ItemWeapons {
 protected:
  static constexpr float kStep = 0.125f;  // exact in binary, so pauses end on a frame

  // The flechette gun (id 7, clip 40): a shot every frame, the pause record
  // given, drones of class "drone" kept up to `keep`.
  game::PlayerBehavior* Armed(int32_t burst, float burstPause, int32_t threshold, float releasePause,
                              int32_t keep = 2, const std::vector<std::string>& muzzle = {}) {
    tools::WeaponDefinition gun = gametest::ClipWeapon(7, 40);
    if (!muzzle.empty()) tools::PutNameArray(gun, 172, 176, muzzle);
    gun.floats[R::kTriggerHoldLimit] = kStep;
    gun.subRecords[R::kFlechettePause] = tools::FlechettePauseSubRecord(threshold, burst, releasePause, burstPause);
    gun.names[R::kProjectileClass] = "drone";
    gun.ints[R::kMaxSpawned] = keep;
    gun.floats[R::kRefireDelay] = 0.0f;
    LoadWeapons({gun});
    game::PlayerBehavior* p = SpawnArmed();
    gun_ = dynamic_cast<game::FlechetteGun*>(Give(p, 7));
    p->Data().inventory.primary.selected = 7;
    gun_->clip = 40;
    return p;
  }
  // The frames (from 1) on which a shot went out while the trigger is held.
  std::vector<int> HeldShots(game::PlayerBehavior* p, int frames) {
    std::vector<int> shots;
    for (int f = 1; f <= frames; ++f) {
      const int32_t before = gun_->clip;
      Frame(p, game::kButtonAttack, true, kStep);
      if (gun_->clip != before) shots.push_back(f);
    }
    return shots;
  }

  game::FlechetteGun* gun_ = nullptr;
};

// Every automatic shot starts the record's muzzle effects on the
// first-person model; without a model none starts.
class FlechetteMuzzle : public FlechetteGun {
 protected:
  void SetUp() override {
    FlechetteGun::SetUp();
    console::test::RunOnEe([this] { effects_.Create(); });
  }
  void TearDown() override {
    console::test::RunOnEe([this] { effects_.Destroy(); });
    FlechetteGun::TearDown();
  }
  gametest::MuzzleFlashEffects effects_;
};

TEST_F(FlechetteMuzzle, EveryAutomaticShotStartsTheMuzzleEffectsOnTheModel) {
  console::test::RunOnEe([this] {
    ASSERT_TRUE(effects_.Loaded());
    game::PlayerBehavior* p = Armed(0, 0.0f, 100, 0.0f, 2, {"muzzle_flash"});
    EXPECT_EQ(HeldShots(p, 2).size(), 2u);
    EXPECT_EQ(gametest::MuzzleFlashEffects::TakeAttached(), 0) << "no model";
    Frame(p, game::kButtonAttack, false, kStep);
    p->Data().viewModel = Place(nullptr, vrk::Vector4());
    EXPECT_EQ(HeldShots(p, 3).size(), 3u);
    EXPECT_EQ(gametest::MuzzleFlashEffects::TakeAttached(), 3) << "one a shot";
    Frame(p, game::kButtonAttack, false, kStep);
    p->Data().viewModel = nullptr;
  });
}

TEST_F(FlechetteGun, ABurstPausesAfterEveryFifthShot) {
  console::test::RunOnEe([this] {
    game::PlayerBehavior* p = Armed(5, 0.5f, 100, 0.0f);
    vrk::Creature* model = Place(nullptr, vrk::Vector4());
    p->Data().viewModel = model;
    const std::vector<int> shots = HeldShots(p, 30);
    // A frame apart; after shots 5, 10, 15 the next waits the 0.5 s pause.
    const std::vector<int> expected = {1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 17, 18, 19, 20, 21, 25, 26, 27, 28, 29};
    EXPECT_EQ(shots, expected);
    EXPECT_EQ((animation_.layers[{model, 0}]), vrk::Symbol("special1"));
    p->Data().viewModel = nullptr;
  });
}

TEST_F(FlechetteGun, LettingGoAfterALongEnoughBurstBlocksTheNextOne) {
  console::test::RunOnEe([this] {
    struct Case {
      int held;
      bool blocked;
    };
    for (const Case c : {Case{3, true}, Case{2, false}}) {
      game::PlayerBehavior* p = Armed(0, 0.0f, 3, 1.0f);
      EXPECT_EQ(static_cast<int>(HeldShots(p, c.held).size()), c.held);
      Frame(p, game::kButtonAttack, false, kStep);
      Frame(p, game::kButtonAttack, false, kStep);
      const int32_t before = gun_->clip;
      Frame(p, game::kButtonAttack, true, kStep);
      EXPECT_EQ(gun_->clip == before, c.blocked) << c.held << " shots";
      if (c.blocked) {
        // Held through the pause, the burst starts once it is over.
        for (int i = 0; i < 9 && gun_->clip == before; ++i) Frame(p, game::kButtonAttack, true, kStep);
        EXPECT_EQ(gun_->clip, before - 1);
      }
    }
  });
}

TEST_F(FlechetteGun, AThirdDroneMakesTheOldestDestroyItselfAndDeathTakesThemAll) {
  console::test::RunOnEe([this] {
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("dronestandin"), &MakeDrone);
    tools::ClassTemplate t;
    t.behaviorType = "dronestandin";
    ASSERT_NE(loader_.Class("drone", t), nullptr);
    game::PlayerBehavior* p = Armed(0, 0.0f, 100, 0.0f, 2);
    game::PlayerData& d = p->Data();
    auto alternate = [&] {
      Frame(p, game::kButtonAlternateAttack, true);
      Frame(p, game::kButtonAlternateAttack, false);
      game::CancelActions(d, game::kActionAny);
    };
    alternate();
    EXPECT_TRUE(gun_->spawnedObjects.empty()) << "outside a networked game no drone";
    game::SetMissileNetwork(&kMissileNetwork);
    g_freeSwarms = 10;
    game::SetShotEffectRoutines(kMuzzleFlash);
    for (int i = 0; i < 3; ++i) alternate();
    EXPECT_EQ(g_flashes, 3) << "one flash per drone";
    ASSERT_EQ(gun_->spawnedObjects.size(), 2u);
    EXPECT_EQ(g_selfDestructs, 1) << "the oldest of three";
    for (const vrk::WeakRef& h : gun_->spawnedObjects) {
      if (vrk::Creature* c = game::HandleCreature(h)) creatures_.push_back(c);
    }
    gun_->OnOwnerDied();
    EXPECT_EQ(g_selfDestructs, 3);
  });
}

}  // namespace
