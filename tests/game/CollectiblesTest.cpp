// Collectibles: the reach rule, what each kind gives and when it is gone,
// refusals, the use message, attached items, records that do not fit, and
// the player walking onto an ammunition pickup.
#include <gtest/gtest.h>

#include "FloorFixture.h"
#include "WeaponFixture.h"
#include "game/objects/Collectibles.h"
#include "game/objects/GameMessages.h"
#include "game/planner/ProximitySensor.h"
#include "tools/CollectibleWriter.h"
#include "world/creatures/CreatureProcess.h"

namespace {

using game::Collectible;
using GiveWeaponMessage = struct game::GiveWeapon;

// A player stand-in: it takes what it is given when told to, and answers
// the permission query as set.
class StandInPlayer : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    switch (message.GetId()) {
      case game::GiveAmmunition::kId: {
        auto* m = message.Payload<game::GiveAmmunition>();
        ammo.push_back({m->ammunitionType, m->amount});
        m->taken = accept ? 1 : 0;
        return true;
      }
      case GiveWeaponMessage::kId: {
        auto* m = message.Payload<GiveWeaponMessage>();
        weapons.push_back(m->weaponId);
        m->taken = accept ? 1 : 0;
        return true;
      }
      case game::DetectabilityQuery::kId:
        if (permission < 0) return false;
        message.Payload<game::DetectabilityQuery>()->detectable = permission;
        return true;
      default:
        return false;
    }
  }
  bool accept = true;
  int32_t permission = 1;  // -1: the query is not handled
  std::vector<std::pair<int32_t, int32_t>> ammo;
  std::vector<int32_t> weapons;
};
vrk::Behavior* StandInFactory(vrk::Creature*) { return new StandInPlayer; }

class CollectibleTest : public gametest::PlayerOnFloorTest {
 protected:
  void SetUp() override {
    PlayerOnFloorTest::SetUp();
    console::test::RunOnEe([this] {
      set_ = new ProximitySet();
      SetTriggerProximitySet(set_);
    });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      vrk::DestroyAllCreatures();
      SetTriggerProximitySet(nullptr);
      delete set_;
      records_.clear();
    });
    PlayerOnFloorTest::TearDown();
  }
  StandInPlayer* PlacePlayer(const vrk::Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("player");
    setup.position = at;
    setup.mainBehavior = &StandInFactory;
    auto* creature = new vrk::Creature(setup);
    vrk::AddPlayerCreature(creature);
    return static_cast<StandInPlayer*>(creature->GetMainBehavior());
  }
  vrk::Creature* Place(vrk::BehaviorFactory factory, const vrk::Vector4& at, const tools::TuneRecord& parameters,
                       const tools::TuneRecord& classData, uint32_t secondFlags = 0) {
    records_.push_back(gametest::LoadRecord(parameters));
    vrk::TuneData* params = records_.back().Get();
    records_.push_back(gametest::LoadRecord(classData));
    vrk::TuneData* data = records_.back().Get();
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("pickup");
    setup.position = at;
    setup.mainBehavior = factory;
    setup.parameters = params->GetData();
    setup.parametersExtent = vrk::RecordExtent(params);
    setup.classData = data->GetData();
    setup.classDataExtent = vrk::RecordExtent(data);
    auto* creature = new vrk::Creature(setup);
    creature->SetSecondFlagBits(secondFlags);
    return creature;
  }
  vrk::Creature* PlaceAmmo(const vrk::Vector4& at, const tools::CollectibleTuneDef& tune = {}, uint32_t flags = 0) {
    return Place(&game::AmmoCollectibleFactory, at,
                 tools::CollectibleParametersRecord(tune, tools::kAmmoCollectibleTuneOffset),
                 tools::AmmoCollectibleClassRecord(3, 12, {{"pickup"}, {"refused"}, {"sparkle"}}), flags);
  }
  vrk::Creature* PlaceWeapon(const vrk::Vector4& at, int32_t id) {
    return Place(&game::WeaponCollectibleFactory, at,
                 tools::CollectibleParametersRecord({}, tools::kWeaponCollectibleTuneOffset),
                 tools::WeaponCollectibleClassRecord(id, {}));
  }
  static bool Gone(vrk::Creature* c) {
    return Of(c)->IsRemoved() && !game::BroadcastGroups::IsMember(Collectible::kBroadcastGroup, c);
  }
  static bool Notice(vrk::Creature* c) {
    game::ProximityNotice notice;
    return game::SendGameMessage(c, notice);
  }
  static Collectible* Of(vrk::Creature* c) { return static_cast<Collectible*>(c->GetMainBehavior()); }

  ProximitySet* set_ = nullptr;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST(CollectibleReach, NearestPointOfTheUprightSegment) {
  struct Case {
    vrk::Vector3 item;
    bool reached;
  } cases[] = {
      {{3.9f, 0, 0}, true},     // just inside horizontally
      {{4.1f, 0, 0}, false},    // just outside
      {{0, 0, 48}, true},       // at the top of the segment
      {{0, 0, 51.9f}, true},    // above it, within the radius
      {{0, 0, 52.1f}, false},   // beyond
      {{3, 0, -2}, true},       // below the feet: distance sqrt(13)
      {{3.9f, 0, -3}, false},   // just inside horizontally but far below
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::WithinPickupReach(vrk::Vector3(0, 0, 0), c.item, 4.0f), c.reached)
        << c.item.x << "," << c.item.y << "," << c.item.z;
  }
}

TEST_F(CollectibleTest, AmmunitionIsGivenOnceAndTheItemGoes) {
  console::test::RunOnEe([this] {
    StandInPlayer* player = PlacePlayer(vrk::Vector4(0, 0, 0, 1));
    vrk::Creature* item = PlaceAmmo(vrk::Vector4(2, 0, 0, 1));
    ASSERT_NE(Of(item)->GetTune(), nullptr);
    EXPECT_TRUE(game::BroadcastGroups::IsMember(Collectible::kBroadcastGroup, item));
    EXPECT_NE(item->GetStateWord() & vrk::Creature::kStatic, 0u) << "placed items start in pickup mode";
    ASSERT_NE(Of(item)->GetSensor(), nullptr);
    EXPECT_FLOAT_EQ(Of(item)->GetSensor()->GetRadius(), 4.0f + Collectible::kSensorMargin);
    ASSERT_NE(Of(item)->GetBody(), nullptr) << "the child body";
    EXPECT_TRUE(Notice(item));
    ASSERT_EQ(player->ammo.size(), 1u);
    EXPECT_EQ(player->ammo[0], std::make_pair(3, 12));
    EXPECT_TRUE(Gone(item));
    Notice(item);
    EXPECT_EQ(player->ammo.size(), 1u) << "a collected item gives nothing more";
  });
}

TEST_F(CollectibleTest, RefusalsAndPermissionKeepTheItem) {
  console::test::RunOnEe([this] {
    StandInPlayer* player = PlacePlayer(vrk::Vector4(0, 0, 0, 1));
    vrk::Creature* item = PlaceAmmo(vrk::Vector4(2, 0, 0, 1));
    player->accept = false;
    Notice(item);
    EXPECT_EQ(player->ammo.size(), 1u);
    EXPECT_FALSE(Gone(item)) << "refused: still there";
    EXPECT_NE(item->GetStateWord() & vrk::Creature::kStatic, 0u) << "and still in pickup mode";
    player->accept = true;
    player->permission = 0;
    Notice(item);
    EXPECT_EQ(player->ammo.size(), 1u) << "the player does not allow it: not even offered";
    player->permission = -1;
    Notice(item);
    EXPECT_EQ(player->ammo.size(), 2u) << "an unanswered permission query allows it";
    EXPECT_TRUE(Gone(item));
  });
}

TEST_F(CollectibleTest, OutOfReachOrWithoutAPlayerNothingHappens) {
  console::test::RunOnEe([this] {
    vrk::Creature* lonely = PlaceAmmo(vrk::Vector4(2, 0, 0, 1));
    EXPECT_FALSE(Of(lonely)->CanPickUp()) << "no player";
    StandInPlayer* player = PlacePlayer(vrk::Vector4(0, 0, 0, 1));
    vrk::Creature* far = PlaceAmmo(vrk::Vector4(4.5f, 0, 0, 1));
    Notice(far);
    EXPECT_TRUE(player->ammo.empty());
    EXPECT_FALSE(Gone(far));
  });
}

TEST_F(CollectibleTest, WeaponIdZeroIsNeverTakenOthersAre) {
  console::test::RunOnEe([this] {
    StandInPlayer* player = PlacePlayer(vrk::Vector4(0, 0, 0, 1));
    vrk::Creature* none = PlaceWeapon(vrk::Vector4(1, 0, 0, 1), 0);
    vrk::Creature* pistol = PlaceWeapon(vrk::Vector4(0, 1, 0, 1), 3);
    Notice(none);
    EXPECT_TRUE(player->weapons.empty());
    EXPECT_FALSE(Gone(none));
    Notice(pistol);
    EXPECT_EQ(player->weapons, std::vector<int32_t>{3});
    EXPECT_TRUE(Gone(pistol));
  });
}

TEST_F(CollectibleTest, UseMessageCollectsUnlessItOnlyAsks) {
  console::test::RunOnEe([this] {
    StandInPlayer* player = PlacePlayer(vrk::Vector4(0, 0, 0, 1));
    vrk::Creature* item = PlaceAmmo(vrk::Vector4(30, 0, 0, 1));  // out of reach: a use still takes it
    game::UseRequest probe;
    probe.query = 1;
    EXPECT_TRUE(game::SendGameMessage(item, probe));
    EXPECT_TRUE(player->ammo.empty()) << "a probe changes nothing";
    player->accept = false;
    game::UseRequest use;
    EXPECT_TRUE(game::SendGameMessage(item, use));
    EXPECT_EQ(use.playUseSound, 1) << "refused byte";
    player->accept = true;
    game::UseRequest again;
    game::SendGameMessage(item, again);
    EXPECT_EQ(again.playUseSound, 0);
    EXPECT_TRUE(Gone(item));
  });
}

TEST_F(CollectibleTest, AttachedItemsNeverEnterPickupMode) {
  console::test::RunOnEe([this] {
    // Hung on another creature while it moves, then at rest.
    vrk::Creature* item = PlaceAmmo(vrk::Vector4(2, 0, 0, 1));
    game::RestNotice rest;
    rest.atRest = 0;
    game::SendGameMessage(item, rest);
    item->SetSecondFlagBits(Collectible::kAttached);
    EXPECT_EQ(item->GetStateWord() & vrk::Creature::kStatic, 0u);
    rest.atRest = 1;
    game::SendGameMessage(item, rest);
    EXPECT_EQ(item->GetStateWord() & vrk::Creature::kStatic, 0u);
    EXPECT_NE(Of(item)->GetSensor(), nullptr) << "still detectable";
    rest.atRest = 0;
    game::SendGameMessage(item, rest);
    EXPECT_EQ(Of(item)->GetSensor(), nullptr);
  });
}

TEST_F(CollectibleTest, RecordsThatDoNotFitAreRefused) {
  console::test::RunOnEe([this] {
    StandInPlayer* player = PlacePlayer(vrk::Vector4(0, 0, 0, 1));
    // Parameters too short for the tune at +8.
    tools::TuneRecord shortParameters = tools::CollectibleParametersRecord({}, 0);
    shortParameters.data.resize(96);
    vrk::Creature* noTune = Place(&game::AmmoCollectibleFactory, vrk::Vector4(1, 0, 0, 1), shortParameters,
                                  tools::AmmoCollectibleClassRecord(3, 12, {}));
    EXPECT_EQ(Of(noTune)->GetTune(), nullptr);
    Notice(noTune);
    EXPECT_TRUE(player->ammo.empty());
    // Class data cut before its feedback: nothing is given.
    tools::TuneRecord shortData = tools::AmmoCollectibleClassRecord(3, 12, {});
    shortData.data.resize(8);
    vrk::Creature* noData = Place(&game::AmmoCollectibleFactory, vrk::Vector4(0, 1, 0, 1),
                                  tools::CollectibleParametersRecord({}, tools::kAmmoCollectibleTuneOffset), shortData);
    Notice(noData);
    EXPECT_TRUE(player->ammo.empty());
    EXPECT_FALSE(Gone(noData));
    // A sound list whose count runs past the data: the lists are empty,
    // the pickup still works.
    tools::TuneRecord badList = tools::AmmoCollectibleClassRecord(3, 12, {{"a"}, {}, {}});
    badList.data[20] = 200;  // the pickup sound count
    vrk::Creature* listed = Place(&game::AmmoCollectibleFactory, vrk::Vector4(-1, 0, 0, 1),
                                  tools::CollectibleParametersRecord({}, tools::kAmmoCollectibleTuneOffset), badList);
    Notice(listed);
    EXPECT_EQ(player->ammo.size(), 1u);
  });
}

// The real player: walking near an ammunition pickup hands it the
// proximity notice, and the reserve grows.
class PlayerCollects : public gametest::PlayerOnFloorTest {
 protected:
  void SetUp() override {
    PlayerOnFloorTest::SetUp();
    console::test::RunOnEe([this] {
      game::InstallWeaponFamily();
      set_ = new ProximitySet();
      SetTriggerProximitySet(set_);
    });
  }
  void Clear() override {
    GunAmmoList::Release();
    PlayerOnFloorTest::Clear();
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      vrk::DestroyAllCreatures();
      SetTriggerProximitySet(nullptr);
      delete set_;
      records_.clear();
    });
    PlayerOnFloorTest::TearDown();
  }
  ProximitySet* set_ = nullptr;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(PlayerCollects, WalkingOntoAmmunitionTakesIt) {
  console::test::RunOnEe([this] {
    loader_.held.emplace_back(
        gametest::ReadNamed("gunammolist_net", tools::WeaponListRecord({gametest::ClipWeapon(3, 8)})));
    GunAmmoList::Load();
    game::PlayerBehavior* p = Spawn(vrk::Vector4(0, 0, 0, 1));
    game::GiveWeapon(*p, game::GetListFor(p->Data().inventory, false), 3, false, true);
    game::AddAmmo(p->Data().inventory, 3, 4, false, false);
    const game::AmmoEntry* before = game::FindAmmoEntry(p->Data().inventory, 3);
    ASSERT_NE(before, nullptr);
    const int32_t reserve = before->current;
    records_.push_back(gametest::LoadRecord(tools::CollectibleParametersRecord({}, tools::kAmmoCollectibleTuneOffset)));
    records_.push_back(gametest::LoadRecord(tools::AmmoCollectibleClassRecord(3, 5, {})));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("clip");
    setup.position = vrk::Vector4(3, 0, 1, 1);
    setup.mainBehavior = &game::AmmoCollectibleFactory;
    setup.parameters = records_[0]->GetData();
    setup.parametersExtent = vrk::RecordExtent(records_[0].Get());
    setup.classData = records_[1]->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_[1].Get());
    vrk::Creature* clip = new vrk::Creature(setup);
    Step(p, 1.0f / 60.0f);
    EXPECT_EQ(game::FindAmmoEntry(p->Data().inventory, 3)->current, reserve + 5);
    EXPECT_FALSE(game::BroadcastGroups::IsMember(Collectible::kBroadcastGroup, clip));
  });
}

}  // namespace
