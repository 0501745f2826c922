// The sweep-and-prune broadphase: its sorted endpoint lists, the pairs it
// keeps as boxes move, and the box helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "collision/SweepAndPrune.h"
#include "foundation/Alloc.h"

namespace {

using vrk::AxisBox;
using vrk::Broadphase;
using vrk::BroadphaseEndpoint;
using vrk::BroadphaseEntry;
using vrk::BroadphaseOwner;
using vrk::BroadphasePair;
using vrk::Matrix;
using vrk::Vector3;

// An owner that pairs unless either side refuses, and counts the pairs it is
// told about. Entries hold 32-bit owner addresses, so owners live in EE
// memory.
class TestOwner : public BroadphaseOwner {
 public:
  explicit TestOwner(bool refuse) : refuse(refuse) {}
  bool ShouldPair(const BroadphaseOwner* a, const BroadphaseOwner* b) const override {
    return !static_cast<const TestOwner*>(a)->refuse && !static_cast<const TestOwner*>(b)->refuse;
  }
  void PairAdded(BroadphaseOwner*) override { ++added; }

  bool refuse;
  int added = 0;
};

AxisBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return {Vector3(x0, y0, z0), Vector3(x1, y1, z1)};
}

bool HasPair(const BroadphaseEntry* a, const BroadphaseEntry* b) {
  for (const BroadphasePair* p = a->FirstPair(); p != nullptr; p = p->next.get()) {
    if (p->other.get() == b) return true;
  }
  return false;
}

int PairCount(const BroadphaseEntry* e) {
  int n = 0;
  for (const BroadphasePair* p = e->FirstPair(); p != nullptr; p = p->next.get()) ++n;
  return n;
}

class BroadphaseTest : public testing::Test {
 protected:
  void SetUp() override {
    vrk::CreateBroadphasePools();
    broadphase_ = new Broadphase;
  }
  void TearDown() override {
    for (BroadphaseEntry* e : entries_) broadphase_->Remove(e);
    delete broadphase_;
    for (TestOwner* o : owners_) {
      o->~TestOwner();
      vrk::Alloc::s_defAllocator->Free(o);
    }
    vrk::DestroyBroadphasePools();
  }

  TestOwner* Owner(bool refuse = false) {
    void* place = vrk::Alloc::s_defAllocator->Alloc(sizeof(TestOwner), vrk::kMemCollMisc);
    owners_.push_back(new (place) TestOwner(refuse));
    return owners_.back();
  }
  BroadphaseEntry* Add(const AxisBox& box, TestOwner* owner = nullptr) {
    entries_.push_back(broadphase_->Insert(owner != nullptr ? owner : Owner(), box, Matrix::kIdentity));
    return entries_.back();
  }
  void Remove(BroadphaseEntry* e) {
    broadphase_->Remove(e);
    std::erase(entries_, e);
  }

  // Both lists sorted between the sentinels, every entry's endpoints on
  // them, and every pair record matched by its twin.
  void ExpectConsistent() {
    for (int axis = 0; axis < Broadphase::kAxes; ++axis) {
      int count = 0;
      const BroadphaseEndpoint* prev = nullptr;
      for (const BroadphaseEndpoint* e = broadphase_->Head(); e != nullptr; e = e->next[axis].get()) {
        if (prev != nullptr) {
          EXPECT_LE(prev->coord[axis], e->coord[axis]) << "axis " << axis;
          EXPECT_EQ(e->prev[axis].get(), prev);
        }
        prev = e;
        ++count;
      }
      EXPECT_EQ(count, 2 * (static_cast<int>(entries_.size()) + 2)) << "axis " << axis;
    }
    for (const BroadphaseEntry* e : entries_) {
      for (const BroadphasePair* p = e->FirstPair(); p != nullptr; p = p->next.get()) {
        EXPECT_EQ(p->twin->other.get(), e);
        EXPECT_EQ(p->twin->twin.get(), p);
      }
    }
  }

  Broadphase* broadphase_ = nullptr;
  std::vector<BroadphaseEntry*> entries_;
  std::vector<TestOwner*> owners_;
};

TEST_F(BroadphaseTest, EmptyHoldsTheTwoSentinels) {
  EXPECT_EQ(broadphase_->EntryCount(), 2);
  Add(Box(0, 0, 0, 1, 1, 1));
  EXPECT_EQ(broadphase_->EntryCount(), 3);
  EXPECT_STREQ(vrk::GetBroadphasePairPool()->GetName(), "PairRecords");
  EXPECT_STREQ(vrk::GetBroadphaseEntryPool()->GetName(), "AABBs");
}

TEST_F(BroadphaseTest, BoxInsideAnotherPairsUntilEitherIsRemoved) {
  TestOwner* outerOwner = Owner();
  TestOwner* innerOwner = Owner();
  BroadphaseEntry* outer = Add(Box(0, 0, 0, 10, 10, 10), outerOwner);
  BroadphaseEntry* inner = Add(Box(2, 2, 2, 3, 3, 3), innerOwner);
  EXPECT_TRUE(HasPair(outer, inner));
  EXPECT_TRUE(HasPair(inner, outer));
  EXPECT_EQ(PairCount(outer), 1);
  EXPECT_EQ(outerOwner->added, 1);
  EXPECT_EQ(innerOwner->added, 1);
  EXPECT_EQ(outer->FirstPair()->dirty, 1);
  ExpectConsistent();

  Remove(inner);
  EXPECT_EQ(PairCount(outer), 0);
  ExpectConsistent();
}

TEST_F(BroadphaseTest, TouchingBoxesDoNotPassEachOther) {
  BroadphaseEntry* a = Add(Box(0, 0, 0, 1, 1, 1));
  // Arriving at touching: the equal endpoints never pass, so no pair.
  BroadphaseEntry* b = Add(Box(5, 0, 0, 6, 1, 1));
  broadphase_->SetBox(b, Box(1, 0, 0, 2, 1, 1));
  EXPECT_FALSE(HasPair(a, b));
  // Formed while overlapping, the pair survives moving back to touching.
  broadphase_->SetBox(b, Box(0.5f, 0, 0, 1.5f, 1, 1));
  EXPECT_TRUE(HasPair(a, b));
  broadphase_->SetBox(b, Box(1, 0, 0, 2, 1, 1));
  EXPECT_TRUE(HasPair(a, b));
  // Moving apart ends it.
  broadphase_->SetBox(b, Box(1.5f, 0, 0, 2, 1, 1));
  EXPECT_FALSE(HasPair(a, b));
  EXPECT_FALSE(HasPair(b, a));
  ExpectConsistent();
}

TEST_F(BroadphaseTest, GrowingPairsOnXAndYWhateverZ) {
  BroadphaseEntry* left = Add(Box(-5, 0, 100, -4, 1, 101));
  BroadphaseEntry* right = Add(Box(4, 0, -100, 5, 1, -99));
  BroadphaseEntry* below = Add(Box(0, -9, 0, 1, -8, 1));
  BroadphaseEntry* grower = Add(Box(0, 0, 0, 1, 1, 1));
  EXPECT_EQ(PairCount(grower), 0);
  broadphase_->SetBox(grower, Box(-6, 0, 0, 6, 1, 1));
  EXPECT_TRUE(HasPair(grower, left));
  EXPECT_TRUE(HasPair(grower, right));
  EXPECT_FALSE(HasPair(grower, below));
  // Shrinking from both ends drops them again.
  broadphase_->SetBox(grower, Box(0, 0, 0, 1, 1, 1));
  EXPECT_EQ(PairCount(grower), 0);
  EXPECT_EQ(PairCount(left), 0);
  ExpectConsistent();
}

TEST_F(BroadphaseTest, RefusedPairsNeverForm) {
  BroadphaseEntry* refuser = Add(Box(0, 0, 0, 1, 1, 1), Owner(true));
  BroadphaseEntry* other = Add(Box(0.5f, 0.5f, 0, 2, 2, 1));
  for (float x : {-3.0f, 0.25f, 0.75f, 3.0f, 0.5f}) {
    broadphase_->SetBox(other, Box(x, x, 0, x + 2, x + 2, 1));
    EXPECT_EQ(PairCount(refuser), 0);
    EXPECT_EQ(PairCount(other), 0);
  }
}

// Random moves against a brute-force answer: coordinates drawn from a
// continuous range never coincide, so the pairs are exactly the boxes that
// overlap on x and y.
TEST_F(BroadphaseTest, RandomMovesKeepExactlyTheOverlappingPairs) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-50.0f, 50.0f), size(0.5f, 12.0f);
  auto randomBox = [&] {
    const float x = place(random), y = place(random), z = place(random);
    return Box(x, y, z, x + size(random), y + size(random), z + size(random));
  };
  for (int i = 0; i < 40; ++i) Add(randomBox(), Owner(i % 9 == 0));
  for (int step = 0; step < 400; ++step) {
    BroadphaseEntry* e = entries_[random() % entries_.size()];
    broadphase_->SetBox(e, randomBox());
  }
  ExpectConsistent();
  for (BroadphaseEntry* a : entries_) {
    for (BroadphaseEntry* b : entries_) {
      if (a == b) continue;
      const AxisBox p = a->GetBox(), q = b->GetBox();
      const bool overlap = p.min.x <= q.max.x && q.min.x <= p.max.x && p.min.y <= q.max.y && q.min.y <= p.max.y;
      const bool agree = a->GetOwner()->ShouldPair(a->GetOwner(), b->GetOwner());
      EXPECT_EQ(HasPair(a, b), overlap && agree);
    }
  }
}

TEST_F(BroadphaseTest, InsertWithoutPoolsIsRefused) {
  vrk::DestroyBroadphasePools();
  testing::internal::CaptureStderr();
  EXPECT_EQ(broadphase_->Insert(Owner(), Box(0, 0, 0, 1, 1, 1), Matrix::kIdentity), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Broadphase"), std::string::npos);
  EXPECT_EQ(broadphase_->EntryCount(), 2);
  vrk::CreateBroadphasePools();
}

TEST_F(BroadphaseTest, UnorderedBoxesAreRefusedAndLeaveTheListsSorted) {
  BroadphaseEntry* a = Add(Box(0, 0, 0, 1, 1, 1));
  BroadphaseEntry* b = Add(Box(5, 0, 0, 6, 1, 1));
  const float nan = std::nanf("");
  testing::internal::CaptureStderr();
  EXPECT_EQ(broadphase_->Insert(Owner(), Box(nan, 0, 0, 1, 1, 1), Matrix::kIdentity), nullptr);
  broadphase_->SetBox(b, Box(0.5f, nan, 0, 1.5f, 1, 1));
  broadphase_->SetBox(b, Box(2, 0, 0, 1, 1, 1));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("not ordered"), std::string::npos);
  EXPECT_EQ(b->GetBox().min.x, 5.0f);
  // Later moves still pass the refused entry's endpoints.
  broadphase_->SetBox(b, Box(0.5f, 0, 0, 1.5f, 1, 1));
  EXPECT_TRUE(HasPair(a, b));
  ExpectConsistent();
}

TEST(BroadphaseBoxTest, TransformBoxTurnsAndMovesTheHalfExtents) {
  // A quarter turn about z, then moved by (10, 20, 30).
  Matrix m = Matrix::kIdentity;
  m.m[0][0] = 0.0f;
  m.m[0][1] = 1.0f;
  m.m[1][0] = -1.0f;
  m.m[1][1] = 0.0f;
  m.m[3][0] = 10.0f;
  m.m[3][1] = 20.0f;
  m.m[3][2] = 30.0f;
  const AxisBox world = vrk::TransformBox(Box(0, 0, 0, 4, 2, 1), m);
  EXPECT_FLOAT_EQ(world.min.x, 8.0f);
  EXPECT_FLOAT_EQ(world.max.x, 10.0f);
  EXPECT_FLOAT_EQ(world.min.y, 20.0f);
  EXPECT_FLOAT_EQ(world.max.y, 24.0f);
  EXPECT_FLOAT_EQ(world.min.z, 30.0f);
  EXPECT_FLOAT_EQ(world.max.z, 31.0f);
}

TEST(BroadphaseBoxTest, SweptBoxHoldsBothEndsOfTheMotion) {
  const AxisBox local = Box(-1, -1, -1, 1, 1, 1);
  const AxisBox moved = vrk::SweptBox(local, Matrix::kIdentity, Vector3(4, 0, -2), Vector3::kZero, 0.5f);
  EXPECT_FLOAT_EQ(moved.min.x, -1.0f);
  EXPECT_FLOAT_EQ(moved.max.x, 3.0f);
  EXPECT_FLOAT_EQ(moved.min.z, -2.0f);
  EXPECT_FLOAT_EQ(moved.max.z, 1.0f);
  // An eighth turn about z widens a long box's y extent; the start is kept.
  const AxisBox bar = Box(-4, -0.5f, -0.5f, 4, 0.5f, 0.5f);
  const AxisBox turned =
      vrk::SweptBox(bar, Matrix::kIdentity, Vector3::kZero, Vector3(0, 0, static_cast<float>(M_PI)), 0.25f);
  const float reach = 4.0f * std::sqrt(0.5f) + 0.5f * std::sqrt(0.5f);
  EXPECT_NEAR(turned.max.y, reach, 1e-4f);
  EXPECT_NEAR(turned.min.y, -reach, 1e-4f);
  EXPECT_FLOAT_EQ(turned.max.x, 4.0f);
}

}  // namespace
