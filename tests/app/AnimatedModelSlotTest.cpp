#include <gtest/gtest.h>

#include "SolidWorld.h"
#include "app/AttachmentSlots.h"
#include "collision/CollisionSystem.h"
#include "collision/ProbeAccelerator.h"
#include "support/EeRunner.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureModel.h"

namespace {

using console::test::RunOnEe;
using vrk::Creature;
using vrk::Vector3;

// A solid static part: its stored category gets the ground bit the slot's
// test looks for.
constexpr uint32_t kFloor = vrk::kCollSolid;
static_assert((AnimatedModelSlot::kGroundMask & vrk::kCollStaticSolid) != 0, "the ground is static solid geometry");

void ExpectNear(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

// A slot on the model "walker" standing at the origin, with a floor of the
// ground category 5 units below it, and a target creature "rack" whose model
// stands at (100, 0, 0) turned a quarter to the left with marker 3 at (2, 0, 1).
class AnimatedModelSlotTest : public testing::Test {
 protected:
  void SetUp() override {
    vrk::CollisionSystem::Create();
    descriptor_.speed = 0.5f;
    descriptor_.aimAnimations[0] = 1;
    descriptor_.aimAnimations[1] = 0;
  }
  void TearDown() override {
    RunOnEe([this] {
      floors_.Clear();
      vrk::CollisionSystem::Destroy();
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
      vrk::ClearCreatureLists();
      sets_.clear();
    });
  }
  // A model set of one model whose single part carries the markers.
  vrk::ModelSet* MarkedSet(std::initializer_list<vrk::ModelPoint> markers) {
    vrk::RefPtr<vrk::Model> part(new (vrk::kMemModel) vrk::Model(vrk::Symbol("marked")));
    for (const vrk::ModelPoint& m : markers) part->AddPoint(m);
    sets_.emplace_back(new (vrk::kMemModel) vrk::ModelSet);
    sets_.back()->AddModel({part.Get()});
    return sets_.back().Get();
  }
  static Creature* Spawn(const char* name, const vrk::Vector4& position, float yaw = 0.0f) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.position = position;
    setup.orientation = vrk::Vector4(0, 0, yaw, 0);
    auto* c = new Creature(setup);
    c->UpdateTransform();
    return c;
  }
  // The walker (with an animation class of two aim animations) and the rack.
  void Scene() {
    walker_ = Spawn("walker", vrk::Vector4(0, 0, 0, 1));
    vrk::RefPtr<vrk::AnimClass> cls(new vrk::AnimClass);
    cls->AddAnimation(vrk::Symbol("aim_low"), 1.0f);
    cls->AddAnimation(vrk::Symbol("aim_high"), 1.0f);
    walker_->SetComponent(vrk::kComponentModel,
                          new vrk::CreatureModel(new vrk::ModelSetInst, nullptr, new vrk::AnimController(cls.Get()), 1));
    rack_ = Spawn("rack", vrk::Vector4(100, 0, 0, 1), 1.57079637f);
    auto* rackModel = new vrk::ModelSetInst;
    vrk::ModelSetInst::Marker marker;
    marker.position = Vector3(2, 0, 1);
    marker.id = 3;
    rackModel->Init(rack_->GetMatrixOrDefault(), MarkedSet({marker}), nullptr, nullptr, nullptr);
    rack_->SetComponent(vrk::kComponentModel, new vrk::CreatureModel(rackModel, nullptr, nullptr, 1));
    floors_.AddFloor(-5, kFloor);
  }

  AnimSlotDescriptor descriptor_;
  apptest::SolidWorld floors_;
  std::vector<vrk::RefPtr<vrk::ModelSet>> sets_;
  Creature* walker_ = nullptr;
  Creature* rack_ = nullptr;
};

TEST_F(AnimatedModelSlotTest, NothingIsCreatedBeforeADescriptorWithAnIndexAboveZero) {
  RunOnEe([this] {
    Scene();
    AnimatedModelSlot slot(vrk::Symbol("walker"));
    EXPECT_EQ(slot.GetAnimation(), -1);
    slot.Start();
    EXPECT_FALSE(slot.IsActive());
    EXPECT_EQ(slot.GetInstance(), nullptr);
    slot.SetDescriptor(&descriptor_, 0);
    EXPECT_FALSE(slot.EnsureInstance(true));
    slot.PlayOnLayer(0, vrk::Symbol("rack"), SlotTarget{3, -1});
    EXPECT_FALSE(slot.IsLayerRequested(0));
    slot.Update(nullptr);  // without an instance: nothing

    slot.SetDescriptor(&descriptor_, 9);
    ASSERT_TRUE(slot.EnsureInstance(true));
    const vrk::AnimationInst* instance = slot.GetInstance();
    EXPECT_EQ(slot.GetAnimation(), 9);
    EXPECT_EQ(slot.GetLayer(AnimatedModelSlot::kLayerCount), nullptr);
    EXPECT_EQ(instance->GetClass()->GetAnimationCount(), 2);  // the model's class
    EXPECT_EQ(slot.GetLayer(0)->reach, AnimatedModelSlot::s_defaultGroundReach);
    EXPECT_EQ(instance->GetLayerRate(0), 0.5f);
    EXPECT_EQ(instance->GetLayerRate(1), 0.5f);
    EXPECT_EQ(instance->GetLayerRate(2), 1.0f);
    EXPECT_EQ(slot.GetLayer(2)->animation, 1);
    EXPECT_EQ(slot.GetLayer(3)->animation, 0);
    EXPECT_FALSE(slot.EnsureInstance(false));  // nothing needs it
  });
}

TEST_F(AnimatedModelSlotTest, TheGroundLayersFollowTheFloorUnderTheModel) {
  RunOnEe([this] {
    Scene();
    descriptor_.hasGroundReach = 1;
    descriptor_.groundReach = 7.0f;
    // Neither another category nor the model's own collision is floor.
    floors_.AddFloor(-1, vrk::kCollBlocksLight);
    floors_.AddFloor(-2, kFloor, walker_);
    AnimatedModelSlot slot(vrk::Symbol("walker"));
    slot.SetDescriptor(&descriptor_, 2);
    slot.Start();
    ASSERT_TRUE(slot.IsActive());
    EXPECT_TRUE(slot.IsGroundTestOn());
    for (int32_t ground = 0; ground < 2; ++ground) {
      const AnimatedModelSlot::LayerGoal* l = slot.GetLayer(ground);
      EXPECT_TRUE(l->running);
      EXPECT_EQ(l->reach, 7.0f);
      ASSERT_TRUE(l->hasGround);
      ExpectNear(l->groundNormal, 0, 0, 1);
      EXPECT_FLOAT_EQ(l->groundDistance, -5.0f);
      EXPECT_EQ(l->groundWeight, 1.0f);
    }

    // Foot 1 lifted: it keeps the plane with no weight.
    slot.SetLayerRequest(1, 0);
    slot.Update(nullptr);
    EXPECT_EQ(slot.GetLayer(0)->groundWeight, 1.0f);
    EXPECT_EQ(slot.GetLayer(1)->groundWeight, 0.0f);
    EXPECT_TRUE(slot.GetLayer(1)->hasGround);

    // No floor within 12 units: both layers are let go.
    walker_->SetPosition(vrk::Vector4(0, 0, 7.5f, 1));
    slot.Update(nullptr);
    EXPECT_FALSE(slot.GetLayer(0)->hasGround);
    EXPECT_FALSE(slot.GetLayer(1)->hasGround);
    // Back within reach, through a probe accelerator.
    walker_->SetPosition(vrk::Vector4(0, 0, 6.5f, 1));
    vrk::ProbeAccelerator* probe = vrk::CreateProbeAccelerator(vrk::Symbol("walker"));
    slot.Update(probe);
    EXPECT_TRUE(slot.GetLayer(0)->hasGround);
    vrk::DestroyProbeAccelerator(probe);

    // Suspended, the test leaves the layers as they are.
    slot.SetGroundTestSuspended(true);
    walker_->SetPosition(vrk::Vector4(0, 0, 50, 1));
    slot.Update(nullptr);
    EXPECT_TRUE(slot.GetLayer(0)->hasGround);

    // Stop ends the ground test; with nothing else pending the instance goes.
    slot.Stop();
    EXPECT_FALSE(slot.IsGroundTestOn());
    EXPECT_EQ(slot.GetInstance(), nullptr);
    EXPECT_FALSE(slot.IsActive());
  });
}

TEST_F(AnimatedModelSlotTest, ATargetLayerAimsAtAMarkerOrANode) {
  RunOnEe([this] {
    Scene();
    AnimatedModelSlot slot(vrk::Symbol("walker"));
    slot.SetDescriptor(&descriptor_, 2);
    slot.PlayOnLayer(0, vrk::Symbol("rack"), SlotTarget{3, -1});
    ASSERT_NE(slot.GetInstance(), nullptr);
    EXPECT_TRUE(slot.IsLayerRequested(0));
    const AnimatedModelSlot::LayerGoal* aim = slot.GetLayer(2);
    ASSERT_TRUE(aim->hasTarget);
    ExpectNear(aim->targetPosition, 100, 2, 1);  // the marker turned with the rack
    ExpectNear(aim->targetAngles, 0, 0, 1.57079637f);

    // A node of the target creature on the other layer.
    slot.PlayOnLayer(1, vrk::Symbol("rack"), SlotTarget{-1, 0});
    const AnimatedModelSlot::LayerGoal* aim2 = slot.GetLayer(3);
    ASSERT_TRUE(aim2->hasTarget);
    ExpectNear(aim2->targetPosition, 100, 0, 0);

    // The target moves: the next Update follows it.
    rack_->SetPosition(vrk::Vector4(100, 0, 30, 1));
    rack_->UpdateTransform();
    slot.Update(nullptr);
    ExpectNear(aim2->targetPosition, 100, 0, 30);

    // Stopping one layer keeps the instance for the other.
    slot.StopLayer(1);
    EXPECT_FALSE(slot.IsLayerRequested(1));
    EXPECT_EQ(slot.GetTarget(1)->node, -1);
    ASSERT_NE(slot.GetInstance(), nullptr);
    EXPECT_FALSE(slot.GetLayer(3)->hasTarget);
    slot.StopLayer(0);
    EXPECT_EQ(slot.GetInstance(), nullptr);
  });
}

// Each way a target is lost stops the layer at the next Update, and the
// instance goes once nothing else needs it.
TEST_F(AnimatedModelSlotTest, ALayerWhoseTargetIsGoneStops) {
  struct Case {
    const char* what;
    const char* name;
    SlotTarget target;
    bool killTarget;
  };
  const Case cases[] = {
      {"no name", "", {3, -1}, false},
      {"no creature of that name", "nobody", {3, -1}, false},
      {"a marker the model does not have", "rack", {4, -1}, false},
      {"the target has died", "rack", {3, -1}, true},
      {"the node's creature has died", "rack", {-1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOnEe([&] {
      Scene();
      AnimatedModelSlot slot(vrk::Symbol("walker"));
      slot.SetDescriptor(&descriptor_, 2);
      slot.PlayOnLayer(0, vrk::Symbol(c.name), c.target);
      if (c.killTarget) {
        EXPECT_TRUE(slot.IsLayerRequested(0));
        delete rack_;
        slot.Update(nullptr);
      }
      EXPECT_FALSE(slot.IsLayerRequested(0));
      EXPECT_EQ(slot.GetTarget(0)->markerKey, -1);
      EXPECT_EQ(slot.GetInstance(), nullptr);

      // With the ground test running the instance stays, its layer stopped.
      slot.Start();
      slot.PlayOnLayer(0, vrk::Symbol(c.name), c.target);
      slot.Update(nullptr);
      EXPECT_FALSE(slot.IsLayerRequested(0));
      ASSERT_NE(slot.GetInstance(), nullptr);
      EXPECT_FALSE(slot.GetLayer(2)->hasTarget);
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
      vrk::ClearCreatureLists();
    });
  }
}

TEST_F(AnimatedModelSlotTest, AModelThatHasDiedHasNoGround) {
  RunOnEe([this] {
    Scene();
    AnimatedModelSlot slot(vrk::Symbol("walker"));
    slot.SetDescriptor(&descriptor_, 2);
    slot.Start();
    ASSERT_TRUE(slot.GetLayer(0)->hasGround);
    delete walker_;
    slot.Update(nullptr);
    EXPECT_EQ(slot.GetModel(), nullptr);
    EXPECT_FALSE(slot.GetLayer(0)->hasGround);
  });
}

TEST_F(AnimatedModelSlotTest, TheOwnerObjectStopsItsSlotAndFollowsTheWeaponMarkers) {
  RunOnEe([this] {
    Scene();
    vrk::RefPtr<vrk::AnimClass> cls(new vrk::AnimClass);
    cls->AddAnimation(vrk::Symbol("height"), 4.0f);
    auto* controller = new vrk::AnimController(cls.Get());
    controller->PlayAnimationIndex(0, nullptr, 0);
    vrk::RefPtr<vrk::RefObject> data(new vrk::AnimClass);
    auto* owner = new AnimatedModelSlotOwner(vrk::Symbol("walker"), data.Get(), controller);
    EXPECT_EQ(data->GetRefCount(), 2);
    AnimatedModelSlot& inner = owner->GetSlot();
    inner.SetDescriptor(&descriptor_, 2);
    inner.Start();
    inner.PlayOnLayer(0, vrk::Symbol("rack"), SlotTarget{3, -1});

    // The weapon model: base marker 12 one unit ahead, reach marker 10 higher.
    vrk::ModelSetInst weapon;
    vrk::ModelSetInst::Marker base, reach;
    base.id = AnimatedModelSlotOwner::kBaseMarker;
    base.position = Vector3(1, 0, 0);
    base.rotation = Vector3(0, 0, 0.5f);
    reach.id = AnimatedModelSlotOwner::kReachMarker;
    reach.position = Vector3(1, 0, 2.5f);
    EXPECT_FALSE(owner->FollowMarkers(weapon));  // no model yet
    weapon.Init(vrk::Matrix::kIdentity, MarkedSet({base}), nullptr, nullptr, nullptr);
    EXPECT_FALSE(owner->FollowMarkers(weapon));  // no reach marker
    weapon.Init(vrk::Matrix::kIdentity, MarkedSet({base, reach}), nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner->FollowMarkers(weapon));
    EXPECT_FLOAT_EQ(walker_->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(walker_->GetOrientation().z, 0.5f);
    EXPECT_FLOAT_EQ(controller->GetLayerTime(0), 2.5f);
    reach.position = Vector3(1, 0, 9.0f);
    weapon.Init(vrk::Matrix::kIdentity, MarkedSet({base, reach}), nullptr, nullptr, nullptr);
    owner->FollowMarkers(weapon);
    EXPECT_FLOAT_EQ(controller->GetLayerTime(0), 4.0f);  // clamped to the pose's length

    // The outer slot owns it: releasing deletes it, which drops the data.
    AnimatedModelSlot outer(vrk::Symbol("walker"));
    outer.SetOwner(owner);
    EXPECT_EQ(outer.GetOwner(), owner);
    outer.Release();
    EXPECT_EQ(outer.GetOwner(), nullptr);
    EXPECT_EQ(data->GetRefCount(), 1);
  });
}

}  // namespace
