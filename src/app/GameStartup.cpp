// The game's start-up and shutdown order, and the boot settings.
#include "app/GameStartup.h"

#include "app/GameApplication.h"
#include "app/ProgramParts.h"
#include "anim/BsdFile.h"
#include "cinematics/CineData.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/GarbageCollector.h"
#include "foundation/MemCategory.h"
#include "foundation/Timer.h"
#include "game/BlobShadowManager.h"
#include "game/LevelInfo.h"
#include "platform/ChunkFileLoader.h"
#include "platform/FileSystem.h"
#include "platform/LzssStream.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "render/RenderDevice.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"
#include "vrkSound/SoundManager.h"
#include "world/BehaviorRegistry.h"
#include "world/NamedBigFile.h"
#include "world/WorldLookups.h"

namespace {

vrk::CommandLine* Options() { return vrk::CommandLine::s_instance; }

// The text of a symbol option, or def when it is unset.
vrk::String SymbolOption(const char* name, const char* def) {
  vrk::CommandLine* options = Options();
  if (!options) return vrk::String(def);
  vrk::Symbol value = options->GetSymbol(vrk::Symbol(name), vrk::Symbol());
  return value.IsEmpty() ? vrk::String(def) : vrk::String(value);
}

// Ends every chunk-file load still in progress, so that no loader hands a
// chunk to a resource type that is about to go. Each loader leaves the
// manager's list as it closes; its owner still deletes it.
// A full garbage collection.
void Collect() {
  if (vrk::GarbageCollector* gc = vrk::GarbageCollector::Get()) gc->Collect();
}

void CloseChunkLoaders() {
  StreamManager* manager = GetStreamManager();
  if (!manager) return;
  while (manager->GetLoaderCount() > 0) {
    const int before = manager->GetLoaderCount();
    manager->GetLoader(0)->Close();
    if (manager->GetLoaderCount() >= before) break;
  }
}

}  // namespace

void RegisterGameMemoryCategories() {
  vrk::NameMemCategories(vrk::MemCategoryOwner::Game);
  for (vrk::MemCategoryOwner owner : program::Installed().memCategories) vrk::NameMemCategories(owner);
}

vrk::String GameVolumeBuilder() {
  vrk::CommandLine* options = Options();
  if (!options) return vrk::String();
  const vrk::String& path = options->GetProgramName();
  for (int32_t i = 0; i < 3 && i < path.Length(); ++i) {
    if (path[static_cast<uint32_t>(i)] == ':') return vrk::String::SubString(path, 0, static_cast<uint32_t>(i) + 1);
  }
  return vrk::String();
}

void LoadGameIni(GameApplicationBase& app) {
  vrk::CommandLine* options = Options();
  if (!options) return;
  const vrk::String volume = GameVolumeBuilder();
  options->SetSymbol(vrk::Symbol("Volume"), volume.IsEmpty() ? vrk::Symbol() : vrk::Symbol(volume));
  options->SetSymbol(vrk::Symbol("gogame_dir"), vrk::Symbol("/proj/"));
  options->SetSymbol(vrk::Symbol("basepath"), vrk::Symbol("/proj/vx2/"));

  const vrk::String path = volume + SymbolOption("basePath", "") + SymbolOption("ini", "game.ini");
  options->LoadFile(path.CStr());
  app.SetIniPath(path);
}

void OpenLogFile() {
  vrk::CommandLine* options = Options();
  if (!options || options->GetInt(vrk::Symbol("WriteLogFile"), 0) == 0) return;
  const vrk::String path = GameVolumeBuilder() + SymbolOption("basePath", "") + SymbolOption("LogFile", "vx2log.txt");
  vrk::SetLogFile(path.CStr());
}

// ---------------------------------------------------------------------------

int GameApplication::Init() {
  // The file system (it loads the file server) with its compressed-stream
  // decoder, the game's memory categories, "game.ini", the log file.
  CreateFileSystem();
  LzssStream::Install();
  RegisterGameMemoryCategories();
  LoadGameIni(*this);
  OpenLogFile();
  // The timing display; the stream manager before any resource type; option
  // "b" read once.
  vrk::TimerDisplay::Create();
  // The garbage collector of script objects.
  vrk::GarbageCollector::Create();
  CreateStreamManager();
  IsOptionBSet();
  // The resource paths and the locale (regions load on demand).
  SetUpLocale(true);
  // The level named on the command line.
  LevelInfo::Init(GetLevel());
  // The script manager: the script VM with the "bscripts" and "bpackage"
  // resource types.
  scriptVM_ = new vrk::ScriptVM();
  // The render device: double-buffered, a frame every second VBlank.
  PS2RenderDevice* device = CreateRenderDevice(0, 0xF000);
  if (device) {
    device->SelectFrameBufferLayout(1);
    device->SetFrameInterval(2);
  }
  // The game archive for the selected locale.
  MountGameArchive();
  // Tune records name animation data.
  vrk::InstallAnimTuneLookups();
  // String tables.
  vrk::StringTableType::Create();
  // Tune records name creature factories, models and cell groups.
  vrk::InstallWorldTuneLookups();
  // Tune records name sounds.
  vrk::InstallSoundTuneLookups();
  // The tune-data types; tune records name cinematic data.
  vrk::CreateEtpDataType();
  vrk::InstallCinematicsTuneLookups();
  vrk::CreateTuneDataType();
  vrk::CreateDefIntroType();
  // The behaviour registry (creature-class records alias names in it).
  vrk::BehaviorRegistry::Create();
  if (device) device->SetupOption(1.0f, 1.0f, 1.0f);
  // UI events.
  UIEventRegistry::Create();
  // The program's code bigfile: compiled scripts, tune records and strings.
  vrk::LoadNamedBigFile(program::Installed().codeBigFile);
  // Blob shadows.
  BlobShadowManager::Create();
  // The network singleton (front end unless "b" or a level), the map
  // state and the online flow.
  const program::Parts& parts = program::Installed();
  parts.session->CreateNetwork(!IsOptionBSet() && GetLevel().name.IsEmpty());
  parts.mapState->Create();
  parts.session->CreateFrontEnd();
  // The code bigfile has given the resource types what they keep.
  vrk::UnloadNamedBigFile();
  // The HUD and the dialogs.
  HUDManager::Create();
  UIDialogs::Init();
  // The first play-state step.
  RunFirstStep();
  return 1;
}

void GameApplication::Shutdown() {
  // The map state's player block (the map unloaded first) and manager.
  program::Installed().mapState->Destroy();
  // The online flow and the network singleton.
  program::Installed().session->Destroy();
  // Dialogs, then the HUD.
  UIDialogs::Shutdown();
  HUDManager::Destroy();
  // The script defaults, then the default assets.
  ScriptDefaults().Clear();
  DefaultAssets().Clear();
  UIEventRegistry::Destroy();
  BlobShadowManager::Destroy();
  // Loads in progress end before the types they feed; then the tune-data
  // types.
  CloseChunkLoaders();
  vrk::DestroyDefIntroType();
  vrk::DestroyTuneDataType();
  vrk::DestroyEtpDataType();
  // Script updaters stop; the script manager goes between full collections.
  vrk::ScriptManager::KillAll(scriptVM_.Get());
  Collect();
  scriptVM_ = nullptr;
  Collect();
  // The render device; the behaviour registry; string tables; the stream
  // manager once every resource type has gone; the resource paths; the
  // timing display.
  DestroyRenderDevice();
  vrk::BehaviorRegistry::Destroy();
  vrk::StringTableType::Destroy();
  DestroyStreamManager();
  DestroyResourcePaths();
  vrk::TimerDisplay::Destroy();
  vrk::GarbageCollector::Destroy();
  // The log file is closed before the file system goes.
  vrk::SetLogFile(nullptr);
  DestroyFileSystem();
}
