// Streaming a cell: opening its bigfile, stepping the load until the cell is
// resident, and dumping it again.
#include <cstdio>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "platform/ChunkFileLoader.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellModelInstance.h"

namespace vrk {

namespace {

// Cell bigfile names are formatted into this many characters at most.
constexpr size_t kPathLimit = 256;

bool StreamsCells() {
  const CellGroupManager* manager = CellGroupManager::Get();
  return manager != nullptr && manager->StreamsCells();
}

}  // namespace

String GetCellBigFilePath(const Cell& cell) {
  ResourcePaths* paths = GetResourcePaths();
  String prefix = paths != nullptr ? paths->ResolvePath(0, cell.GetGroupName().GetText()) : String();
  const int32_t dot = prefix.ReverseFind('.');
  if (dot >= 0) prefix.Resize(static_cast<uint32_t>(dot), '\0');
  prefix += "_";
  const char* name = cell.GetName().GetText();
  char path[kPathLimit];
  if (std::strchr(name, '/') == nullptr) {
    std::snprintf(path, sizeof path, "%s%s.bg2", prefix.CStr(), name);
  } else {
    std::snprintf(path, sizeof path, "%s_%03d%s", prefix.CStr(), static_cast<int>(cell.GetNumber()), ".bg2");
  }
  return String(path);
}

int32_t Cell::OpenBigFile() {
  if (loadState_ != kNotLoaded) return loadState_;
  const String path = GetCellBigFilePath(*this);
  StreamManager* streams = GetStreamManager();
  ChunkFileLoader* loader = streams != nullptr ? streams->OpenChunkFile(path.CStr()) : nullptr;
  if (loader != loader_) {
    CloseLoader();
    loader_ = loader;
  }
  if (loader_ == nullptr) {
    ReportError("Cannot open cell bigfile %s\n", path.CStr());
    return kNotLoaded;
  }
  loadStep_ = kPumpFile;
  loadState_ = kLoading;
  return kNotLoaded;
}

int32_t Cell::UpdateLoad() {
  if (loadState_ != kLoading) return 0;
  if (loadStep_ == kPumpFile) {
    if (loader_ != nullptr) {
      if (loader_->Step() != 0) return 1;
      if (loader_->state < ChunkFileLoader::kDone) return 0;
    }
    // Done or failed: the cell is linked with what was loaded.
    CloseLoader();
    loadStep_ = kLink;
    return 1;
  }
  if (loadStep_ == kLink) {
    for (CellModelInstance* instance : instances_) instance->AddCellUser();
    for (MarkerInstance* marker : markers_) marker->AddUser();
    BuildRenderGroup();
    loadState_ = kResident;
    loadStep_ = kIdle;
  }
  return 0;
}

void Cell::Dump() {
  if (loadState_ == kNotLoaded || !StreamsCells()) return;
  if (loadState_ == kLoading) {
    // Nothing was linked yet: only the bigfile goes.
    CloseLoader();
    loadStep_ = kIdle;
  } else {
    // The group goes before the render instances it draws.
    DestroyRenderGroup();
    for (CellModelInstance* instance : instances_) instance->RemoveCellUser();
    for (MarkerInstance* marker : markers_) marker->RemoveUser();
  }
  loadState_ = kNotLoaded;
}

void Cell::CloseLoader() {
  delete loader_;
  loader_ = nullptr;
}

}  // namespace vrk
