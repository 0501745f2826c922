// The game's start-up and shutdown: every system in its fixed order. Each
// entry of the two tables is one step, named for the observer of
// app/StepTrace.h; shutdown's full garbage collections are steps of their own.
#include "anim/AnimManager.h"
#include "anim/BsdFile.h"
#include "anim/BsdFileType.h"
#include "app/GameApplication.h"
#include "app/ControllerMonitor.h"
#include "app/GameInput.h"
#include "app/GameStartup.h"
#include "app/GameWorldStateListener.h"
#include "app/MapList.h"
#include "app/PlayServices.h"
#include "app/PowerOffHandler.h"
#include "app/ProgramOptions.h"
#include "app/ProgramParts.h"
#include "app/StepTrace.h"
#include "cinematics/CameraManager.h"
#include "cinematics/CinematicPlayer.h"
#include "cinematics/CineData.h"
#include "cinematics/CineDataType.h"
#include "collision/CollisionSystem.h"
#include "collision/PresetShapes.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/GarbageCollector.h"
#include "foundation/Timer.h"
#include "game/objects/BroadcastGroups.h"  // the game's notification groups
#include "game/planner/ProximitySensor.h"  // the game's trigger set
#include "game/objects/GameSurfaces.h"  // the surface database
#include "game/support/AttachmentManager.h"
#include "game/support/BlobShadowManager.h"
#include "game/support/DistanceEffectManager.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/support/GameAnimFunctionRegistry.h"
#include "game/support/GameNet.h"
#include "game/cinematics/GameCamera.h"
#include "game/core/MapManager.h"  // the map's plan and the radar
#include "game/cinematics/GameCameraSystem.h"  // the game camera system
#include "game/cinematics/GameCinematicHost.h"  // cinematic host
#include "game/core/GameCreatureList.h"
#include "game/core/GameDatabases.h"
#include "game/core/GameFrame.h"
#include "game/core/GameObjectLists.h"
#include "game/GameRegistrations.h"
#include "game/core/GameResourceTypes.h"
#include "game/core/PlayerLoadout.h"
#include "game/core/GameOptions.h"
#include "game/menus/ControlsScreen.h"
#include "game/menus/FrontEndEvents.h"
#include "game/menus/OptionsScreen.h"
#include "game/menus/ScreenSets.h"
#include "game/core/GameTuneRecords.h"
#include "game/core/GameUIDefaults.h"
#include "game/support/ImpactEffectManager.h"
#include "game/support/Objectives.h"  // objectives
#include "game/core/MovieQueue.h"  // movie queue
#include "game/core/LevelInfo.h"
#include "game/planner/PlannerModule.h"
#include "platform/ChunkFileLoader.h"
#include "platform/ControllerManager.h"
#include "platform/FileSystem.h"
#include "platform/LzssStream.h"
#include "platform/PadInput.h"
#include "platform/ResourcePaths.h"
#include "platform/RumbleManager.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "render/movies/MoviePlayer.h"  // movie player
#include "render/device/RenderDevice.h"
#include "render/textures/TexFontType.h"
#include "render/textures/PixmapManager.h"
#include "render/device/Vu1ProgramCache.h"
#include "game/hud/PlayerHUD.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"
#include "ui/UINames.h"
#include "ui/UIPackage.h"
#include "ui/UIScreens.h"
#include "ui/UIStyleSheet.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "world/models/AnimatedRenderInstances.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellHelper.h"
#include "world/models/BendyWave.h"  // environment
#include "world/creatures/EnvironmentBehaviors.h"  // environment
#include "world/cells/CellScheduler.h"
#include "world/models/ModelTextureView.h"
#include "world/environment/RenderRequest.h"
#include "world/models/MaterialAnim.h"
#include "world/cells/CellSpline.h"
#include "world/cells/TerrainModel.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/creatures/LineOfSight.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureModifiers.h"
#include "world/creatures/CreatureInstancing.h"
#include "world/scripts/EngineNatives.h"
#include "world/models/ModelDataType.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/RegionKeeper.h"
#include "world/regions/RegionRegistry.h"
#include "world/regions/RegionType.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldEffectsService.h"
#include "world/environment/WorldEnvironment.h"
#include "world/services/WorldHandlerList.h"
#include "world/services/WorldLookups.h"
#include "world/environment/WorldRenderState.h"
#include "world/services/WorldServiceTable.h"
#include "world/services/WorldServices.h"
#include "world/services/WorldState.h"
#include "game/vehicles/VehicleClaims.h"  // vehicle claims
#include "game/objects/NetObjects.h"  // the vehicles' DOs

namespace {

using StartupStep = app::Step<void (*)(GameApplication&)>;

vrk::CommandLine* Options() { return vrk::CommandLine::s_instance; }

bool IntOptionSet(const char* name) { return Options() && Options()->GetInt(vrk::Symbol(name), 0) != 0; }

const program::Parts& Parts() { return program::Installed(); }

// A full garbage collection.
void Collect() {
  if (vrk::GarbageCollector* gc = vrk::GarbageCollector::Get()) gc->Collect();
}

// Ends every chunk-file load still in progress, so that no loader hands a
// chunk to a resource type that is about to go. Each loader leaves the
// manager's list as it closes; its owner still deletes it.
void CloseChunkLoaders() {
  StreamManager* manager = GetStreamManager();
  if (!manager) return;
  while (manager->GetLoaderCount() > 0) {
    const int before = manager->GetLoaderCount();
    manager->GetLoader(0)->Close();
    if (manager->GetLoaderCount() >= before) break;
  }
}

// What the world services' second callback does: nothing.
void IgnoreWorldServiceCall() {}

// The online events that start-up registers between the front end's and
// the leave-match events; they open without a handler of their own until
// the online screens that answer them are built.
constexpr int32_t kStartupUIEvents[] = {1102, 509};

// Objects of the game that start-up makes and shutdown deletes.
BlockingVolumeManager* s_blockingVolumes[2] = {};
GameCollisionShape* s_collisionShapes[3] = {};

template <class T, size_t N>
void DeleteEach(T* (&objects)[N]) {
  for (T*& object : objects) {
    delete object;
    object = nullptr;
  }
}

template <size_t N>
void RunSteps(GameApplication& app, const StartupStep (&steps)[N]) {
  for (const StartupStep& step : steps) {
    app::NoteStep(step.name);
    step.run(app);
  }
}

}  // namespace

int GameApplication::Init() {
  static const StartupStep kSteps[] = {
      {"CreateFileSystem",
       [](GameApplication&) {
         CreateFileSystem();
         LzssStream::Install();  // the decoder of compressed streams
         if (FileSystem* fs = GetFileSystem(); fs != nullptr && Parts().memoryCardPorts > 0)
           fs->MountMemoryCards(Parts().memoryCardPorts);
       }},
      {"RegisterGameMemoryCategories", [](GameApplication&) { RegisterGameMemoryCategories(); }},
      {"LoadGameIni", [](GameApplication& a) { LoadGameIni(a); }},
      {"OpenLogFile",
       [](GameApplication&) {
         OpenLogFile();
         program::WarnOfUnknownOptions();  // as soon as the log can keep it too
       }},
      {"TimerDisplay::Create", [](GameApplication&) { vrk::TimerDisplay::Create(); }},
      {"GarbageCollector::Create", [](GameApplication&) { vrk::GarbageCollector::Create(); }},
      {"CreateStreamManager",
       [](GameApplication&) {
         CreateStreamManager();
         IsOptionBSet();
       }},
      {"CreateScene", [](GameApplication&) { vrk::CreateScene(); }},
      {"SetUpLocale", [](GameApplication&) { SetUpLocale(vrk::RegionLoadingEnabled()); }},
      {"LevelInfo::Init", [](GameApplication& a) { LevelInfo::Init(a.level_); }},
      // The script manager: the script VM with the "bscripts" and "bpackage"
      // types.
      {"CreateScriptManager",
       [](GameApplication& a) {
         a.scriptVM_ = new vrk::ScriptVM();
         vrk::RegisterEngineNativeTypes();
       }},
      {"RegisterScriptClasses", [](GameApplication&) { RegisterScriptClasses(); }},
      {"CreateWorldRenderState", [](GameApplication&) { vrk::CreateWorldRenderState(); }},
      {"CreateTextureType",
       [](GameApplication&) {
         vrk::CreateTextureType();
         vrk::CreateTexFontType();
         vrk::InitTextEscapes();
       }},
      // Double-buffered, a frame every second VBlank; the device uploads the
      // resident VU1 code as it is made, and its frames make programs
      // resident through the program cache.
      {"CreateRenderDevice",
       [](GameApplication&) {
         InstallVU1ProgramCache();
         if (PS2RenderDevice* device = CreateRenderDevice(false, 0xF000)) {
           device->SelectDisplayMode(1);
           device->SetFrameInterval(2);
         }
       }},
      {"MountGameArchive", [](GameApplication&) { MountGameArchive(); }},
      {"ShowStartScreens", [](GameApplication&) { ShowStartScreens(1.0f); }},
      {"ModelManager::Create",
       [](GameApplication&) {
         vrk::ModelManager::Create();
         vrk::CreateModelDataType(false);
       }},
      {"CollisionSystem::Create",
       [](GameApplication&) {
         vrk::CollisionSystem::Create();
         vrk::CreatePresetShapes();
       }},
      {"AnimManager::Create",
       [](GameApplication&) {
         vrk::CreateAnimManager(new GameAnimFunctionRegistry());
         game::MovieQueue::Create();  // the one movie player with the game's movie queue
       }},
      {"CreateEffectManagers", [](GameApplication&) { CreateEffectManagers(); }},
      {"StringTableType::Create", [](GameApplication&) { vrk::StringTableType::Create(); }},
      {"CreateWorldServiceTable", [](GameApplication&) { vrk::CreateWorldServiceTable(); }},
      {"CellGroupManager::Create",
       [](GameApplication&) {
         vrk::CellGroupManager::Create(IntOptionSet("streamcells") && vrk::RegionLoadingEnabled());
         vrk::CellScheduler::Create();
         vrk::CellScheduler::Enable();
         // Sounds find their way through the loaded cells' portals.
         vrk::CellManager::Create();
         // The world environment and the attribute names cells are read with.
         vrk::CreateWorldEnvironment();
         vrk::InternWorldAttributeNames();
         // The world view's model texture views and render requests.
         vrk::ModelTextureViews::Create();
         vrk::RenderRequestSet::Create();
         vrk::SplineList::Create();
         // Terrain render data reach the cells' models and markers through it.
         vrk::CreateTerrainModelType();
       }},
      {"StartSoundManager", [](GameApplication&) { StartSoundManager(); }},
      {"CreateSceneAuxTable", [](GameApplication&) { vrk::CreateSceneAuxTable(); }},
      // Tune records name animation data, creature factories, models, cell
      // groups, sounds and cinematic data: their lookups come with the types.
      {"CreateEtpDataType",
       [](GameApplication&) {
         vrk::InstallAnimTuneLookups();
         vrk::InstallWorldTuneLookups();
         vrk::InstallSoundTuneLookups();
         vrk::InstallCinematicsTuneLookups();
         vrk::CreateEtpDataType();
         vrk::CreateCineDataType();
         vrk::CreateTuneDataType();
         vrk::CreateDefIntroType();
       }},
      {"CreateGameCreatureList",
       [](GameApplication&) {
         CreateGameCreatureList();
         vrk::CreateBsdFileType();
         vrk::CreateWorldHandlerList();
         vrk::CreateRegionType();
         game::GameNetChunkHandler::Create();  // "gamenet" region chunks
       }},
      {"MapList::Create", [](GameApplication&) { MapList::Create(); }},
      {"CreateObjectVsLoadoutType", [](GameApplication&) { ObjectVsLoadoutType::Create(); }},
      {"BehaviorRegistry::Create",
       [](GameApplication&) {
         vrk::BehaviorRegistry::Create();
         vrk::RegisterEngineBehaviors();
         vrk::RegisterCameraBehaviors();  // cameras: the fly camera's behaviour
         // The program's own classes come before the shared table, whose
         // stand-ins for them (the do-nothing "toplevelai" of skirmish)
         // would otherwise keep the names.
         if (Parts().registerProgramBehaviors != nullptr) Parts().registerProgramBehaviors();
         RegisterGameBehaviors();
         SetTriggerProximitySet(new ProximitySet());  // mines find the player through it
       }},
      {"PlannerModule::Init", [](GameApplication&) { PlannerModule::Create(); }},
      {"SetupOption",
       [](GameApplication&) {
         if (PS2RenderDevice* device = GetRenderDevice()) device->SetupOption(1.0f, 1.0f, 1.0f);
       }},
      {"SelectSaveFolderName", [](GameApplication&) { SelectSaveFolderName(); }},
      // The creature passes count frames with the frame loop.
      {"CreatureFactoryType::Create",
       [](GameApplication&) {
         vrk::CreatureFactoryType::Create();
         vrk::ClearCreatureLists();
       }},
      {"UIEventRegistry::Create",
       [](GameApplication&) {
         ui_names::Init();
         UIEventRegistry::Create();
         UIDataStore::Create();
         CreateGameStubObject();
         PublishUIDefaults();
       }},
      // What the code bigfile gives the resource types stays loaded.
      {"LoadCodeBigFile",
       [](GameApplication&) {
         vrk::SetResourceLoadFlag(1);
         vrk::LoadNamedBigFile(Parts().codeBigFile);
         vrk::LoadNamedBigFileRegions();  // the regions it brought, with their creatures
       }},
      {"StartControllers",
       [](GameApplication&) {
         PadInput::Create(0);
         ControllerConfig::Load();
         CreateControllerManager();
         GameInput::Create(ControllerConfig::GetStickLayout(), ControllerConfig::GetButtonLayout());
         GameOptions::Create();
         GameOptions::SetDefaults();
         GameOptions::Apply();
       }},
      {"BlobShadowManager::Create",
       [](GameApplication&) {
         BlobShadowManager::Create();
         CreateGameCamera();
         vrk::CreateCinematicCameraType();
       }},
      {"CreateCinematicEventHandler",
       [](GameApplication& a) {
         // The game's cinematic host, with the program's mission behind it.
         a.cinematicHost_ = new GameCinematicHost(Parts().cinematicMission);
         vrk::CinematicPlayer::SetEventHandler(a.cinematicHost_);
         // cinematic player: created with the game's cinematic handler
         vrk::InitCinematicPlayer();
       }},
      {"CreateWorldStateListener",
       [](GameApplication& a) {
         a.worldStateListener_ = new GameWorldStateListener();
         vrk::g_worldStateListener = a.worldStateListener_;
       }},
      {"LoadUIColours", [](GameApplication&) { LoadUIColours(); }},
      {"FinishGameSetUp",
       [](GameApplication& a) {
         FinishGameSetUp(a);
         StartPlayServices();  // play settings
       }},
      {"CreateRegionKeeper",
       [](GameApplication&) {
         vrk::CreateRegionKeeper();
         CreateRumbleManager();
         // ---- environment: the keeper's world settings and the bendy waves ----
         vrk::ApplyRegionKeeperSettings();
         vrk::BendyWaves::Create();
         // ---- end of environment ----
       }},
      {"CreateWorldEffectsService",
       [](GameApplication&) {
         vrk::CreateWorldEffectsService();
         Parts().rules->CreateProfileStore();
       }},
      {"SetCardRemovedCallback",
       [](GameApplication&) {
         if (FileSystem* fs = GetFileSystem()) fs->SetCardRemovedCallback(Parts().rules->GetCardRemovedCallback());
       }},
      {"ImpactEffectManager::Create",
       [](GameApplication&) {
         ImpactEffectManager::Create();
         game::CreateGameCameraSystem();  // the game camera system
         GameSurfaceDatabase::Create();
         ArmorDatabase::Create();
         MapManager::Create();  // the map's plan and the radar
         CreateDamageTable();
         // ---- objectives ----
         game::ObjectivesChunkHandler::Create();
         game::ObjectiveManager::Create();
         // ---- end of objectives ----
         game::CreatureNameMap::Create();  // vehicle claims
       }},
      {"CreateBlockingVolumes",
       [](GameApplication&) {
         for (BlockingVolumeManager*& manager : s_blockingVolumes) manager = new BlockingVolumeManager();
         SetBlockingVolumeManager(s_blockingVolumes[0]);  // the creatures' manager is the planner's
         for (GameCollisionShape*& shape : s_collisionShapes) shape = new GameCollisionShape();
       }},
      {"CreateWorldServices",
       [](GameApplication&) {
         vrk::CreateWorldServices();
         if (vrk::WorldServices* services = vrk::WorldServices::Get()) services->SetCallback(1, &IgnoreWorldServiceCall);
         vrk::CreateCreatureInstancing();
         vrk::CreateCellHelper();
       }},
      {"CreateGameObjectLists",
       [](GameApplication&) {
         CreateGameObjectLists();
         ObjectVsLoadout::RegisterResourceType();
         LoadoutType::Create();
         CreateLoadoutModelTable();
         AttachmentManager::Create();
         DistanceEffectManager::Create();
         MapManager::Create();
         CreatureNameMap::Create();
       }},
      {"CreateHUDTagTable",
       [](GameApplication&) {
         CreateHUDTagTable();
         Parts().rules->CreatePlayerTags();
       }},
      {"ControllerMonitor::Create", [](GameApplication&) { ControllerMonitor::Create(); }},
      // UI packages load with the HUD's bigfile: their type comes first.
      {"RegisterHUDTypes",
       [](GameApplication&) {
         UIPackageType::Create();
         RegisterHUDTypes();
         OptionsScreen::Register();
         ControlsScreen::Register();
         if (Parts().registerProgramHUDTypes != nullptr) Parts().registerProgramHUDTypes();
       }},
      // The network singleton (front end unless "b" or a level), the map
      // state and the online flow.
      {"Network::Create",
       [](GameApplication& a) {
         Parts().session->CreateNetwork(!IsOptionBSet() && a.level_.name.IsEmpty());
         Parts().mapState->Create();
         Parts().session->CreateFrontEnd();
       }},
      {"LoadHUDBigFile",
       [](GameApplication&) {
         vrk::UnloadNamedBigFile();
         vrk::SetResourceLoadFlag(0);
         vrk::SetResourceLoadFlag(1);
         vrk::LoadNamedBigFile(Parts().hudBigFile);
       }},
      {"HUDManager::Create",
       [](GameApplication&) {
         HUDManager::Create();
         // The style sheet and the HUD tune come with the HUD's bigfile.
         UIStyleSheet::Load();
         if (HUDManager* hud = HUDManager::Get()) hud->Init();
         // The player HUD's segments, shown while no screen is up.
         if (game::PlayerHUD::Instance().Init(Parts().playerHUDRecord)) game::PlayerHUD::Instance().Install();
         InGameScreens::SetDesc(Parts().inGameScreens);
         InGameScreens::Init();
         SharedScreens::Init();
         InGameMessages::Init();
       }},
      {"UIDialogs::Init",
       [](GameApplication&) {
         vrk::UnloadNamedBigFile();
         vrk::SetResourceLoadFlag(1);
         UIDialogs::Init();
         InitUIKeyboard();
         vrk::SetResourceLoadFlag(0);
       }},
      {"UIEventRegistry::Register",
       [](GameApplication&) {
         FrontEndEvents::Register();
         for (int32_t id : kStartupUIEvents) UIEventRegistry::Register(id, nullptr);
         LeaveMatchEvents::Register();
         InGameScreens::RegisterEvents();
         if (Parts().registerUIEvents != nullptr) Parts().registerUIEvents();
       }},
      {"ControllerConfig::Apply",
       [](GameApplication&) {
         if (!IsOptionBSet()) ControllerConfig::Apply();
       }},
      {"RunFirstStep", [](GameApplication& a) { a.RunFirstStep(); }},
      {"StartPlayback",
       [](GameApplication&) {
         const vrk::Symbol file = Options() ? Options()->GetSymbol(vrk::Symbol("playbackfile"), vrk::Symbol()) : vrk::Symbol();
         if (!file.IsEmpty()) PadInput::StartPlayback(file.GetText());
       }},
  };
  RunSteps(*this, kSteps);
  return 1;
}

void GameApplication::Shutdown() {
  static const StartupStep kSteps[] = {
      // cinematic player: stops every cinematic and is deleted
      {"CinematicPlayer::Shutdown", [](GameApplication&) { vrk::ShutdownCinematicPlayer(); }},
      {"DestroyGameStubObject", [](GameApplication&) { DestroyGameStubObject(); }},
      // The map state's player block (the map unloaded first) and manager.
      {"NetMapStateManager::Destroy",
       [](GameApplication& a) {
         a.ReleaseMap();
         Parts().mapState->Destroy();
       }},
      {"Collect", [](GameApplication&) { Collect(); }},
      {"DumpAllRegions", [](GameApplication&) { vrk::DumpAllRegions(); }},
      {"Collect", [](GameApplication&) { Collect(); }},
      // Loads in progress end before the types they feed go.
      {"ReleaseNamedBigFileSlot",
       [](GameApplication&) {
         CloseChunkLoaders();
         vrk::ReleaseNamedBigFileSlot();
       }},
      {"Collect", [](GameApplication&) { Collect(); }},
      // The online flow, then the network.
      {"Network::Destroy", [](GameApplication&) { Parts().session->Destroy(); }},
      {"UIKeyboard::Shutdown",
       [](GameApplication&) {
         // The screens still up (a dialog asking for the controller, say)
         // close while the records and colours they read are still there.
         if (HUDManager* hud = HUDManager::Get()) hud->ClearScreens();
         ShutdownUIKeyboard();
         UIDialogs::Shutdown();
         InGameMessages::Shutdown();
         SharedScreens::Shutdown();
         InGameScreens::Shutdown();
         ReleaseUIColours();
       }},
      {"HUDManager::Destroy",
       [](GameApplication&) {
         game::PlayerHUD::Destroy();
         HUDManager::Destroy();
         UIStyleSheet::Release();
         UIPackageType::Destroy();
       }},
      {"MPGame::Shutdown",
       [](GameApplication&) {
         StopPlayServices();  // play settings
         Parts().rules->Shutdown();
         GunAmmoList::Release();
       }},
      {"ClearDefaults",
       [](GameApplication& a) {
         a.ScriptDefaults().Clear();
         a.DefaultAssets().Clear();
       }},
      {"UIEventRegistry::Destroy",
       [](GameApplication&) {
         UIEventRegistry::Destroy();
         UIDataStore::Destroy();
       }},
      {"DeletePendingCreatures", [](GameApplication&) { vrk::DeletePendingCreatures(); }},
      {"Collect", [](GameApplication&) { Collect(); }},
      {"ControllerMonitor::Destroy", [](GameApplication&) { ControllerMonitor::Destroy(); }},
      {"DestroyPlayerTags",
       [](GameApplication&) {
         Parts().rules->DestroyPlayerTags();
         DestroyHUDTagTable();
         CreatureNameMap::Destroy();
         MapManager::Destroy();
         DistanceEffectManager::Destroy();
         AttachmentManager::Destroy();
         DestroyLoadoutModelTable();
         LoadoutType::Destroy();
         ObjectVsLoadout::UnregisterResourceType();
       }},
      {"DestroyWorldServices",
       [](GameApplication&) {
         vrk::DestroyWorldServices();
         vrk::DestroyWorldEffectsService();
         vrk::DestroyCreatureInstancing();
         DestroyGameObjectLists();
         vrk::DestroyCellHelper();
         DeleteEach(s_blockingVolumes);
         DeleteEach(s_collisionShapes);
         DestroyDamageTable();
         vrk::DestroySceneAuxTable();
         ArmorDatabase::Destroy();
         MapManager::Destroy();  // the map's plan and the radar
         // ---- objectives ----
         game::ObjectiveManager::Destroy();
         game::ObjectivesChunkHandler::Destroy();
         // ---- end of objectives ----
         game::CreatureNameMap::Destroy();  // vehicle claims
         game::NetObjectTable::Destroy();  // the vehicles' DOs
         game::BroadcastGroups::ClearAll();  // the game's notification groups
         GameSurfaceDatabase::Destroy();
         vrk::DestroyCameraManager();
         DestroyRumbleManager();
         ImpactEffectManager::Destroy();
       }},
      {"DestroyCinematicEventHandler",
       [](GameApplication& a) {
         vrk::CinematicPlayer::SetEventHandler(nullptr);
         delete a.cinematicHost_;  // the game's cinematic host
         a.cinematicHost_ = nullptr;
         vrk::DestroyCinematicCameraType();
         vrk::g_worldStateListener = nullptr;
         delete a.worldStateListener_;
         a.worldStateListener_ = nullptr;
       }},
      {"DestroyGameCamera",
       [](GameApplication&) {
         vrk::DestroyGameCamera();
         Parts().rules->DestroyProfileStore();
       }},
      {"Collect", [](GameApplication&) { Collect(); }},
      {"DestroyAllCreatures",
       [](GameApplication&) {
         vrk::ProcessKillList();
         vrk::DestroyAllCreatures();
         vrk::DeletePendingCreatures();
         // Every sensor went with its creature: the trigger set goes now.
         delete GetTriggerProximitySet();
         SetTriggerProximitySet(nullptr);
         // What creature scripts left in the world's tables goes with them.
         vrk::ClearCreatureModifiers();
         vrk::ModifierManager::Get().Reset();
         vrk::GetAnimatedRenderInstances().Clear();
         vrk::CellManager::RemoveAllLoadedCells();
       }},
      {"CreatureFactoryType::Destroy",
       [](GameApplication&) {
         vrk::ReleaseRegionKeeper();
         // ---- environment ----
         vrk::BendyWaves::Destroy();
         vrk::ResetWorldSettings();
         vrk::ReleaseEnvironmentLists();
         // ---- end of environment ----
         vrk::CreatureFactoryType::Destroy();
         PlannerModule::Destroy();
       }},
      {"BlobShadowManager::Destroy", [](GameApplication&) { BlobShadowManager::Destroy(); }},
      {"StopControllers",
       [](GameApplication&) {
         GameOptions::Destroy();
         GameInput::Destroy();
         DestroyControllerManager();
         ControllerConfig::Unload();
         PadInput::Destroy();
       }},
      {"DestroyResourceTypes",
       [](GameApplication&) {
         ObjectVsLoadoutType::Destroy();
         MapList::Destroy();
         game::GameNetChunkHandler::Destroy();
         vrk::DestroyRegionType();
         vrk::DestroyWorldHandlerList();
         vrk::DestroyBsdFileType();
         DestroyGameCreatureList();
         vrk::DestroyDefIntroType();
         vrk::DestroyTuneDataType();
         vrk::DestroyCineDataType();
         vrk::DestroyEtpDataType();
         vrk::AnimManager::Destroy();
       }},
      {"ScriptManager::KillAll", [](GameApplication& a) { vrk::ScriptManager::KillAll(a.scriptVM_.Get()); }},
      {"Collect", [](GameApplication&) { Collect(); }},
      {"DestroyEffectManagers", [](GameApplication&) { DestroyEffectManagers(); }},
      {"DestroySoundManager",
       [](GameApplication&) {
         vrk::DestroySoundManager();
         vrk::SND_Shutdown();
       }},
      {"Collect", [](GameApplication&) { Collect(); }},
      {"ReleaseScriptManager", [](GameApplication& a) { a.scriptVM_ = nullptr; }},
      {"Collect", [](GameApplication&) { Collect(); }},
      {"CellScheduler::Destroy",
       [](GameApplication&) {
         vrk::DestroyTerrainModelType();
         vrk::SplineList::Destroy();
         vrk::DestroyWorldEnvironment();
         vrk::ReleaseWorldAttributeNames();
         // The world view's model texture views and render requests.
         vrk::RenderRequestSet::Destroy();
         vrk::ModelTextureViews::Destroy();
         vrk::CellManager::Destroy();
         vrk::CellScheduler::Destroy();
         vrk::CellGroupManager::Destroy();
         vrk::DestroyWaveAnimationManager();
         vrk::DestroyPresetShapes();
         vrk::CollisionSystem::Destroy();
         vrk::DestroyModelDataType();
         vrk::ModelManager::Destroy();
         vrk::DestroyTextureType();
         vrk::DestroyTexFontType();
         vrk::DestroyWorldRenderState();
         game::MovieQueue::Destroy();  // movie player and queue
         DestroyRenderDevice();
         vrk::BehaviorRegistry::Destroy();
         vrk::DestroyWorldServiceTable();
         vrk::StringTableType::Destroy();
         DestroyStreamManager();
         vrk::DestroyScene();
         DestroyResourcePaths();
         vrk::TimerDisplay::Destroy();
       }},
      {"GarbageCollector::Destroy",
       [](GameApplication&) {
         vrk::GarbageCollector::Destroy();
         if (FileSystem* fs = GetFileSystem()) fs->UnmountMemoryCards();
       }},
      // The log file is closed before the file system goes.
      {"CloseLogFile", [](GameApplication&) { vrk::SetLogFile(nullptr); }},
      {"DestroyFileSystem", [](GameApplication&) { DestroyFileSystem(); }},
      {"RemovePowerOffHandler", [](GameApplication&) { RemovePowerOffHandler(); }},
  };
  RunSteps(*this, kSteps);
}
