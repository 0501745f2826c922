// Contacts from the collision step: a physical object dropped on a floor is
// swept by the step, lands on the floor and comes to rest there; a body
// that moves through the step into barbed wire is reported to the wire,
// which hurts the local player.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "PlayerFixture.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "game/core/GameCreatureList.h"
#include "game/objects/BarbedWire.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Movers.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/PhysicalObjects.h"
#include "game/objects/MoverMessages.h"
#include "game/player/PlayerData.h"
#include "tools/MoverWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;
constexpr float kRadius = 10.0f;
// The floor's and the bodies' collision words: bodies meet the floor and
// each other.
constexpr uint32_t kFloorCategory = vrk::CollisionInstance::kStatic | 0x40;
constexpr uint32_t kBodyMask = 0x440;

// A body moved by its behaviour at a fixed velocity through the collision
// step (it answers the step's motion query), noting the hits it takes.
class Walker : public vrk::Behavior {
 public:
  void Initialise(const void*) override {
    vrk::Creature* owner = GetOwner();
    const uint32_t before = owner->GetStateWord();
    owner->SetFlagWordBits(uint64_t{vrk::Creature::kAnswersNodeVelocity} << 32);
    owner->UpdateProcessLists(before, owner->GetStateWord());
  }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    vrk::Creature* owner = GetOwner();
    switch (m.GetId()) {
      case vrk::kMsgProcess: {
        vrk::Vector4 p = owner->GetPosition();
        p.x += velocity.x * m.GetStep();
        owner->SweepToPositionOrientation(p, owner->GetOrientation());
        return true;
      }
      case vrk::kMsgNodeVelocity: {
        auto* q = m.Payload<vrk::NodeVelocityQuery>();
        owner->GetNodeVelocity(q->node, *q->linear, *q->angular, *q->previous, q->step);
        return true;
      }
      case game::DamageInfo::kId:
        ++hits;
        return true;
      default:
        return false;
    }
  }
  vrk::Vector3 velocity;
  int hits = 0;
};
vrk::Behavior* WalkerFactory(vrk::Creature*) { return new Walker; }

class ContactDelivery : public gametest::GameTest {
 protected:
  void SetUp() override {
    console::test::RunOnEe([] { vrk::InitCollision(); });
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      CreateGameCreatureList();
      ball_ = Ball();
      BuildFloor();
    });
  }
  void TearDown() override {
    GameTest::TearDown();
    console::test::RunOnEe([] { vrk::ShutdownCollision(); });
  }
  void Clear() override {
    game::SetPlayerControls(nullptr);
    if (player_ != nullptr) vrk::RemovePlayerCreature(player_);
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    DestroyGameCreatureList();
    vrk::CollisionSystem::Get()->RemoveStaticTree(tree_);
    vrk::DeleteCollideable(floor_);
    vrk::DeleteCollisionModel(floorModel_);
    vrk::DeleteCollisionModel(ball_);
    vrk::DeleteCollisionModel(model_);
    records_.clear();
  }

  static vrk::CollisionModel* Ball(float radius = kRadius) {
    vrk::CollisionMeshDesc desc;
    vrk::CollisionContact sphere;
    sphere.radius = radius;
    sphere.flags = 1;  // solid
    desc.spheres.Add(sphere);
    return vrk::BuildCollisionModel(desc);
  }
  // The square +-500 at height 0, facing up, in a static tree.
  void BuildFloor() {
    vrk::CollisionMeshDesc desc;
    const vrk::Vector3 a(-500, -500, 0), b(500, -500, 0), c(-500, 500, 0), d(500, 500, 0);
    const vrk::Vector3 tris[2][3] = {{a, b, c}, {d, c, b}};
    for (const auto& tri : tris) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
      desc.triangles.Add(t);
    }
    floorModel_ = vrk::BuildCollisionModel(desc);
    floor_ = new vrk::Collideable;
    auto* instance = new vrk::CollisionInstance(floor_, floorModel_, vrk::Matrix::kIdentity, kFloorCategory, 0, "floor");
    vrk::CollisionInstance* list[1] = {instance};
    floor_->SetInstances(list, 1);
    vrk::CollisionSystem* system = vrk::CollisionSystem::Get();
    system->BeginStaticBatch();
    system->AddInstance(instance);
    tree_ = system->EndStaticBatch();
  }

  // The record goes in as the creature's parameters, or with asClassData
  // as its class data.
  vrk::Creature* Place(vrk::BehaviorFactory factory, const tools::TuneRecord* record, const vrk::Vector4& at,
                       uint32_t category, uint32_t mask, bool asClassData = false) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("body");
    setup.position = at;
    setup.orientation = turn_;
    setup.mainBehavior = factory;
    setup.collisionModel = model_ != nullptr ? model_ : ball_;
    if (record != nullptr) {
      records_.push_back(gametest::LoadRecord(*record));
      (asClassData ? setup.classData : setup.parameters) = records_.back()->GetData();
      (asClassData ? setup.classDataExtent : setup.parametersExtent) = vrk::RecordExtent(records_.back().Get());
    }
    auto* creature = new vrk::Creature(setup);
    // A behaviour that sets its own words keeps them.
    if (mask != 0) vrk::SetObjectCollisionFlags(creature, category, mask, -1);
    return creature;
  }
  // One frame as the game runs it: the bodies process, then the step.
  void Frame(const std::vector<vrk::Creature*>& bodies) {
    ++frame_;
    float step = kDt;
    for (vrk::Creature* c : bodies) {
      c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, vrk::CreatureMessage::kModeAll, &step));
      c->FollowProcessedMove();
    }
    vrk::UpdateCollision(kDt);
  }

  // The player at (-80, 0, 0) with the default tune and its own bodies,
  // its stick held forward (along +x).
  game::PlayerBehavior* WalkingPlayer() {
    records_.push_back(gametest::LoadRecord(tools::PlayerTuneRecord(tools::DefaultPlayerTune())));
    game::PlayerInputFrame forward;
    forward.buttons[game::kButtonForward] = true;
    controls_.frames = {forward};
    game::SetPlayerControls(&controls_);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("player");
    setup.position = vrk::Vector4(-80, 0, 0, 1);
    setup.mainBehavior = &game::PlayerBehaviorFactory;
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    setup.collisionModel = ball_;  // replaced by the player's own bodies
    player_ = new vrk::Creature(setup);
    vrk::SetObjectCollisionFlags(player_, 0, kBodyMask, -1);
    return static_cast<game::PlayerBehavior*>(player_->GetMainBehavior());
  }
  // The player's frame: process, the collision step, the end of tick.
  void PlayerFrame() {
    Frame({player_});
    float step = kDt;
    player_->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, vrk::CreatureMessage::kModeAll, &step));
  }

  gametest::ScriptedControls controls_;
  vrk::CollisionModel* ball_ = nullptr;
  vrk::CollisionModel* model_ = nullptr;  // instead of the ball when set
  vrk::Vector4 turn_;                      // the bodies' orientation
  vrk::CollisionModel* floorModel_ = nullptr;
  vrk::Collideable* floor_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
  vrk::Creature* player_ = nullptr;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(ContactDelivery, AnObjectDroppedOnTheFloorLandsOnItAndComesToRest) {
  console::test::RunOnEe([this] {
    for (int32_t point : {0, 1}) {
      SCOPED_TRACE(point ? "point mover" : "rigid body");
      tools::MoverParametersDef def;
      def.pointMover = point;
      const tools::TuneRecord record = tools::MoverParametersRecord(def);
      vrk::Creature* crate = Place(game::FindObjectBehaviorFactory("physob"), &record, {0, 0, 100, 1}, 0, kBodyMask);
      game::Mover* mover = static_cast<game::PhysOb*>(crate->GetMainBehavior())->GetMover();
      ASSERT_NE(mover, nullptr);
      game::MotionSet drop;
      drop.set = 1;
      drop.position = vrk::Vector4(0, 0, 100, 1);
      game::SendGameMessage(crate, drop);
      ASSERT_TRUE(mover->IsActive());
      float lowest = 100.0f;
      int frames = 0;
      for (; frames < 300 && mover->IsActive(); ++frames) {
        Frame({crate});
        lowest = std::min(lowest, crate->GetPosition().z);
      }
      EXPECT_FALSE(mover->IsActive()) << "it comes to rest";
      EXPECT_GE(lowest, kRadius - 0.5f) << "never through the floor";
      EXPECT_NEAR(crate->GetPosition().z, kRadius, 0.5f) << "resting on it";
      // Asleep it stays where it lies, frame after frame.
      for (int i = 0; i < 30; ++i) Frame({crate});
      EXPECT_NEAR(crate->GetPosition().z, kRadius, 0.5f);
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
    }
  });
}

// A small body (the sample's crates collide as spheres of radius 1) dropped
// on the floor rests on it: its centre stays one radius up, not sunk in.
TEST_F(ContactDelivery, ARestingBodyStaysOnTheFloorSurface) {
  console::test::RunOnEe([this] {
    constexpr float kSmall = 1.0f;
    model_ = Ball(kSmall);
    // Besides the static floor, a ledge placed as a cell's model is: a
    // still instance in the broadphase, its top at z = 4.
    vrk::CollisionMeshDesc desc;
    const vrk::Vector3 a(900, -100, 4), b(1100, -100, 4), c(900, 100, 4), d(1100, 100, 4);
    const vrk::Vector3 tris[2][3] = {{a, b, c}, {d, c, b}};
    for (const auto& tri : tris) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
      desc.triangles.Add(t);
    }
    vrk::CollisionModel* ledgeModel = vrk::BuildCollisionModel(desc);
    auto* ledge = new vrk::Collideable;
    vrk::AddObjectCollisionWithFlags(ledge, ledgeModel, 0x40, 0, nullptr, 0);
    struct Case {
      const char* what;
      float x, top;
    } cases[] = {{"on the static floor", 0.0f, 0.0f}, {"on the ledge", 1000.0f, 4.0f}};
    for (const Case& k : cases) {
      for (int32_t point : {0, 1}) {
        SCOPED_TRACE(std::string(k.what) + (point ? ", point mover" : ", rigid body"));
        tools::MoverParametersDef def;
        def.pointMover = point;
        const tools::TuneRecord record = tools::MoverParametersRecord(def);
        const vrk::Vector4 from(k.x, 0, k.top + 5, 1);
        vrk::Creature* crate = Place(game::FindObjectBehaviorFactory("physob"), &record, from, 0, kBodyMask);
        game::Mover* mover = static_cast<game::PhysOb*>(crate->GetMainBehavior())->GetMover();
        ASSERT_NE(mover, nullptr);
        game::MotionSet drop;
        drop.set = 1;
        drop.position = from;
        game::SendGameMessage(crate, drop);
        float lowest = from.z;
        for (int frames = 0; frames < 300 && mover->IsActive(); ++frames) {
          Frame({crate});
          lowest = std::min(lowest, crate->GetPosition().z);
        }
        EXPECT_FALSE(mover->IsActive()) << "it comes to rest";
        for (int i = 0; i < 30; ++i) Frame({crate});
        EXPECT_NEAR(crate->GetPosition().z, k.top + kSmall, 0.05f) << "resting on the surface, not in it";
        EXPECT_GE(lowest, k.top + kSmall - 0.05f) << "never sunk into it on the way";
        vrk::DestroyAllCreatures();
        vrk::DeletePendingCreatures();
      }
    }
    vrk::DeleteCollideable(ledge);
    vrk::DeleteCollisionModel(ledgeModel);
  });
}

// A body turned about z whose mover rotates simply has its collision
// entered unrotated at its place, and it stays unrotated as the step moves
// it and after a jump; without the flag the collision turns with the body.
TEST_F(ContactDelivery, SimpleRotationKeepsTheCollisionUnrotated) {
  console::test::RunOnEe([this] {
    turn_ = vrk::Vector4(0, 0, 1.0f, 0);
    for (int32_t simple : {0, 1}) {
      SCOPED_TRACE(simple ? "simple rotation" : "full rotation");
      tools::MoverParametersDef def;
      def.simpleRotation = simple;
      const tools::TuneRecord record = tools::MoverParametersRecord(def);
      vrk::Creature* crate = Place(game::FindObjectBehaviorFactory("physob"), &record, {0, 0, 50, 1}, 0, kBodyMask);
      game::Mover* mover = static_cast<game::PhysOb*>(crate->GetMainBehavior())->GetMover();
      ASSERT_NE(mover, nullptr);
      const vrk::CollisionInstance* part = crate->GetFirstInstance();
      ASSERT_NE(part, nullptr);
      auto unrotated = [&] { return vrk::Matrix::HasRotation(part->GetMatrix()) == 0; };
      EXPECT_EQ(unrotated(), simple == 1);
      EXPECT_FLOAT_EQ(part->GetMatrix().m[3][2], 50.0f);
      EXPECT_FLOAT_EQ(crate->GetOrientation().z, 1.0f) << "the body keeps its turn";
      game::MotionSet drop;
      drop.set = 1;
      drop.position = vrk::Vector4(0, 0, 60, 1);
      drop.rotation = turn_;
      game::SendGameMessage(crate, drop);
      EXPECT_EQ(unrotated(), simple == 1) << "after a jump";
      EXPECT_FLOAT_EQ(part->GetMatrix().m[3][2], 60.0f);
      for (int i = 0; i < 60; ++i) Frame({crate});
      EXPECT_EQ(unrotated(), simple == 1) << "after the step moved it";
      EXPECT_NEAR(part->GetMatrix().m[3][2], crate->GetPosition().z, 1e-3f);
      EXPECT_NEAR(crate->GetPosition().z, kRadius, 0.5f) << "it still lands on the floor";
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
    }
  });
}

TEST_F(ContactDelivery, BarbedWireHearsOfThePlayerFromTheCollisionStep) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord wire = tools::BarbedWireRecord(12.0f, 0.0f);
    Place(&game::BarbedWireFactory, &wire, {0, 0, 50, 1}, 0, 0, true);
    player_ = Place(&WalkerFactory, nullptr, {-60, 0, 50, 1}, 0, kBodyMask);
    vrk::AddPlayerCreature(player_);
    auto* walker = static_cast<Walker*>(player_->GetMainBehavior());
    walker->velocity = vrk::Vector3(300, 0, 0);
    for (int i = 0; i < 10 && walker->hits == 0; ++i) Frame({player_});
    EXPECT_GE(walker->hits, 1) << "the wire was told of the touch";
    EXPECT_LE(player_->GetPosition().x, -20.0f + 0.5f) << "and the player did not pass through it";
  });
}

// What the player walks into: counts the pushes it is told of, and can be
// carried (a light mass, taking its placements).
class Pushed : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    switch (m.GetId()) {
      case game::PushMessage::kId:
        pushedBy = m.Payload<game::PushMessage>()->pusher.get();
        ++pushes;
        return true;
      case game::PhysicalPropertiesQuery::kId:
        m.Payload<game::PhysicalPropertiesQuery>()->mass = 1.0f;
        return true;
      case game::MotionSet::kId:
        return true;
      default:
        return false;
    }
  }
  int pushes = 0;
  vrk::Creature* pushedBy = nullptr;
};
vrk::Behavior* PushedFactory(vrk::Creature*) { return new Pushed; }

// The player itself, walking forward into the wire at the height of its
// head sphere: the collision step tells the wire, which hurts it, and hands
// the player the pose short of the wire, with a wall contact that lasts
// into the next process step.
TEST_F(ContactDelivery, TheWalkingPlayerMeetsBarbedWireThroughTheCollisionStep) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord wire = tools::BarbedWireRecord(12.0f, 0.0f);
    Place(&game::BarbedWireFactory, &wire, {0, 0, 48, 1}, 0, 0, true);
    game::PlayerBehavior* player = WalkingPlayer();
    const float health = player->Data().health;
    bool wall = false;
    for (int i = 0; i < 60 && player->Data().health == health; ++i) {
      PlayerFrame();
      wall = wall || player->Data().wallContact != 0;
    }
    EXPECT_LT(player->Data().health, health) << "the wire was told of the player";
    EXPECT_TRUE(wall) << "the player heard of the wire as a wall";
    // The head sphere (radius 8) stops at the wire's ball (radius 10).
    EXPECT_LE(player_->GetPosition().x, -18.0f + 0.5f) << "and did not pass into it";
    const vrk::Vector4& o = player_->GetOrientation();
    EXPECT_EQ(o.x, 0.0f) << "the step's answer does not tip the player over";
    EXPECT_EQ(o.y, 0.0f);
  });
}

// What the player's body touches in the step is told the player pushed it;
// the object the player pulls is picked up instead.
TEST_F(ContactDelivery, WhatThePlayerTouchesIsPushedUnlessItIsPulledAndPickedUp) {
  console::test::RunOnEe([this] {
    for (const bool pulled : {false, true}) {
      SCOPED_TRACE(pulled ? "pulled" : "touched");
      vrk::Creature* ball = Place(&PushedFactory, nullptr, {0, 0, 48, 1}, 0x40, 0);
      auto* thing = static_cast<Pushed*>(ball->GetMainBehavior());
      game::PlayerBehavior* player = WalkingPlayer();
      if (pulled) {
        player->Data().pulledTarget = game::CountedHandle(ball);
        player->Data().pulledTime = 10.0f;  // the pull lasts through the walk
      }
      for (int i = 0; i < 60 && thing->pushes == 0 && player->Data().heldObject.GetRaw() == nullptr; ++i)
        PlayerFrame();
      if (pulled) {
        EXPECT_EQ(game::HandleCreature(player->Data().heldObject), ball);
        EXPECT_EQ(player->Data().pulledTarget.GetRaw(), nullptr);
        EXPECT_EQ(thing->pushes, 0);
      } else {
        EXPECT_EQ(thing->pushes, 1);
        EXPECT_EQ(thing->pushedBy, player_);
        EXPECT_EQ(player->Data().heldObject.GetRaw(), nullptr);
      }
      vrk::RemovePlayerCreature(player_);
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
      player_ = nullptr;
    }
  });
}

}  // namespace
