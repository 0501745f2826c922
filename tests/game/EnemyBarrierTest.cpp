// The enemy barrier: its two-sided surface, its blocking volume and
// collision switched by the enable message, and its saved switch.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GameFixture.h"
#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionSystem.h"
#include "game/objects/EnemyBarrier.h"
#include "game/planner/BlockingVolumeManager.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"

namespace {

class EnemyBarrierTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      vrk::CollisionSystem::Create();
      manager_ = new BlockingVolumeManager();
      SetBlockingVolumeManager(manager_);
    });
  }
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    delete manager_;
    SetBlockingVolumeManager(nullptr);
    vrk::CollisionSystem::Destroy();
    records_.clear();
  }
  // A barrier restored from the saved bytes (none: the empty reader).
  game::EnemyBarrier* Place(const tools::TuneRecord& record, const std::vector<uint8_t>& saved = {}) {
    records_.push_back(gametest::LoadRecord(record));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("barrier");
    setup.mainBehavior = &game::EnemyBarrierFactory;
    setup.parameters = records_.back()->GetData();
    setup.parametersExtent = vrk::RecordExtent(records_.back().Get());
    auto* barrier = static_cast<game::EnemyBarrier*>((new vrk::Creature(setup))->GetMainBehavior());
    if (!saved.empty()) {
      vrk::StateReader reader(saved.data(), static_cast<uint32_t>(saved.size()));
      barrier->RestoreState(setup.parameters, reader);
    }
    return barrier;
  }
  static bool Enable(game::EnemyBarrier* barrier, uint8_t on) {
    return barrier->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgEnable, 0, &on));
  }
  static bool Collides(game::EnemyBarrier* barrier) { return barrier->GetOwner()->GetFirstInstance() != nullptr; }
  static std::vector<uint8_t> Saved(game::EnemyBarrier* barrier) {
    uint8_t bytes[4] = {};
    vrk::StateWriter writer(bytes, sizeof(bytes));
    barrier->SaveState(writer);
    return {bytes, bytes + writer.GetOffset()};
  }

  BlockingVolumeManager* manager_ = nullptr;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(EnemyBarrierTest, ASurfaceOfItsWidthAndHeightSolidFromBothSides) {
  console::test::RunOnEe([this] {
    game::EnemyBarrier* barrier = Place(tools::EnemyBarrierRecord(4.0f, 3.0f));
    const vrk::CollisionModel* model = barrier->GetCollisionModel();
    ASSERT_NE(model, nullptr);
    vrk::Vector3 min, max;
    vrk::GetCollisionModelExtents(min, max, model);
    // The box tree's bounds lie one unit outside the faces each way.
    const float lo[3] = {0.0f, -2.0f, 0.0f}, hi[3] = {0.0f, 2.0f, 3.0f};
    const float got_lo[3] = {min.x, min.y, min.z}, got_hi[3] = {max.x, max.y, max.z};
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_FLOAT_EQ(got_lo[axis], lo[axis] - 1.0f) << axis;
      EXPECT_FLOAT_EQ(got_hi[axis], hi[axis] + 1.0f) << axis;
    }
    EXPECT_EQ(model->GetFaceCount(), 4) << "two faces each way";
    ASSERT_TRUE(Collides(barrier));
    EXPECT_EQ(barrier->GetOwner()->GetFirstInstance()->GetCategory() & ~3u, game::EnemyBarrier::kCategory);
    EXPECT_NE(barrier->GetVolume(), nullptr);
  });
}

TEST_F(EnemyBarrierTest, TheEnableMessageSwitchesVolumeAndCollisionAndIsAlwaysHandled) {
  console::test::RunOnEe([this] {
    game::EnemyBarrier* barrier = Place(tools::EnemyBarrierRecord(4.0f, 3.0f));
    const CreatureBlockingVolume* volume = barrier->GetVolume();
    struct Step {
      uint8_t on;
      bool active;
    };
    for (const Step& s : {Step{1, true}, Step{0, false}, Step{0, false}, Step{2, true}}) {
      EXPECT_TRUE(Enable(barrier, s.on));
      EXPECT_EQ(barrier->IsActive(), s.active);
      EXPECT_EQ(barrier->GetVolume() != nullptr, s.active);
      EXPECT_EQ(Collides(barrier), s.active);
      if (s.on == 1) {
        EXPECT_EQ(barrier->GetVolume(), volume) << "enabling while on changes nothing";
      }
    }
  });
}

TEST_F(EnemyBarrierTest, ASavedOffBarrierComesBackOffAndNothingSavedComesBackOn) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord record = tools::EnemyBarrierRecord(2.0f, 2.0f);
    game::EnemyBarrier* off = Place(record);
    Enable(off, 0);
    EXPECT_EQ(Saved(off), std::vector<uint8_t>{0});
    game::EnemyBarrier* again = Place(record, Saved(off));
    EXPECT_FALSE(again->IsActive());
    EXPECT_EQ(again->GetVolume(), nullptr);
    EXPECT_FALSE(Collides(again));
    game::EnemyBarrier* fresh = Place(record);
    EXPECT_EQ(Saved(fresh), std::vector<uint8_t>{1});
  });
}

TEST_F(EnemyBarrierTest, ARecordThatDoesNotFitGivesABarrierOfNoSize) {
  console::test::RunOnEe([this] {
    tools::TuneRecord record = tools::EnemyBarrierRecord(4.0f, 3.0f);
    record.data.resize(4);
    game::EnemyBarrier* barrier = Place(record);
    const vrk::CollisionModel* model = barrier->GetCollisionModel();
    EXPECT_TRUE(model == nullptr || model->GetFaceCount() == 0);
  });
}

}  // namespace
