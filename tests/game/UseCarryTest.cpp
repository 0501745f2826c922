// Carrying with the action button: the carry class by mass, picking an
// object up, putting it down, throwing it, and refusing to let it go where
// it would end up inside the world.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "FloorFixture.h"
#include "WeaponFixture.h"
#include "collision/CollisionRegistration.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/PhysicalObjects.h"
#include "game/objects/TriggerVolumes.h"
#include "game/player/PlayerCarry.h"
#include "game/player/PlayerTune.h"
#include "game/weapons/ThrownItems.h"

namespace {

using game::PlayerBehavior;
constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t kUsable = 0x100000;

// A loose object: answers its mass, takes being placed (remembering the
// last placement) and counts the release notices.
class Loose : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    switch (message.GetId()) {
      case game::PhysicalPropertiesQuery::kId:
        if (!answersMass) return false;
        message.Payload<game::PhysicalPropertiesQuery>()->mass = mass;
        return true;
      case game::MotionSet::kId: {
        const auto* set = message.Payload<game::MotionSet>();
        if (set->set) {
          placed = *set;
          ++placements;
        }
        return true;
      }
      case game::Trigger::kId:
        ++released;
        return true;
      default:
        return false;
    }
  }
  bool answersMass = true;
  float mass = 1.0f;
  game::MotionSet placed;
  int placements = 0;
  int released = 0;
};
vrk::Behavior* LooseFactory(vrk::Creature*) { return new Loose; }

// The default tune's limits are 50 and 150 pounds.
TEST(UseCarry, TheCarryClassFollowsTheMassInPounds) {
  console::test::RunOnEe([] {
    const tools::TuneRecord record = tools::PlayerTuneRecord(tools::DefaultPlayerTune());
    vrk::RefPtr<vrk::TuneData> tune = gametest::LoadRecord(record);
    const game::PlayerTune t = game::PlayerTune::Read(tune.Get());
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("crate");
    setup.mainBehavior = &LooseFactory;
    auto* crate = new vrk::Creature(setup);
    auto* loose = static_cast<Loose*>(crate->GetMainBehavior());
    const float light = 50.0f * 0.45454544f, heavy = 150.0f * 0.45454544f;
    struct Case {
      float mass;
      int32_t carryClass;
    };
    for (const Case& c : {Case{light, 0}, Case{std::nextafter(light, FLT_MAX), 1}, Case{heavy, 1},
                          Case{std::nextafter(heavy, FLT_MAX), 2}, Case{FLT_MAX, 2}}) {
      loose->mass = c.mass;
      EXPECT_EQ(game::CarryClass(t, crate), c.carryClass) << c.mass;
    }
    loose->answersMass = false;
    EXPECT_EQ(game::CarryClass(t, crate), 3) << "no answer";
    EXPECT_EQ(game::CarryClass(t, nullptr), 3) << "no object";
    vrk::DestroyAllCreatures();
  });
}

class Carrying : public gametest::PlayerOnFloorTest {
 protected:
  std::vector<gametest::FloorQuad> Quads() const override {
    std::vector<gametest::FloorQuad> quads = {{-5000, -5000, 5000, 5000, 0}};
    if (lowCeiling) quads.push_back({-200, -200, 200, 200, 70, true});
    return quads;
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      vrk::DestroyAllCreatures();
      for (vrk::CollisionModel* m : models_) vrk::DeleteCollisionModel(m);
    });
    PlayerOnFloorTest::TearDown();
  }
  // A crate in front of the player, usable and answering its mass.
  vrk::Creature* Crate(float mass) {
    models_.push_back(game::TriggerVolume::BuildBoxCollideable(vrk::Vector3(10, 10, 100)));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("crate");
    setup.position = vrk::Vector4(40, 0, 0, 1);
    setup.mainBehavior = &LooseFactory;
    setup.collisionModel = models_.back();
    auto* crate = new vrk::Creature(setup);
    vrk::SetObjectCollisionFlags(crate, kUsable | 8, 0x40, -1);
    static_cast<Loose*>(crate->GetMainBehavior())->mass = mass;
    return crate;
  }
  // The player at the origin facing the crate, held 40 above its eye node
  // (the test body has no model: the node is its feet); the frames press
  // the buttons given, one step each.
  PlayerBehavior* Player(std::vector<int> presses, float holdHeight = 40.0f) {
    tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
    tune.floats[game::PlayerTuneOffset::kHoldOffset + 8] = holdHeight;
    controls_.frames.clear();
    for (int button : presses) {
      game::PlayerInputFrame f;
      if (button >= 0) f.buttons[button] = true;
      controls_.frames.push_back(f);
    }
    controls_.frames.push_back(game::PlayerInputFrame());
    controls_.next = 0;
    game::SetPlayerControls(&controls_);
    return Spawn(vrk::Vector4(0, 0, 0, 1), &tune);
  }
  void Tick(PlayerBehavior* p, int count) {
    for (int i = 0; i < count; ++i) {
      ++frame_;
      Step(p, kDt);
    }
  }
  static Loose* Of(vrk::Creature* c) { return static_cast<Loose*>(c->GetMainBehavior()); }
  std::vector<vrk::CollisionModel*> models_;
  gametest::ScriptedControls controls_;
  bool lowCeiling = false;
};

// A press picks a light crate up (held without collision, see-through);
// the next press puts it down clear of the world with its collision back;
// a crate too heavy is not picked up.
TEST_F(Carrying, APressPicksUpAndTheNextPutsDown) {
  console::test::RunOnEe([this] {
    vrk::Creature* crate = Crate(10.0f);
    uint32_t category = 0, mask = 0;
    vrk::GetObjectCollisionFlags(crate, category, mask);
    PlayerBehavior* p = Player({-1, -1, game::kButtonAction, -1, -1, game::kButtonAction});
    game::PlayerData& d = p->Data();
    Tick(p, 3);
    ASSERT_EQ(game::HandleCreature(d.heldObject), crate);
    EXPECT_EQ(d.heldClass, 0);
    uint32_t c = 0, m = 0;
    vrk::GetObjectCollisionFlags(crate, c, m);
    EXPECT_EQ(c & ~3u, 0x80000u) << "the class bits stay";
    EXPECT_EQ(m, 0u);
    ASSERT_NE(game::CurrentAction(d), nullptr);
    EXPECT_EQ(game::CurrentAction(d)->type, game::kActionCarry);
    Tick(p, 2);
    EXPECT_GE(Of(crate)->placements, 3) << "picked up, then kept at the hold point";
    EXPECT_EQ(Of(crate)->released, 0);
    Tick(p, 1);
    EXPECT_EQ(d.heldObject.GetRaw(), nullptr);
    EXPECT_EQ(Of(crate)->released, 1);
    const game::MotionSet& put = Of(crate)->placed;
    EXPECT_EQ(put.velocity.x, 0.0f);
    EXPECT_GT(put.position.z, 0.0f) << "above the floor";
    vrk::GetObjectCollisionFlags(crate, c, m);
    EXPECT_EQ(c, category);
    EXPECT_EQ(m, mask);
    vrk::DestroyAllCreatures();

    crate = Crate(100.0f);
    p = Player({-1, -1, game::kButtonAction, -1});
    Tick(p, 4);
    EXPECT_EQ(p->Data().heldObject.GetRaw(), nullptr) << "100 pounds is too heavy";
  });
}

// The attack button throws the held crate forward at the speed of the
// level pitch (400 for a light object).
TEST_F(Carrying, AttackThrowsTheHeldObject) {
  console::test::RunOnEe([this] {
    vrk::Creature* crate = Crate(10.0f);
    PlayerBehavior* p = Player({-1, -1, game::kButtonAction, -1, game::kButtonAttack});
    Tick(p, 5);
    EXPECT_EQ(p->Data().heldObject.GetRaw(), nullptr);
    EXPECT_EQ(Of(crate)->released, 1);
    EXPECT_NEAR(Of(crate)->placed.velocity.x, 400.0f, 0.01f);
    EXPECT_NEAR(Of(crate)->placed.velocity.y, 0.0f, 0.01f);
  });
}

// A player who dies puts the crate down where it fits, its collision back.
TEST_F(Carrying, DyingPutsTheObjectDown) {
  console::test::RunOnEe([this] {
    vrk::Creature* crate = Crate(10.0f);
    uint32_t category = 0, mask = 0;
    vrk::GetObjectCollisionFlags(crate, category, mask);
    PlayerBehavior* p = Player({-1, -1, game::kButtonAction, -1});
    Tick(p, 4);
    ASSERT_EQ(game::HandleCreature(p->Data().heldObject), crate);
    game::ForcedDeath death;
    EXPECT_TRUE(game::SendGameMessage(p->GetOwner(), death));
    EXPECT_EQ(p->Data().heldObject.GetRaw(), nullptr);
    EXPECT_EQ(Of(crate)->released, 1);
    uint32_t c = 0, m = 0;
    vrk::GetObjectCollisionFlags(crate, c, m);
    EXPECT_EQ(c, category);
    EXPECT_EQ(m, mask);
  });
}

// Held above a ceiling (at 70, the head at 60, the crate at 100) every
// place to let go is cut off from the head: the press and the throw leave
// the crate held.
TEST_F(Carrying, NoClearPlaceKeepsTheObjectHeld) {
  lowCeiling = true;
  TearDown();
  SetUp();
  console::test::RunOnEe([this] {
    vrk::Creature* crate = Crate(10.0f);
    PlayerBehavior* p =
        Player({-1, -1, game::kButtonAction, -1, game::kButtonAction, -1, game::kButtonAttack}, 100.0f);
    p->Data().headHeight = 60.0f;
    Tick(p, 3);
    ASSERT_EQ(game::HandleCreature(p->Data().heldObject), crate);
    vrk::Vector3 at;
    EXPECT_FALSE(game::FindCarryPlacement(*p, at));
    Tick(p, 4);
    EXPECT_EQ(game::HandleCreature(p->Data().heldObject), crate);
    EXPECT_EQ(Of(crate)->released, 0);
  });
  lowCeiling = false;
}

// A carrying player with a gun and frag grenades (three) in the hands'
// inventory.
class ArmedCarrying : public Carrying {
 protected:
  void SetUp() override {
    Carrying::SetUp();
    console::test::RunOnEe([] { game::InstallWeaponFamily(); });
  }
  void Clear() override {
    ::GunAmmoList::Release();
    Carrying::Clear();
  }
  game::Weapon* Arm(PlayerBehavior* p, const tools::WeaponDefinition& gun) {
    ::GunAmmoList::Release();
    loader_.held.clear();
    loader_.held.emplace_back(
        gametest::ReadNamed("gunammolist_net", tools::WeaponListRecord({gun, gametest::ClipWeapon(102, 0)})));
    ::GunAmmoList::Load();
    game::PlayerInventory& inv = p->Data().inventory;
    auto* weapon = dynamic_cast<game::Weapon*>(game::GiveWeapon(*p, inv.primary, gun.id, false, true));
    weapon->clip = gun.clipSize;
    inv.primary.selected = gun.id;
    game::GiveWeapon(*p, inv.items, 102, false, true);
    inv.items.selected = 102;
    game::AddAmmo(inv, 102, 3, false, false);
    return weapon;
  }
  static bool Throwing(const game::PlayerData& d) {
    for (const auto& action : d.actions) {
      if (action != nullptr && action->type == game::kActionThrow) return true;
    }
    return false;
  }
};

// The attack press that throws the crate is the throw's: neither a gun
// that fires once a press (the pistol) nor one that fires while the button
// is held (the carbine) shoots until the button is up and pressed again.
TEST_F(ArmedCarrying, TheThrowTakesTheAttackPressWithoutAShot) {
  tools::WeaponDefinition pistol = gametest::ClipWeapon(3, 12);
  pistol.floats[game::WeaponRecordOffset::kTriggerHoldLimit] = 0.25f;
  tools::WeaponDefinition carbine = gametest::ClipWeapon(1, 30);
  carbine.floats[game::WeaponRecordOffset::kTriggerHoldLimit] = 0.05f;
  for (const tools::WeaponDefinition& gun : {pistol, carbine}) {
    console::test::RunOnEe([&] {
      vrk::Creature* crate = Crate(10.0f);
      const int a = game::kButtonAttack;
      PlayerBehavior* p = Player({-1, -1, game::kButtonAction, -1, a, a, a, -1, -1, -1, -1, -1, a});
      game::Weapon* weapon = Arm(p, gun);
      Tick(p, 4);
      ASSERT_EQ(game::HandleCreature(p->Data().heldObject), crate) << gun.id;
      Tick(p, 1);
      EXPECT_EQ(p->Data().heldObject.GetRaw(), nullptr) << gun.id;
      EXPECT_EQ(Of(crate)->released, 1) << gun.id;
      EXPECT_EQ(weapon->clip, gun.clipSize) << gun.id << ": the throw's press fires nothing";
      Tick(p, 2);
      EXPECT_EQ(weapon->clip, gun.clipSize) << gun.id << ": nor does holding it";
      Tick(p, 6);
      EXPECT_EQ(weapon->clip, gun.clipSize - 1) << gun.id << ": a new press fires";
      vrk::DestroyAllCreatures();
    });
  }
}

// The carry throw marks the frame's grenade press used: a grenade pressed
// with it is not thrown, and the mark lasts to the end of the tick. Held
// on, the button throws nothing; a new press throws.
TEST_F(ArmedCarrying, TheCarryThrowUsesTheFramesGrenadePress) {
  console::test::RunOnEe([this] {
    vrk::Creature* crate = Crate(10.0f);
    const int g = game::kButtonGrenade;
    PlayerBehavior* p = Player({-1, -1, game::kButtonAction, -1, game::kButtonAttack, g, g, g, -1, g});
    controls_.frames[4].buttons[g] = true;
    Arm(p, gametest::ClipWeapon(3, 12));
    game::PlayerData& d = p->Data();
    Tick(p, 4);
    ASSERT_EQ(game::HandleCreature(d.heldObject), crate);
    float step = kDt;
    ++frame_;
    p->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &step));
    EXPECT_EQ(d.heldObject.GetRaw(), nullptr);
    EXPECT_EQ(d.grenadeButtonUsed, 1);
    p->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &step));
    EXPECT_EQ(d.grenadeButtonUsed, 0) << "cleared at the end of the tick";
    EXPECT_FALSE(Throwing(d));
    EXPECT_EQ(game::FindAmmoEntry(d.inventory, 102)->current, 3);
    Tick(p, 3);
    EXPECT_EQ(game::CurrentAction(d), nullptr) << "the hands are free";
    EXPECT_FALSE(Throwing(d)) << "a held button is no new press";
    Tick(p, 2);
    EXPECT_TRUE(Throwing(d));
  });
}

}  // namespace
