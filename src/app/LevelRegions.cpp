#include "app/LevelRegions.h"

#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "platform/StreamManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/Region.h"
#include "world/regions/RegionLoad.h"
#include "world/regions/RegionRegistry.h"
#include "world/creatures/StateStream.h"

namespace {

// Only names that are online or have a bigfile are loaded.
bool CanLoad(const vrk::Symbol& name) {
  if (vrk::FindRegion(vrk::NormaliseRegionName(name)) != nullptr) return true;
  const StreamManager* manager = GetStreamManager();
  return manager != nullptr && manager->ChunkFileExists(vrk::GetRegionBigFilePath(name).CStr());
}

void LogCreatures(const vrk::Region* region) {
  vrk::DebugStream& log = vrk::GetDebugStream();
  int count = 0;
  for (vrk::Creature* creature : vrk::SnapshotAllCreatures()) {
    if (creature->GetRegion() != region) continue;
    ++count;
    log.Printf("region %s: creature %s born\n", region->GetName().GetText(), creature->GetName().GetText());
  }
  log.Printf("region %s online with %d creatures\n", region->GetName().GetText(), count);
}

vrk::Array<vrk::RegionSuffixName> LevelRegionNames(const vrk::Symbol& level) {
  vrk::Array<vrk::RegionSuffixName> names(4, vrk::kMemRegion);
  if (!level.IsEmpty()) vrk::GetRegionSuffixName(vrk::String(level), names);
  return names;
}

}  // namespace

int LoadLevelRegions(const vrk::Symbol& level) {
  int online = 0;
  vrk::Region* base = nullptr;
  vrk::StateReader fresh;
  for (const vrk::RegionSuffixName& entry : LevelRegionNames(level)) {
    const vrk::Symbol name(entry.name);
    if (!CanLoad(name)) {
      // Companions are optional; a level without its own region has nothing
      // to play, which the player would notice.
      if (entry.kind == vrk::kRegionLoadBase) vrk::ReportError("level %s: no region\n", level.GetText());
      continue;
    }
    vrk::Region* region = vrk::LoadRegion(name, entry.kind, vrk::Symbol(), fresh, base);
    if (entry.kind == vrk::kRegionLoadBase) base = region;
    if (region == nullptr) continue;
    ++online;
    LogCreatures(region);
  }
  return online;
}

void DumpLevelRegions(const vrk::Symbol& level) {
  for (const vrk::RegionSuffixName& entry : LevelRegionNames(level)) vrk::DumpRegion(vrk::Symbol(entry.name));
}
