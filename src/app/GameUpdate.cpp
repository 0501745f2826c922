// The per-frame update and draw pass. Update runs its steps in a fixed
// order; some are held back while the game is paused or in a cinematic,
// decided by the nine world gate bits.
#include <cstdint>

#include "anim/AnimManager.h"
#include "app/PlayerRunLog.h"
#include "app/GameApplication.h"
#include "app/ProgramParts.h"
#include "app/ControllerMonitor.h"
#include "app/StepTrace.h"
#include "cinematics/CameraManager.h"
#include "game/core/MapManager.h"  // radar
#include "cinematics/CameraShake.h"
#include "cinematics/CameraSystem.h"
#include "cinematics/CinematicPlayer.h"
#include "collision/CollisionSystem.h"
#include "foundation/GarbageCollector.h"
#include "game/core/GameCreatureList.h"
#include "game/core/GameFrame.h"
#include "game/core/GameObjectLists.h"
#include "game/support/AttachmentManager.h"
#include "game/support/DistanceEffectManager.h"
#include "game/core/GameSounds.h"
#include "game/support/ImpactEffectManager.h"
#include "platform/ControllerManager.h"
#include "platform/FileSystem.h"
#include "platform/RumbleManager.h"
#include "platform/ValueGraph.h"
#include "render/effects/EffectManager.h"
#include "render/screen/FullScreenEffect.h"
#include "render/device/RenderDevice.h"
#include "ui/HUDManager.h"
#include "ui/UIEventRegistry.h"
#include "vrkSound/SoundManager.h"
#include "world/models/BendyWave.h"  // environment
#include "world/cells/CellClock.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellScheduler.h"
#include "world/models/MaterialAnim.h"
#include "world/models/ModelSetStreamer.h"
#include "world/creatures/CreatureComponents.h"  // creatures
#include "world/creatures/CreatureFactoryGroups.h"
#include "world/creatures/CreatureInstancing.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureLists.h"
#include "world/regions/RegionRegistry.h"
#include "world/regions/RegionType.h"
#include "world/models/RenderAnimTrack.h"
#include "world/environment/TimeGroups.h"
#include "world/services/WorldDeferredStep.h"
#include "world/environment/WorldEffectsService.h"
#include "world/services/WorldHandlerList.h"
#include "world/environment/WorldRenderState.h"
#include "world/services/WorldState.h"
// World view drawing and the world environment.
#include "render/device/CameraView.h"
#include "world/cells/CellGroup.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldEnvironment.h"
#include "world/environment/WorldView.h"
// ---- vision mode ----
#include "render/screen/WorldLook.h"
#include "world/environment/VisionMode.h"
// ---- end of vision mode ----

namespace {

// What every step of a frame is given.
struct FrameStep {
  GameApplication* app;
  float dt;        // the frame's time
  float scaled;    // dt scaled by the world's time scale (time group 0)
  uint32_t gates;  // the world gate bits
};

constexpr uint32_t Gate(int bit) { return 1u << bit; }

struct UpdateStep {
  const char* name;
  // Held back while every one of these gate bits is set (0: never).
  uint32_t heldBy;
  void (*run)(const FrameStep& step);
};

program::SessionSystems& Session() { return *program::Installed().session; }

void UpdateCameras(float scaled);  // cameras: below

// The steps of Update, in order.
const UpdateStep kUpdateSteps[] = {
    {"FullScreenEffectManager::ClearActive", 0,
     [](const FrameStep&) {
       vrk::FullScreenEffectManager::ClearActive();
       // ---- vision mode: the ambient effects' share starts each frame whole ----
       vrk::SetAmbientEffectShare(1.0f);
       // ---- end of vision mode ----
     }},
    {"ControllerManager::Update", 0,
     [](const FrameStep&) {
       if (ControllerManager* manager = GetControllerManager()) manager->Update();
     }},
    {"UpdateFlagCarrierSoundRegister", 0, [](const FrameStep&) { UpdateFlagCarrierSoundRegister(Session().InSession()); }},
    {"SoundManager::Update", 0,
     [](const FrameStep&) {
       // Also sends the frame's SPU2 commands to audiodrv in one message.
       if (vrk::SoundManager* manager = vrk::GetSoundManager()) manager->Update();
     }},
    {"PrepareCreaturesForTick", 0, [](const FrameStep& s) { vrk::PrepareCreaturesForTick(1, s.dt); }},
    {"UpdateGameClock", 0,
     [](const FrameStep& s) {
       g_gameClock += s.dt;
       g_lastTimeStep = s.dt;
     }},
    {"NetObjectManager::Update", 0, [](const FrameStep& s) { Session().UpdateNetObjects(s.dt); }},
    // The program's own gameplay services (campaign's turn queue).
    {"ProgramGameplay::Update", Gate(0),
     [](const FrameStep& s) {
       if (auto update = program::Installed().gameplayUpdate) update(s.scaled);
     }},
    {"ImpactEffectManager::Update", Gate(3) | Gate(4), [](const FrameStep& s) { ImpactEffectManager::Update(s.scaled); }},
    {"RumbleManager::Update", 0,
     [](const FrameStep& s) {
       if (RumbleManager* manager = GetRumbleManager()) manager->Update(s.dt);
     }},
    {"CameraManager::Update", 0,
     [](const FrameStep& s) {
       // Camera shake, with the real frame time (it scales it itself).
       if (vrk::CameraShakeManager* shake = vrk::CameraShakeManager::Get()) shake->Update(s.dt);
     }},
    {"UpdateMemoryCards", 0,
     [](const FrameStep&) {
       if (FileSystem* fs = GetFileSystem()) fs->UpdateMemoryCards();
     }},
    {"ClearHitTable", 0, [](const FrameStep&) { ClearHitTable(); }},
    {"UIEventRegistry::Update", 0, [](const FrameStep& s) { UIEventRegistry::Update(s.dt); }},
    {"ScriptManager::Update", Gate(0),
     [](const FrameStep& s) { vrk::ScriptManager::Update(s.app->GetScriptVM(), s.scaled); }},
    {"AnimManager::Update", 0, [](const FrameStep& s) { vrk::AnimManager::Update(s.scaled); }},
    // cinematic player: steps the cinematics by the scaled frame time
    {"CinematicPlayer::Update", 0,
     [](const FrameStep& s) {
       if (vrk::CinematicPlayer* player = vrk::GetCinematicPlayer()) player->Update(s.scaled);
     }},
    {"ProcessCreatures", 0,
     [](const FrameStep&) {
       vrk::ProcessCreatures();
       LogPlayerActions();  // the run's log of the player's states and shots
     }},
    {"UpdateGameObjectProcessList", Gate(0), [](const FrameStep& s) { UpdateGameObjectProcessList(s.scaled); }},
    {"DistanceEffectManager::Update", 0,
     [](const FrameStep& s) {
       if (DistanceEffectManager* manager = DistanceEffectManager::Get()) manager->Update(s.scaled);
     }},
    {"AttachmentManager::Update", 0,
     [](const FrameStep& s) {
       if (AttachmentManager* manager = AttachmentManager::Get()) manager->Update(s.scaled);
     }},
    {"ValueGraph::UpdateAll", 0, [](const FrameStep& s) { vrk::ValueGraph::UpdateAll(s.dt); }},
    {"AdvanceCellClock", Gate(0) | Gate(2), [](const FrameStep& s) { vrk::AdvanceCellClock(s.scaled); }},
    {"CollisionSystem::Update", 0, [](const FrameStep& s) { vrk::CollisionSystem::Update(s.dt); }},
    {"WorldRenderState::Update", 0,
     [](const FrameStep& s) {
       if (vrk::WorldRenderState* state = vrk::WorldRenderState::Get()) state->Update(s.dt);
       // creatures: the next third of the lit creatures may relight
       vrk::AdvanceLightingFrame(s.dt);
       vrk::AdvanceRenderAnimTime(s.dt);  // the clock of every render-animation track
       // ---- environment: the bend vectors of bendy geometry ----
       if (vrk::BendyWaves* waves = vrk::BendyWaves::Get()) waves->Tick(s.dt);
       // ---- end of environment ----
     }},
    {"UpdateWorldEffectsService", 0, [](const FrameStep& s) { vrk::UpdateWorldEffectsService(s.scaled); }},
    {"WaveAnimationManager::Update", 0, [](const FrameStep& s) { vrk::GetWaveAnimationManager().Update(s.dt); }},
    {"WorldEnvironment::Update", 0,
     [](const FrameStep& s) {
       if (vrk::WorldEnvironment* environment = vrk::WorldEnvironment::Get()) environment->Update(s.dt);
       // ---- vision mode: its effects, overlays and flashes ----
       if (vrk::VisionMode* vision = vrk::VisionMode::Get()) vision->Tick(s.dt);
       // ---- end of vision mode ----
     }},
    {"EndOfTickCreatures", 0, [](const FrameStep& s) { vrk::EndOfTickCreatures(s.gates); }},
    {"UpdateGameCreatureList", Gate(0), [](const FrameStep& s) { UpdateGameCreatureList(s.scaled); }},
    {"PlayerTags::Update", 0, [](const FrameStep& s) { program::Installed().rules->UpdatePlayerTags(s.scaled); }},
    {"HUDManager::Update", Gate(8),
     [](const FrameStep& s) {
       // ---- radar: the map manager's projection around the viewer ----
       if (MapManager* map = MapManager::Get()) map->UpdateView();
       // ---- end of radar ----
       // The program's HUD modes (front end, pause menu) step with the HUD.
       if (program::Installed().hudModeStep != nullptr && HUDManager::Get() != nullptr)
         program::Installed().hudModeStep(s.dt);
       if (HUDManager* hud = HUDManager::Get()) hud->Update(s.dt);
     }},
    {"EvaluateHitTable", 0, [](const FrameStep&) { EvaluateHitTable(); }},
    {"Network::Update", 0, [](const FrameStep& s) { Session().UpdateNetwork(s.dt); }},
    {"NetObjectManager::EndOfFrame", 0, [](const FrameStep&) { Session().EndNetObjectsFrame(); }},
    {"EffectManager::Update", Gate(3) | Gate(4), [](const FrameStep& s) { vrk::EffectManager::Update(s.scaled); }},
    {"CameraManager::Update2", 0, [](const FrameStep& s) { UpdateCameras(s.scaled); }},
    {"RunWorldDeferredStep", Gate(0),
     [](const FrameStep&) {
       if (vrk::GetWorldUpdateGate() == 0) vrk::RunWorldDeferredStep();
     }},
    {"GameEndOfFrame", 0, [](const FrameStep&) { GameEndOfFrame(); }},
    {"StepWorldStreaming", 0,
     [](const FrameStep&) {
       vrk::UpdateRegionDump();
       vrk::CellScheduler::UpdateFrame();
       vrk::CellGroupManager::Update();
       if (vrk::ModelSetStreamer* streamer = vrk::ModelSetStreamer::Get()) streamer->Update();
     }},
    {"GarbageCollector::Step", 0,
     [](const FrameStep&) {
       if (vrk::GarbageCollector* gc = vrk::GarbageCollector::Get()) {
         gc->StartCycle();
         gc->Step(30);
       }
     }},
    {"UpdateCreatureInstancing", Gate(0) | Gate(2), [](const FrameStep& s) { vrk::UpdateCreatureInstancing(s.scaled); }},
    {"GameObjectLists::Update", 0, [](const FrameStep& s) { GameObjectLists::Update(s.scaled); }},
    {"UpdateCreatureFactoryGroups", 0, [](const FrameStep& s) { vrk::UpdateCreatureFactoryGroups(s.scaled); }},
    {"QueryWorldRenderStats", 0, [](const FrameStep&) { vrk::QueryWorldRenderStats(); }},
    {"ControllerMonitor::Update", 0,
     [](const FrameStep& s) {
       if (ControllerMonitor* monitor = ControllerMonitor::Get()) monitor->Update(s.dt);
     }},
};

// ---- cameras: the main view follows the current camera ----
// The player in the world looks through its own camera (the player seat,
// which takes index 0). A level without one is seen through the fly camera: at level
// start it takes the frame of the level's first placed camera (of the world
// scene's cell groups), so that the level is seen from where its designer
// placed the view, and holds it.
const vrk::CameraView* FindLevelCamera() {
  vrk::CellGroupManager* manager = vrk::CellGroupManager::Get();
  vrk::Scene* scene = vrk::Scene::Get();
  if (!manager || !scene) return nullptr;
  for (const auto& entry : manager->GetGroups()) {
    vrk::CellGroup* group = entry.second;
    if (group->GetScene() != scene) continue;
    if (const vrk::CameraView* camera = group->GetFirstCamera()) return camera;
  }
  return nullptr;
}

// The level camera whose frame the current camera took last.
const vrk::CameraView* s_levelCameraTaken = nullptr;

// The designer's view stays put: the pad does not fly it away (selecting
// camera 0 again gives the fly camera its pad back).
void HoldLevelView(vrk::Creature* camera) {
  vrk::CameraInputPayload input;
  camera->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraInput, vrk::CreatureMessage::kModeTargeted, &input));
}

// Hands a newly loaded level camera's frame to the current camera; true
// when it did.
bool TakeLevelCamera() {
  const vrk::CameraView* level = FindLevelCamera();
  vrk::CameraManager* cameras = vrk::CameraManager::Get();
  vrk::Creature* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (level == nullptr || level == s_levelCameraTaken || camera == nullptr) return false;
  // Only the fly camera takes it: the player's own camera stays the
  // player's, and a cinematic that took the view at level start (an intro)
  // holds the cinematic camera, so the level's frame waits for the camera it
  // gives back.
  if (cameras->GetCurrentIndex() != vrk::CameraManager::kFlyCamera || camera != cameras->GetFlyCamera()) return false;
  s_levelCameraTaken = level;
  vrk::Vector3 position, angles;
  vrk::FrameToCameraAngles(level->GetFrame(), position, angles);
  vrk::CameraFramePayload frame;
  frame.position = vrk::Vector4(position.x, position.y, position.z, 1.0f);
  frame.angles = vrk::Vector4(angles.x, angles.y, angles.z, 0.0f);
  camera->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraSetFrame, vrk::CreatureMessage::kModeTargeted, &frame));
  HoldLevelView(camera);
  return true;
}

// The camera that shows a level camera's frame comes back from a cinematic
// (which selects it again and so gives the fly camera its pad back): the
// designer's view stays put there too.
void KeepLevelViewAfterCinematic() {
  static int32_t s_previousIndex = -1;
  vrk::CameraManager* cameras = vrk::CameraManager::Get();
  const int32_t index = cameras ? cameras->GetCurrentIndex() : -1;
  const bool returned = s_previousIndex == vrk::CameraManager::kCinematicCamera && index != s_previousIndex;
  s_previousIndex = index;
  if (!returned || s_levelCameraTaken == nullptr) return;
  if (vrk::Creature* camera = cameras->GetCurrentCamera()) HoldLevelView(camera);
}

void UpdateCameras(float scaled) {
  TakeLevelCamera();
  KeepLevelViewAfterCinematic();
  if (vrk::CameraSystem* cameras = vrk::CameraSystem::Get()) cameras->Update(scaled);
  // ---- flares: the world's active camera creature follows the current
  // camera (lens flares, blob shadows and simulation culling read it) ----
  const vrk::CameraManager* manager = vrk::CameraManager::Get();
  vrk::SetActiveCameraCreature(manager ? manager->GetCurrentCamera() : nullptr);
  // ---- end of flares ----
}

// The world through the main view. A level camera that arrived after this
// frame's update places the view at once.
void DrawMainView(PS2RenderDevice* device) {
  device->SetView(PS2RenderDevice::View());
  vrk::CameraSystem* cameras = vrk::CameraSystem::Get();
  if (cameras == nullptr) return;
  if (TakeLevelCamera()) cameras->Update(0.0f);
  cameras->Draw(device);
}
// ---- end of cameras ----

// The world gate bits of this frame (bit i: gate bit i).
uint32_t ReadWorldGates() {
  uint32_t gates = 0;
  for (int i = 0; i < vrk::kNumWorldGateBits; ++i)
    if (vrk::GetWorldGateBit(i)) gates |= 1u << i;
  return gates;
}

}  // namespace

void GameApplication::Update(float dt) { RunUpdateSteps(dt, ReadWorldGates()); }

void GameApplication::RunUpdateSteps(float dt, uint32_t gates) {
  const FrameStep step{this, dt, dt * vrk::GetTimeGroupScale(0), gates};
  for (const UpdateStep& s : kUpdateSteps) {
    if (s.heldBy != 0 && (gates & s.heldBy) == s.heldBy) continue;
    app::NoteStep(s.name);
    s.run(step);
  }
}

void GameApplication::Render(float dt) {
  PS2RenderDevice* device = GetRenderDevice();
  if (!device) return;
  device->BeginFrame(dt);
  vrk::g_worldDrawCounter = 0;
  DrawMainView(device);
  // Attached effects and sounds follow their creatures as just drawn.
  vrk::UpdateAttachments();
  // cinematic player: the running cinematic's actor models
  if (vrk::CinematicPlayer* player = vrk::GetCinematicPlayer()) player->Draw();
  vrk::DrawWorldHandlers(device);
  vrk::EffectManager::Draw(device);
  // ---- vision mode: marked creatures and overlays through the main camera ----
  if (vrk::VisionMode* vision = vrk::VisionMode::Get()) {
    vrk::CameraSystem* cameras = vrk::CameraSystem::Get();
    vrk::CameraManager* manager = cameras != nullptr ? cameras->GetManager() : nullptr;
    vision->Draw(0, manager != nullptr ? manager->GetMainView() : nullptr);
  }
  // ---- end of vision mode ----
  // Full-screen effects: the pre-pass before the first flush, the main pass
  // after the game's own drawing.
  vrk::FullScreenEffectManager* fullScreenEffects = vrk::FullScreenEffectManager::Get();
  if (fullScreenEffects) fullScreenEffects->DrawPrePass(device);
  device->FlushDrawLists();
  DrawLoadoutModels(device);
  // The first-person view goes before the world effects, or after them when
  // the service asks for it late.
  // Its pass is flushed before the next view restarts the draw lists, which
  // would drop what it filed.
  const bool lateView = vrk::GetWorldEffectsLateView() != 0;
  if (!lateView) {
    DrawPlayerView(device);
    device->FlushDrawLists();
  }
  if (fullScreenEffects) fullScreenEffects->Draw(device);
  // End of the full-screen effects' passes.
  vrk::DrawWorldEffectsService(device);
  if (lateView) {
    DrawPlayerView(device);
    device->FlushDrawLists();
  }
  if (HUDManager* hud = HUDManager::Get()) hud->Render(device);
  // The 2D view of the overlay: 640 x 480 from the current camera, drawn
  // over the picture (no clear).
  PS2RenderDevice::View overlay;
  overlay.clearKind = 0;
  device->SetView(overlay);
  Session().DrawNetworkOverlay();
  device->FlushDrawLists();
  vrk::QueryWorldPostDrawStats();
  device->EndFrame();
}
