// The cell scheduler: the cells a view stands in and their predicted
// neighbours load, one at a time and most urgent first; the other cells it
// loaded are dumped first; always-resident cells stay; a cell whose bigfile
// is missing holds back nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CellStreaming.h"
#include "RegionFiles.h"
#include "support/EeRunner.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellScheduler.h"
#include "world/environment/Scene.h"

namespace {

using console::test::RunOnEe;
using vrk::Cell;
using vrk::CellScheduler;
using vrk::RefPtr;
using vrk::Symbol;

// Puts a bigfile of about the size for the cell.
void PutBigFile(const Cell& cell, size_t bytes) {
  std::string path;
  RunOnEe([&] { path = vrk::GetCellBigFilePath(cell).CStr(); });
  path = path.substr(path.find(':') + 1);
  tools::ChunkFileResource filler;
  filler.tag = "filler";
  filler.name = "pad";
  filler.body.assign(bytes, 7);
  std::vector<uint8_t> file;
  std::string why;
  ASSERT_TRUE(tools::WriteRegionBigFile({filler}, file, &why)) << why;
  ASSERT_TRUE(test_support::ProcessDiscFolder().AddHostFile(path, file, &why)) << why;
}

class CellSchedulerTest : public testing::Test {
 protected:
  void SetUp() override { worldtest::StartFilesOnDiscFolder(); }
  void TearDown() override {
    RunOnEe([&] {
      CellScheduler::Destroy();
      cells_.clear();
      vrk::DestroyScene();
      vrk::CellGroupManager::Destroy();
      worldtest::StopFiles();
    });
  }

  // The manager (streaming on or off), the world scene, the enabled
  // scheduler and cells "<prefix>0".."<prefix><n-1>" of group "dam",
  // registered; each gets a bigfile of about fileBytes bytes unless listed
  // in missing.
  void Start(int n, bool streaming = true, std::vector<int> missing = {}, const std::string& prefix = "c",
             size_t fileBytes = 64) {
    RunOnEe([&] {
      vrk::CellGroupManager::Create(streaming);
      vrk::CreateScene();
      CellScheduler::Create();
      CellScheduler::Enable();
      for (int i = 0; i < n; ++i) {
        const std::string name = prefix + std::to_string(i);
        cells_.push_back(worldtest::DamCell(name.c_str(), static_cast<int16_t>(i)));
        vrk::CellGroupManager::Get()->AddCell(cells_.back().Get());
      }
    });
    for (int i = 0; i < n; ++i) {
      if (std::find(missing.begin(), missing.end(), i) == missing.end()) PutBigFile(*cells_[i], fileBytes);
    }
  }

  Cell& C(int i) { return *cells_[i]; }
  // The camera cells the scheduler reads (on an EE thread).
  void View(std::initializer_list<int> cells) {
    vrk::Array<vrk::CellRef>& list = vrk::Scene::Get()->GetCameraCells();
    list.Clear();
    for (int i : cells) list.Add(vrk::CellRef(&C(i)));
  }
  void Predict(int from, int to, int32_t rank) {
    C(from).AddPredictedCell(C(to).GetName());
    C(from).GetPredictedCells()[C(from).GetPredictedCells().GetCount() - 1].rank = rank;
  }
  void MakeAlwaysResident(int i) { C(i).ApplyRecord(1, 0.0f, vrk::Vector4(), vrk::KeywordSet(), vrk::Vector4()); }
  // Each cell's load state, as "0" absent, "1" resident, "3" loading.
  std::string States() {
    std::string s;
    for (const RefPtr<Cell>& cell : cells_) s += std::to_string(cell->GetLoadState());
    return s;
  }
  // Steps until the scheduler has no more work and no cell in hand,
  // checking that at most one cell loads at a time; gives the cells in the
  // order they became resident.
  std::string StepUntilIdle() {
    std::string order;
    std::string before = States();
    for (int i = 0; i < 100000; ++i) {
      const bool more = CellScheduler::Step();
      const std::string now = States();
      EXPECT_LE(std::count(now.begin(), now.end(), '3'), 1) << now;
      for (size_t c = 0; c < now.size(); ++c) {
        if (now[c] == '1' && before[c] != '1') order += std::to_string(c);
      }
      before = now;
      if (!more && !CellScheduler::IsBusy()) break;
    }
    return order;
  }

  std::vector<RefPtr<Cell>> cells_;
};

TEST_F(CellSchedulerTest, ViewCellsAndTheirNeighboursLoadAndFarCellsDump) {
  Start(4);
  RunOnEe([&] {
    Predict(0, 1, 0);
    Predict(2, 3, 0);
    View({0});
    EXPECT_EQ(StepUntilIdle(), "01");
    EXPECT_EQ(States(), "1100");
    EXPECT_FALSE(CellScheduler::IsBusy());
    EXPECT_EQ(CellScheduler::Get()->GetStreamed().GetCount(), 2);

    // The view moves on: the old cells are dumped before the new ones load.
    View({2});
    ASSERT_TRUE(CellScheduler::Step());
    EXPECT_EQ(States(), "0100") << "one dump per step, before any load";
    EXPECT_TRUE(CellScheduler::IsBusy());
    EXPECT_EQ(StepUntilIdle(), "23");
    EXPECT_EQ(States(), "0011");

    // No view: everything the scheduler loaded goes.
    View({});
    StepUntilIdle();
    EXPECT_EQ(States(), "0000");
    EXPECT_EQ(CellScheduler::Get()->GetStreamed().GetCount(), 0);
  });
}

TEST_F(CellSchedulerTest, TheMostUrgentWantedCellLoadsFirstAndEqualRanksKeepTheirOrder) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> predictions;  // {from, to, rank}
    std::initializer_list<int> views;
    const char* order;
  };
  const Case cases[] = {
      {"each view before its neighbours", {{0, 2, 0}, {1, 3, 0}}, {1, 0}, "1302"},
      {"smaller rank first", {{0, 1, 5}, {0, 2, 1}, {0, 3, 3}}, {0}, "0231"},
      {"a view lowers a neighbour's rank to 0", {{0, 1, 4}, {0, 2, 2}}, {0, 1}, "012"},
      {"the smaller of two ranks counts", {{0, 2, 7}, {1, 2, 1}, {1, 3, 3}}, {0, 1}, "0123"},
  };
  Start(4);
  for (const Case& c : cases) {
    RunOnEe([&] {
      for (RefPtr<Cell>& cell : cells_) cell->GetPredictedCells().Clear();
      for (const std::vector<int>& p : c.predictions) Predict(p[0], p[1], p[2]);
      View(c.views);
      EXPECT_EQ(StepUntilIdle(), c.order) << c.what;
      View({});
      StepUntilIdle();
      EXPECT_EQ(States(), "0000") << c.what;
    });
  }
}

TEST_F(CellSchedulerTest, AlwaysResidentCellsLoadWithoutAViewAndAreNeverDumped) {
  Start(2);
  RunOnEe([&] {
    MakeAlwaysResident(1);
    View({0});
    StepUntilIdle();
    EXPECT_EQ(States(), "11");
    View({});
    StepUntilIdle();
    EXPECT_EQ(States(), "01");
    // A resident always-resident cell is no longer wanted, yet stays.
    EXPECT_EQ(CellScheduler::Get()->GetWanted().GetCount(), 0);
    EXPECT_EQ(CellScheduler::Get()->GetStreamed().GetCount(), 1);
  });
}

TEST_F(CellSchedulerTest, ALoadThatStopsBeingWantedIsDumpedAtOnce) {
  Start(2);
  RunOnEe([&] {
    View({0});
    ASSERT_TRUE(CellScheduler::Step());
    ASSERT_EQ(States(), "30");
    View({1});
    ASSERT_TRUE(CellScheduler::Step());
    EXPECT_EQ(States(), "03") << "the old load cancelled, the new one started";
    EXPECT_EQ(StepUntilIdle(), "1");
    EXPECT_EQ(CellScheduler::Get()->GetStreamed().GetCount(), 1);
  });
}

TEST_F(CellSchedulerTest, AStreamedCellThatIsNoLongerWantedWaitsForTheCellInHand) {
  Start(3);
  RunOnEe([&] {
    View({0});
    StepUntilIdle();
    // Cell 1 starts loading; cell 0 is no longer wanted meanwhile.
    View({0, 1});
    ASSERT_TRUE(CellScheduler::Step());
    ASSERT_EQ(States(), "130");
    View({1});
    std::string seen;
    for (int i = 0; i < 100000; ++i) {
      const bool more = CellScheduler::Step();
      seen = States();
      if (seen[0] == '0') break;
      EXPECT_NE(seen[1], '0');
      if (!more && !CellScheduler::IsBusy()) break;
    }
    EXPECT_EQ(seen, "010") << "cell 0 dumped only once cell 1 was resident";
  });
}

TEST_F(CellSchedulerTest, WithStreamingOffOrBeforeEnableNothingLoads) {
  Start(2, false);
  RunOnEe([&] {
    View({0});
    EXPECT_FALSE(CellScheduler::Step());
    EXPECT_EQ(States(), "00");
    EXPECT_EQ(CellScheduler::Get()->GetWanted().GetCount(), 1) << "wanted is still rebuilt";
    // Streaming on, but a scheduler that was never enabled starts nothing.
    CellScheduler::Destroy();
    vrk::CellGroupManager::Destroy();
    vrk::CellGroupManager::Create(true);
    for (RefPtr<Cell>& cell : cells_) vrk::CellGroupManager::Get()->AddCell(cell.Get());
    CellScheduler::Create();
    EXPECT_FALSE(CellScheduler::Step());
    CellScheduler::UpdateFrame();
    EXPECT_EQ(States(), "00");
  });
}

TEST_F(CellSchedulerTest, AMissingBigFileHoldsBackNoOtherCellAndIsRetriedNextFrame) {
  // A name of its own each run: the bigfile put at the end stays on the disc.
  static int run = 0;
  Start(3, true, {0}, "gone" + std::to_string(run++) + "_");
  RunOnEe([&] {
    Predict(0, 1, 0);
    Predict(0, 2, 0);
    View({0});
    testing::internal::CaptureStderr();
    CellScheduler::UpdateFrame();
    const std::string first = testing::internal::GetCapturedStderr();
    const std::string report = "Cannot open cell bigfile";
    EXPECT_NE(first.find(report), std::string::npos) << first;
    EXPECT_EQ(first.find(report), first.rfind(report)) << "one try per frame: " << first;
    // The cells after the missing one still load, and it is tried again
    // every frame.
    testing::internal::CaptureStderr();
    int frames = 0;
    for (; frames < 100 && States() != "011"; ++frames) CellScheduler::UpdateFrame();
    CellScheduler::UpdateFrame();
    const std::string later = testing::internal::GetCapturedStderr();
    EXPECT_EQ(States(), "011");
    EXPECT_NE(later.find(report), std::string::npos) << "tried again in later frames";
  });
  PutBigFile(C(0), 64);
  RunOnEe([&] {
    CellScheduler::UpdateFrame();
    for (int frame = 0; frame < 100 && CellScheduler::IsBusy(); ++frame) CellScheduler::UpdateFrame();
    EXPECT_EQ(States(), "111");
  });
}

TEST_F(CellSchedulerTest, CellsDestroyedElsewhereAreForgotten) {
  Start(3);
  RunOnEe([&] {
    View({0, 1, 2});
    StepUntilIdle();
    ASSERT_EQ(States(), "111");
    View({2});
    cells_.erase(cells_.begin(), cells_.begin() + 2);  // cells 0 and 1 go
    EXPECT_FALSE(CellScheduler::Step());
    EXPECT_EQ(CellScheduler::Get()->GetStreamed().GetCount(), 1);
    EXPECT_EQ(CellScheduler::Get()->GetStreamed()[0].GetName(), Symbol("c2"));
  });
}

}  // namespace
