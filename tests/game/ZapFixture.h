// What the mine and barb tests share: a collision world with one wall that
// blocks sight (the plane x = wallX, |y|, |z| <= 200), the game's trigger
// proximity set, and target creatures that answer the identity queries and
// keep the damage they take.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GameFixture.h"
#include "collision/Collideable.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/planner/ProximitySensor.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace gametest {

struct TargetLog {
  int32_t kind = 20;      // item kind answer
  int32_t identity = 32;  // identity answer
  std::vector<int32_t> damageTypes;
  std::vector<float> amounts;
  std::vector<float> attachedSeconds;  // of each notice that something stuck in it
};

class Target : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { log_ = static_cast<TargetLog*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    switch (m.GetId()) {
      case game::ItemKindQuery::kId:
        m.Payload<game::ItemKindQuery>()->kind = log_->kind;
        return true;
      case game::IdentifyQuery::kId:
        m.Payload<game::IdentifyQuery>()->identity = log_->identity;
        return true;
      case game::AttachedNotice::kId:
        log_->attachedSeconds.push_back(m.Payload<game::AttachedNotice>()->seconds);
        return true;
      case game::DamageInfo::kId:
        log_->damageTypes.push_back(m.Payload<game::DamageInfo>()->type);
        log_->amounts.push_back(m.Payload<game::DamageInfo>()->amount);
        return true;
      default:
        return false;
    }
  }

 private:
  TargetLog* log_ = nullptr;
};

inline vrk::Behavior* MakeTarget(vrk::Creature*) { return new Target; }

class ZapTest : public GameTest {
 protected:
  static constexpr float kWallX = 25.0f;

  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      vrk::InitCollision();
      vrk::CollisionMeshDesc desc;
      const vrk::Vector3 a(kWallX, -200, -200), b(kWallX, 200, -200), c(kWallX, -200, 200), d(kWallX, 200, 200);
      const vrk::Vector3 tris[4][3] = {{a, b, c}, {d, c, b}, {a, c, b}, {d, b, c}};
      for (const auto& tri : tris) {
        vrk::CollisionTriangle t;
        for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
        desc.triangles.Add(t);
      }
      model_ = vrk::BuildCollisionModel(desc);
      wall_ = new vrk::Collideable;
      vrk::Matrix at;
      vrk::Matrix::SetIdentity(at);
      auto* instance = new vrk::CollisionInstance(wall_, model_, at, vrk::kCollBlocksSight | 1u, 0, "wall");
      vrk::CollisionInstance* list[1] = {instance};
      wall_->SetInstances(list, 1);
      vrk::CollisionSystem* system = vrk::CollisionSystem::Get();
      system->BeginStaticBatch();
      system->AddInstance(instance);
      tree_ = system->EndStaticBatch();
      set_ = new ProximitySet();
      SetTriggerProximitySet(set_);
    });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      ClearCreatures();
      activators_.clear();
      SetTriggerProximitySet(nullptr);
      delete set_;
      vrk::CollisionSystem::Get()->RemoveStaticTree(tree_);
      vrk::DeleteCollideable(wall_);
      vrk::DeleteCollisionModel(model_);
    });
    GameTest::TearDown();
    console::test::RunOnEe([] { vrk::ShutdownCollision(); });
  }
  void ClearCreatures() {
    activators_.clear();
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
  }
  void Clear() override { ClearCreatures(); }

  vrk::Creature* Add(vrk::Creature* c) {
    creatures_.push_back(c);
    return c;
  }
  // A creature of the behaviour with a writer's record as class data.
  vrk::Creature* Make(const char* name, vrk::BehaviorFactory factory, const tools::TuneRecord& record,
                       const vrk::Vector4& at, const void* parameters = nullptr) {
    records_.push_back(LoadRecord(record));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.mainBehavior = factory;
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    setup.parameters = parameters;
    setup.position = at;
    return Add(new vrk::Creature(setup));
  }
  // A target in the zappers' search group with an activator sensor, as
  // players have.
  vrk::Creature* MakeTarget(TargetLog* log, const vrk::Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("target");
    setup.mainBehavior = &gametest::MakeTarget;
    setup.parameters = log;
    setup.position = at;
    vrk::Creature* c = Add(new vrk::Creature(setup));
    game::BroadcastGroups::Join(18, c);
    activators_.emplace_back(ProximitySensor::Create(set_, c, ProximitySensor::kActivator, 10.0f));
    return c;
  }
  // One frame: a creature takes one process message per frame.
  bool Tick(vrk::Creature* c, float dt) {
    ++frame_;
    return c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
  }
  static bool Queued(const vrk::Creature* c) { return (c->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0; }

  vrk::CollisionModel* model_ = nullptr;
  vrk::Collideable* wall_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
  ProximitySet* set_ = nullptr;
  std::vector<std::unique_ptr<ProximitySensor>> activators_;
  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

}  // namespace gametest
