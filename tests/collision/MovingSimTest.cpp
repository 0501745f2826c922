// The moving-instance simulation: gathering the frame's bodies, free
// flight, impacts with static geometry in a static tree or the broadphase,
// bodies meeting each other, touches reported as contacts, the owner's root
// pose from a simulated part, the pass limit, and the helpers that order and
// prune the frame's impacts and contacts.
#include "collision/MovingSim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "CollisionFixtures.h"

namespace {

using collision_test::At;
using collision_test::Floor;
using vrk::CollisionContact;
using vrk::CollisionHit;
using vrk::CollisionInstance;
using vrk::CollisionModel;
using vrk::CollisionSummaryPair;
using vrk::Matrix;
using vrk::MovingSimulation;
using vrk::Vector3;

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kSolidStatic = CollisionInstance::kStatic | 0x40;

CollisionContact Ball(float radius, uint32_t flags = 1) {
  CollisionContact c;
  c.radius = radius;
  c.flags = flags;
  return c;
}

// A body that reports the motion it is given and keeps what the
// simulation tells it. Part 0 is the root; any other part stands at the
// root moved by partOffset.
class Body : public vrk::Collideable {
 public:
  bool GetPartMotion(const int16_t*, Vector3& l, Vector3& a, const Matrix&, float) override {
    l = linear;
    a = angular;
    return moves;
  }
  void GetPartMatrix(const int16_t* part, Matrix& out) override {
    if (part != nullptr && (part[0] & 0x8fff) != 0) {
      Matrix::Multiply(out, root, partOffset);
    } else {
      out = root;
    }
  }
  void ApplySimulatedMotion(const vrk::SimulatedMotion& m) override {
    ++applied;
    root = m.root;
    impacts.assign(m.impacts, m.impacts + m.impactCount);
  }
  void OnContacts(const CollisionSummaryPair* c, int32_t n) override { contacts.assign(c, c + n); }
  bool OnImpact(const vrk::CollisionSummary&, Vector3&) override {
    ++impactCalls;
    return false;
  }

  bool moves = true;
  Vector3 linear;
  Vector3 angular;
  Matrix root = Matrix::kIdentity;
  Matrix partOffset = Matrix::kIdentity;
  int applied = 0;
  int impactCalls = 0;
  std::vector<CollisionSummaryPair> impacts;
  std::vector<CollisionSummaryPair> contacts;
};

class MovingSimTest : public testing::Test {
 protected:
  void SetUp() override {
    vrk::InitCollision();
    system_ = vrk::CollisionSystem::Get();
  }
  void TearDown() override {
    if (tree_ != nullptr) system_->RemoveStaticTree(tree_);
    for (Body* b : bodies_) vrk::DeleteCollideable(b);
    for (CollisionModel* m : models_) vrk::DeleteCollisionModel(m);
    vrk::ShutdownCollision();
  }

  Body* Make(CollisionModel* model, const Matrix& at, uint32_t category, uint32_t mask) {
    models_.push_back(model);
    bodies_.push_back(new Body);
    Body* body = bodies_.back();
    body->root = at;
    system_->AddObject(body, model, category, mask, nullptr, 0);
    return body;
  }
  // A falling or flying ball of radius r.
  Body* Mover(const Matrix& at, const Vector3& velocity, float r = 1.0f) {
    Body* body = Make(Floor({Ball(r)}, false), at, CollisionInstance::kMoving, kAll);
    body->linear = velocity;
    return body;
  }
  // Static geometry: in a static tree built at once, or in the broadphase.
  Body* Ground(CollisionModel* model, const Matrix& at, bool inTree) {
    if (!inTree) {
      Body* body = Make(model, at, kSolidStatic, 0);
      body->moves = false;
      return body;
    }
    system_->BeginStaticBatch();
    Body* body = Make(model, at, kSolidStatic, 0);
    body->moves = false;
    tree_ = system_->EndStaticBatch();
    return body;
  }
  static CollisionInstance* Of(const Body* body) { return body->GetFirstInstance(); }
  static float Z(const Body* body) { return Of(body)->GetMatrix().m[3][2]; }

  vrk::CollisionSystem* system_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
  std::vector<Body*> bodies_;
  std::vector<CollisionModel*> models_;
};

TEST_F(MovingSimTest, GatheringTakesOnlyBodiesThatMoveAndLimitsTheirSpeeds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    bool moves;
    Vector3 linear, angular;
    bool gathered;
    Vector3 expectLinear, expectAngular;
    bool reported;
  } cases[] = {
      {"no motion", false, Vector3(5, 0, 0), Vector3(), false, Vector3(), Vector3(), false},
      {"slower than the thresholds", true, Vector3(0.004f, 0, 0), Vector3(0, 0, 0.0009f), false, Vector3(), Vector3(),
       false},
      {"turning just fast enough", true, Vector3(), Vector3(0, 0, 0.002f), true, Vector3(), Vector3(0, 0, 0.002f),
       false},
      {"too fast: scaled along its direction", true, Vector3(120000, 160000, 0), Vector3(0, 2000, 0), true,
       Vector3(60000, 80000, 0), Vector3(0, 1000, 0), false},
      {"not a number", true, Vector3(nan, 0, 0), Vector3(), false, Vector3(), Vector3(), true},
  };
  for (const Case& c : cases) {
    Body* body = Mover(At(0, 0, 100), c.linear);
    body->moves = c.moves;
    body->angular = c.angular;
    Of(body)->GetFrameContactWord() = 7;
    MovingSimulation sim(*system_);
    testing::internal::CaptureStderr();
    sim.GatherMovingInstances(0.1f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(!err.empty(), c.reported) << c.what << ": " << err;
    CollisionInstance* i = Of(body);
    EXPECT_EQ(sim.GetMoving().GetCount(), c.gathered ? 1 : 0) << c.what;
    EXPECT_EQ((i->GetFlags() & CollisionInstance::kAtRest) == 0, c.gathered) << c.what;
    EXPECT_EQ(i->GetFrameContactWord(), 0u) << c.what;
    const Vector3& l = i->GetLinearVelocity();
    const Vector3& a = i->GetAngularVelocity();
    EXPECT_NEAR(l.x, c.expectLinear.x, 1e-2f) << c.what;
    EXPECT_NEAR(l.y, c.expectLinear.y, 1e-2f) << c.what;
    EXPECT_NEAR(a.y, c.expectAngular.y, 1e-4f) << c.what;
    EXPECT_NEAR(a.z, c.expectAngular.z, 1e-6f) << c.what;
    vrk::DeleteCollideable(body);
    bodies_.pop_back();
  }
}

TEST_F(MovingSimTest, FreeFlightMovesAndTurnsAlongTheVelocitiesInOnePass) {
  Body* body = Mover(At(1, 2, 3), Vector3(4, -2, 6));
  body->angular = Vector3(0, 0, 3.1415927f);
  MovingSimulation sim(*system_);
  sim.Run(0.5f);
  EXPECT_EQ(sim.GetPassCount(), 1);
  const Matrix& m = Of(body)->GetMatrix();
  EXPECT_FLOAT_EQ(m.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 1.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 6.0f);
  EXPECT_NEAR(m.m[0][0], 0.0f, 1e-6f) << "a quarter turn about z";
  EXPECT_NEAR(std::fabs(m.m[0][1]), 1.0f, 1e-6f);
  EXPECT_EQ(std::memcmp(&Of(body)->GetPreviousMatrix(), &m, sizeof m), 0) << "the pose becomes the previous one";
  EXPECT_EQ(body->applied, 0) << "no impact, nothing to correct";

  // The frame's collision step runs the same simulation.
  vrk::UpdateCollision(0.25f);
  EXPECT_FLOAT_EQ(Of(body)->GetMatrix().m[3][0], 4.0f);
  // A step that is not a positive number moves nothing.
  for (float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) vrk::UpdateCollision(dt);
  EXPECT_FLOAT_EQ(Of(body)->GetMatrix().m[3][0], 4.0f);
}

TEST_F(MovingSimTest, AFallingBodyStopsOnTheGroundAndItsOwnerHearsOfIt) {
  for (bool inTree : {true, false}) {
    SCOPED_TRACE(inTree ? "ground in a static tree" : "ground in the broadphase");
    Body* ground = Ground(Floor(), At(0, 0, 0), inTree);
    Body* ball = Mover(At(0, 0, 5), Vector3(0, 0, -10));
    // The body keeps pushing down, frame after frame: it must never sink in.
    for (int frame = 0; frame < 5; ++frame) {
      vrk::UpdateCollision(1.0f);
      EXPECT_GE(Z(ball), 1.0f - 1e-3f) << "frame " << frame;
      EXPECT_LE(Z(ball), 1.0f + 1e-3f) << "frame " << frame;
      EXPECT_EQ(ball->applied, frame + 1) << "the corrected pose is handed back every frame";
      EXPECT_NEAR(ball->root.m[3][2], Z(ball), 1e-6f);
      ASSERT_EQ(ball->impacts.size(), 1u);
      EXPECT_EQ(ball->impacts[0].Own().owner.get(), ball);
      EXPECT_EQ(ball->impacts[0].Other().owner.get(), ground);
      EXPECT_EQ(ball->impactCalls, frame + 1);
    }
    EXPECT_NE(Of(ball)->GetFlags() & CollisionInstance::kAtRest, 0);
    EXPECT_FLOAT_EQ(Of(ground)->GetMatrix().m[3][2], 0.0f) << "static geometry never moves";
    if (tree_ != nullptr) system_->RemoveStaticTree(tree_);
    tree_ = nullptr;
    vrk::DeleteCollideable(ball);
    vrk::DeleteCollideable(ground);
    bodies_.clear();
  }
}

TEST_F(MovingSimTest, TwoBodiesMeetingHeadOnDoNotPassThroughEachOther) {
  Body* left = Mover(At(-5, 0, 0), Vector3(10, 0, 0));
  Body* right = Mover(At(5, 0, 0), Vector3(-10, 0, 0));
  vrk::UpdateCollision(1.0f);
  const float gap = Of(right)->GetMatrix().m[3][0] - Of(left)->GetMatrix().m[3][0];
  EXPECT_GE(gap, 2.0f - 1e-3f) << "the spheres' radii apart at least";
  EXPECT_LE(gap, 2.0f + 1e-2f) << "they met";
  EXPECT_GE(left->impactCalls, 1);
  EXPECT_GE(right->impactCalls, 1);
  ASSERT_FALSE(left->impacts.empty());
  EXPECT_EQ(left->impacts[0].Other().owner.get(), right);
}

TEST_F(MovingSimTest, TouchesAreReportedAsContactsToBothSides) {
  // A touch-class sphere: met but not solid.
  Body* trigger = Ground(Floor({Ball(2, 4)}, false), At(0, 0, 0), true);
  Body* ball = Mover(At(-10, 0, 0), Vector3(20, 0, 0));
  vrk::UpdateCollision(1.0f);
  EXPECT_FLOAT_EQ(Of(ball)->GetMatrix().m[3][0], 10.0f) << "a touch does not stop the body";
  EXPECT_EQ(ball->applied, 0);
  ASSERT_EQ(ball->contacts.size(), 1u);
  EXPECT_EQ(ball->contacts[0].Own().owner.get(), ball);
  EXPECT_EQ(ball->contacts[0].Other().owner.get(), trigger);
  EXPECT_GT(ball->contacts[0].Own().t, 0.0f);
  EXPECT_LT(ball->contacts[0].Own().t, 0.5f);
  ASSERT_EQ(trigger->contacts.size(), 1u);
  EXPECT_EQ(trigger->contacts[0].Other().owner.get(), ball);
}

TEST_F(MovingSimTest, AnImpactOfAPartThatIsNotTheRootMovesTheOwnersRoot) {
  Body* ground = Ground(Floor(), At(0, 0, 0), true);
  (void)ground;
  vrk::CollisionMeshDesc desc;
  desc.spheres.Add(Ball(1));
  desc.boneId = 3;
  models_.push_back(vrk::BuildCollisionModel(desc));
  bodies_.push_back(new Body);
  Body* body = bodies_.back();
  body->partOffset = At(0, 0, 5);  // the part stands 5 above the root
  body->root = At(2, 0, 0);
  body->linear = Vector3(0, 0, -10);
  system_->AddObject(body, models_.back(), CollisionInstance::kMoving, kAll, nullptr, 0);
  ASSERT_FLOAT_EQ(Z(body), 5.0f);
  vrk::UpdateCollision(1.0f);
  ASSERT_EQ(body->applied, 1);
  EXPECT_NEAR(Z(body), 1.0f, 1e-3f);
  EXPECT_NEAR(body->root.m[3][2], -4.0f, 1e-3f) << "the root keeps its offset below the part";
  EXPECT_NEAR(body->root.m[3][0], 2.0f, 1e-5f);
}

TEST_F(MovingSimTest, TheFrameStopsAfterTheLastPassWithoutSinkingAnyBody) {
  Ground(Floor(), At(0, 0, 0), true);
  // Thirty balls, each reaching the ground at its own time.
  std::vector<Body*> balls;
  for (int k = 0; k < 30; ++k) {
    const float x = -15.0f + 6.0f * static_cast<float>(k % 6);
    const float y = -12.0f + 6.0f * static_cast<float>(k / 6);
    balls.push_back(Mover(At(x, y, 2.0f + 0.05f * static_cast<float>(k)), Vector3(0, 0, -10)));
  }
  MovingSimulation sim(*system_);
  sim.GatherMovingInstances(1.0f);
  sim.UpdateBroadphase(1.0f);
  vrk::SummaryPairMap impacts(vrk::kMemStlMap), contacts(vrk::kMemStlMap);
  sim.Simulate(impacts, contacts, 1.0f);
  EXPECT_EQ(sim.GetPassCount(), vrk::kMaxSimulationPasses);
  int landed = 0;
  for (Body* b : balls) {
    EXPECT_GE(Z(b), 1.0f - 1e-3f);
    if (Z(b) < 1.0f + 1e-3f) ++landed;
  }
  EXPECT_GT(landed, 0);
  EXPECT_LT(landed, 30) << "the impacts after the last pass are dropped";
}

TEST_F(MovingSimTest, TheEarliestImpactIsTheLastStoredOfEqualTimes) {
  vrk::Array<CollisionHit> P(vrk::kMemCollTemp);
  float toi = 0.0f;
  EXPECT_EQ(vrk::EarliestImpact(P, 0.5f, toi), -1);
  EXPECT_EQ(toi, 0.5f) << "none: the whole step";
  for (float t : {0.3f, 0.1f, 0.2f, 0.1f}) {
    CollisionHit h;
    h.t = t;
    P.Add(h);
  }
  EXPECT_EQ(vrk::EarliestImpact(P, 0.5f, toi), 3);
  EXPECT_EQ(toi, 0.1f);
}

TEST_F(MovingSimTest, RemovingImpactsTakesThoseOfTheMovingInstancesOnly) {
  // Made on the heap: hit records hold 32-bit addresses of EE memory.
  auto* wall = new CollisionInstance(nullptr, nullptr, Matrix::kIdentity, CollisionInstance::kStatic, 0, vrk::Symbol());
  CollisionInstance* moving[3];
  for (CollisionInstance*& m : moving) {
    m = new vrk::MovingCollisionInstance(nullptr, nullptr, Matrix::kIdentity, CollisionInstance::kMoving, 0,
                                         vrk::Symbol(), 0);
  }
  CollisionInstance* a = moving[0];
  CollisionInstance* b = moving[1];
  CollisionInstance* c = moving[2];
  struct Pair {
    CollisionInstance* x;
    CollisionInstance* y;
    float t;
  };
  const Pair stored[] = {{a, wall, 1}, {c, wall, 2}, {b, c, 3}, {c, a, 4}, {c, wall, 5}};
  vrk::Array<CollisionHit> P(vrk::kMemCollTemp);
  for (const Pair& p : stored) {
    CollisionHit h;
    h.a = p.x;
    h.b = p.y;
    h.t = p.t;
    P.Add(h);
  }
  vrk::RemoveImpactsOf(P, a, wall);
  // Record 0 (a) takes the last one's place, record 3 (a) then the new
  // last's; the static wall keeps its own impacts.
  std::vector<float> left;
  for (const CollisionHit& h : P) left.push_back(h.t);
  EXPECT_EQ(left, (std::vector<float>{5, 2, 3}));
  delete wall;
  for (CollisionInstance* m : moving) delete m;
}

TEST_F(MovingSimTest, ContactsKeepTheEarliestTouchPerObjectAndDropLaterOnes) {
  Body* one = Mover(At(0, 0, 0), Vector3());
  Body* two = Mover(At(5, 0, 0), Vector3());
  Body* three = Mover(At(9, 0, 0), Vector3());
  auto touch = [](Body* x, Body* y, float t) {
    CollisionHit h;
    h.a = x->GetFirstInstance();
    h.b = y->GetFirstInstance();
    h.t = t;
    return h;
  };
  vrk::Array<CollisionHit> C(vrk::kMemCollTemp);
  C.Add(touch(one, two, 0.5f));
  C.Add(touch(two, one, 0.2f));
  C.Add(touch(three, two, 0.3f));
  vrk::SummaryPairMap contacts(vrk::kMemStlMap);
  vrk::RecordContacts(contacts, C);
  ASSERT_EQ(contacts[one].GetCount(), 1);
  EXPECT_EQ(contacts[one][0].Other().owner.get(), two);
  EXPECT_EQ(contacts[one][0].Own().t, 0.2f) << "the earlier touch refills the pair";
  ASSERT_EQ(contacts[two].GetCount(), 2);
  EXPECT_EQ(contacts[two][0].Own().t, 0.2f);
  EXPECT_EQ(contacts[two][1].Other().owner.get(), three);

  // After an impact of `one` at 0.1 its later touches did not happen, on
  // either side.
  vrk::DropContactsAfter(contacts, one, 0.1f);
  EXPECT_EQ(contacts[one].GetCount(), 0);
  ASSERT_EQ(contacts[two].GetCount(), 1);
  EXPECT_EQ(contacts[two][0].Other().owner.get(), three);
}

}  // namespace
