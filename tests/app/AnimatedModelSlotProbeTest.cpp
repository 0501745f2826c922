// The world line query the slot's ground test rests on, and its cache.
#include <gtest/gtest.h>

#include <vector>

#include "collision/CollisionSystem.h"
#include "anim/AnimController.h"
#include "collision/ProbeAccelerator.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;
using vrk::Vector3;

constexpr uint32_t kSolid = 0x40;

void ExpectNear(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

// A floor at z = 0 and a box from (10, -1, 0) to (12, 1, 4), both solid.
class ProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      system_ = vrk::CollisionSystem::Create();
      floorOwner_ = new vrk::AnimClass;
      boxOwner_ = new vrk::AnimClass;
      floor_ = Add(new vrk::PlaneCollideable(floorOwner_.Get(), kSolid, Vector3(0, 0, 1), 0.0f));
      box_ = static_cast<vrk::BoxCollideable*>(
          Add(new vrk::BoxCollideable(boxOwner_.Get(), kSolid, Vector3(10, -1, 0), Vector3(12, 1, 4))));
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      for (vrk::Collideable* c : all_) vrk::DeleteCollideable(c);
      vrk::CollisionSystem::Destroy();
      floorOwner_ = nullptr;
      boxOwner_ = nullptr;
    });
  }
  vrk::Collideable* Add(vrk::Collideable* c) {
    system_->Register(c);
    all_.push_back(c);
    return c;
  }
  // The query from `from` to `to`: whether it hit, where it stopped.
  static bool Line(const Vector3& from, Vector3& to, vrk::CollisionSummary* summary = nullptr,
                   vrk::ProbeAccelerator* probe = nullptr, const void* ignore = nullptr, uint32_t mask = kSolid,
                   uint32_t flags = vrk::kQueryFirstHit) {
    return vrk::CollideLineSegmentAndWorld(from, to, ignore, probe, summary, mask, flags);
  }

  vrk::CollisionSystem* system_ = nullptr;
  // Collideables keep 32-bit addresses of their owners: any engine objects.
  vrk::RefPtr<vrk::AnimClass> floorOwner_, boxOwner_;
  vrk::Collideable* floor_ = nullptr;
  vrk::BoxCollideable* box_ = nullptr;
  std::vector<vrk::Collideable*> all_;
};

TEST_F(ProbeTest, ASegmentStopsAtTheFirstSurfaceItMeets) {
  RunOnEe([this] {
    // Down onto the box top: the box is nearer than the floor.
    vrk::CollisionSummary hit;
    Vector3 to(11, 0, -10);
    ASSERT_TRUE(Line(Vector3(11, 0, 10), to, &hit));
    ExpectNear(to, 11, 0, 4);
    EXPECT_EQ(hit.object.get(), boxOwner_.Get());
    EXPECT_EQ(hit.collideable.get(), box_);
    ExpectNear(hit.normal, 0, 0, 1);
    EXPECT_FLOAT_EQ(hit.planeDistance, 4.0f);
    EXPECT_FLOAT_EQ(hit.fraction, 0.3f);

    // Sideways into the box's low-x face.
    to = Vector3(20, 0, 2);
    ASSERT_TRUE(Line(Vector3(0, 0, 2), to, &hit));
    ExpectNear(to, 10, 0, 2);
    ExpectNear(hit.normal, -1, 0, 0);

    // Down onto a slope through the origin.
    const float s = 0.70710677f;
    Add(new vrk::PlaneCollideable(nullptr, 0x100, Vector3(s, 0, s), 0.0f));
    to = Vector3(-5, 0, -20);
    ASSERT_TRUE(Line(Vector3(-5, 0, 20), to, &hit, nullptr, nullptr, 0x100));
    ExpectNear(to, -5, 0, 5);
    EXPECT_NEAR(hit.planeDistance, 0.0f, 1e-4f);
  });
}

TEST_F(ProbeTest, FreeSegmentsMasksAndIgnoredOwnersLeaveTheEndAlone) {
  RunOnEe([this] {
    struct Case {
      const char* what;
      Vector3 from, to;
      const void* ignore;
      uint32_t mask;
    };
    const Case cases[] = {
        {"above everything", Vector3(0, 0, 10), Vector3(30, 0, 10), nullptr, kSolid},
        {"stops short of the floor", Vector3(0, 0, 10), Vector3(0, 0, 0.5f), nullptr, kSolid},
        {"beside the box", Vector3(11, 5, 2), Vector3(11, 2, 2), nullptr, kSolid},
        {"another category", Vector3(0, 0, 10), Vector3(0, 0, -10), nullptr, 0x10000000},
        {"the floor's owner ignored", Vector3(0, 0, 10), Vector3(0, 0, -10), floorOwner_.Get(), kSolid},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      vrk::CollisionSummary hit;
      hit.fraction = -1.0f;
      Vector3 to = c.to;
      EXPECT_FALSE(Line(c.from, to, &hit, nullptr, c.ignore, c.mask));
      ExpectNear(to, c.to.x, c.to.y, c.to.z);
      EXPECT_EQ(hit.fraction, -1.0f);
    }
    // Ignoring the box's owner lets the floor be struck under it.
    Vector3 to(11, 0, -10);
    ASSERT_TRUE(Line(Vector3(11, 0, 10), to, nullptr, nullptr, boxOwner_.Get()));
    ExpectNear(to, 11, 0, 0);
    // A segment starting below the floor or inside the box is struck at once.
    to = Vector3(0, 0, -10);
    ASSERT_TRUE(Line(Vector3(0, 0, -1), to));
    ExpectNear(to, 0, 0, -1);
    vrk::CollisionSummary hit;
    to = Vector3(11, 0, 20);
    ASSERT_TRUE(Line(Vector3(11, 0.5f, 3.5f), to, &hit, nullptr, floorOwner_.Get()));
    ExpectNear(hit.normal, 0, 1, 0);  // the nearest face
    EXPECT_EQ(hit.fraction, 0.0f);
  });
}

TEST_F(ProbeTest, WithoutTheNearestFlagAnyHitAnswers) {
  RunOnEe([this] {
    // The floor was registered first: without the flag the query stops there.
    Vector3 to(11, 0, -10);
    ASSERT_TRUE(Line(Vector3(11, 0, 10), to, nullptr, nullptr, nullptr, kSolid, 0));
    ExpectNear(to, 11, 0, 0);
  });
}

TEST_F(ProbeTest, AProbeCacheAnswersAsTheWorldDoesAndRefillsWhenStale) {
  RunOnEe([this] {
    vrk::ProbeAccelerator* probe = vrk::CreateProbeAccelerator(vrk::Symbol("walker"));
    EXPECT_EQ(probe->GetName(), vrk::Symbol("walker"));
    auto ground = [&](float x) {
      Vector3 to(x, 0, -12);
      return Line(Vector3(x, 0, 12), to, nullptr, probe) ? to.z : -99.0f;
    };
    EXPECT_FLOAT_EQ(ground(11), 4.0f);
    EXPECT_FLOAT_EQ(ground(11.5f), 4.0f);
    EXPECT_FLOAT_EQ(ground(0), 0.0f);  // still within the cached region
    EXPECT_EQ(probe->GetFillCount(), 1);

    // The box moves: the cache sees the change.
    system_->UpdateBox(box_, Vector3(-1, -1, 0), Vector3(1, 1, 6));
    EXPECT_FLOAT_EQ(ground(0), 6.0f);
    EXPECT_FLOAT_EQ(ground(11), 0.0f);
    EXPECT_EQ(probe->GetFillCount(), 2);

    // A box far away is not a candidate here, but is found once asked there.
    auto* far = static_cast<vrk::BoxCollideable*>(
        Add(new vrk::BoxCollideable(nullptr, kSolid, Vector3(500, -1, 0), Vector3(502, 1, 3))));
    EXPECT_FLOAT_EQ(ground(0), 6.0f);
    EXPECT_EQ(probe->GetFillCount(), 3);
    EXPECT_FLOAT_EQ(ground(501), 3.0f);
    EXPECT_EQ(probe->GetFillCount(), 4);

    // Taken out of the world, it is struck no more.
    system_->Remove(far);
    EXPECT_FALSE(system_->IsRegistered(far));
    EXPECT_FLOAT_EQ(ground(501), 0.0f);
    vrk::DestroyProbeAccelerator(probe);
    vrk::DestroyProbeAccelerator(nullptr);
  });
}

TEST_F(ProbeTest, ACacheOutlivesItsSystem) {
  RunOnEe([this] {
    vrk::ProbeAccelerator* probe = vrk::CreateProbeAccelerator(vrk::Symbol("walker"));
    Vector3 to(11, 0, -12);
    ASSERT_TRUE(Line(Vector3(11, 0, 12), to, nullptr, probe));
    for (vrk::Collideable* c : all_) vrk::DeleteCollideable(c);
    all_.clear();
    vrk::CollisionSystem::Destroy();
    to = Vector3(11, 0, -12);
    EXPECT_FALSE(Line(Vector3(11, 0, 12), to, nullptr, probe));  // no world: nothing to hit

    // A new system (perhaps at the same address) is not mistaken for the old.
    system_ = vrk::CollisionSystem::Create();
    Add(new vrk::PlaneCollideable(nullptr, kSolid, Vector3(0, 0, 1), -3.0f));
    to = Vector3(11, 0, -12);
    ASSERT_TRUE(Line(Vector3(11, 0, 12), to, nullptr, probe));
    EXPECT_FLOAT_EQ(to.z, -3.0f);
    vrk::DestroyProbeAccelerator(probe);
  });
}

}  // namespace
