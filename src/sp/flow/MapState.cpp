#include "sp/flow/MapState.h"

#include <algorithm>

#include "app/GameApplication.h"
#include "app/LoadingScreenFrames.h"
#include "app/ObjectListRecord.h"
#include "cinematics/CameraShake.h"
#include "cinematics/CinematicPlayer.h"
#include "foundation/DebugOutput.h"
#include "foundation/GarbageCollector.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "game/cinematics/GameCinematicHost.h"
#include "game/cinematics/LevelCinematics.h"
#include "game/core/GameDatabases.h"
#include "game/core/GameTuneRecords.h"
#include "game/core/GameSounds.h"
#include "game/core/MapManager.h"
#include "game/support/ImpactEffectManager.h"
#include "game/support/Objectives.h"
#include "platform/ControllerManager.h"
#include "platform/PadInput.h"
#include "platform/RumbleManager.h"
#include "render/device/RenderDevice.h"
#include "render/screen/FullScreenEffect.h"
#include "sp/ai/AIMessages.h"
#include "sp/app/CampaignPlayStates.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/flow/PlayerStateStore.h"
#include "sp/save/SaveManager.h"
#include "ui/HUDManager.h"
#include "ui/UIEventRegistry.h"
#include "vrkSound/SoundManager.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellScheduler.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"
#include "world/environment/Scene.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/Region.h"
#include "world/regions/RegionLoad.h"
#include "world/regions/RegionRegistry.h"
#include "world/services/WorldState.h"

namespace sp {

namespace {

// The message every creature gets before a map's state is saved.
constexpr uint32_t kMsgNotifySave = aimsg::kAboutToSave;
// The UI event the idle countdown raises: the game flow ends.
constexpr int32_t kIdleTimeoutEvent = 200;
// Half the side of the box around the player whose cells stream in before
// the loading screen closes.
constexpr float kStreamHalfSize = 1.0f;
// A cell scheduler that never settles holds the load this many steps at most.
constexpr int kMaxSchedulerSteps = 100000;

vrk::DebugStream& Log() { return vrk::GetDebugStream(); }

// The counter a region kind of the load order adds to.
int32_t CounterOf(int32_t kind) {
  switch (kind) {
    case vrk::kRegionLoadBase:
      return MapState::kDesign;
    case vrk::kRegionLoadCinematic:
      return MapState::kCinematic;
    case vrk::kRegionLoadSound:
      return MapState::kSound;
    default:
      return MapState::kArt;
  }
}

uint32_t Growth(uint32_t before) {
  const uint32_t after = HeapBytesInUse();
  return after > before ? after - before : 0;
}

// The start cinematic fades the screen in when it ends.
void OnStartCinematicDone() {
  if (GameCinematicHost* host = GameCinematicHost::Get()) host->RemoveEndCallback(&OnStartCinematicDone);
  if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenTo(vrk::kColorBlack, 1.0f);
}

}  // namespace

void CampaignLoadingScreenFrame(float dt) {
  if (ControllerManager* manager = GetControllerManager()) manager->Update();
  HUDManager* hud = HUDManager::Get();
  if (hud != nullptr) hud->Update(std::min(dt, 0.1f));
  PS2RenderDevice* device = GetRenderDevice();
  if (device != nullptr && hud != nullptr) {
    device->BeginFrame(0.0f);
    hud->Render(device);
    device->EndFrame();
  }
  if (vrk::SoundManager* sounds = vrk::GetSoundManager()) sounds->Update();
}

void ResetGameplayForMap() {
  if (ImpactEffectManager* effects = ImpactEffectManager::Get()) effects->Reset();
}

MapState::MapState(const vrk::Symbol& name) : name_(name) {}

MapState::~MapState() {
  if (state_ != kNone) Dump();
}

vrk::Region* MapState::GetFirstRegion() const {
  for (vrk::Region* region : regions_)
    if (region != nullptr) return region;
  return nullptr;
}

void MapState::Init(vrk::StateReader& reader, const MapEntry& entry) {
  state_ = kLoading;
  GameApplication* app = GetGameApplication();
  const bool running = app != nullptr && app->IsMapRunning();

  HUDManager* hud = HUDManager::Get();
  if (hud != nullptr) hud->SetLoadingMode(true);
  CampaignLoadingScreenFrame(0.0f);
  vrk::RegionProgressCallback = &CampaignLoadingScreenFrame;

  reader.EnterBlock();
  levelTime_ = reader.ReadFloat(0.0f);
  reader.LeaveBlock();
  PlayerStateStore* store = GetPlayerStateStore();
  if (running && store != nullptr) store->RestoreMap(reader);

  LoadRegions(reader, running);

  const uint32_t before = HeapBytesInUse();
  if (running && store != nullptr && vrk::GetPlayerCreature() == nullptr) store->BirthPlayer(entry, GetFirstRegion());
  StreamCellsAroundPlayer();
  CloseLoadingScreen();

  if (MapManager* map = MapManager::Get()) {
    vrk::Region* main = name_.IsEmpty() ? nullptr : vrk::FindRegion(vrk::NormaliseRegionName(name_));
    if (main != nullptr) map->OnMapLoaded(main);
  }
  if (game::ObjectiveManager* objectives = game::ObjectiveManager::Get()) objectives->ResetObjectives(reader);
  if (!reader.HasSource() && PlayRegionCinematic(0)) {
    if (GameCinematicHost* host = GameCinematicHost::Get()) {
      host->RemoveEndCallback(&OnStartCinematicDone);
      host->AddEndCallback(&OnStartCinematicDone);
    }
  }
  idleCountdown_ = GetIdleTimeout();

  if (hud != nullptr) hud->SetLoadingMode(false);
  CampaignLoadingScreenFrame(0.0f);
  if (hud != nullptr) hud->FadeScreenTo(vrk::kColorBlack, 1.0f);
  state_ = kRunning;
  memory_[kArt] += Growth(before);
  Log().Printf("Map \"%s\" loaded: %d regions, art %u, design %u, cinematic %u, sound %u bytes\n", name_.GetText(),
               regions_.GetCount(), memory_[kArt], memory_[kDesign], memory_[kCinematic], memory_[kSound]);
}

void MapState::LoadRegions(vrk::StateReader& reader, bool running) {
  vrk::Array<vrk::RegionSuffixName> names(4, vrk::kMemRegion);
  if (!name_.IsEmpty()) vrk::GetRegionSuffixName(vrk::String(name_), names);
  MissionState* mission = running ? GetCurrentMissionState() : nullptr;
  const vrk::Symbol scriptName = mission != nullptr && mission->GetData() != nullptr ? mission->GetData()->scriptName
                                                                                     : vrk::Symbol();
  vrk::Region* base = nullptr;
  vrk::Symbol baseName;
  for (const vrk::RegionSuffixName& entry : names) {
    const vrk::Symbol name(entry.name);
    // Companion regions are optional; a map without its own region is
    // reported, as the player would notice.
    if (!CanLoadRegion(name)) {
      if (entry.kind == vrk::kRegionLoadBase) vrk::ReportError("Map \"%s\": no region\n", name_.GetText());
      continue;
    }
    const vrk::Symbol parent = entry.kind == vrk::kRegionLoadSound ? baseName : scriptName;
    const uint32_t before = HeapBytesInUse();
    // A region whose saved block holds nothing loads as it is placed.
    const bool saved = reader.EnterBlock() > 0;
    vrk::Region* region = vrk::LoadRegion(name, entry.kind, parent, saved ? reader : vrk::StateReader::Empty(), base);
    reader.LeaveBlock();
    memory_[CounterOf(entry.kind)] += Growth(before);
    if (entry.kind == vrk::kRegionLoadBase) {
      base = region;
      baseName = name;
    }
    regionNames_.Add(name);
    if (region == nullptr) {
      // Its bigfile is there but holds no region of the map's name (a
      // damaged chunk whose name reads as another): as good as no region.
      if (entry.kind == vrk::kRegionLoadBase)
        vrk::ReportError("Map \"%s\": no region \"%s\" in its bigfile\n", name_.GetText(), name.GetText());
      continue;
    }
    regions_.Add(region);
    LogRegionCreatures(region);
  }
}

void MapState::StreamCellsAroundPlayer() {
  vrk::CellGroupManager* cells = vrk::CellGroupManager::Get();
  if (cells == nullptr || !cells->StreamsCells()) return;
  // The cells around the player (the origin without one) are in before the
  // loading screen closes.
  for (int steps = 0; steps < kMaxSchedulerSteps && (vrk::CellScheduler::Step() || vrk::CellScheduler::IsBusy());
       ++steps) {
  }
}

void MapState::CloseLoadingScreen() {
  RunLoadingScreenClosing(&CampaignLoadingScreenFrame);
  vrk::RegionProgressCallback = nullptr;
}

bool MapState::PlayRegionCinematic(int32_t which) {
  for (vrk::Region* region : regions_) {
    const vrk::Symbol& name = region->GetHeaderSymbol(which);
    if (name.IsEmpty()) continue;
    if (!game::PlayLevelCinematic(name, region)) return false;
    Log().Printf("Map \"%s\": %s cinematic %s\n", name_.GetText(), which == 0 ? "start" : "end", name.GetText());
    return true;
  }
  return false;
}

void MapState::Dump() {
  if (state_ == kNone) return;
  state_ = kUnloading;
  endCinematic_ = nullptr;
  if (GameCinematicHost* host = GameCinematicHost::Get()) host->RemoveEndCallback(&OnStartCinematicDone);
  if (game::ObjectiveManager* objectives = game::ObjectiveManager::Get()) objectives->Clear();
  if (MapManager* map = MapManager::Get()) map->OnMapUnloaded();
  if (vrk::CinematicPlayer* player = vrk::GetCinematicPlayer()) player->StopAll();
  if (vrk::SoundManager* sounds = vrk::GetSoundManager()) sounds->StopAll(true);
  ResetSoundCategoryVolumes();
  if (vrk::GarbageCollector* gc = vrk::GarbageCollector::Get()) gc->Collect();

  if (RumbleManager* rumble = GetRumbleManager()) rumble->StopAll();
  if (vrk::CameraShakeManager* shakes = vrk::CameraShakeManager::Get()) shakes->StopAll();
  vrk::FullScreenEffectManager::ClearActive();
  if (HUDManager* hud = HUDManager::Get()) hud->Reset();

  if (PlayerStateStore* store = GetPlayerStateStore()) store->ReleasePlayer();

  // Blank frames replace those whose chains still read the regions'
  // geometry; then dumping a region deletes its creatures and what it owns.
  if (PS2RenderDevice* device = GetRenderDevice(); device && !device->InFrame()) device->PresentBlankFrames();
  for (const vrk::Symbol& name : regionNames_) vrk::DumpRegion(name);
  regions_.Clear();
  regionNames_.Clear();

  ResetGameplayForMap();
  // The player's stored settings apply again, unless the game is shutting
  // down (the gameplay settings are gone then).
  if (GameStubObject::Get() != nullptr && !IsOptionBSet()) ControllerConfig::Apply();
  state_ = kNone;
  Log().Printf("Map \"%s\" unloaded\n", name_.GetText());
}

void MapState::Save(vrk::StateWriter& writer) {
  vrk::BroadcastMessage(vrk::CreatureMessage(kMsgNotifySave, vrk::CreatureMessage::kModeAll, nullptr), nullptr);
  writer.BeginBlock();
  writer.WriteFloat(levelTime_);
  writer.EndBlock();
  if (PlayerStateStore* store = GetPlayerStateStore()) store->SaveMap(writer);
  // Each region's block; the regions restore from their placements.
  for (int32_t i = 0; i < regions_.GetCount(); ++i) {
    writer.BeginBlock();
    writer.EndBlock();
  }
  if (game::ObjectiveManager* objectives = game::ObjectiveManager::Get()) objectives->SaveObjectives(writer);
}

int32_t MapState::RequestExit(int32_t kind) {
  if (state_ != kRunning || kind < kExitRestart || kind > kExitQuitFlow) return 0;
  if (kind == kExitLeave) {
    GameFlowManager* manager = GameFlowManager::Get();
    if (GlobalState* global = manager != nullptr ? manager->GetGlobalState() : nullptr) global->RecordLevelTime(levelTime_);
  }
  exitRequest_ = kind;
  Log().Printf("Map \"%s\": exit %d after %.2f s\n", name_.GetText(), kind, levelTime_);
  if ((kind == kExitLeave || kind == kExitQuitFlow) && PlayRegionCinematic(1)) {
    vrk::CinematicPlayer* player = vrk::GetCinematicPlayer();
    endCinematic_ = player != nullptr ? player->GetCurrent() : nullptr;
    state_ = kLeavingByCinematic;
    return 1;
  }
  state_ = kLeavingByFade;
  if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenFrom(vrk::kColorBlack, 1.0f);
  return 1;
}

int32_t MapState::FinishExit() {
  switch (exitRequest_) {
    case kExitLeave:
      vrk::ClearWorldStateFlags(kLeaveFlag);
      if (PlayerStateStore* store = GetPlayerStateStore()) store->Capture();
      break;
    case kExitRestart:
      vrk::ClearWorldStateFlags(kRestartFlag);
      if (SaveManager* saves = SaveManager::Get()) saves->SetPendingOp(SaveManager::kRestoreOp);
      state_ = kRunning;
      break;
    default:
      vrk::ClearWorldStateFlags(kLeaveFlag);
      state_ = kRunning;
      break;
  }
  Log().Printf("Map \"%s\" finished (exit %d)\n", name_.GetText(), exitRequest_);
  exitRequest_ = kNoExit;
  return kStepFinished;
}

int32_t MapState::Update(float dt) {
  if (timerRunning_ && !vrk::GetWorldGateBit(0)) levelTime_ += dt;
  switch (state_) {
    case kLeavingByCinematic: {
      vrk::CinematicPlayer* player = vrk::GetCinematicPlayer();
      if (endCinematic_ != nullptr && player != nullptr && player->GetCurrent() == endCinematic_) return kStepBusy;
      endCinematic_ = nullptr;
      vrk::ClearWorldStateFlags(kLeaveFlag);
      if (PlayerStateStore* store = GetPlayerStateStore()) store->Capture();
      Log().Printf("Map \"%s\" finished (exit %d, end cinematic over)\n", name_.GetText(), exitRequest_);
      exitRequest_ = kNoExit;
      return kStepFinished;
    }
    case kLeavingByFade: {
      HUDManager* hud = HUDManager::Get();
      if (hud != nullptr && hud->IsFading()) return kStepBusy;
      return FinishExit();
    }
    case kRunning:
      if (idleCountdown_ > 0.0f) {
        ControllerDevice* device = PadInput::GetDevice();
        if (device != nullptr && device->IsAnyInput()) {
          idleCountdown_ = GetIdleTimeout();
          return kStepRunning;
        }
        idleCountdown_ -= dt;
        if (idleCountdown_ <= 0.0f) {
          idleCountdown_ = 0.0f;
          UIEventRegistry::Dispatch(kIdleTimeoutEvent);
        }
      }
      return kStepRunning;
    default:
      return kStepRunning;
  }
}

}  // namespace sp
