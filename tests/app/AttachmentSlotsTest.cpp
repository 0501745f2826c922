#include "app/AttachmentSlots.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/EeRunner.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/CreatureLists.h"

namespace {

using console::test::RunOnEe;
using vrk::Creature;
using vrk::Vector3;

constexpr float kHalfPi = 1.57079637f;

void ExpectNear(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

class AttachmentTest : public testing::Test {
 protected:
  void TearDown() override {
    RunOnEe([] {
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
      vrk::ClearCreatureLists();
    });
  }
  // A creature standing at (10, 0, 0) turned a quarter to the left (its
  // forward axis along +y).
  static Creature* Spawn(vrk::BehaviorFactory behavior = nullptr) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("target");
    setup.position = vrk::Vector4(10, 0, 0, 1);
    setup.orientation = vrk::Vector4(0, 0, kHalfPi, 0);
    setup.mainBehavior = behavior;
    auto* c = new Creature(setup);
    c->UpdateTransform();
    return c;
  }
  static vrk::AttachPointsComponent* AddPoints(Creature* c) {
    auto* points = new vrk::AttachPointsComponent;
    c->SetComponent(vrk::kComponentAttachPoints, points);
    return points;
  }
};

TEST_F(AttachmentTest, WithoutACreatureTheAttachmentIsTheWorldPlace) {
  AttachmentRecord r;
  ComputeCreatureAttachment(r, nullptr, Vector3(1, 2, 3), Vector3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(r.kind, AttachmentRecord::kInWorld);
  EXPECT_EQ(r.node, -1);
  EXPECT_EQ(r.GetCreature(), nullptr);
  ExpectNear(r.position, 1, 2, 3);
  ExpectNear(r.rotation, 0.1f, 0.2f, 0.3f);
  Vector3 p, a;
  GetAttachmentTransform(r, p, a);
  ExpectNear(p, 1, 2, 3);
}

TEST_F(AttachmentTest, OnACreatureWithoutAttachPointsThePointIsKeptInItsFrame) {
  RunOnEe([] {
    Creature* c = Spawn();
    AttachmentRecord r;
    ComputeCreatureAttachment(r, c, Vector3(10, 5, 1), Vector3(0, 0, kHalfPi));
    EXPECT_EQ(r.kind, AttachmentRecord::kOnCreature);
    EXPECT_EQ(r.node, 0);
    EXPECT_EQ(r.GetCreature(), c);
    ExpectNear(r.position, 5, 0, 1);  // five ahead of it, one up
    ExpectNear(r.rotation, 0, 0, 0);  // turned as the creature is

    // The creature moves and turns: the attachment goes with it.
    c->SetPosition(vrk::Vector4(0, 0, 0, 1));
    c->SetOrientation(vrk::Vector4(0, 0, 0, 0));
    c->UpdateTransform();
    Vector3 p, a;
    GetAttachmentTransform(r, p, a);
    ExpectNear(p, 5, 0, 1);
    ExpectNear(a, 0, 0, 0);
    SetAttachmentRotation(r, Vector3(0, 0, 0.5f));
    GetAttachmentTransform(r, p, a);
    ExpectNear(a, 0, 0, 0.5f);

    // Once the creature is gone the record gives what it holds.
    delete c;
    EXPECT_EQ(r.GetCreature(), nullptr);
    GetAttachmentTransform(r, p, a);
    ExpectNear(p, 5, 0, 1);
  });
}

TEST_F(AttachmentTest, TheNearestAttachVolumeWins) {
  RunOnEe([] {
    Creature* c = Spawn();
    const vrk::AttachPointLists none;
    Vector3 out;
    int32_t node = 7;
    FindNearestAttachNode(out, *c, none, Vector3(3, 4, 5), node);
    EXPECT_EQ(node, 0);
    ExpectNear(out, 3, 4, 5);

    // Sphere centres in the creature's frame: (2, 0, 0) is world (10, 2, 0).
    vrk::AttachPointsComponent* points = AddPoints(c);
    points->spheres.Add(vrk::AttachSphere{4, 1.0f, {2, 0, 0}});
    points->spheres.Add(vrk::AttachSphere{5, 3.0f, {2, 0, 0}});
    points->capsules.Add(vrk::AttachCapsule{6, 6, 5.0f});  // around the creature's place
    // Inside the second sphere and the capsule: the sphere, the point itself.
    FindNearestAttachNode(out, *c, points->Lists(), Vector3(10, 4, 0), node);
    EXPECT_EQ(node, 5);
    ExpectNear(out, 10, 4, 0);
    // Outside them all: the capsule's surface is nearest.
    FindNearestAttachNode(out, *c, points->Lists(), Vector3(10, -8, 0), node);
    EXPECT_EQ(node, 6);
    ExpectNear(out, 10, -5, 0);
    // Equally far from two spheres' surfaces: the earlier keeps it.
    points->spheres[1].radius = 1.0f;
    points->capsules[0].radius = 0.5f;
    FindNearestAttachNode(out, *c, points->Lists(), Vector3(10, 20, 0), node);
    EXPECT_EQ(node, 4);
    ExpectNear(out, 10, 3, 0);

    // The attachment goes to the node's frame and the surface point.
    AttachmentRecord r;
    ComputeCreatureAttachment(r, c, Vector3(10, 20, 0), Vector3(0, 0, 0));
    EXPECT_EQ(r.node, 4);
    ExpectNear(r.position, 3, 0, 0);
  });
}

std::vector<int32_t> g_posts;
uint8_t g_answer = 0;

class MessageBehavior : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == ScriptClassMessages::kMsgPost) {
      g_posts.push_back(*m.Payload<int32_t>());
      return true;
    }
    if (m.GetId() == ScriptClassMessages::kMsgQuery) {
      *m.Payload<uint8_t>() = g_answer;
      return true;
    }
    return false;
  }
};
vrk::Behavior* MakeMessageBehavior(Creature*) { return new MessageBehavior; }

TEST_F(AttachmentTest, ScriptClassMessagesReachTheCreature) {
  RunOnEe([] {
    g_posts.clear();
    Creature* c = Spawn(&MakeMessageBehavior);
    ScriptClassMessages::Post2(c);
    ScriptClassMessages::Post0(c);
    ScriptClassMessages::Post1(c);
    EXPECT_EQ(g_posts, (std::vector<int32_t>{2, 0, 1}));
    g_answer = 1;
    EXPECT_FALSE(ScriptClassMessages::Query(c));
    g_answer = 0;
    EXPECT_TRUE(ScriptClassMessages::Query(c));
    ScriptClassMessages::Post0(nullptr);
    EXPECT_TRUE(ScriptClassMessages::Query(nullptr)) << "nobody answers";
  });
}

}  // namespace
