// Impact response: approach speeds, constraint slots, velocity clipping
// against the frame's planes, and the walk across a model's faces.
#include "collision/ImpactResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionSystem.h"
#include "foundation/ResourceInput.h"
#include "support/EeRunner.h"
#include "tools/CollisionModelWriter.h"

namespace {

using console::test::RunOnEe;
using vrk::CollisionInstance;
using vrk::MovingCollisionInstance;
using vrk::PlaneLine;
using vrk::Vector3;
using vrk::VelocityPlane;

bool Near(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
  return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}
testing::Message Show(const Vector3& v) {
  return testing::Message() << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

const Vector3 kUp(0, 0, 1);
const Vector3 kDown(0, 0, -1);

// A moving instance in flight (not at rest) with velocity v.
struct Flyer {
  explicit Flyer(const Vector3& v, uint32_t userWord = 0)
      : instance(nullptr, nullptr, vrk::Matrix::kIdentity, 2, 0, vrk::Symbol(), userWord) {
    instance.SetVelocities(v, Vector3::kZero);
    instance.ClearFlags(CollisionInstance::kAtRest);
  }
  bool AtRest() const { return (instance.GetFlags() & CollisionInstance::kAtRest) != 0; }
  MovingCollisionInstance instance;
};

TEST(ImpactTest, SolveVelocityKeepsTheNearestVelocityThatMeetsEveryPlane) {
  const Vector3 v(1, 0, -5);
  const VelocityPlane floor{kUp, -0.5f};              // v.z >= 0.5
  const VelocityPlane wall{Vector3(-1, 0, 0), 0.0f};  // v.x <= 0
  const VelocityPlane fence{Vector3(-1, 0, 0), 2.0f};  // v.x <= 2
  const VelocityPlane slack{kUp, 10.0f};              // v.z >= -10: met already
  struct Case {
    const char* what;
    std::vector<VelocityPlane> planes;
    Vector3 expected;
  };
  const Case cases[] = {
      {"no planes", {}, v},
      {"already met", {slack}, v},
      {"projected onto the floor", {floor}, Vector3(1, 0, 0.5f)},
      {"into the corner of floor and wall", {floor, wall}, Vector3(0, 0, 0.5f)},
      {"facing planes: none", {floor, VelocityPlane{kDown, 0.0f}}, Vector3::kZero},
      {"the floor's projection meets the fence", {floor, fence}, Vector3(1, 0, 0.5f)},
  };
  for (const Case& c : cases) {
    const Vector3 got = vrk::SolveVelocity(v, c.planes.data(), static_cast<int32_t>(c.planes.size()));
    EXPECT_TRUE(Near(got, c.expected)) << c.what << " " << Show(got);
  }
  // Only the first nine planes count.
  std::vector<VelocityPlane> many(vrk::kMaxSolvedPlanes, slack);
  many.push_back(floor);
  EXPECT_TRUE(Near(vrk::SolveVelocity(v, many.data(), 10), v));
  many[0] = floor;
  EXPECT_TRUE(Near(vrk::SolveVelocity(v, many.data(), 10), Vector3(1, 0, 0.5f)));
}

TEST(ImpactTest, PlanesMeetInALineUnlessParallel) {
  PlaneLine line;
  // x = 2 (normal -x, d 2) and y = -3 (normal y, d 3): the line x 2, y -3 along z.
  ASSERT_TRUE(vrk::PlaneIntersectionLine({Vector3(-1, 0, 0), 2.0f}, {Vector3(0, 1, 0), 3.0f}, line));
  EXPECT_TRUE(Near(line.point, Vector3(2, -3, 0))) << Show(line.point);
  EXPECT_TRUE(Near(line.direction, kDown)) << Show(line.direction);
  // A slanted pair: every point of the line lies on both planes.
  const float s = std::sqrt(0.5f);
  const VelocityPlane p{Vector3(s, s, 0), -1.0f}, q{Vector3(0, s, s), 0.5f};
  ASSERT_TRUE(vrk::PlaneIntersectionLine(p, q, line));
  for (float t : {0.0f, 3.0f}) {
    const Vector3 x(line.point.x + t * line.direction.x, line.point.y + t * line.direction.y,
                    line.point.z + t * line.direction.z);
    EXPECT_NEAR(x.x * s + x.y * s - 1.0f, 0.0f, 1e-5f);
    EXPECT_NEAR(x.y * s + x.z * s + 0.5f, 0.0f, 1e-5f);
  }
  EXPECT_NEAR(std::sqrt(line.direction.x * line.direction.x + line.direction.y * line.direction.y +
                        line.direction.z * line.direction.z),
              1.0f, 1e-6f);
  EXPECT_FALSE(vrk::PlaneIntersectionLine({kUp, 0.0f}, {kDown, 1.0f}, line));
  EXPECT_FALSE(vrk::PlaneIntersectionLine({kUp, 0.0f}, {kUp, 4.0f}, line));
}

TEST(ImpactTest, ApproachSpeedsOnlyAgainstAMovingInstance) {
  RunOnEe([] {
    struct Case {
      float vA, vB;  // along x; n is -x
      bool bMoves;
      float speedA, speedB;
    };
    const Case cases[] = {
        {2, 1, false, 0, 0},  // a still instance gives nothing
        {2, 1, true, 1, -1},  // the smaller of the two speeds along n
        {1, 3, true, 1, -1},
        {2, -1, true, 0, 0},  // signs of -dA and dB agree
        {0, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
      Flyer a(Vector3(c.vA, 0, 0));
      MovingCollisionInstance moving(nullptr, nullptr, vrk::Matrix::kIdentity, 2, 0, vrk::Symbol(), 0);
      moving.SetVelocities(Vector3(c.vB, 0, 0), Vector3::kZero);
      CollisionInstance still(nullptr, nullptr, vrk::Matrix::kIdentity, 1, 0, vrk::Symbol());
      const CollisionInstance* b = c.bMoves ? static_cast<CollisionInstance*>(&moving) : &still;
      float speedA = 9, speedB = 9;
      vrk::ComputeApproachSpeeds(&a.instance, b, Vector3(-1, 0, 0), speedA, speedB);
      EXPECT_EQ(speedA, c.speedA) << c.vA << " " << c.vB;
      EXPECT_EQ(speedB, c.speedB) << c.vA << " " << c.vB;
    }
  });
}

// A fall onto a still floor slides along it; the ceiling then wedges the
// instance and it stops.
TEST(ImpactTest, FloorThenCeilingStopsTheInstance) {
  RunOnEe([] {
    Flyer a(Vector3(1, 0, -5));
    CollisionInstance floor(nullptr, nullptr, vrk::Matrix::kIdentity, 1, 0, vrk::Symbol());
    vrk::CollisionSummary summary;
    vrk::RespondToImpact(&a.instance, &floor, summary, kUp);
    EXPECT_EQ(a.instance.GetFrameContactWord(), 1u);
    // The plane lets it sink by 0.01 of its sliding speed, less a margin:
    // d = -0.01 - 0.0005 - 0.0025.
    EXPECT_TRUE(Near(a.instance.GetLinearVelocity(), Vector3(1, 0, 0.013f))) << Show(a.instance.GetLinearVelocity());
    EXPECT_FALSE(a.AtRest());

    vrk::RespondToImpact(&a.instance, &floor, summary, kDown);
    EXPECT_EQ(a.instance.GetFrameContactWord(), 2u);
    EXPECT_TRUE(Near(a.instance.GetLinearVelocity(), Vector3::kZero));
    EXPECT_EQ(a.instance.GetAngularVelocity().w, 1.0f);
    EXPECT_TRUE(a.AtRest());
    // At rest, further impacts change nothing.
    vrk::RespondToImpact(&a.instance, &floor, summary, Vector3(1, 0, 0));
    EXPECT_EQ(a.instance.GetFrameContactWord(), 2u);
  });
}

TEST(ImpactTest, ConstraintSlots) {
  RunOnEe([] {
    // One normal twice keeps one slot, with the smaller a + b.
    Flyer a(Vector3(0, 0, 3));
    EXPECT_TRUE(vrk::AddConstraint(&a.instance, kUp, 2.0f, 1.0f));
    EXPECT_TRUE(vrk::AddConstraint(&a.instance, Vector3(0, 0.00005f, 1), 1.0f, 1.0f));
    EXPECT_TRUE(vrk::AddConstraint(&a.instance, kUp, 5.0f, 0.0f));
    EXPECT_EQ(a.instance.GetFrameContactWord(), 1u);
    EXPECT_EQ(a.instance.GetConstraintSlots()[0].a, 1.0f);
    EXPECT_EQ(a.instance.GetConstraintSlots()[0].b, 1.0f);

    // The eleventh constraint of a frame stops the instance instead.
    Flyer b(Vector3(0, 0, 3));
    for (int i = 0; i < MovingCollisionInstance::kConstraintSlots; ++i) {
      const float angle = 0.3f * static_cast<float>(i);
      EXPECT_TRUE(vrk::AddConstraint(&b.instance, Vector3(std::cos(angle), std::sin(angle), 0), 0, 0)) << i;
    }
    EXPECT_FALSE(b.AtRest());
    EXPECT_FALSE(vrk::AddConstraint(&b.instance, kUp, 0, 0));
    EXPECT_EQ(b.instance.GetFrameContactWord(), 10u);
    EXPECT_TRUE(b.AtRest());
    EXPECT_EQ(b.instance.GetLinearVelocity().z, 0.0f);

    // An instance with a user word stops at its first impact.
    Flyer c(Vector3(4, 0, 0), 1);
    vrk::ApplyResponse(&c.instance, Vector3(-1, 0, 0), 0, 0);
    EXPECT_TRUE(c.AtRest());
    EXPECT_EQ(c.instance.GetFrameContactWord(), 0u);
    EXPECT_EQ(c.instance.GetLinearVelocity().x, 0.0f);
  });
}

// Both moving: each gets its plane, b along the reversed normal.
TEST(ImpactTest, APairRespondsOnBothSides) {
  RunOnEe([] {
    Flyer a(Vector3(2, 0, 0));
    Flyer b(Vector3(1, 0, 0));
    vrk::RespondToImpactPair(&a.instance, &b.instance, Vector3(-1, 0, 0), 0.5f, 0.25f);
    ASSERT_EQ(a.instance.GetFrameContactWord(), 1u);
    ASSERT_EQ(b.instance.GetFrameContactWord(), 1u);
    EXPECT_EQ(a.instance.GetConstraintSlots()[0].a, 1.0f);
    EXPECT_EQ(a.instance.GetConstraintSlots()[0].normal.x, -1.0f);
    EXPECT_EQ(b.instance.GetConstraintSlots()[0].a, -1.0f);
    EXPECT_EQ(b.instance.GetConstraintSlots()[0].normal.x, 1.0f);
    // With no spin, every slot's b is cleared after resolving.
    EXPECT_EQ(a.instance.GetConstraintSlots()[0].b, 0.0f);
    // a, not sliding, may go on along x at no more than a + b = 1.5 less
    // its margins (5 % and 0.0025).
    EXPECT_NEAR(a.instance.GetLinearVelocity().x, 1.4225f, 1e-6f);
  });
}

TEST(ImpactTest, AdjacentFacesAcrossAnEdge) {
  RunOnEe([] {
    auto face = [](std::initializer_list<int16_t> c) {
      tools::CollisionFaceRecord f;
      auto it = c.begin();
      for (auto& corner : f.corner) {
        for (int16_t& x : corner) x = *it++;
      }
      return f;
    };
    const int16_t lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    tools::CollisionModelRecord record = tools::CollisionModelRecord::Box(lo, hi);
    record.faces = {face({0, 0, 0, 10, 0, 0, 0, 10, 0}),     // corners 1 and 2 shared with the next
                    face({5, 5, 5, 6, 6, 6, 7, 7, 7}),       // touches nothing
                    face({10, 10, 0, 0, 10, 0, 10, 0, 0}),   // the same edge, reversed, as its edge 1
                    face({0, 10, 0, 10, 0, 0, 10, 10, 5})};  // later: never reached
    tools::ResourceWriter out;
    tools::WriteCollisionModelRecords(out, {record});
    vrk::MemoryInputStream in(out.Data().data(), static_cast<uint32_t>(out.Size()));
    vrk::CollisionModel* model = vrk::ReadCollisionModels(in, nullptr);
    ASSERT_NE(model, nullptr);
    const vrk::CFace* faces = model->GetFaces();

    int32_t edge = 7;
    EXPECT_EQ(vrk::FindAdjacentModelFace(*model, &faces[0], 1, edge), &faces[2]);
    EXPECT_EQ(edge, 1);
    EXPECT_EQ(vrk::FindAdjacentModelFace(*model, &faces[2], 1, edge), &faces[0]);
    EXPECT_EQ(edge, 1);
    EXPECT_EQ(vrk::FindAdjacentModelFace(*model, &faces[0], 0, edge), nullptr);
    EXPECT_EQ(edge, -1);
    // A face that is not the model's, or a bad edge, finds nothing.
    const vrk::CFace stray = faces[0];
    edge = 7;
    EXPECT_EQ(vrk::FindAdjacentModelFace(*model, &stray, 1, edge), nullptr);
    EXPECT_EQ(edge, -1);
    EXPECT_EQ(vrk::FindAdjacentModelFace(*model, &faces[0], 3, edge), nullptr);
    vrk::DeleteCollisionModel(model);
  });
}

}  // namespace
