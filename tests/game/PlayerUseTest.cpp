// The action button: the use ray finds what is in front of the player, and
// a press climbs a ladder, picks up the player's own charge, uses a usable
// object, or reloads when there is nothing to use.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "FloorFixture.h"
#include "WeaponFixture.h"
#include "collision/CollisionRegistration.h"
#include "foundation/Math.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Stations.h"
#include "game/objects/TriggerVolumes.h"
#include "game/objects/UsableObjects.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerUse.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/CreatureProcess.h"

namespace {

using game::PlayerBehavior;
constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t kUsable = 0x100000;

// A charge the player planted: it answers the use-kind query with 1.
class OwnCharge : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() != game::UseKindQuery::kId) return false;
    message.Payload<game::UseKindQuery>()->useKind = 1;
    return true;
  }
};
vrk::Behavior* OwnChargeFactory(vrk::Creature*) { return new OwnCharge; }

// A player animation whose layer 0 plays one name throughout.
class LayerZero : public game::PlayerAnimationLink {
 public:
  bool HasAnimation(vrk::Creature*) override { return true; }
  bool Play(vrk::Creature*, const vrk::Symbol&, int32_t) override { return true; }
  vrk::Symbol LayerName(vrk::Creature*, int32_t layer) override { return layer == 0 ? name : vrk::Symbol(); }
  bool LayerFinished(vrk::Creature*, int32_t) override { return false; }
  void ReturnToIdle(vrk::Creature*, int32_t) override {}
  vrk::Symbol name;
};

// A vehicle: it offers seat 2 for the part the player looks at and keeps
// the seat it is asked for.
class SeatVehicle : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() == game::SeatQuery::kId) {
      message.Payload<game::SeatQuery>()->seat = 2;
      return true;
    }
    if (message.GetId() != game::SeatRequest::kId) return false;
    requested = message.Payload<game::SeatRequest>()->seat;
    return true;
  }
  int32_t requested = -1;
};
vrk::Behavior* SeatVehicleFactory(vrk::Creature*) { return new SeatVehicle; }

// A ladder creature whose face (x = 50, y -20 ... 20, height 0 ... 200)
// faces a player at the origin looking along +x.
class ActionPress : public gametest::PlayerOnFloorTest {
 protected:
  void SetUp() override {
    PlayerOnFloorTest::SetUp();
    console::test::RunOnEe([] { game::InstallWeaponFamily(); });
  }
  void Clear() override {
    GunAmmoList::Release();
    PlayerOnFloorTest::Clear();
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      vrk::DestroyAllCreatures();
      for (vrk::CollisionModel* m : models_) vrk::DeleteCollisionModel(m);
    });
    PlayerOnFloorTest::TearDown();
  }
  vrk::Creature* Place(vrk::BehaviorFactory factory, const vrk::Vector4& at, float yaw, vrk::CollisionModel* model,
                       const tools::TuneRecord* record = nullptr) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("used");
    setup.position = at;
    setup.orientation = vrk::Vector4(0, 0, yaw, 0);
    setup.mainBehavior = factory;
    setup.collisionModel = model;
    if (record != nullptr) {
      records_.push_back(gametest::LoadRecord(*record));
      setup.classData = records_.back()->GetData();
      setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    }
    return new vrk::Creature(setup);
  }
  vrk::Creature* PlaceLadder() {
    // In the ladder's frame (at x 35, turned to face the player) the face
    // lies 15 units behind it.
    vrk::CollisionMeshDesc desc;
    const vrk::Vector3 a(-15, -20, 0), b(-15, 20, 0), c(-15, -20, 200), e(-15, 20, 200);
    for (const auto& tri : {std::array<vrk::Vector3, 3>{a, b, c}, std::array<vrk::Vector3, 3>{e, c, b}}) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
      desc.triangles.Add(t);
    }
    models_.push_back(vrk::BuildCollisionModel(desc));
    static const tools::TuneRecord prompt = tools::UsableObjectRecord("use_ladder");
    return Place(&game::LadderFactory, vrk::Vector4(35, 0, 0, 1), vrk::kPi, models_.back(), &prompt);
  }
  vrk::Creature* PlaceBox(vrk::BehaviorFactory factory, const tools::TuneRecord* record = nullptr) {
    models_.push_back(game::TriggerVolume::BuildBoxCollideable(vrk::Vector3(10, 10, 100)));
    vrk::Creature* box = Place(factory, vrk::Vector4(40, 0, 0, 1), 0.0f, models_.back(), record);
    vrk::SetObjectCollisionFlags(box, kUsable, 0, -1);
    return box;
  }
  void LoadWeapons(const std::vector<tools::WeaponDefinition>& weapons) {
    loader_.held.emplace_back(gametest::ReadNamed("gunammolist_net", tools::WeaponListRecord(weapons)));
    GunAmmoList::Load();
  }
  // A player at the origin looking along +x; the press comes on the third
  // step (after the view and the use ray have run).
  PlayerBehavior* SpawnPressing(float yaw = 0.0f) {
    game::PlayerInputFrame press;
    press.buttons[game::kButtonAction] = true;
    controls_.frames = {game::PlayerInputFrame(), game::PlayerInputFrame(), press, game::PlayerInputFrame()};
    game::SetPlayerControls(&controls_);
    PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    p->GetOwner()->SetOrientation(vrk::Vector4(0, 0, yaw, 0));
    return p;
  }
  void Tick(PlayerBehavior* p, int count) {
    for (int i = 0; i < count; ++i) {
      ++frame_;
      Step(p, kDt);
    }
  }
  std::vector<vrk::CollisionModel*> models_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  gametest::ScriptedControls controls_;
};

TEST_F(ActionPress, APressFacingALadderClimbsIt) {
  struct Case {
    float yaw;
    bool found;
    const char* state;
  };
  for (const Case& c : {Case{0.0f, true, "Ladder"}, Case{vrk::kPi, false, "Idle"}}) {
    SCOPED_TRACE(c.yaw);
    console::test::RunOnEe([&] {
      vrk::Creature* ladder = PlaceLadder();
      PlayerBehavior* p = SpawnPressing(c.yaw);
      Tick(p, 2);
      EXPECT_EQ(game::HandleCreature(p->Data().useTarget) == ladder, c.found);
      EXPECT_EQ(p->GetStateName().CStr(), std::string("Idle"));
      Tick(p, 1);
      EXPECT_EQ(p->GetStateName().CStr(), std::string(c.state));
      EXPECT_EQ(game::HandleCreature(p->Data().useTarget), nullptr) << "no use target while climbing or facing away";
      vrk::DestroyAllCreatures();
    });
  }
}

// With nothing in front, the press reloads a weapon whose clip is not full;
// never the ice pick, never a full clip, and not while the reload loop
// plays. It never fires the weapon.
TEST_F(ActionPress, WithNothingToUseThePressReloads) {
  struct Case {
    int32_t id;
    int32_t clip;
    const char* layerZero;
    bool reloads;
  };
  for (const Case& c : {Case{3, 5, "idle::fpweapon", true}, Case{3, 12, "idle::fpweapon", false},
                        Case{9, 5, "idle::fpweapon", false}, Case{3, 5, "reload_loop::fpweapon", false}}) {
    SCOPED_TRACE(testing::Message() << c.id << " clip " << c.clip << " " << c.layerZero);
    console::test::RunOnEe([&] {
      LayerZero animation;
      animation.name = vrk::Symbol(c.layerZero);
      game::SetPlayerAnimationLink(&animation);
      loader_.held.clear();
      LoadWeapons({gametest::ClipWeapon(c.id, 12)});
      PlayerBehavior* p = SpawnPressing();
      game::PlayerData& d = p->Data();
      game::InventoryWeapon* weapon = game::GiveWeapon(*p, d.inventory.primary, c.id, false, true);
      ASSERT_NE(weapon, nullptr);
      d.inventory.primary.selected = c.id;
      weapon->clip = c.clip;
      game::AddAmmo(d.inventory, c.id, 20, false, false);
      Tick(p, 2);
      ASSERT_EQ(game::CurrentAction(d), nullptr) << game::CurrentAction(d)->type;
      Tick(p, 1);
      const game::WeaponAction* action = game::CurrentAction(d);
      EXPECT_EQ(action != nullptr && action->type == game::kActionReload, c.reloads);
      // Nor does it fire: no shot leaves the clip.
      EXPECT_FALSE(action != nullptr && action->type == game::kActionShot);
      Tick(p, 30);
      EXPECT_GE(weapon->clip, c.clip) << "the press fired the weapon";
      vrk::DestroyAllCreatures();
      game::SetPlayerAnimationLink(nullptr);
      GunAmmoList::Release();
    });
  }
}

// The player's own charge answers 1: one detonation pack comes back, the
// charge leaves the player's list and is deleted.
TEST_F(ActionPress, AnOwnChargeIsTakenBackOnce) {
  console::test::RunOnEe([this] {
    vrk::Creature* charge = PlaceBox(&OwnChargeFactory);
    PlayerBehavior* p = SpawnPressing();
    game::PlayerData& d = p->Data();
    d.detpacks.push_back(game::CountedHandle(charge));
    Tick(p, 2);
    ASSERT_EQ(game::HandleCreature(d.useTarget), charge);
    Tick(p, 1);
    const game::AmmoEntry* packs = game::FindAmmoEntry(d.inventory, 105);
    ASSERT_NE(packs, nullptr);
    EXPECT_EQ(packs->current, 1);
    EXPECT_TRUE(d.detpacks.empty());
    vrk::DeletePendingCreatures();
    EXPECT_EQ(game::HandleCreature(d.useTarget), nullptr) << "the charge is gone";
    Tick(p, 3);
    EXPECT_EQ(game::FindAmmoEntry(d.inventory, 105)->current, 1);
  });
}

// A vehicle (broadcast group 8) is asked which seat the looked-at part
// offers, then for that seat.
TEST_F(ActionPress, AVehicleIsAskedForTheSeatItOffers) {
  console::test::RunOnEe([this] {
    vrk::Creature* vehicle = PlaceBox(&SeatVehicleFactory);
    game::BroadcastGroups::Join(game::kUseGroupVehicle, vehicle);
    PlayerBehavior* p = SpawnPressing();
    Tick(p, 3);
    EXPECT_EQ(static_cast<SeatVehicle*>(vehicle->GetMainBehavior())->requested, 2);
    EXPECT_EQ(p->GetStateName().CStr(), std::string("Idle"));
  });
}

// A usable object (an ammunition station) is used by the press: it refills
// the player's ammunition.
TEST_F(ActionPress, AUsableObjectIsUsed) {
  console::test::RunOnEe([this] {
    game::InstallPlayerServices();
    const tools::TuneRecord tune =
        tools::StationTuneRecord({"use_station", "st_hum", 2.0f, "st_busy", "st_ready", "st_used", "st_nothing"});
    PlaceBox(&game::AmmoStationFactory, &tune);
    PlayerBehavior* p = SpawnPressing();
    game::AddAmmo(p->Data().inventory, 3, 1, false, false);
    Tick(p, 3);
    const game::AmmoEntry* entry = game::FindAmmoEntry(p->Data().inventory, 3);
    EXPECT_EQ(entry->current, entry->maximum);
    game::InstallAmmoTableCopier(nullptr);
  });
}

}  // namespace
