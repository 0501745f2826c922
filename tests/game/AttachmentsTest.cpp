// Carried creatures follow their carrier one message at a time, a chain top
// down, and are told when the carrier is gone.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "game/support/AttachmentManager.h"
#include "world/creatures/Creature.h"

namespace {

struct Got {
  vrk::Creature* to;
  uint32_t id;
  game::MovedWithParent moved;
};
std::vector<Got> g_got;

// Applies the new placement as a child's behaviour would.
class Rider : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::MovedWithParent::kId && m.GetId() != game::DetachedFromParent::kId) return false;
    Got got{GetOwner(), m.GetId(), {}};
    if (m.GetId() == game::MovedWithParent::kId) {
      const auto* moved = m.Payload<game::MovedWithParent>();
      got.moved.matrix = moved->matrix;
      got.moved.delta = moved->delta;
      got.moved.angles = moved->angles;
      got.moved.timeStep = moved->timeStep;
      GetOwner()->SetMatrix(moved->matrix);
    }
    g_got.push_back(got);
    return true;
  }
};
vrk::Behavior* RiderFactory(vrk::Creature*) { return new Rider; }

class AttachmentsTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    g_got.clear();
    console::test::RunOnEe([] { AttachmentManager::Create(); });
  }
  void Clear() override {
    AttachmentManager::Destroy();
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
  }
  static vrk::Creature* Place(float x, float y, float yaw) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("rider");
    setup.mainBehavior = &RiderFactory;
    auto* creature = new vrk::Creature(setup);
    Move(creature, x, y, yaw);
    return creature;
  }
  static void Move(vrk::Creature* c, float x, float y, float yaw) {
    c->SetPositionOrientation(vrk::Vector4(x, y, 0.0f, 1.0f), vrk::Vector4(0.0f, 0.0f, yaw, 0.0f));
    c->UpdateTransform();
  }
  static AttachmentManager& Manager() { return *AttachmentManager::Get(); }
};

TEST_F(AttachmentsTest, AChildIsToldHowItsParentMovedAndOnlyThen) {
  console::test::RunOnEe([] {
    vrk::Creature* parent = Place(0, 0, 0);
    vrk::Creature* child = Place(2, 0, 0);
    EXPECT_TRUE(Manager().Attach(parent, child));
    EXPECT_TRUE(Manager().Attach(parent, child));
    EXPECT_EQ(Manager().GetLinks().size(), 1u);
    EXPECT_TRUE(Manager().IsAttached(child));
    Manager().Update(0.1f);
    EXPECT_TRUE(g_got.empty()) << "a parent that did not move sends nothing";
    Move(parent, 0, 0, 1.5707964f);  // turns only
    Manager().Update(0.1f);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].id, game::MovedWithParent::kId);
    EXPECT_TRUE(vrk::Vector3::IsZero(g_got[0].moved.delta));
    EXPECT_NEAR(g_got[0].moved.angles.z, 1.5707964f, 1e-5f);
    EXPECT_EQ(g_got[0].moved.timeStep, 0.1f);
    EXPECT_NEAR(child->GetPosition().x, 0.0f, 1e-4f) << "carried round to the parent's side";
    EXPECT_NEAR(child->GetPosition().y, 2.0f, 1e-4f);
    Manager().Detach(child);
    EXPECT_FALSE(Manager().IsAttached(child));
    EXPECT_EQ(g_got.size(), 1u) << "detaching sends nothing";
  });
}

TEST_F(AttachmentsTest, ChildrenOfADestroyedParentAreDetachedAtTheNextUpdate) {
  console::test::RunOnEe([] {
    vrk::Creature* parent = Place(0, 0, 0);
    vrk::Creature* a = Place(1, 0, 0);
    vrk::Creature* b = Place(2, 0, 0);
    Manager().Attach(parent, a);
    Manager().Attach(parent, b);
    delete parent;
    EXPECT_TRUE(g_got.empty());
    Manager().Update(0.1f);
    ASSERT_EQ(g_got.size(), 2u);
    for (const Got& got : g_got) EXPECT_EQ(got.id, game::DetachedFromParent::kId);
    EXPECT_FALSE(Manager().IsAttached(a));
    EXPECT_FALSE(Manager().IsAttached(b));
    EXPECT_TRUE(Manager().GetLinks().empty());
  });
}

TEST_F(AttachmentsTest, AChainIsMovedTopDownAndTheGrandchildFollowsAnUpdateLater) {
  console::test::RunOnEe([] {
    vrk::Creature* a = Place(0, 0, 0);
    vrk::Creature* b = Place(1, 0, 0);
    vrk::Creature* c = Place(2, 0, 0);
    // Attached bottom up: the order still puts A's link first.
    Manager().Attach(b, c);
    Manager().Attach(a, b);
    ASSERT_EQ(Manager().GetLinks().size(), 2u);
    EXPECT_EQ(Manager().GetLinks().front().child.Get<vrk::Creature>(), b);
    Move(a, 5, 0, 0);
    Manager().Update(0.1f);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].to, b);
    EXPECT_NEAR(b->GetPosition().x, 6.0f, 1e-4f);
    Manager().Update(0.1f);
    ASSERT_EQ(g_got.size(), 2u);
    EXPECT_EQ(g_got[1].to, c);
    EXPECT_NEAR(c->GetPosition().x, 7.0f, 1e-4f);
    AttachmentManager::CreatureList carried;
    EXPECT_EQ(Manager().CollectCarried(a, carried), 3);
    EXPECT_EQ(carried, (AttachmentManager::CreatureList{a, b, c}));
    carried.clear();
    EXPECT_EQ(Manager().CollectCarried(c, carried), 1);
    EXPECT_EQ(carried, (AttachmentManager::CreatureList{c}));
  });
}

TEST_F(AttachmentsTest, AnAttachThatWouldCloseALoopIsRefused) {
  console::test::RunOnEe([] {
    vrk::Creature* a = Place(0, 0, 0);
    vrk::Creature* b = Place(1, 0, 0);
    vrk::Creature* c = Place(2, 0, 0);
    Manager().Attach(a, b);
    Manager().Attach(b, c);
    const uint32_t reports = vrk::ErrorReportCount();
    EXPECT_FALSE(Manager().Attach(c, a));
    EXPECT_FALSE(Manager().Attach(a, a));
    EXPECT_EQ(vrk::ErrorReportCount(), reports + 2);
    EXPECT_EQ(Manager().GetLinks().size(), 2u);
    AttachmentManager::CreatureList carried;
    EXPECT_EQ(Manager().CollectCarried(a, carried), 3);
  });
}

}  // namespace
