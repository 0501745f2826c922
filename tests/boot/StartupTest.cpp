// The start-up on the sample disc: the file system, "game.ini" in the
// option store and the log file on the host folder; every system brought up
// and taken down again in its order; the save folder and the start screens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/AnimManager.h"
#include "app/GameApplication.h"
#include "app/GameStartup.h"
#include "app/StepTrace.h"
#include "cinematics/CameraManager.h"
#include "collision/CollisionSystem.h"
#include "collision/PresetShapes.h"
#include "world/cells/CellSpline.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "game/core/GameDatabases.h"
#include "game/planner/PlannerModule.h"
#include "mp/MPGame.h"
#include "mp/MPGameData.h"
#include "online/MPProfileStore.h"
#include "platform/FileSystem.h"
#include "platform/PS2System.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "render/effects/EffectManager.h"
#include "render/device/RenderDevice.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "game/core/GameTuneRecords.h"
#include "ui/UIEventRegistry.h"
#include "ui/UINames.h"
#include "ui/UIPackage.h"
#include "script/ScriptVM.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellScheduler.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldRenderState.h"
#include "SampleDisc.h"
#include "support/EeRunner.h"

namespace {

namespace fs = std::filesystem;


TEST(GameStartup, GameIniFromTheDiscTurnsTheLogFileOn) {
  const fs::path host = boot_test::UseSampleDisc("vx_startup");

  console::test::RunOnEe([] {
    const char* words[] = {"lan=0"};
    boot_test::BootSkirmishFromDisc(1, words);
    CreateFileSystem();

    GameApplication app;
    LoadGameIni(app);
    EXPECT_STREQ(app.GetIniPath().CStr(), "/proj/vx2/game.ini");
    vrk::CommandLine* options = vrk::CommandLine::s_instance;
    EXPECT_EQ(options->GetInt(vrk::Symbol("WriteLogFile"), 0), 1);
    // The command line wins over the settings file.
    EXPECT_EQ(options->GetInt(vrk::Symbol("lan"), 1), 0);

    OpenLogFile();
    EXPECT_STREQ(vrk::GetDebugOutput()->GetLogFileName(), "/proj/vx2/vx2log.txt");
    vrk::GetDebugStream().Printf("into the log\n");
    vrk::SetLogFile(nullptr);

    DestroyFileSystem();
    DestroyPS2System();
  });

  // The log file's name on the host follows the file system's path rules
  // in force (disc rules on a disc boot, upper case); its text is what was
  // printed.
  std::string name, text;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(host / "proj" / "vx2")) {
    ++files;
    name = entry.path().filename().string();
    std::ifstream log(entry.path(), std::ios::binary);
    std::stringstream contents;
    contents << log.rdbuf();
    text = contents.str();
  }
  EXPECT_EQ(files, 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(name, "vx2log.txt");  // the disc's ";1" never reaches a host file name
  EXPECT_EQ(text, "into the log\r\n");
  fs::remove_all(host);
}

// The steps as the application ran them.
std::vector<std::string>& Recorded() {
  static std::vector<std::string> steps;
  return steps;
}

void Record(const char* step) { Recorded().push_back(step); }

// The start-up's steps, in order.
const std::vector<std::string> kInitSteps = {
    "CreateFileSystem", "RegisterGameMemoryCategories", "LoadGameIni", "OpenLogFile", "TimerDisplay::Create",
    "GarbageCollector::Create", "CreateStreamManager", "CreateScene", "SetUpLocale", "LevelInfo::Init",
    "CreateScriptManager", "RegisterScriptClasses", "CreateWorldRenderState", "CreateTextureType",
    "CreateRenderDevice", "MountGameArchive", "ShowStartScreens", "ModelManager::Create",
    "CollisionSystem::Create", "AnimManager::Create", "CreateEffectManagers", "StringTableType::Create",
    "CreateWorldServiceTable", "CellGroupManager::Create", "StartSoundManager", "CreateSceneAuxTable",
    "CreateEtpDataType", "CreateGameCreatureList", "MapList::Create", "CreateObjectVsLoadoutType", "BehaviorRegistry::Create",
    "PlannerModule::Init", "SetupOption", "SelectSaveFolderName", "CreatureFactoryType::Create",
    "UIEventRegistry::Create", "LoadCodeBigFile", "StartControllers", "BlobShadowManager::Create",
    "CreateCinematicEventHandler", "CreateWorldStateListener", "LoadUIColours", "FinishGameSetUp", "CreateRegionKeeper",
    "CreateWorldEffectsService", "SetCardRemovedCallback", "ImpactEffectManager::Create", "CreateBlockingVolumes",
    "CreateWorldServices", "CreateGameObjectLists", "CreateHUDTagTable", "ControllerMonitor::Create", "RegisterHUDTypes",
    "Network::Create",
    "LoadHUDBigFile", "HUDManager::Create", "UIDialogs::Init", "UIEventRegistry::Register",
    "ControllerConfig::Apply", "RunFirstStep", "StartPlayback"};

// The shutdown's steps, in order, with its full collections.
const std::vector<std::string> kShutdownSteps = {
    "CinematicPlayer::Shutdown", "DestroyGameStubObject", "NetMapStateManager::Destroy", "Collect",
    "DumpAllRegions", "Collect", "ReleaseNamedBigFileSlot", "Collect", "Network::Destroy", "UIKeyboard::Shutdown",
    "HUDManager::Destroy", "MPGame::Shutdown", "ClearDefaults", "UIEventRegistry::Destroy", "DeletePendingCreatures",
    "Collect", "ControllerMonitor::Destroy", "DestroyPlayerTags", "DestroyWorldServices", "DestroyCinematicEventHandler", "DestroyGameCamera", "Collect",
    "DestroyAllCreatures", "CreatureFactoryType::Destroy", "BlobShadowManager::Destroy", "StopControllers", "DestroyResourceTypes",
    "ScriptManager::KillAll", "Collect", "DestroyEffectManagers", "DestroySoundManager", "Collect",
    "ReleaseScriptManager", "Collect", "CellScheduler::Destroy", "GarbageCollector::Destroy", "CloseLogFile",
    "DestroyFileSystem", "RemovePowerOffHandler"};

TEST(GameStartup, InitAndShutdownRunEverySystemInOrderAndLeaveNothingBehind) {
  const fs::path host = boot_test::UseSampleDisc("vx_order");
  console::test::RunOnEe([] {
    boot_test::BootSkirmishFromDisc();
    GameApplication app;
    app::SetStepObserver(&Record);
    ASSERT_EQ(app.Init(), 1);
    EXPECT_EQ(Recorded(), kInitSteps);

    // What the steps made is there, as the steps gave it.
    EXPECT_NE(vrk::Scene::Get(), nullptr);
    EXPECT_NE(vrk::CollisionSystem::Get(), nullptr);
    EXPECT_NE(vrk::GetPresetShape(0), nullptr);
    EXPECT_NE(vrk::SplineList::Get(), nullptr);
    ASSERT_NE(vrk::AnimManager::Get(), nullptr);
    EXPECT_NE(vrk::AnimManager::Get()->GetRegistry(), nullptr);
    ASSERT_NE(vrk::CellScheduler::Get(), nullptr);
    EXPECT_TRUE(vrk::CellScheduler::Get()->IsEnabled());
    ASSERT_NE(vrk::CellGroupManager::Get(), nullptr);
    EXPECT_EQ(GetStreamManager()->FindType("cellgrup"), vrk::CellGroupManager::Get()) << "cell groups are read";
    ASSERT_NE(vrk::GameCameraHolder::Get(), nullptr);
    EXPECT_NE(vrk::GameCameraHolder::Get()->GetCamera(), nullptr);
    EXPECT_NE(vrk::CinematicPlayer::GetEventHandler(), nullptr);
    // The player plays for the game's host, with its own camera.
    ASSERT_NE(vrk::GetCinematicPlayer(), nullptr);
    EXPECT_EQ(vrk::GetCinematicPlayer()->GetHost(), vrk::CinematicPlayer::GetEventHandler());
    EXPECT_NE(vrk::GetCinematicPlayer()->GetCamera(), nullptr);
    ASSERT_NE(GetRenderDevice(), nullptr);
    EXPECT_EQ(GetRenderDevice()->GetFrameInterval(), 2);
    EXPECT_NE(PlannerModule::Get(), nullptr);
    EXPECT_NE(MPGame::Get(), nullptr);
    EXPECT_NE(MPProfileStore::Get(), nullptr);
    // The sample's multiplayer record: its maps, their names in the browser
    // and the clans' tints.
    ASSERT_NE(MPGame::GetGameData(), nullptr);
    EXPECT_EQ(MPGame::GetGameData()->lanRates[0].rate, 20);
    ASSERT_NE(MPGame::GetMapList(), nullptr);
    EXPECT_EQ(MPGame::GetMapList()->GetCount(), 10);
    EXPECT_STREQ(MPGame::GetMapDisplayName(MPMapList::MapId("duel")).CStr(), "The Duel");
    EXPECT_STREQ(MPGame::GetMapDisplayName(MPMapList::MapId("flags")).CStr(), "The Flags");
    EXPECT_STREQ(MPGame::GetMapDisplayName(MPMapList::MapId("bombs")).CStr(), "The Bombs");
    EXPECT_STREQ(MPGame::GetMapDisplayName(MPMapList::MapId("bases")).CStr(), "The Bases");
    EXPECT_STREQ(MPGame::GetMapDisplayName(MPMapList::MapId("points")).CStr(), "The Points");
    // The carried objectives' avatar classes and return times.
    EXPECT_STREQ(MPGame::GetGameDataText(MPGame::GetGameData()->flagClass), "flags_flag");
    EXPECT_EQ(MPGame::GetGameData()->flagReturnSeconds, 20.0f);
    EXPECT_STREQ(MPGame::GetGameDataText(MPGame::GetGameData()->hunterTokenClass), "flags_token");
    EXPECT_STREQ(MPGame::GetGameDataText(MPGame::GetGameData()->bombClass), "bombs_bomb");
    EXPECT_EQ(MPGame::GetGameData()->bombFuseSeconds, 3.0f);
    EXPECT_EQ(MPGame::GetGameData()->bombDroppedReturnSeconds, 20.0f);
    EXPECT_EQ(MPGame::GetGameData()->bombHotCountdown, 30);
    // The engineer's loadout carries two proximity mines (ammunition type
    // 108); the others are the starter.
    EXPECT_STREQ(MPGame::GetSpawnLoadoutName(4), "miner");
    EXPECT_STREQ(MPGame::GetSpawnLoadoutName(0), "starter");
    // Another station's mines show as "mine_avatar"; the sample names no
    // other device's avatar.
    EXPECT_STREQ(MPGame::GetGameDataText(MPGame::GetGameData()->mineClass), "mine_avatar");
    for (const MPName* none : {&MPGame::GetGameData()->droneClass, &MPGame::GetGameData()->riotWallClass,
                               &MPGame::GetGameData()->herfBarbClass}) {
      const char* text = MPGame::GetGameDataText(*none);
      EXPECT_TRUE(text == nullptr || text[0] == '\0') << text;
    }
    // Another station's rocket (type 33) shows as "rocket_avatar".
    const MPGameData* data = MPGame::GetGameData();
    ASSERT_EQ(data->projectileCount, 1);
    EXPECT_EQ(data->projectiles.get()[0].type, 33);
    EXPECT_STREQ(MPGame::GetGameDataText(data->projectiles.get()[0].record), "rocket_avatar");
    EXPECT_STREQ(MPGame::GetMapDisplayName(MPMapList::MapId("yard*")).CStr(), "The Yard");
    EXPECT_STREQ(MPGame::GetMapList()->GetLevelName(MPMapList::MapId("yard*"), 2).GetText(), "yard_ctf");
    EXPECT_STREQ(MPGame::GetMapDisplayName(MPMapList::MapId("sample")).CStr(), "Sample Hall");
    EXPECT_STREQ(MPGame::GetMapList()->GetLevelName(MPMapList::MapId("outpost"), 0).GetText(), "outpost");
    EXPECT_FLOAT_EQ(MPGame::GetClanTint(1).b, 1.0f);
    EXPECT_FLOAT_EQ(MPGame::GetClanTint(-1).g, 1.0f);
    EXPECT_FLOAT_EQ(MPGame::GetTeamTint(0).r, 1.0f) << "outside a session a team is its clan";
    // The UI: its names, the build flags, the package type and the game's
    // script types in package "native".
    EXPECT_TRUE(ui_names::IsInitialised());
    ASSERT_NE(UIDataStore::Get(), nullptr);
    for (uint32_t id : {460u, 461u, 462u}) EXPECT_NE(UIDataStore::Get()->GetValue(id), nullptr) << id;
    EXPECT_NE(UIPackageType::Get(), nullptr);
    for (const char* type : {"keycode", "door", "vx2creaturescript", "splinerscript"}) {
      EXPECT_NE(vrk::ScriptVM::Get()->FindNativeType(vrk::Symbol("native"), vrk::Symbol(type)), nullptr) << type;
    }
    EXPECT_STREQ(GetFileSystem()->GetSaveFolderName().CStr(), "BAVXUS-00001");
    // The start-up's UI events are registered.
    for (int32_t id : {100, 105, 1102, 509, 200, 201, 505}) EXPECT_TRUE(UIEventRegistry::HasFactory(id)) << id;

    // The sample's controller layouts: the default on-foot layout (option
    // 10 is 7, the eighth) keeps the first one's controls; the others and
    // the second vehicle layout are there for the controls screen.
    UIIntValue* onFoot = UIDataStore::Get()->GetValue(10);
    UIIntValue* vehicle = UIDataStore::Get()->GetValue(11);
    ASSERT_NE(onFoot, nullptr);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(onFoot->current, 7);
    const ControllerLayout* layout = ControllerConfig::GetActiveOnFootLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->FindButton(0), 12) << "pause on start";
    EXPECT_EQ(layout->FindButton(6), 5) << "jump on cross";
    EXPECT_EQ(layout->FindStick(0), 1);
    onFoot->current = 3;
    ASSERT_NE(layout = ControllerConfig::GetActiveOnFootLayout(), nullptr);
    EXPECT_EQ(layout->FindStick(0), 3) << "layout 3 moves on the right stick";
    onFoot->current = 6;
    ASSERT_NE(layout = ControllerConfig::GetActiveOnFootLayout(), nullptr);
    EXPECT_EQ(layout->FindButton(5), 9) << "layout 6 has the secondary weapon on L2";
    onFoot->current = 7;
    vehicle->current = 1;
    ASSERT_NE(layout = ControllerConfig::GetActiveVehicleLayout(), nullptr);
    EXPECT_EQ(layout->FindButton(108), 10) << "vehicle layout 1 swaps the fire buttons";
    vehicle->current = 0;

    Recorded().clear();
    app.Shutdown();
    app::SetStepObserver(nullptr);
    EXPECT_EQ(Recorded(), kShutdownSteps);
    EXPECT_EQ(vrk::Scene::Get(), nullptr);
    EXPECT_EQ(vrk::WorldRenderState::Get(), nullptr);
    EXPECT_EQ(vrk::CollisionSystem::Get(), nullptr);
    EXPECT_EQ(vrk::AnimManager::Get(), nullptr);
    EXPECT_EQ(vrk::EffectManager::Get(), nullptr);
    EXPECT_EQ(vrk::CameraManager::Get(), nullptr);
    EXPECT_EQ(vrk::GameCameraHolder::Get(), nullptr);
    EXPECT_EQ(vrk::CinematicPlayer::GetEventHandler(), nullptr);
    EXPECT_EQ(vrk::CellScheduler::Get(), nullptr);
    EXPECT_EQ(vrk::CellGroupManager::Get(), nullptr);
    EXPECT_EQ(HUDManager::Get(), nullptr);
    EXPECT_EQ(UIDataStore::Get(), nullptr);
    EXPECT_EQ(PlannerModule::Get(), nullptr);
    EXPECT_EQ(MPGame::Get(), nullptr);
    EXPECT_EQ(MPGame::GetGameData(), nullptr);
    EXPECT_EQ(MPGame::GetMapList(), nullptr);
    EXPECT_EQ(MPProfileStore::Get(), nullptr);
    EXPECT_EQ(ArmorDatabase::Get(), nullptr);
    EXPECT_EQ(GetRenderDevice(), nullptr);
    EXPECT_EQ(GetStreamManager(), nullptr);
    EXPECT_EQ(GetFileSystem(), nullptr);
    DestroyPS2System();
  });
  fs::remove_all(host);
}

TEST(GameStartup, TheSaveFolderFollowsTheEdition) {
  const fs::path host = boot_test::UseSampleDisc("vx_save");
  console::test::RunOnEe([] {
    struct Case {
      std::vector<const char*> words;
      const char* folder;
    };
    const Case cases[] = {{{}, "BAVXUS-00001"}, {{"closedbeta=0"}, "BAVXUS-00001"}, {{"closedbeta=1"}, "BAVXUS-00002"}};
    for (const Case& c : cases) {
      boot_test::BootSkirmishFromDisc(static_cast<int>(c.words.size()), c.words.data());
      CreateFileSystem();
      SelectSaveFolderName();
      EXPECT_STREQ(GetFileSystem()->GetSaveFolderName().CStr(), c.folder);
      DestroyFileSystem();
      DestroyPS2System();
    }
  });
  fs::remove_all(host);
}

// Three start screens, none of whose bigfiles is on the disc: runs the start
// screens with these options and gives what they reported and the frames
// the render device showed.
std::string RunStartScreens(std::vector<const char*> words, uint32_t* frames) {
  const fs::path host = boot_test::UseSampleDisc("vx_screens");
  testing::internal::CaptureStderr();
  console::test::RunOnEe([&] {
    words.insert(words.end(), {"startscreennum=3", "startscreen0=art/first", "startscreen1=art\\second",
                               "startscreen2=third"});
    boot_test::BootSkirmishFromDisc(static_cast<int>(words.size()), words.data());
    CreateFileSystem();
    GameApplication app;
    LoadGameIni(app);
    CreateStreamManager();
    SetUpLocale(true);
    PS2RenderDevice* device = CreateRenderDevice(0, 0xF000);
    device->SetFrameInterval(2);
    ShowStartScreens(1.0f);
    *frames = device->GetFramesShown();
    DestroyRenderDevice();
    DestroyStreamManager();
    DestroyResourcePaths();
    DestroyFileSystem();
    DestroyPS2System();
  });
  fs::remove_all(host);
  return testing::internal::GetCapturedStderr();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(GameStartup, OneStartScreenFadesInForItsDurationThenShowsFourWhiteFrames) {
  uint32_t frames = 0;
  const std::string errors = RunStartScreens({}, &frames);
  // One of the three, chosen at random, is loaded (by the name after its
  // folder); 31 frames of the fade (t = 0, 0.0333, ... < 1 s), four white
  // frames, then three blank frames, of which the last is still waiting for
  // its VBlank when start-up goes on.
  EXPECT_EQ(Count(errors, "Cannot Load"), 1u) << errors;
  EXPECT_EQ(Count(errors, "Cannot Load /proj/vx2/first.bg2") + Count(errors, "Cannot Load /proj/vx2/second.bg2") +
                Count(errors, "Cannot Load /proj/vx2/third.bg2"),
            1u)
      << errors;
  EXPECT_EQ(frames, 31u + 4u + 3u - 1u);
}

TEST(GameStartup, WithOptionBEveryStartScreenLoadsAndNoneIsDrawn) {
  uint32_t frames = 0;
  const std::string errors = RunStartScreens({"b=1"}, &frames);
  EXPECT_EQ(errors,
            "Cannot Load /proj/vx2/first.bg2\n"
            "Cannot Load /proj/vx2/second.bg2\n"
            "Cannot Load /proj/vx2/third.bg2\n");
  EXPECT_EQ(frames, 0u);
}

}  // namespace
