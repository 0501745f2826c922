// The model sweep of the narrow phase: segments and spheres against faces
// (interior, exposed edges, corners), spheres against spheres, the feature
// classes, the three hit modes and the tree walk.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "collision/NarrowPhase.h"
#include "collision/CollisionModelBuild.h"
#include "support/EeRunner.h"
#include "foundation/Alloc.h"

namespace {

using vrk::CFace;
using vrk::CollisionContact;
using vrk::CollisionHit;
using vrk::CollisionNode;
using vrk::CollisionQuery;
using vrk::SweepRecord;
using vrk::Vector3;

constexpr uint16_t kAllEdges = 0x3F << 10;  // front and back bits of all three edges

CFace Face(std::initializer_list<int16_t> c, uint16_t edgeBits = 0) {
  CFace f;
  auto it = c.begin();
  for (auto& corner : f.corner) {
    for (int16_t& v : corner) v = *it++;
  }
  f.bits = static_cast<uint16_t>(CFace::kNoMaterial | edgeBits);
  return f;
}

// A model's records in EE memory (hits point at them by 32-bit address): a
// tree whose leaves hold the given faces, and spheres.
class Model {
 public:
  ~Model() {
    for (void* p : blocks_) vrk::Alloc::s_defAllocator->Free(p);
  }
  // A leaf over faces, its box around them grown by one.
  CollisionNode* Leaf(const std::vector<CFace>& faces) {
    auto* copy = New<CFace>(faces.size());
    CollisionNode* node = New<CollisionNode>(1);
    node->flags = CollisionNode::kLeaf;
    node->faceCount = static_cast<uint16_t>(faces.size());
    node->firstFace = copy;
    for (int i = 0; i < 3; ++i) {
      node->min[i] = 32767;
      node->max[i] = -32768;
    }
    for (size_t f = 0; f < faces.size(); ++f) {
      copy[f] = faces[f];
      for (const auto& corner : faces[f].corner) {
        for (int i = 0; i < 3; ++i) {
          node->min[i] = std::min<int16_t>(node->min[i], corner[i] - 1);
          node->max[i] = std::max<int16_t>(node->max[i], corner[i] + 1);
        }
      }
    }
    return node;
  }
  CollisionNode* Inner(CollisionNode* first, CollisionNode* second) {
    CollisionNode* node = New<CollisionNode>(1);
    node->child[0] = first;
    node->child[1] = second;
    for (int i = 0; i < 3; ++i) {
      node->min[i] = std::min(first->min[i], second->min[i]);
      node->max[i] = std::max(first->max[i], second->max[i]);
    }
    return node;
  }
  CollisionContact* Spheres(const std::vector<CollisionContact>& spheres) {
    auto* copy = New<CollisionContact>(spheres.size());
    for (size_t i = 0; i < spheres.size(); ++i) copy[i] = spheres[i];
    return copy;
  }

 private:
  template <class T>
  T* New(size_t n) {
    vrk::Alloc::EnsureInit();
    void* p = vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(sizeof(T) * n), vrk::kMemCModelBsp);
    blocks_.push_back(p);
    T* t = static_cast<T*>(p);
    for (size_t i = 0; i < n; ++i) new (&t[i]) T;
    return t;
  }
  std::vector<void*> blocks_;
};

SweepRecord Record(const Vector3& from, const Vector3& to, float radius, uint32_t mode = CollisionQuery::kNearestHit,
                   uint32_t faceClass = 1) {
  SweepRecord r;
  r.start = from;
  r.displacement = Vector3(to.x - from.x, to.y - from.y, to.z - from.z);
  r.radius = radius;
  r.query.classFlags = CollisionQuery::kSolid;
  r.query.mode = mode;
  r.query.classCheck = 1;
  r.faceClass = faceClass;
  return r;
}

struct Result {
  bool impact = false;
  float best = 1.0f;
  vrk::Array<CollisionHit> hits{vrk::kMemCollTemp};
  vrk::Array<CollisionHit> contacts{vrk::kMemCollTemp};
};

void Sweep(const SweepRecord& r, const CollisionNode* root, const CollisionContact* spheres, int count, Result& out) {
  out.impact = vrk::SweepModel(r, root, spheres, count, out.hits, out.contacts, out.best);
}

// The triangle (0,0,0) (10,0,0) (0,10,0), its front up.
const std::initializer_list<int16_t> kCorner = {0, 0, 0, 10, 0, 0, 0, 10, 0};

TEST(NarrowPhaseTest, SegmentsAgainstAFace) {
  struct Case {
    const char* what;
    Vector3 from, to;
    bool hit;
    float t;
  } cases[] = {
      {"straight down through it", Vector3(2, 2, 5), Vector3(2, 2, -5), true, 0.5f},
      {"starting 0.05 behind it", Vector3(2, 2, -0.05f), Vector3(2, 2, -5), true, 0.0f},
      {"starting 0.2 behind it", Vector3(2, 2, -0.2f), Vector3(2, 2, -5), false, 0.0f},
      {"moving away from the front", Vector3(2, 2, 1), Vector3(2, 2, 5), false, 0.0f},
      {"coming from behind", Vector3(2, 2, -5), Vector3(2, 2, 5), false, 0.0f},
      {"stopping short of it", Vector3(2, 2, 5), Vector3(2, 2, 0.5f), false, 0.0f},
      {"beside the triangle", Vector3(8, 8, 5), Vector3(8, 8, -5), false, 0.0f},
  };
  Model model;
  const CollisionNode* root = model.Leaf({Face(kCorner, kAllEdges)});
  for (const Case& c : cases) {
    Result r;
    Sweep(Record(c.from, c.to, 0.0f), root, nullptr, 0, r);
    EXPECT_EQ(r.impact, c.hit) << c.what;
    if (!c.hit || !r.impact) continue;
    ASSERT_EQ(r.hits.GetCount(), 1) << c.what;
    EXPECT_NEAR(r.best, c.t, 1e-6f) << c.what;
    EXPECT_EQ(r.hits[0].t, r.best) << c.what;
    EXPECT_EQ(r.hits[0].contactKind, CollisionHit::kSegmentFace) << c.what;
    EXPECT_EQ(r.hits[0].featureKindB, CollisionHit::kFace) << c.what;
    EXPECT_EQ(r.hits[0].featureB.get(), root->firstFace.get()) << c.what;
    EXPECT_EQ(r.hits[0].normal.z, 1.0f) << c.what;
  }
}

TEST(NarrowPhaseTest, SpheresAgainstFaceEdgesAndCorners) {
  const float edge = std::sqrt(0.75f), corner = std::sqrt(0.5f);
  struct Case {
    const char* what;
    float x, y;
    uint16_t edges;
    bool hit;
    float t;          // of the fall from z = 5 to -5
    Vector3 normal;
  } cases[] = {
      {"onto the interior", 2, 2, 0, true, 0.4f, Vector3(0, 0, 1)},
      {"past an edge without edge bits", -0.5f, 3, 0, false, 0, Vector3()},
      {"onto an exposed edge", -0.5f, 3, kAllEdges, true, (5 - edge) / 10, Vector3(-0.5f, 0, edge)},
      {"onto the edge by its front bit alone", -0.5f, 3, 1 << 14, true, (5 - edge) / 10, Vector3(-0.5f, 0, edge)},
      {"onto a corner", -0.5f, -0.5f, kAllEdges, true, (5 - corner) / 10, Vector3(-0.5f, -0.5f, corner)},
      {"wide of the corner", -2, -2, kAllEdges, false, 0, Vector3()},
  };
  Model model;
  for (const Case& c : cases) {
    const CollisionNode* root = model.Leaf({Face(kCorner, c.edges)});
    Result r;
    Sweep(Record(Vector3(c.x, c.y, 5), Vector3(c.x, c.y, -5), 1.0f), root, nullptr, 0, r);
    EXPECT_EQ(r.impact, c.hit) << c.what;
    if (!c.hit || !r.impact) continue;
    EXPECT_NEAR(r.best, c.t, 1e-5f) << c.what;
    EXPECT_NE(r.hits[0].contactKind, CollisionHit::kResting) << c.what;
    EXPECT_NEAR(r.hits[0].normal.x, c.normal.x, 1e-5f) << c.what;
    EXPECT_NEAR(r.hits[0].normal.y, c.normal.y, 1e-5f) << c.what;
    EXPECT_NEAR(r.hits[0].normal.z, c.normal.z, 1e-5f) << c.what;
  }

  // Sideways in the face's plane the ball meets two exposed edges: the
  // edge x = 0 after 4 of its 20 units, the long edge x + y = 10 later.
  // The earlier one is the hit.
  const CollisionNode* root = model.Leaf({Face(kCorner, kAllEdges)});
  Result across;
  Sweep(Record(Vector3(-5, 5, 0), Vector3(15, 5, 0), 1.0f), root, nullptr, 0, across);
  ASSERT_TRUE(across.impact);
  EXPECT_NEAR(across.best, 0.2f, 1e-5f);
  EXPECT_NEAR(across.hits[0].normal.x, -1.0f, 1e-5f);
  EXPECT_NEAR(across.hits[0].normal.y, 0.0f, 1e-5f);
}

TEST(NarrowPhaseTest, SpheresAgainstSpheres) {
  struct Case {
    const char* what;
    float startX;  // the ball of radius 1 moves from here to +10 on x
    bool hit;
    float t;
  } cases[] = {
      {"entering from afar", -6, true, 0.5f},
      {"overlapping by 0.05", 2.05f, true, 0.0f},
      {"overlapping by 0.2", 2.2f, false, 0.0f},
      {"moving away", 6, false, 0.0f},
  };
  // The sphere of radius 2 at x = 5.
  CollisionContact target;
  target.centre = Vector3(5, 0, 0);
  target.radius = 2.0f;
  target.flags = 1;
  for (const Case& c : cases) {
    CollisionHit hit;
    const bool found = vrk::SweepSphereSphere(Vector3(c.startX, 0, 0), Vector3(10 - c.startX, 0, 0), 1.0f, target,
                                              1.0f, hit);
    EXPECT_EQ(found, c.hit) << c.what;
    if (!found) continue;
    EXPECT_NEAR(hit.t, c.t, 1e-6f) << c.what;
    EXPECT_EQ(hit.contactKind, CollisionHit::kSphereSphere) << c.what;
    EXPECT_EQ(hit.normal.x, -1.0f) << c.what;
  }
  // A pair test's best scales the displacement and the time: 8 units a
  // second for 2 seconds meet the sphere after 1.
  CollisionHit hit;
  ASSERT_TRUE(vrk::SweepSphereSphere(Vector3(-6, 0, 0), Vector3(8, 0, 0), 1.0f, target, 2.0f, hit));
  EXPECT_NEAR(hit.t, 1.0f, 1e-6f);

  Vector3 point;
  ASSERT_TRUE(vrk::IntersectSegmentSphere(Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(5, 0, 0), 2.0f, point));
  EXPECT_FLOAT_EQ(point.x, 3.0f);
  EXPECT_FALSE(vrk::IntersectSegmentSphere(Vector3(5, 0, 0), Vector3(10, 0, 0), Vector3(5, 0, 0), 2.0f, point));
}

// Two floors under a falling segment: the near one at z = -2 in the first
// leaf, the far one at z = -8 in the second, which the walk visits first.
class TwoFloors : public testing::Test {
 protected:
  void SetUp() override {
    nearLeaf_ = model_.Leaf({Face({0, 0, -2, 10, 0, -2, 0, 10, -2})});
    farLeaf_ = model_.Leaf({Face({0, 0, -8, 10, 0, -8, 0, 10, -8})});
    root_ = model_.Inner(nearLeaf_, farLeaf_);
  }
  SweepRecord Fall(uint32_t mode, uint32_t faceClass = 1) const {
    return Record(Vector3(2, 2, 0), Vector3(2, 2, -10), 0.0f, mode, faceClass);
  }
  Model model_;
  CollisionNode* nearLeaf_ = nullptr;
  CollisionNode* farLeaf_ = nullptr;
  CollisionNode* root_ = nullptr;
};

TEST_F(TwoFloors, TheModesTakeTheFirstFoundTheNearestOrEveryHit) {
  Result any, nearest, all;
  Sweep(Fall(CollisionQuery::kAnyHit), root_, nullptr, 0, any);
  Sweep(Fall(CollisionQuery::kNearestHit), root_, nullptr, 0, nearest);
  Sweep(Fall(CollisionQuery::kAllHits), root_, nullptr, 0, all);
  ASSERT_TRUE(any.impact && nearest.impact && all.impact);
  EXPECT_NEAR(any.best, 0.8f, 1e-6f);  // the far floor, found first
  EXPECT_EQ(any.hits.GetCount(), 1);
  EXPECT_NEAR(nearest.best, 0.2f, 1e-6f);
  EXPECT_EQ(nearest.hits.GetCount(), 1);
  EXPECT_EQ(nearest.hits[0].featureB.get(), nearLeaf_->firstFace.get());
  EXPECT_EQ(all.best, 1.0f);
  ASSERT_EQ(all.hits.GetCount(), 2);
  EXPECT_NEAR(all.hits[0].t, 0.8f, 1e-6f);
  EXPECT_NEAR(all.hits[1].t, 0.2f, 1e-6f);
}

TEST_F(TwoFloors, TouchClassesGoToTheContactsOnly) {
  // Faces of class 4 under a query for class-4 touches: contacts, no impact.
  SweepRecord r = Fall(CollisionQuery::kNearestHit, 4);
  r.query.classFlags = CollisionQuery::kTouchClasses;
  Result touched;
  Sweep(r, root_, nullptr, 0, touched);
  EXPECT_FALSE(touched.impact);
  EXPECT_EQ(touched.hits.GetCount(), 0);
  EXPECT_EQ(touched.contacts.GetCount(), 2);
  // The same faces under a solid-only query are not walked at all.
  Result skipped;
  Sweep(Fall(CollisionQuery::kNearestHit, 4), root_, nullptr, 0, skipped);
  EXPECT_FALSE(skipped.impact);
  EXPECT_EQ(skipped.contacts.GetCount(), 0);
  // Without the class check the mode word decides: solid faces need its bit 0.
  SweepRecord byWord = Fall(CollisionQuery::kNearestHit);
  byWord.query.classCheck = 0;
  Result unarmed, armed;
  Sweep(byWord, root_, nullptr, 0, unarmed);
  byWord.modeWord = 1;
  Sweep(byWord, root_, nullptr, 0, armed);
  EXPECT_FALSE(unarmed.impact);
  EXPECT_TRUE(armed.impact);
}

TEST_F(TwoFloors, SpheresAreSweptAfterTheFacesUnlessTheQuerySkipsThem) {
  Model extra;
  CollisionContact ball;
  ball.centre = Vector3(2, 2, -1);
  ball.radius = 0.5f;
  ball.flags = 1;
  const CollisionContact* spheres = extra.Spheres({ball});
  Result r;
  Sweep(Fall(CollisionQuery::kNearestHit), root_, spheres, 1, r);
  ASSERT_TRUE(r.impact);
  EXPECT_NEAR(r.best, 0.05f, 1e-6f);
  EXPECT_EQ(r.hits[0].featureKindB, CollisionHit::kSphere);
  EXPECT_EQ(r.hits[0].featureB.get(), spheres);
  SweepRecord skip = Fall(CollisionQuery::kNearestHit);
  skip.query.classFlags |= CollisionQuery::kNoSpheres;
  Result faces;
  Sweep(skip, root_, spheres, 1, faces);
  EXPECT_NEAR(faces.best, 0.2f, 1e-6f);
}

TEST_F(TwoFloors, LoopingTreeLinksEndTheSweepWithAReport) {
  farLeaf_->flags = 0;  // an inner node whose children lead back to the root
  farLeaf_->child[0] = root_;
  farLeaf_->child[1] = root_;
  testing::internal::CaptureStderr();
  Result r;
  Sweep(Fall(CollisionQuery::kAllHits), root_, nullptr, 0, r);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SweepModel"), std::string::npos);
}

}  // namespace

// ---- Pair tests: two collision instances with built models ----

using vrk::CollisionInstance;
using vrk::Matrix;
using vrk::MovingCollisionInstance;

Matrix Pose(float x, float y, float turnZ = 0.0f) {
  Matrix m;
  Matrix::FromEuler(m, Vector3(0, 0, turnZ));
  m.m[3][0] = x;
  m.m[3][1] = y;
  return m;
}

// The wall x = 5 facing -x (y and z within +-10), given in the frame of
// pose, and spheres given in that frame.
vrk::CollisionModel* BuildModel(bool wall, const std::vector<CollisionContact>& spheres, const Matrix& pose) {
  vrk::CollisionMeshDesc desc;
  if (wall) {
    Matrix inverse;
    Matrix::InverseRigid(pose, inverse);
    const Vector3 world[2][3] = {{Vector3(5, -10, -10), Vector3(5, -10, 10), Vector3(5, 10, -10)},
                                 {Vector3(5, 10, 10), Vector3(5, 10, -10), Vector3(5, -10, 10)}};
    for (const auto& tri : world) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) Matrix::TransformPoint(t.corner[k], inverse, tri[k]);
      desc.triangles.Add(t);
    }
  }
  for (const CollisionContact& s : spheres) desc.spheres.Add(s);
  return vrk::BuildCollisionModel(desc);
}

CollisionContact Ball(float x, float y, float radius) {
  CollisionContact c;
  c.centre = Vector3(x, y, 0);
  c.radius = radius;
  c.flags = 1;
  return c;
}

// The simulation's query: solid impacts and touches, nearest hit, classes
// from the moving side.
CollisionQuery PairQuery() {
  CollisionQuery q;
  q.classFlags = 6;
  q.mode = CollisionQuery::kNearestHit;
  q.classCheck = 0;
  return q;
}

struct Pair {
  vrk::Collideable* ownerA = new vrk::Collideable;
  vrk::Collideable* ownerB = new vrk::Collideable;
  vrk::CollisionModel* modelA = nullptr;
  vrk::CollisionModel* modelB = nullptr;
  MovingCollisionInstance* a = nullptr;
  MovingCollisionInstance* b = nullptr;
  vrk::Array<CollisionHit> contacts{vrk::kMemCollTemp};

  Pair(vrk::CollisionModel* ma, const Matrix& pa, vrk::CollisionModel* mb, const Matrix& pb)
      : modelA(ma), modelB(mb) {
    a = new MovingCollisionInstance(ownerA, ma, pa, 2, 2, vrk::Symbol("a"), 0);
    b = new MovingCollisionInstance(ownerB, mb, pb, 2, 2, vrk::Symbol("b"), 0);
  }
  ~Pair() {
    delete a;
    delete b;
    vrk::DeleteCollisionModel(modelA);
    vrk::DeleteCollisionModel(modelB);
    vrk::DeleteCollideable(ownerA);
    vrk::DeleteCollideable(ownerB);
  }
};

TEST(PairTest, ABallMeetsAWallOrABallInEitherOrder) {
  console::test::RunOnEe([] {
    struct Case {
      const char* what;
      bool wall;       // else a ball of radius 1 at x = 5
      float turn;      // of the wall's instance, about z
      bool ballFirst;  // the caller names the moving ball first
      float t;
      uint32_t kind;
    } cases[] = {
        {"ball into wall", true, 0.0f, true, 0.4f, CollisionHit::kSphereFace},
        {"ball into a turned wall instance", true, 1.5707964f, true, 0.4f, CollisionHit::kSphereFace},
        {"wall named first", true, 0.0f, false, 0.4f, CollisionHit::kSphereFace},
        {"ball into ball", false, 0.0f, true, 0.3f, CollisionHit::kSphereSphere},
        {"ball into ball, named second", false, 0.0f, false, 0.3f, CollisionHit::kSphereSphere},
    };
    for (const Case& c : cases) {
      const Matrix wallPose = Pose(0, 0, c.turn);
      Pair pair(BuildModel(false, {Ball(0, 0, 1)}, Matrix::kIdentity), Pose(0, 0),
                c.wall ? BuildModel(true, {}, wallPose) : BuildModel(false, {Ball(0, 0, 1)}, Matrix::kIdentity),
                c.wall ? wallPose : Pose(5, 0));
      pair.a->SetVelocities(Vector3(10, 0, 0), Vector3());
      CollisionInstance& first = c.ballFirst ? *pair.a : *pair.b;
      CollisionInstance& second = c.ballFirst ? *pair.b : *pair.a;
      CollisionHit hit;
      ASSERT_TRUE(vrk::TestPair(first, second, hit, pair.contacts, PairQuery(), 1.0f)) << c.what;
      EXPECT_NEAR(hit.t, c.t, 1e-5f) << c.what;
      EXPECT_EQ(hit.contactKind, c.kind) << c.what;
      EXPECT_EQ(hit.a.get(), &first) << c.what;
      EXPECT_EQ(hit.b.get(), &second) << c.what;
      // The normal points towards the caller's first instance.
      EXPECT_NEAR(hit.normal.x, c.ballFirst ? -1.0f : 1.0f, 1e-5f) << c.what;
      EXPECT_NEAR(hit.normal.y, 0.0f, 1e-5f) << c.what;
      const uint32_t ballKind = CollisionHit::kSphere;
      const uint32_t otherKind = c.wall ? CollisionHit::kFace : CollisionHit::kSphere;
      EXPECT_EQ(hit.featureKindA, c.ballFirst ? ballKind : otherKind) << c.what;
      EXPECT_EQ(hit.featureKindB, c.ballFirst ? otherKind : ballKind) << c.what;
      EXPECT_EQ(c.ballFirst ? hit.featureA.get() : hit.featureB.get(), pair.modelA->GetSpheres()) << c.what;
      EXPECT_EQ(hit.coefficientA, 0.0f) << c.what;
      EXPECT_EQ(hit.coefficientB, 0.0f) << c.what;
    }
  });
}

TEST(PairTest, MissesAndTimeLimits) {
  console::test::RunOnEe([] {
    Pair pair(BuildModel(false, {Ball(0, 0, 1)}, Matrix::kIdentity), Pose(0, 0), BuildModel(true, {}, Matrix::kIdentity),
              Matrix::kIdentity);
    CollisionHit hit;
    pair.a->SetVelocities(Vector3(10, 0, 0), Vector3());
    EXPECT_FALSE(vrk::TestPair(*pair.a, *pair.b, hit, pair.contacts, PairQuery(), 0.3f)) << "stops short in 0.3 s";
    pair.a->SetVelocities(Vector3(-10, 0, 0), Vector3());
    EXPECT_FALSE(vrk::TestPair(*pair.a, *pair.b, hit, pair.contacts, PairQuery(), 1.0f)) << "moving away";
    // The wall moving towards the ball: only the relative motion counts.
    pair.a->SetVelocities(Vector3(), Vector3());
    pair.b->SetVelocities(Vector3(-10, 0, 0), Vector3());
    ASSERT_TRUE(vrk::TestPair(*pair.a, *pair.b, hit, pair.contacts, PairQuery(), 1.0f));
    EXPECT_NEAR(hit.t, 0.4f, 1e-5f);
    EXPECT_EQ(pair.contacts.GetCount(), 0) << "a solid wall gives impacts, not touches";
  });
}

TEST(PairTest, ARotatingTargetGivesItsSurfaceSpeed) {
  console::test::RunOnEe([] {
    // The wall turns about z through the target's origin; the ball comes
    // along y = 5, where the wall's surface moves towards it (turning
    // +z) or away from it (-z), so it meets the wall before or after the
    // 0.4 s it takes against a still one, and the target's coefficient has
    // the sign of that motion along the normal.
    for (const float spin : {0.3f, -0.3f}) {
      Pair pair(BuildModel(false, {Ball(0, 0, 1)}, Matrix::kIdentity), Pose(0, 5),
                BuildModel(true, {}, Matrix::kIdentity), Matrix::kIdentity);
      pair.a->SetVelocities(Vector3(10, 0, 0), Vector3());
      pair.b->SetVelocities(Vector3(), Vector3(0, 0, spin));
      CollisionHit hit;
      ASSERT_TRUE(vrk::TestPair(*pair.a, *pair.b, hit, pair.contacts, PairQuery(), 1.0f)) << spin;
      EXPECT_NE(hit.contactKind, CollisionHit::kResting) << spin;
      EXPECT_LT(hit.normal.x, -0.8f) << "towards the ball, in world axes";
      EXPECT_EQ(hit.coefficientA, 0.0f) << "the ball does not spin";
      if (spin > 0) {
        EXPECT_LT(hit.t, 0.4f);
        EXPECT_LT(hit.coefficientB, -0.5f);
      } else {
        EXPECT_GT(hit.t, 0.4f);
        EXPECT_GT(hit.coefficientB, 0.5f);
      }
    }
  });
}

TEST(PairTest, ABodyOfManyBallsIsSweptThroughItsBoundingSphereFirst) {
  console::test::RunOnEe([] {
    // Four balls in a row along x keep a bounding sphere; the front one
    // reaches the wall first.
    Pair pair(BuildModel(false, {Ball(-3, 0, 1), Ball(-1, 0, 1), Ball(3, 0, 1), Ball(1, 0, 1)}, Matrix::kIdentity),
              Pose(0, 0), BuildModel(true, {}, Matrix::kIdentity), Matrix::kIdentity);
    ASSERT_NE(pair.modelA->GetFlags() & vrk::CollisionModel::kBoundingSphereValid, 0);
    CollisionHit hit;
    pair.a->SetVelocities(Vector3(10, 0, 0), Vector3());
    ASSERT_TRUE(vrk::TestPair(*pair.a, *pair.b, hit, pair.contacts, PairQuery(), 1.0f));
    EXPECT_NEAR(hit.t, 0.1f, 1e-5f);
    const CollisionContact* front = static_cast<const CollisionContact*>(hit.featureA.get());
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->centre.x, 3.0f);
    pair.a->SetVelocities(Vector3(0, 10, 0), Vector3());
    EXPECT_FALSE(vrk::TestPair(*pair.a, *pair.b, hit, pair.contacts, PairQuery(), 1.0f)) << "along the wall";
  });
}

// A sphere swept through a built model in the model's frame: faces and
// spheres of the solid class stop it, a miss or no model does not.
TEST(SweepAgainstModelTest, SolidFacesAndSpheresStopTheSphere) {
  console::test::RunOnEe([] {
    vrk::CollisionMeshDesc desc;
    vrk::CollisionTriangle t;
    t.corner[0] = Vector3(-10, -10, 0);
    t.corner[1] = Vector3(10, -10, 0);
    t.corner[2] = Vector3(0, 10, 0);
    desc.triangles.Add(t);
    vrk::CollisionContact ball;
    ball.centre = Vector3(50, 0, 0);
    ball.radius = 5.0f;
    ball.flags = 1;  // solid
    desc.spheres.Add(ball);
    vrk::CollisionModel* model = vrk::BuildCollisionModel(desc);
    struct Case {
      const char* what;
      Vector3 from, delta;
      float radius;
      bool hit;
    } cases[] = {
        {"a segment down through the face", Vector3(0, 0, 5), Vector3(0, 0, -10), 0.0f, true},
        {"a segment beside it", Vector3(30, 0, 5), Vector3(0, 0, -10), 0.0f, false},
        {"a segment stopping short", Vector3(0, 0, 5), Vector3(0, 0, -4), 0.0f, false},
        {"a sphere whose side reaches the face", Vector3(0, 0, 8), Vector3(0, 0, -5), 4.0f, true},
        {"a sphere into the model's sphere", Vector3(30, 0, 0), Vector3(30, 0, 0), 1.0f, true},
    };
    for (const Case& c : cases) EXPECT_EQ(vrk::SweepSphereAgainstModel(model, c.from, c.delta, c.radius), c.hit) << c.what;
    EXPECT_FALSE(vrk::SweepSphereAgainstModel(nullptr, Vector3(0, 0, 5), Vector3(0, 0, -10), 1.0f));
    vrk::DeleteCollisionModel(model);
  });
}
