// The boot settings and the start-up operations of more than one call.
#include "app/GameStartup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "anim/AnimManager.h"
#include "app/GameApplication.h"
#include "app/ProgramParts.h"
#include "cinematics/CameraManager.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/KeywordSet.h"
#include "foundation/MemCategory.h"
#include "foundation/Random.h"
#include "game/cinematics/GameCamera.h"
#include "game/GameRegistrations.h"
#include "game/core/GameTuneRecords.h"
#include "platform/FileSystem.h"
#include "platform/StreamManager.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectManager.h"
#include "render/screen/FullScreenEffect.h"
#include "render/effects/HeightMap.h"
#include "render/device/RenderDevice.h"
#include "render/textures/PixmapManager.h"
#include "script/ScriptPackage.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "world/regions/NamedBigFile.h"
#include "world/services/WorldLookups.h"
// ---- vision mode, screen warps and creature reflections ----
#include "world/creatures/CreatureReflection.h"
#include "world/environment/ScreenWarp.h"
#include "world/environment/VisionMode.h"
// ---- end of vision mode, screen warps and creature reflections ----

namespace {

vrk::CommandLine* Options() { return vrk::CommandLine::s_instance; }

int32_t IntOption(const char* name, int32_t def) {
  const vrk::CommandLine* options = Options();
  return options ? options->GetInt(vrk::Symbol(name), def) : def;
}

// The text of a symbol option, or def when it is unset.
vrk::String SymbolOption(const char* name, const char* def) {
  vrk::CommandLine* options = Options();
  if (!options) return vrk::String(def);
  vrk::Symbol value = options->GetSymbol(vrk::Symbol(name), vrk::Symbol());
  return value.IsEmpty() ? vrk::String(def) : vrk::String(value);
}

// Adds a counted reference to the list when the resource exists.
// The pixmap of a texture path (none without the texture type).
vrk::RefObject* TextureOf(const char* path) {
  vrk::PixmapManager* pixmaps = vrk::PixmapManager::Get();
  return pixmaps ? pixmaps->GetTexture(path) : nullptr;
}

void Keep(GameApplicationBase::ResourceList& list, vrk::RefObject* resource) {
  if (resource) list.Add(vrk::RefPtr<vrk::RefObject>(resource));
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

void SelectSaveFolderName() {
  FileSystem* fs = GetFileSystem();
  if (fs) fs->SetSaveFolderName(IntOption("closedbeta", 0) != 0 ? "BAVXUS-00002" : "BAVXUS-00001");
}

// ---------------------------------------------------------------------------
// The start screens.

namespace {

constexpr float kStartScreenStep = 0.0333f;
constexpr int kWhiteFrames = 4;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The four pictures of a start screen: column c, row r at [c * 2 + r].
struct StartScreen {
  vrk::RefPtr<vrk::RefObject> pictures[4];
};

vrk::String StartScreenName(int index) {
  char option[32];
  std::snprintf(option, sizeof(option), "startscreen%d", index);
  return SymbolOption(option, "");
}

// The start screens below count that have a name, in order. The option
// store's keys are walked rather than every index tried, so that a count
// far above the names costs nothing.
std::vector<int> NamedStartScreens(int32_t count) {
  std::vector<int> named;
  const vrk::CommandLine* options = Options();
  if (!options) return named;
  constexpr std::string_view kPrefix = "startscreen";
  for (const vrk::KeywordSet* set : {&options->GetCommandLineOptions(), &options->GetSettings()}) {
    for (const vrk::KeywordEntry& entry : set->GetData()->entries) {
      std::string key = entry.GetKey().GetText();
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (key.size() <= kPrefix.size() || key.size() > kPrefix.size() + 9 || key.compare(0, kPrefix.size(), kPrefix) != 0)
        continue;
      const std::string digits = key.substr(kPrefix.size());
      if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const long index = std::strtol(digits.c_str(), nullptr, 10);
      if (index < count && !StartScreenName(static_cast<int>(index)).IsEmpty()) named.push_back(static_cast<int>(index));
    }
  }
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  return named;
}

// Names the start screens below count that no option names, as ranges.
void ReportUnnamedStartScreens(int32_t count, const std::vector<int>& named) {
  std::string missing;
  int ranges = 0, unnamed = 0;
  const auto add = [&](int from, int to) {
    if (from > to) return;
    unnamed += to - from + 1;
    if (++ranges > 4) return;  // the first few name the pattern
    if (!missing.empty()) missing += ", ";
    missing += "\"startscreen" + std::to_string(from) + "\"";
    if (to > from) missing += " to \"startscreen" + std::to_string(to) + "\"";
  };
  int next = 0;
  for (int index : named) {
    add(next, index - 1);
    next = index + 1;
  }
  add(next, count - 1);
  if (unnamed == 0) return;
  if (ranges > 4) missing += ", ...";
  vrk::ReportError("Start screens: startscreennum is %d, but option%s %s %s not set\n", static_cast<int>(count),
                   unnamed > 1 ? "s" : "", missing.c_str(), unnamed > 1 ? "are" : "is");
}

// Loads start screen index's bigfile, takes its four pictures and releases
// the bigfile again.
void LoadStartScreen(int index, StartScreen& screen) {
  const vrk::String name = StartScreenName(index);
  const char* text = name.CStr();
  const char* base = text;
  for (const char* c = text; *c; ++c)
    if (*c == '/' || *c == '\\') base = c + 1;
  vrk::LoadNamedBigFile(vrk::String(base));
  for (int column = 0; column < 2; ++column) {
    for (int row = 0; row < 2; ++row) {
      char picture[256];
      std::snprintf(picture, sizeof(picture), "%s%d%d", text, column, row);
      screen.pictures[column * 2 + row] = TextureOf(picture);
    }
  }
  vrk::UnloadNamedBigFile();
}

// One frame of the screen tinted with colour: each picture a quarter.
void DrawStartScreenFrame(PS2RenderDevice& device, const StartScreen& screen, uint32_t colour) {
  device.BeginFrame(0.1f);
  device.SetView(PS2RenderDevice::View());
  for (int column = 0; column < 2; ++column) {
    for (int row = 0; row < 2; ++row) {
      const vrk::RefObject* picture = screen.pictures[column * 2 + row].Get();
      if (picture) device.DrawTexturedQuad(picture, column * 0.5f, row * 0.5f, 0.5f, 0.5f, colour);
    }
  }
  // The device links a pass's queued drawing into the frame when the pass is
  // flushed; a frame ended without it would show nothing.
  device.FlushDrawLists();
  device.EndFrame();
}

}  // namespace

void ShowStartScreens(float duration) {
  const int32_t count = IntOption("startscreennum", 0);
  if (count <= 0) return;
  // A screen without a name has nothing to load: it is reported once here
  // and shows black.
  const std::vector<int> named = NamedStartScreens(count);
  ReportUnnamedStartScreens(count, named);
  if (IsOptionBSet()) {
    for (int i : named) {
      StartScreen screen;
      LoadStartScreen(i, screen);
    }
    return;
  }
  StartScreen screen;
  const int chosen = static_cast<int>(vrk::GetRandom().Next() % static_cast<uint32_t>(count));
  if (std::binary_search(named.begin(), named.end(), chosen)) LoadStartScreen(chosen, screen);
  PS2RenderDevice* device = GetRenderDevice();
  if (!device) return;
  for (float t = 0.0f; t < duration; t += kStartScreenStep) {
    const uint32_t grey = static_cast<uint32_t>(static_cast<int32_t>((t * 255.0f) / duration));
    DrawStartScreenFrame(*device, screen, 0xFF000000u | grey << 16 | grey << 8 | grey);
  }
  for (int i = 0; i < kWhiteFrames; ++i) DrawStartScreenFrame(*device, screen, kWhite);
  device->PresentBlankFrames();
}

// ---------------------------------------------------------------------------
// The defaults the application keeps.

void LoadApplicationDefaults(GameApplicationBase& app) {
  GameApplicationBase::ResourceList& list = app.DefaultAssets();
  Keep(list, TextureOf("$default"));
  Keep(list, vrk::AnimManager::GetDefault());
  Keep(list, vrk::EffectManager::FindFactory(vrk::Symbol("effects/default/default")).Get());
  static const char* const kModels[] = {
      "helper_objects/debugdraw/sphere", "helper_objects/debugdraw/sphere_hires", "helper_objects/debugdraw/cylinder",
      "helper_objects/debugdraw/capped_cylinder", "helper_objects/debugdraw/cone"};
  StreamManager* manager = GetStreamManager();
  for (const char* model : kModels)
    Keep(list, vrk::ModelManager::GetModel(manager ? manager->FindType("model") : nullptr, vrk::Symbol(model)));
  Keep(list, vrk::FindCreatureFactoryBySymbol(vrk::Symbol("loadingerror")));
  Keep(list, vrk::FindCreatureFactoryBySymbol(vrk::Symbol("regionkeeper")));
}

void LoadScriptDefaults(GameApplicationBase& app) {
  GameApplicationBase::ResourceList& list = app.ScriptDefaults();
  list.Reserve(4);
  for (const char* name : {"native", "sounds", "camera", "creatures"})
    Keep(list, vrk::ScriptPackage::FindPackage(vrk::Symbol(name)));
}

void FinishGameSetUp(GameApplicationBase& app) {
  LoadApplicationDefaults(app);
  LoadScriptDefaults(app);
  if (IntOption("noplayer", 0) == 0) GunAmmoList::Load();
  program::Installed().rules->Init();
  // ---- vision mode, screen warps and creature reflections ----
  vrk::VisionMode::Create();  // after the code bigfile brought the "vision" record
  vrk::CreatureReflections::Create();
  // ---- end of vision mode, screen warps and creature reflections ----
}

// ---------------------------------------------------------------------------
// Systems that start in more than one call.

void CreateEffectManagers() {
  vrk::EffectManager::Create();
  vrk::FullScreenEffectManager::Create();
  vrk::CreateHeightMapType();
}

void DestroyEffectManagers() {
  // ---- vision mode, screen warps and creature reflections ----
  vrk::ClearScreenWarps();
  vrk::CreatureReflections::Destroy();
  vrk::VisionMode::Destroy();
  // ---- end of vision mode, screen warps and creature reflections ----
  vrk::DestroyHeightMapType();
  vrk::FullScreenEffectManager::Destroy();
  vrk::EffectManager::Destroy();
}

void StartSoundManager() {
  // The sound modules and the EE driver on server 0x31 come first.
  vrk::SND_LoadModules();
  vrk::SND_Init();
  vrk::CreateSoundManager(1);  // the game streams one sound at a time
  RegisterSoundCategories();
}

void CreateGameCamera() {
  vrk::CreateGameCameraHolder();
  if (vrk::GameCameraHolder* holder = vrk::GameCameraHolder::Get()) holder->SetCamera(new GameCamera());
}
