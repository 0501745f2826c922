#include "app/ObjectListRecord.h"

#include "app/LoadingScreenFrames.h"
#include "cinematics/CameraShake.h"
#include "cinematics/CinematicPlayer.h"
#include "foundation/Alloc.h"
#include "foundation/Allocator.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "foundation/SystemHeap.h"
#include "game/cinematics/GameCinematicHost.h"
#include "game/cinematics/LevelCinematics.h"
#include "game/support/Objectives.h"  // objectives
#include "game/support/ImpactEffectManager.h"  // impact effects
#include "game/core/GameSounds.h"  // sound categories
#include "game/core/MapManager.h"  // the map's plan
#include "platform/RumbleManager.h"
#include "render/device/RenderDevice.h"
#include "platform/StreamManager.h"
#include "ui/HUDManager.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/Region.h"
#include "world/regions/RegionLoad.h"
#include "world/regions/RegionRegistry.h"

namespace {

ObjectListRecord* s_current = nullptr;
ObjectListRecord::RestartHook s_restartHook = nullptr;

// The counter a region kind of the load order adds to.
ObjectListRecord::Counter CounterOf(int32_t kind) {
  switch (kind) {
    case vrk::kRegionLoadBase:
      return ObjectListRecord::kMain;
    case vrk::kRegionLoadCinematic:
      return ObjectListRecord::kCinematic;
    case vrk::kRegionLoadSound:
      return ObjectListRecord::kSound;
    default:
      return ObjectListRecord::kArt;
  }
}

}  // namespace

void LogRegionCreatures(const vrk::Region* region) {
  vrk::DebugStream& log = vrk::GetDebugStream();
  int count = 0;
  for (vrk::Creature* creature : vrk::SnapshotAllCreatures()) {
    if (creature->GetRegion() != region) continue;
    ++count;
    log.Printf("region %s: creature %s born\n", region->GetName().GetText(), creature->GetName().GetText());
  }
  log.Printf("region %s online with %d creatures\n", region->GetName().GetText(), count);
}

uint32_t HeapBytesInUse() {
  vrk::Alloc::EnsureInit();
  uint32_t used = 0;
  vrk::Allocator* def = vrk::Alloc::s_defAllocator;
  if (def != nullptr && def->GetKind() == vrk::Allocator::kKindHeap)
    used += static_cast<vrk::HeapAllocator*>(def)->GetBytesInUse();
  vrk::HeapAllocator* system = vrk::Alloc::s_systemHeap;
  if (system != nullptr && system != def) used += system->GetBytesInUse();
  return used;
}

bool CanLoadRegion(const vrk::Symbol& name) {
  if (vrk::FindRegion(vrk::NormaliseRegionName(name)) != nullptr) return true;
  const StreamManager* manager = GetStreamManager();
  return manager != nullptr && manager->ChunkFileExists(vrk::GetRegionBigFilePath(name).CStr());
}

ObjectListRecord* GetCurrentMapRecord() { return s_current; }
void SetCurrentMapRecord(ObjectListRecord* record) { s_current = record; }

ObjectListRecord::ObjectListRecord(const vrk::Symbol& name) : name_(name) {}

ObjectListRecord::~ObjectListRecord() {
  if (state_ != kUnloaded) Unload();
  if (s_current == this) s_current = nullptr;
}

vrk::Region* ObjectListRecord::Front() const { return regions_.IsEmpty() ? nullptr : regions_[0]; }

int ObjectListRecord::Load(vrk::StateReader& reader) {
  state_ = kLoading;
  ResetSoundCategoryVolumes();  // sound categories
  BeginLoadingScreen();
  reader.EnterBlock();
  savedTime_ = reader.ReadFloat(0.0f);
  reader.LeaveBlock();

  const int online = LoadRegions(reader);
  LoadMapPlan();  // the map's plan
  // ---- objectives ----
  if (game::ObjectiveManager* objectives = game::ObjectiveManager::Get()) objectives->ResetObjectives(reader);
  // ---- end of objectives ----

  const uint32_t before = HeapBytesInUse();
  EndLoadingScreen(name_);
  if (!reader.HasSource()) PlayIntroCinematic();
  const uint32_t after = HeapBytesInUse();
  if (after > before) memory_[kArt] += after - before;
  state_ = kLoaded;
  return online;
}

int ObjectListRecord::LoadRegions(vrk::StateReader& reader) {
  vrk::Array<vrk::RegionSuffixName> names(4, vrk::kMemRegion);
  if (!name_.IsEmpty()) vrk::GetRegionSuffixName(vrk::String(name_), names);
  int online = 0;
  vrk::Region* base = nullptr;
  for (const vrk::RegionSuffixName& entry : names) {
    const vrk::Symbol name(entry.name);
    if (!CanLoadRegion(name)) {
      // Companions are optional; a level without its own region has nothing
      // to play, which the player would notice. The list keeps its place.
      if (entry.kind == vrk::kRegionLoadBase) {
        vrk::ReportError("level %s: no region\n", name_.GetText());
        regions_.Add(nullptr);
      }
      continue;
    }
    const uint32_t before = HeapBytesInUse();
    reader.EnterBlock();
    vrk::Region* region = vrk::LoadRegion(name, entry.kind, vrk::Symbol(), reader, base);
    reader.LeaveBlock();
    const uint32_t after = HeapBytesInUse();
    if (after > before) memory_[CounterOf(entry.kind)] += after - before;
    if (entry.kind == vrk::kRegionLoadBase) base = region;
    regions_.Add(region);
    regionNames_.Add(name);
    if (region == nullptr) {
      // Its bigfile is there but holds no region of the level's name (a
      // damaged chunk whose name reads as another): as good as no region.
      if (entry.kind == vrk::kRegionLoadBase)
        vrk::ReportError("level %s: no region \"%s\" in its bigfile\n", name_.GetText(), name.GetText());
      continue;
    }
    ++online;
    LogRegionCreatures(region);
  }
  return online;
}

void ObjectListRecord::Unload() {
  state_ = kUnloading;
  // The level's cinematics go first: they hold actors of its regions. An
  // intro stopped here is not over: nothing fades in.
  introPlaying_ = outroPlaying_ = false;
  if (vrk::CinematicPlayer* player = vrk::GetCinematicPlayer()) player->StopAll();
  if (GameCinematicHost* host = GameCinematicHost::Get()) host->RemoveEndCallback(&OnIntroCinematicDone);
  // Nothing the level started goes on sounding, rumbling or shaking.
  if (vrk::SoundManager* sounds = vrk::GetSoundManager()) sounds->StopAll(false);
  if (RumbleManager* rumble = GetRumbleManager()) rumble->StopAll();
  if (vrk::CameraShakeManager* shakes = vrk::CameraShakeManager::Get()) shakes->StopAll();
  introName_ = outroName_ = vrk::Symbol();
  if (MapManager* map = MapManager::Get()) map->OnMapUnloaded();  // the map's plan
  if (game::ObjectiveManager* objectives = game::ObjectiveManager::Get()) objectives->Clear();  // objectives
  if (ImpactEffectManager* effects = ImpactEffectManager::Get()) effects->Reset();  // the level's gunfire traces
  // Dumping a region deletes its creatures and what it owns; the log tells
  // whether anything of the map outlived it.
  const bool loaded = !regionNames_.IsEmpty();
  // Frames on screen and in the queue point their chains at the regions'
  // geometry: blank frames take their place before the memory goes.
  if (PS2RenderDevice* device = GetRenderDevice(); device && loaded && !device->InFrame())
    device->PresentBlankFrames();
  for (const vrk::Symbol& name : regionNames_) vrk::DumpRegion(name);
  int regionsLeft = 0;
  for (const vrk::Symbol& name : regionNames_)
    if (vrk::FindRegion(vrk::NormaliseRegionName(name)) != nullptr) ++regionsLeft;
  int creaturesLeft = 0;
  for (vrk::Creature* creature : vrk::SnapshotAllCreatures()) {
    for (const vrk::Region* region : regions_)
      if (region != nullptr && creature->GetRegion() == region) ++creaturesLeft;
  }
  regions_.Clear();
  regionNames_.Clear();
  state_ = kUnloaded;
  if (loaded)
    vrk::GetDebugStream().Printf("map %s unloaded: %d of its regions and %d of its creatures left\n", name_.GetText(),
                                 regionsLeft, creaturesLeft);
}

// ---- transitions ----
bool ObjectListRecord::RequestTransition(int32_t kind) {
  // Quitting while a respawn fades out: the same fade-out ends in the
  // leave, else the quit would be lost and the player left without a way
  // out of the match.
  if (state_ == kTransition && pendingTransition_ == kRespawn && kind == kLeave) {
    pendingTransition_ = kLeave;
    return true;
  }
  if (state_ != kLoaded) return false;
  pendingTransition_ = kind;
  state_ = kTransition;
  if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenFrom(vrk::kColorBlack, 1.0f);
  return true;
}

int ObjectListRecord::Update(float) {
  if (state_ != kTransition) return 0;
  if (const HUDManager* hud = HUDManager::Get(); hud != nullptr && hud->IsFading()) return 1;
  if (pendingTransition_ == kRespawn) {
    Respawn();
  } else if (pendingTransition_ == kLeave) {
    if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenTo(vrk::kColorBlack, 0.0f);
  }
  state_ = kLoaded;
  pendingTransition_ = kNoTransition;
  return 2;
}

void ObjectListRecord::SetRestartHook(RestartHook hook) { s_restartHook = hook; }

void ObjectListRecord::Respawn() {
  if (s_restartHook != nullptr && s_restartHook()) {
    vrk::GetDebugStream().Printf("map %s: the match brings the player back\n", name_.GetText());
  } else {
    vrk::GetDebugStream().Printf("map %s: the player is born again\n", name_.GetText());
    // Round 1: not a level hand-over, so the player keeps no place of its
    // own and is born where the level places it.
    vrk::ResetScene(1);
  }
  if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenTo(vrk::kColorBlack, 1.0f);
}
// ---- end of transitions ----

// ---- map plan ----
void ObjectListRecord::LoadMapPlan() {
  MapManager* map = MapManager::Get();
  if (map == nullptr || Front() == nullptr) return;
  map->OnMapLoaded(Front());
  if (const vrk::MapPlane* plan = map->GetMapPlan())
    vrk::GetDebugStream().Printf("map %s: plan %s, %s\n", name_.GetText(), plan->GetName().GetText(),
                                 map->GetMapTexture() != nullptr ? "with its texture" : "without a texture");
}
// ---- end of map plan ----

bool ObjectListRecord::PlayNamedCinematic(int which, vrk::Symbol& playing) {
  for (vrk::Region* region : regions_) {
    if (region == nullptr) continue;
    const vrk::Symbol& name = region->GetHeaderSymbol(which);
    if (name.IsEmpty()) continue;
    if (!game::PlayLevelCinematic(name, region)) return false;
    playing = name;
    return true;
  }
  return false;
}

// The host runs it once when a cinematic ends: the first end after the
// intro (or outro) started is that cinematic's.
void ObjectListRecord::OnIntroCinematicDone() {
  if (GameCinematicHost* host = GameCinematicHost::Get()) host->RemoveEndCallback(&OnIntroCinematicDone);
  if (ObjectListRecord* map = GetCurrentMapRecord()) map->OnCinematicDone();
}

void ObjectListRecord::WatchForCinematicEnd() {
  GameCinematicHost* host = GameCinematicHost::Get();
  if (host == nullptr) return;
  host->RemoveEndCallback(&OnIntroCinematicDone);
  host->AddEndCallback(&OnIntroCinematicDone);
}

bool ObjectListRecord::PlayIntroCinematic() {
  if (!PlayNamedCinematic(0, introName_)) return false;
  introPlaying_ = true;
  WatchForCinematicEnd();
  vrk::GetDebugStream().Printf("map %s: intro cinematic %s\n", name_.GetText(), introName_.GetText());
  return true;
}

bool ObjectListRecord::PlayOutroCinematic() {
  if (!PlayNamedCinematic(1, outroName_)) return false;
  outroPlaying_ = true;
  WatchForCinematicEnd();
  return true;
}

void ObjectListRecord::OnCinematicDone() {
  HUDManager* hud = HUDManager::Get();
  if (!introPlaying_) {
    if (!outroPlaying_) return;
    outroPlaying_ = false;
    if (hud != nullptr) hud->FadeScreenTo(vrk::kColorBlack, 1.0f);
    return;
  }
  FadeInAfterIntro();
}

void ObjectListRecord::FadeInAfterIntro() {
  introPlaying_ = false;
  vrk::GetDebugStream().Printf("map %s: intro cinematic %s over\n", name_.GetText(), introName_.GetText());
  vrk::Region* main = Front();
  HUDManager* hud = HUDManager::Get();
  if (main != nullptr && main->GetHeaderFlag() && hud != nullptr) hud->FadeScreenTo(vrk::kColorBlack, 1.0f);
}
