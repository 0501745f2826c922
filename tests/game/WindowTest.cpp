// Windows: cracks as damage comes in, breaking when health is used up or at
// once on impact damage, never for a negative health, and the notices a
// break sends.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/AimPoints.h"
#include "game/objects/Window.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"

namespace {

struct Heard {
  std::vector<int32_t> eventKinds;
  int destroyed = 0;
};

class Listener : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { heard_ = static_cast<Heard*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == game::GameEvent::kId) heard_->eventKinds.push_back(m.Payload<game::GameEvent>()->kind);
    else if (m.GetId() == game::DestroyedNotification::kId) ++heard_->destroyed;
    else return false;
    return true;
  }

 private:
  Heard* heard_ = nullptr;
};

vrk::Behavior* MakeListener(vrk::Creature*) { return new Listener; }

class Windows : public gametest::GameTest {
 protected:
  vrk::Creature* Place(const tools::WindowDefinition& def) {
    records_.push_back(gametest::LoadRecord(tools::WindowRecord(def)));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("pane");
    setup.mainBehavior = game::FindObjectBehaviorFactory("window");
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    return Add(new vrk::Creature(setup));
  }
  void Listen() {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("listener");
    setup.mainBehavior = &MakeListener;
    setup.parameters = &heard_;
    vrk::Creature* c = Add(new vrk::Creature(setup));
    game::BroadcastGroups::Push(game::BroadcastGroups::kGameEvents, c);
    game::BroadcastGroups::Push(game::BroadcastGroups::kDestroyed, c);
  }
  vrk::Creature* Add(vrk::Creature* c) {
    creatures_.push_back(c);
    return c;
  }
  static game::Window* Of(vrk::Creature* c) { return static_cast<game::Window*>(c->GetMainBehavior()); }
  static void Hit(vrk::Creature* c, int32_t type, float amount) {
    game::DamageInfo info;
    info.type = type;
    info.amount = amount;
    EXPECT_TRUE(c->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, &info)));
  }
  void Clear() override {
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
  }
  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  Heard heard_;
};

TEST_F(Windows, DamageBreaksOnlyWhatMayBreak) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      float health;
      int32_t type;
      float amount;
      int hits;
      bool broken;
    };
    const Case cases[] = {
        {"impact of any amount", 100.0f, game::kDamageImpact, 0.01f, 1, true},
        {"health used up", 10.0f, game::kDamageBash, 4.0f, 3, true},
        {"health left", 10.0f, game::kDamageBash, 4.0f, 2, false},
        {"zero damage", 10.0f, game::kDamageBash, 0.0f, 5, false},
        {"negative health", -1.0f, game::kDamageImpact, 1000.0f, 3, false},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      tools::WindowDefinition def;
      def.health = k.health;
      def.breakEffect = "glass_shards";
      def.breakEffectCount = 3;
      vrk::Creature* c = Place(def);
      for (int i = 0; i < k.hits; ++i) Hit(c, k.type, k.amount);
      EXPECT_EQ(Of(c)->IsBroken(), k.broken);
      EXPECT_EQ((c->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0, k.broken);
    }
  });
}

TEST_F(Windows, ABreakTellsTheWorldOnceAndAnswersAsALooseBody) {
  console::test::RunOnEe([this] {
    Listen();
    vrk::Creature* c = Place({});
    game::PhysicalPropertiesQuery before;
    EXPECT_FALSE(game::SendGameMessage(c, before)) << "an intact pane is immovable";
    Hit(c, game::kDamageImpact, 1.0f);
    Hit(c, game::kDamageImpact, 1.0f);  // ignored after the break
    EXPECT_EQ(heard_.eventKinds, std::vector<int32_t>{game::Window::kEventKind});
    EXPECT_EQ(heard_.destroyed, 1);
    game::PhysicalPropertiesQuery after;
    EXPECT_TRUE(game::SendGameMessage(c, after));
    EXPECT_EQ(after.mass, 1.0f);
    ASSERT_NE(after.inverseInertia.get(), nullptr);
    EXPECT_EQ(after.inverseInertia.get()->m[0][0], 0.0f);
    game::ImpactClassQuery impact;
    EXPECT_TRUE(game::SendGameMessage(c, impact));
    EXPECT_EQ(impact.impactClass, game::kImpactBreakable);
  });
}

TEST_F(Windows, ARecordThatDoesNotFitIsRefused) {
  console::test::RunOnEe([this] {
    tools::TuneRecord record = tools::WindowRecord({"", -1, "", 0, 10.0f});
    records_.push_back(gametest::LoadRecord(record));
    EXPECT_EQ(game::CheckWindowTune(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test"),
              nullptr);
  });
}

// Others aim at the middle of the pane's collision box, not at its origin.
TEST_F(Windows, ThePaneIsAimedAtInTheMiddleOfItsBox) {
  console::test::RunOnEe([this] {
    vrk::InitCollision();
    vrk::CollisionMeshDesc desc;
    vrk::CollisionTriangle triangle;
    triangle.corner[0] = vrk::Vector3(0, 0, 0);
    triangle.corner[1] = vrk::Vector3(4, 1, 0);
    triangle.corner[2] = vrk::Vector3(0, 0, 10);
    desc.triangles.Add(triangle);
    vrk::CollisionModel* pane = vrk::BuildCollisionModel(desc);
    ASSERT_NE(pane, nullptr);
    records_.push_back(gametest::LoadRecord(tools::WindowRecord({})));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("pane");
    setup.position = vrk::Vector4(100, 0, 0, 1);
    setup.collisionModel = pane;
    setup.mainBehavior = game::FindObjectBehaviorFactory("window");
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    vrk::Creature* c = new vrk::Creature(setup);
    const vrk::Vector3 aim = game::GetAimPoint(c, 1);
    EXPECT_NEAR(aim.x, 102.0f, 1e-3f);
    EXPECT_NEAR(aim.y, 0.5f, 1e-3f);
    EXPECT_NEAR(aim.z, 5.0f, 1e-3f);
    delete c;
    vrk::DeleteCollisionModel(pane);
    vrk::ShutdownCollision();
  });
}

}  // namespace
