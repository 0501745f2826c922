#include "world/cells/CellScheduler.h"

#include "foundation/Timer.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroupManager.h"
#include "world/environment/WorldView.h"

namespace vrk {

CellScheduler::CellScheduler() = default;

void CellScheduler::Enable() {
  if (CellScheduler* scheduler = Get()) scheduler->enabled_ = true;
}

bool CellScheduler::IsBusy() {
  const CellScheduler* scheduler = Get();
  return scheduler != nullptr && scheduler->hasCurrent_;
}

void CellScheduler::UpdateFrame() {
  CellScheduler* scheduler = Get();
  if (scheduler == nullptr) return;
  scheduler->failed_.Clear();
  const uint32_t start = GetCycleCount();
  while (Step() && GetElapsedMicroseconds(start) < kFrameBudgetUs) {
  }
}

bool CellScheduler::Step() {
  CellScheduler* scheduler = Get();
  return scheduler != nullptr && scheduler->StepOnce();
}

bool CellScheduler::StepOnce() {
  if (!enabled_ && !hasCurrent_) return false;
  if (hasCurrent_ && current_.Resolve() == nullptr) {
    // Destroyed by other code: forgotten.
    current_.Release();
    hasCurrent_ = false;
  }
  DropVanishedStreamed();
  BuildWanted();
  const CellGroupManager* manager = CellGroupManager::Get();
  if (manager == nullptr || !manager->StreamsCells()) return false;
  if (hasCurrent_) {
    bool result = false;
    if (DriveCurrent(result)) return result;
  }
  if (!enabled_) return false;
  return StartDump() || StartLoad();
}

void CellScheduler::DropVanishedStreamed() {
  for (int i = streamed_.GetCount() - 1; i >= 0; --i) {
    if (streamed_[i].Resolve() == nullptr) streamed_.Erase(&streamed_[i]);
  }
}

void CellScheduler::BuildWanted() {
  wanted_.Clear();
  if (const CellGroupManager* manager = CellGroupManager::Get()) {
    for (const auto& entry : manager->GetCellMap()) {
      Cell* cell = entry.second;
      if (cell != nullptr && (cell->GetFlags() & Cell::kAlwaysResident) != 0 &&
          cell->GetLoadState() != Cell::kResident) {
        wanted_.Add(WantedCell{CellRef(cell), 0});
      }
    }
  }
  const Array<CellRef>* views = GetViewCellList();
  if (views == nullptr) return;
  // Resolving may renew a reference's handle, so the list is walked through
  // copies of its entries.
  for (int i = 0; i < views->GetCount(); ++i) {
    CellRef view = (*views)[i];
    Cell* cell = view.Resolve();
    if (cell == nullptr) continue;
    Want(cell, 0);
    for (Cell::PredictedCell& predicted : cell->GetPredictedCells()) {
      if (Cell* neighbour = predicted.cell.Resolve()) Want(neighbour, predicted.rank);
    }
  }
}

void CellScheduler::Want(Cell* cell, int32_t rank) {
  if (WantedCell* entry = FindWanted(cell->GetName())) {
    if (rank < entry->rank) entry->rank = rank;
    return;
  }
  wanted_.Add(WantedCell{CellRef(cell), rank});
}

CellScheduler::WantedCell* CellScheduler::FindWanted(const Symbol& name) {
  for (WantedCell& entry : wanted_) {
    if (entry.cell.GetName() == name) return &entry;
  }
  return nullptr;
}

bool CellScheduler::IsStreamed(const Symbol& name) const {
  for (const CellRef& ref : streamed_) {
    if (ref.GetName() == name) return true;
  }
  return false;
}

bool CellScheduler::IsFailed(const Symbol& name) const {
  for (const Symbol& failed : failed_) {
    if (failed == name) return true;
  }
  return false;
}

bool CellScheduler::DriveCurrent(bool& result) {
  Cell* cell = current_.Resolve();
  if (FindWanted(cell->GetName()) == nullptr && cell->GetLoadState() == Cell::kLoading) {
    cell->Dump();  // no longer wanted: the load is cancelled
  }
  if (cell->UpdateLoad() != 0) {
    result = true;
    return true;
  }
  if (cell->GetLoadState() == Cell::kResident) {
    streamed_.Add(current_);
  } else if (cell->GetLoadState() != Cell::kNotLoaded) {
    result = false;  // still loading, waiting for data
    return true;
  }
  current_.Release();
  hasCurrent_ = false;
  return false;
}

bool CellScheduler::StartDump() {
  for (int i = 0; i < streamed_.GetCount(); ++i) {
    Cell* cell = streamed_[i].Resolve();
    if (cell == nullptr || (cell->GetFlags() & Cell::kAlwaysResident) != 0 || FindWanted(cell->GetName()) != nullptr) continue;
    current_ = cell;
    hasCurrent_ = true;
    streamed_.Erase(&streamed_[i]);
    cell->Dump();
    return true;
  }
  return false;
}

bool CellScheduler::StartLoad() {
  WantedCell* best = nullptr;
  for (WantedCell& entry : wanted_) {
    if (IsStreamed(entry.cell.GetName()) || IsFailed(entry.cell.GetName())) continue;
    if (best == nullptr || entry.rank < best->rank) best = &entry;
  }
  if (best == nullptr) return false;
  Cell* cell = best->cell.Resolve();
  if (cell == nullptr) return false;
  current_ = cell;
  hasCurrent_ = true;
  cell->OpenBigFile();
  if (cell->GetLoadState() == Cell::kNotLoaded) {
    // The bigfile could not be opened (reported by the open).
    failed_.Add(cell->GetName());
    current_.Release();
    hasCurrent_ = false;
  }
  return true;
}

}  // namespace vrk
