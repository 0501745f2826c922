// Streaming cells in the world's tests: cells of group "dam", bigfiles for
// them on the disc folder, and stepping a load to its end.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegionFiles.h"
#include "support/EeRunner.h"
#include "tools/ChunkFileWriter.h"
#include "tools/RegionWriter.h"
#include "world/cells/Cell.h"

namespace worldtest {

// A cell of group "dam" with the given name and number.
inline vrk::RefPtr<vrk::Cell> DamCell(const char* name, int16_t number) {
  vrk::RefPtr<vrk::Cell> cell(new vrk::Cell(vrk::Symbol(name)));
  cell->SetGroup(vrk::Symbol("dam"), number);
  return cell;
}

// Puts a bigfile for the cell (cut to keep bytes when keep is not 0).
inline void PutCellBigFile(const vrk::Cell& cell, size_t keep = 0) {
  std::string path;
  console::test::RunOnEe([&] { path = vrk::GetCellBigFilePath(cell).CStr(); });
  const size_t colon = path.find(':');
  if (colon != std::string::npos) path = path.substr(colon + 1);
  tools::ChunkFileResource filler;
  filler.tag = "filler";
  filler.name = "pad";
  filler.body.assign(64, 7);
  std::vector<uint8_t> file;
  std::string why;
  ASSERT_TRUE(tools::WriteRegionBigFile({filler}, file, &why)) << why;
  if (keep != 0) file.resize(keep);
  ASSERT_TRUE(test_support::ProcessDiscFolder().AddHostFile(path, file, &why)) << why;
}

// Steps the load until it stops reporting work and the cell has left the
// loading state (bounded, so a load that never ends fails the test).
inline void LoadToEnd(vrk::Cell& cell) {
  for (int i = 0; i < 100000 && cell.GetLoadState() == vrk::Cell::kLoading; ++i) cell.UpdateLoad();
  EXPECT_NE(cell.GetLoadState(), vrk::Cell::kLoading) << "the load never ended";
}

}  // namespace worldtest
