#include "platform/SoundPathQuery.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/EeRunner.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroupManager.h"

namespace {

using console::test::RunOnEe;
using vrk::CellManager;
using vrk::Symbol;
using vrk::SoundPathQuery;
using vrk::Vector3;

struct Result {
  float distance;
  Vector3 point;
};

Result Query(float limit, const Vector3& from, const Vector3& to) {
  Result r{};
  SoundPathQuery* q = vrk::CreateSoundPathQuery(limit);
  EXPECT_NE(q, nullptr);
  if (q == nullptr) return r;
  EXPECT_EQ(q->GetDistance(), 0.0f);
  r.distance = q->Evaluate(from, to);
  EXPECT_EQ(q->GetDistance(), r.distance);
  q->GetPoint(r.point);
  delete q;
  return r;
}

void ExpectPoint(const Vector3& p, float x, float y, float z) {
  EXPECT_NEAR(p.x, x, 1e-4f);
  EXPECT_NEAR(p.y, y, 1e-4f);
  EXPECT_NEAR(p.z, z, 1e-4f);
}

TEST(SoundPathQueryTest, WithoutCellsTheWayIsTheStraightLine) {
  RunOnEe([] {
    const Result r = Query(100.0f, Vector3(0, 0, 0), Vector3(3, 4, 12));
    EXPECT_FLOAT_EQ(r.distance, 13.0f);
    ExpectPoint(r.point, 3, 4, 12);
    EXPECT_FLOAT_EQ(Query(10.0f, Vector3(0, 0, 0), Vector3(3, 4, 12)).distance, 10.0f) << "clamped";
  });
}

// Three boxes in a row along x, joined by portals at y = 5: cells the cell
// group manager holds, which are the cells the way-finding walks.
class CellPathTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      vrk::CellGroupManager::Create(false);
      CellManager::Create();
      a_ = Load(0, "a", Vector3(0, 0, 0), Vector3(10, 10, 10));
      b_ = Load(1, "b", Vector3(10, 0, 0), Vector3(20, 10, 10));
      c_ = Load(2, "c", Vector3(20, 0, 0), Vector3(30, 10, 10));
      a_->AddPortal(Symbol("ab"), Symbol("b"), Vector3(10, 5, 0));
      bc_ = b_->AddPortal(Symbol("bc"), Symbol("c"), Vector3(20, 5, 0));
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      CellManager::Destroy();
      for (vrk::RefPtr<vrk::Cell>& cell : cells_) cell = nullptr;
      EXPECT_EQ(CellManager::FindCellAtPoint(Vector3(5, 5, 0)), nullptr) << "a cell that goes leaves the way-finding";
      vrk::CellGroupManager::Destroy();
    });
  }

  vrk::Cell* Load(int slot, const char* name, const Vector3& min, const Vector3& max) {
    cells_[slot] = vrk::RefPtr<vrk::Cell>(new vrk::Cell(Symbol(name), min, max));
    vrk::CellGroupManager::Get()->AddCell(cells_[slot].Get());
    return cells_[slot].Get();
  }

  vrk::RefPtr<vrk::Cell> cells_[3];
  vrk::Cell* a_ = nullptr;
  vrk::Cell* b_ = nullptr;
  vrk::Cell* c_ = nullptr;
  vrk::Portal* bc_ = nullptr;
};

TEST_F(CellPathTest, TheWayRunsThroughThePortals) {
  RunOnEe([this] {
    const float leg = std::sqrt(5.0f * 5.0f + 4.0f * 4.0f);  // (5,1) to the portal at (10,5)
    const Result r = Query(100.0f, Vector3(5, 1, 0), Vector3(25, 1, 0));
    EXPECT_NEAR(r.distance, leg + 10.0f + leg, 1e-4f) << "longer than the straight 20";
    // The sound seems to come from the way's length away, through the
    // first portal: (5,1) + (5,4)/leg * distance.
    const float s = r.distance / leg;
    ExpectPoint(r.point, 5 + 5 * s, 1 + 4 * s, 0);

    EXPECT_FLOAT_EQ(Query(15.0f, Vector3(5, 1, 0), Vector3(25, 1, 0)).distance, 15.0f) << "clamped";

    // One cell: the straight line.
    const Result same = Query(100.0f, Vector3(1, 1, 0), Vector3(4, 5, 0));
    EXPECT_FLOAT_EQ(same.distance, 5.0f);
    ExpectPoint(same.point, 4, 5, 0);
  });
}

TEST_F(CellPathTest, TheWayLeavesEachCellThroughItsOwnPortals) {
  RunOnEe([this] {
    // From c only c's portals lead on: it has none yet.
    EXPECT_FLOAT_EQ(Query(100.0f, Vector3(25, 1, 0), Vector3(5, 1, 0)).distance, 100.0f);
    c_->AddPortal(Symbol("cb"), Symbol("b"), Vector3(20, 5, 0));
    b_->AddPortal(Symbol("ba"), Symbol("a"), Vector3(10, 5, 0));
    const float leg = std::sqrt(5.0f * 5.0f + 4.0f * 4.0f);
    EXPECT_NEAR(Query(100.0f, Vector3(25, 1, 0), Vector3(5, 1, 0)).distance, leg + 10.0f + leg, 1e-4f);
    // A portal into a cell that is not loaded leads nowhere.
    a_->AddPortal(Symbol("out"), Symbol("cellar"), Vector3(0, 5, 0));
    EXPECT_NEAR(Query(100.0f, Vector3(5, 1, 0), Vector3(25, 1, 0)).distance, leg + 10.0f + leg, 1e-4f);
  });
}

TEST_F(CellPathTest, CellsAreFoundAboveThePointAndClosedPortalsBlock) {
  RunOnEe([this] {
    EXPECT_EQ(CellManager::FindCellAtPoint(Vector3(5, 5, 0)), a_);
    // On the face a and b share: the first of them in the manager's order.
    const vrk::Cell* shared = CellManager::FindCellAtPoint(Vector3(10, 5, 0));
    EXPECT_TRUE(shared == a_ || shared == b_);
    EXPECT_EQ(CellManager::FindCellAtPoint(Vector3(5, 5, 9.95f)), nullptr) << "tested 0.1 above";
    EXPECT_EQ(CellManager::FindCellAtPoint(Vector3(5, 5, -0.05f)), a_);

    // A sound outside every cell: the straight line.
    EXPECT_FLOAT_EQ(Query(100.0f, Vector3(5, 1, 0), Vector3(5, 1, 50)).distance, 50.0f);

    // No way joins the cells: as far as the limit, where the sound is. The
    // portal natives close it through the same flag.
    ASSERT_TRUE(CellManager::SetPortalEnabled(Symbol("b"), Symbol("bc"), false));
    EXPECT_FALSE(bc_->enabled);
    const Result r = Query(40.0f, Vector3(5, 1, 0), Vector3(25, 1, 0));
    EXPECT_FLOAT_EQ(r.distance, 40.0f);
    ExpectPoint(r.point, 25, 1, 0);
  });
}

}  // namespace
