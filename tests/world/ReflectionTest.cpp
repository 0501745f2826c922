// Creature reflections: the mirror across a plane, copies made only once a
// plane is set, mirrored bone matrices that follow a new plane, the level of
// detail kept from the first refresh, and copies (with their bone buffers)
// given back when the creature goes or the module shuts down.
#include "world/creatures/CreatureReflection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CreatureWorld.h"
#include "foundation/Alloc.h"
#include "foundation/Heap.h"
#include "render/models/RenderModel.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/models/Model.h"

namespace {

using console::test::RunOnEe;
using vrk::Creature;
using vrk::CreatureReflections;
using vrk::Matrix;
using vrk::RefPtr;
using vrk::Symbol;
using vrk::Vector3;
using vrk::Vector4;

Vector3 Apply(const Matrix& m, const Vector3& p) {
  Vector3 out;
  Matrix::TransformPoint(out, m, p);
  return out;
}

void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST(MirrorMatrix, PointsAreReflectedAcrossThePlane) {
  const struct {
    Vector3 normal;
    float distance;
    Vector3 point, expected;
  } kCases[] = {
      {Vector3(0, 0, 1), 1.0f, Vector3(3, -2, 5), Vector3(3, -2, -3)},
      {Vector3(0, 0, 1), 0.0f, Vector3(1, 2, -4), Vector3(1, 2, 4)},
      {Vector3(1, 0, 0), 2.0f, Vector3(1, 7, 3), Vector3(3, 7, 3)},
      // p - 2 (n . p - d) n with n = (0, 0.6, 0.8), d = 1: n . p = 2.
      {Vector3(0, 0.6f, 0.8f), 1.0f, Vector3(4, 1, 1.75f), Vector3(4, -0.2f, 0.15f)},
  };
  for (const auto& c : kCases) {
    Matrix m;
    vrk::BuildMirrorMatrix(m, c.normal, c.distance);
    ExpectNear(Apply(m, c.point), c.expected, "mirrored point");
    ExpectNear(Apply(m, Apply(m, c.point)), c.point, "mirrored twice");
  }
}

class ReflectionTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] { worldtest::EnterCreatureWorld(&frame_); });
  }
  void TearDown() override {
    RunOnEe([this] {
      CreatureReflections::Destroy();
      worldtest::LeaveCreatureWorld();
      models_.clear();
      sets_.clear();
    });
  }
  // A creature at the position with a one-part model and the reflection
  // flag.
  Creature* Spawn(const Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = Symbol("mirrored");
    setup.position = at;
    setup.mainBehavior = [](Creature*) -> vrk::Behavior* { return new vrk::Behavior; };
    auto* c = new Creature(setup);
    c->SetSecondFlagBits(Creature::kReflected);
    c->Init(c->GetMatrixOrDefault(), MakeSet(), nullptr, nullptr, nullptr);
    return c;
  }
  vrk::ModelSet* MakeSet() {
    tools::RenderModelImage image;
    image.meshes = {tools::CountedMesh(1)};
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
    sets_.emplace_back(new (vrk::kMemModel) vrk::ModelSet);
    auto* model = new (vrk::kMemModel) vrk::Model(Symbol("floor_walker"));
    model->SetRenderModel(vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
    models_.emplace_back(model);
    EXPECT_TRUE(sets_.back()->AddModel({model}));
    return sets_.back().Get();
  }

  uint32_t frame_ = 1;
  std::vector<RefPtr<vrk::Model>> models_;
  std::vector<RefPtr<vrk::ModelSet>> sets_;
};

TEST_F(ReflectionTest, CopiesAreMadeOnceAPlaneIsSetAndFollowANewPlane) {
  RunOnEe([this] {
    CreatureReflections& r = *CreatureReflections::Create();
    Creature* c = Spawn(Vector4(2, 3, 5, 1));
    r.Refresh(c);
    EXPECT_EQ(r.GetCopyCount(), 0) << "nothing before the first plane";

    r.SetPlane(Vector4(0, 0, 1, 1));
    c->RenderModel();  // the creature's own update refreshes its copy
    vrk::ReflectionCopy* copy = r.Find(c);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, 1);
    ASSERT_NE(copy->buffer, nullptr);
    EXPECT_EQ(copy->model.GetBoneMatrixBuffer(), copy->buffer);
    ExpectNear(Vector3(copy->buffer[0].m[3][0], copy->buffer[0].m[3][1], copy->buffer[0].m[3][2]), Vector3(2, 3, -3),
               "mirrored across z = 1");
    EXPECT_NE(copy->model.GetFlags() & vrk::ModelSetInst::kLodFixed, 0u);
    const int32_t lod = copy->lod;
    EXPECT_GE(lod, 0);
    EXPECT_EQ(copy->model.GetLod(), lod);

    // Another height keeps the copy and mirrors across the new plane from
    // the next refresh; the level of detail stays the first one.
    r.SetPlane(Vector4(0, 0, 1, 2));
    EXPECT_EQ(r.Find(c), copy);
    r.Refresh(c);
    ExpectNear(Vector3(copy->buffer[0].m[3][0], copy->buffer[0].m[3][1], copy->buffer[0].m[3][2]), Vector3(2, 3, -1),
               "mirrored across z = 2");
    EXPECT_EQ(copy->lod, lod);
    EXPECT_EQ(r.GetCopyCount(), 1);

    // A creature without the flag gets no copy from its model update.
    Creature* plain = Spawn(Vector4(0, 0, 0, 1));
    plain->ClearSecondFlagBits(Creature::kReflected);
    plain->RenderModel();
    EXPECT_EQ(r.Find(plain), nullptr);
  });
}

TEST_F(ReflectionTest, CopiesAndTheirBoneBuffersAreGivenBack) {
  RunOnEe([this] {
    Creature* first = Spawn(Vector4(1, 1, 1, 1));
    Creature* second = Spawn(Vector4(4, 4, 4, 1));
    const uint32_t before = vrk::Alloc::s_systemHeap->GetBytesInUse();
    CreatureReflections& r = *CreatureReflections::Create();
    r.SetPlane(Vector4(0, 0, 1, 0));
    for (int frame = 0; frame < 3; ++frame) {
      r.Refresh(first);
      r.Refresh(second);
    }
    EXPECT_EQ(r.GetCopyCount(), 2);
    r.Remove(second);
    r.Remove(second);  // a second remove finds nothing
    EXPECT_EQ(r.GetCopyCount(), 1);
    CreatureReflections::Destroy();  // takes the remaining copy with it
    EXPECT_EQ(vrk::Alloc::s_systemHeap->GetBytesInUse(), before);

    // A creature that goes takes its copy with it.
    CreatureReflections& again = *CreatureReflections::Create();
    again.SetPlane(Vector4(0, 0, 1, 0));
    again.Refresh(first);
    again.Refresh(second);
    delete first;
    EXPECT_EQ(again.GetCopyCount(), 1);
    EXPECT_NE(again.Find(second), nullptr);
  });
}

}  // namespace
