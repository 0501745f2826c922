// Composite effects: children chosen near or far by the camera's distance at
// the start, started after their delays at their offsets, moved with the
// composite, held while it keeps them, and the composite's end.
#include <string>
#include <vector>

#include "EffectFixture.h"
#include "render/effects/CompositeEffect.h"

namespace {

using console::test::RunOnEe;
using namespace fx_test;
using vrk::EffectInstance;
using vrk::EffectManager;
using vrk::MultiEffect;
using vrk::Symbol;
using vrk::Vector3;

tools::EffectSubDesc Sub(const std::string& nearName, const std::string& farName = "", float delay = 0,
                         float switchDistance = 0) {
  tools::EffectSubDesc s;
  s.nearName = nearName;
  s.farName = farName;
  s.delay = delay;
  s.switchDistance = switchDistance;
  return s;
}

tools::EffectDesc Composite(std::vector<tools::EffectSubDesc> subs) {
  tools::EffectDesc d;
  d.flags = 7 | kForever;
  d.subEffects = std::move(subs);
  return d;
}

// A child that emits one particle living 0.2 s: finite.
tools::EffectDesc Brief() {
  tools::EffectDesc d = Sprite(kForever);
  d.burstCount = 1;
  d.lifeMin = d.lifeMax = 0.2f;
  return d;
}

class CompositeEffectTest : public EffectTest {
 protected:
  MultiEffect* Start(const char* name, const Vector3& at = Vector3()) {
    return static_cast<MultiEffect*>(EffectManager::StartEffect(Symbol(name), at, Vector3()));
  }
  static void Frame(float dt) {
    EffectManager::Update(dt);
    EffectManager::Draw(nullptr);
  }
};

TEST_F(CompositeEffectTest, ChildrenStartAfterTheirDelaysHeldAtTheirOffsets) {
  RunOnEe([this] {
    Read("fx/loop", Sprite(kForever));
    tools::EffectSubDesc late = Sub("fx/loop", "", 1.5f);
    late.offset = {0, 0, 2};
    Read("fx/pair", Composite({Sub("fx/loop"), late, Sub("")}));  // an unnamed one makes no entry
    MultiEffect* m = Start("fx/pair", Vector3(1, 2, 3));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetChildCount(), 2);
    ASSERT_NE(m->GetChildInstance(0), nullptr);
    EXPECT_TRUE(m->GetChildInstance(0)->IsHeld());
    EXPECT_EQ(m->GetChildInstance(1), nullptr);
    EXPECT_EQ(M().GetInstanceCount(1), 1);

    Frame(1.0f);
    EXPECT_EQ(m->GetChildInstance(1), nullptr);
    EXPECT_FALSE(m->IsEmissionFinished());
    Frame(0.5f);
    EffectInstance* second = m->GetChildInstance(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetPosition().z, 5.0f);
    EXPECT_TRUE(m->IsEmissionFinished());
    EXPECT_EQ(M().GetInstanceCount(1), 2);
  });
}

TEST_F(CompositeEffectTest, ChildrenFollowMovesAboveOneTenth) {
  RunOnEe([this] {
    Read("fx/loop", Sprite(kForever));
    tools::EffectSubDesc turned = Sub("fx/loop");
    turned.offset = {1, 0, 0};
    Read("fx/one", Composite({turned}));
    MultiEffect* m = Start("fx/one");
    ASSERT_NE(m, nullptr);
    EffectInstance* child = m->GetChildInstance(0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetPosition().x, 1.0f);
    m->SetPosition(Vector3(0.05f, 0, 0), 0);
    EXPECT_EQ(child->GetPosition().x, 1.0f);
    m->SetPosition(Vector3(0.2f, 0, 0), 0);
    EXPECT_FLOAT_EQ(child->GetPosition().x, 1.2f);
    // Turned a quarter about z: the offset turns with it.
    m->SetAngles(0, 0, 1.5707963f);
    EXPECT_NEAR(child->GetPosition().x, 0.2f, 1e-5f);
    EXPECT_NEAR(child->GetPosition().y, 1.0f, 1e-5f);
  });
}

TEST_F(CompositeEffectTest, TheCameraDistanceAtTheStartChoosesNearOrFar) {
  RunOnEe([this] {
    Read("fx/near", Sprite(kForever));
    Read("fx/far", Sprite(kForever));
    Read("fx/lod", Composite({Sub("fx/near", "fx/far", 0, 50)}));
    const vrk::Matrix& none = vrk::Matrix::kIdentity;
    M().SetCamera(Vector3(60, 0, 0), none, 0);
    MultiEffect* far = Start("fx/lod");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->GetChild(0).name, Symbol("fx/far"));
    M().SetCamera(Vector3(10, 0, 0), none, 0);
    Frame(0.1f);
    EXPECT_EQ(far->GetChild(0).name, Symbol("fx/far"));
    MultiEffect* close = Start("fx/lod");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetChild(0).name, Symbol("fx/near"));
  });
}

TEST_F(CompositeEffectTest, ACompositeEndsWhenItsChildrenHaveEnded) {
  RunOnEe([this] {
    Read("fx/brief", Brief());
    Read("fx/both", Composite({Sub("fx/brief"), Sub("fx/brief")}));
    MultiEffect* m = Start("fx/both");
    ASSERT_NE(m, nullptr);
    Frame(0.1f);
    EXPECT_EQ(M().GetInstanceCount(7), 1);  // its children still live
    for (int i = 0; i < 10 && M().GetInstanceCount(7) != 0; ++i) Frame(0.1f);
    EXPECT_EQ(M().GetInstanceCount(7), 0);
    EXPECT_EQ(M().GetInstanceCount(1), 0);  // deleted with the composite
  });
}

TEST_F(CompositeEffectTest, StoppingALoopingCompositeLetsItsChildrenGoAndEndsItAtOnce) {
  RunOnEe([this] {
    Read("fx/loop", Sprite(kForever));
    Read("fx/loops", Composite({Sub("fx/loop"), Sub("fx/loop")}));
    MultiEffect* m = Start("fx/loops");
    ASSERT_NE(m, nullptr);
    EffectInstance* children[2] = {m->GetChildInstance(0), m->GetChildInstance(1)};
    m->Stop();
    EXPECT_TRUE(m->IsMarkedForDeletion());
    EXPECT_EQ(m->GetChildCount(), 0);
    for (EffectInstance* child : children) {
      ASSERT_NE(child, nullptr);
      EXPECT_TRUE(child->IsEmissionFinished());
      EXPECT_FALSE(child->IsHeld());
    }
    Frame(0.1f);
    EXPECT_EQ(M().GetInstanceCount(7), 0);
    EXPECT_EQ(M().GetInstanceCount(1), 2);  // they end on their own
  });
}

TEST_F(CompositeEffectTest, KillAllDeletesTheChildrenOfAnUnheldComposite) {
  RunOnEe([this] {
    Read("fx/loop", Sprite(kForever));
    Read("fx/loops", Composite({Sub("fx/loop"), Sub("fx/loop"), Sub("fx/loop")}));
    ASSERT_NE(Start("fx/loops"), nullptr);
    EXPECT_EQ(EffectManager::KillAll(), 0);
    EXPECT_EQ(M().GetInstanceCount(1), 0);
    EXPECT_EQ(M().GetInstanceCount(7), 0);
    EXPECT_EQ(M().GetParticleBytes(), 0);
  });
}

}  // namespace
