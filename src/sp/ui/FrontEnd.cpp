#include "sp/ui/FrontEnd.h"

#include <string_view>

#include "foundation/DebugOutput.h"
#include "foundation/RefObject.h"
#include "game/core/MovieQueue.h"
#include "game/menus/ScreenSets.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "platform/ValueGraph.h"
#include "sp/app/CampaignPlayStates.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/ui/ScreenParts.h"
#include "ui/HUDManager.h"
#include "ui/UIElement.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIPackage.h"
#include "world/regions/NamedBigFile.h"
#include "world/services/WorldLookups.h"

namespace sp {

namespace {

struct FrontEndData {
  vrk::RefPtr<vrk::TuneData> settings;
  UIPackageList packages{vrk::kMemUI};
  // The text tables of the packages' names, which the screens' texts read
  // after the bigfile has gone.
  vrk::Array<vrk::RefPtr<vrk::StringTable>> tables{vrk::kMemUI};
  bool initialised = false;
  bool keepMainCinematic = false;
  int32_t transitionState = 0;
  vrk::Symbol pendingScreen;
  vrk::Vector4 fadeColour{1.0f, 1.0f, 1.0f, 0.0f};
  bool advanceMovie = false;
  int32_t movieIndex = 0;
  vrk::RefPtr<vrk::ValueGraph> fadeGraph;
  bool fadeGraphRunning = false;
};

FrontEndData& Data() {
  static FrontEndData data;
  return data;
}

const vrk::Symbol& ControlsType() {
  static const vrk::Symbol name("controlsscreen");
  return name;
}

UIRecord Settings() { return Data().settings ? UIRecord::Of(Data().settings.Get()) : UIRecord(); }

// Waits until the menu below has gone, then the controls screen goes on top.
class OpenControlsHandler : public UICallback {
 public:
  OpenControlsHandler() : UICallback(FrontEnd::kOpenControlsEvent) {}
  static UICallback* Make() { return new OpenControlsHandler(); }
  bool Begin() override { return false; }
  bool Update() override {
    if (FrontEnd::IsTransitionBusy()) return false;
    Data().keepMainCinematic = true;
    SharedScreens::PushScreen(ControlsType());
    Data().keepMainCinematic = false;
    return true;
  }
};

// Names the k-th mission and map of the settings as the player's choice.
template <int K>
class StartMissionHandler : public UICallback {
 public:
  StartMissionHandler() : UICallback(FrontEnd::kFirstMissionEvent + K) {}
  static UICallback* Make() { return new StartMissionHandler(); }
  bool Begin() override {
    if (FrontEnd::IsTransitionBusy()) return true;
    if (HUDManager* hud = HUDManager::Get()) hud->SetBackdrop(nullptr, 1.0f);
    const UIRecord settings = Settings();
    CampaignPlayStates* states = GetCampaignPlayStates();
    FrontEndState* state = states != nullptr ? states->GetFrontEnd() : nullptr;
    if (!settings.IsValid() || state == nullptr) return true;
    const char* mission = RecordText(settings, 424 + 8 * K);
    const char* map = RecordText(settings, 428 + 8 * K);
    vrk::GetDebugStream().Printf("front end: new game, mission \"%s\", map \"%s\"\n", mission, map);
    state->SetChoice(vrk::Symbol(mission), vrk::Symbol(map));
    return true;
  }
};

constexpr UIEventRegistry::Factory kMissionFactories[FrontEnd::kMissionEvents] = {
    &StartMissionHandler<0>::Make, &StartMissionHandler<1>::Make, &StartMissionHandler<2>::Make,
    &StartMissionHandler<3>::Make, &StartMissionHandler<4>::Make};

void StartFadeGraph() {
  FrontEndData& d = Data();
  if (d.fadeGraphRunning || d.fadeGraph) return;
  const UIRecord settings = Settings();
  int32_t count = 0;
  UIRecord texts;
  if (!settings.Int(4, count) || count <= 0 || !settings.Array(0, 1, 4, texts)) return;
  const char* text = RecordText(texts, 0);
  if (*text == '\0') return;
  bool ok = false;
  d.fadeGraph = vrk::RefPtr<vrk::ValueGraph>(new vrk::ValueGraph(ok, text, 1, 4));
  if (!ok) {
    vrk::ReportError("festartscreens: the HUD fade graph does not parse\n");
    d.fadeGraph = nullptr;
    return;
  }
  d.fadeGraph->Start();
  d.fadeGraphRunning = true;
}

void Swap() {
  FrontEndData& d = Data();
  const float fadeIn = FrontEnd::GetFadeInTime(d.pendingScreen);
  UIElement* top = SharedScreens::GetTopScreen();
  const vrk::Symbol* type = top != nullptr ? top->GetTypeSymbol() : nullptr;
  if (type != nullptr && *type == ControlsType())
    SharedScreens::PopScreen();
  else
    FrontEnd::PopScreen();
  if (d.advanceMovie) {
    d.advanceMovie = false;
    FrontEnd::PlayNextAttractMovie();
  }
  const vrk::Symbol next = d.pendingScreen;
  d.pendingScreen = vrk::Symbol();
  if (next == ControlsType())
    SharedScreens::PushScreen(next);
  else
    FrontEnd::PushScreen(next);
  vrk::GetDebugStream().Printf("front end: %s\n", next.GetText());
  d.transitionState = 2;
  if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenTo(d.fadeColour, fadeIn);
  d.fadeColour = vrk::Vector4(1.0f, 1.0f, 1.0f, 0.0f);
}

bool Fading() {
  const HUDManager* hud = HUDManager::Get();
  return hud != nullptr && hud->IsFading();
}

}  // namespace

bool FrontEnd::Init() {
  FrontEndData& d = Data();
  vrk::LoadNamedBigFile(vrk::String("FrontEnd"));
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  vrk::TuneData* record = type != nullptr ? vrk::FindTuneData(type, vrk::Symbol("festartscreens")) : nullptr;
  if (record == nullptr) {
    // A title without its screens would stay black for good.
    vrk::ReportError("festartscreens: the front end's record is missing (not in the data, or its chunk is damaged)\n");
  } else if (record->GetData() == nullptr || record->GetSize() < kSettingsSize) {
    vrk::ReportError("festartscreens: the record is smaller than the %u bytes the front end reads\n",
                     static_cast<unsigned>(kSettingsSize));
    record = nullptr;
  }
  d.settings = vrk::RefPtr<vrk::TuneData>(record);
  if (!d.settings) {
    vrk::UnloadNamedBigFile();
    return false;
  }
  UIEventRegistry::Register(kOpenControlsEvent, &OpenControlsHandler::Make);
  for (int32_t k = 0; k < kMissionEvents; ++k) UIEventRegistry::Register(kFirstMissionEvent + k, kMissionFactories[k]);
  d.initialised = true;
  const UIRecord settings = Settings();
  vrk::StringTableType* tableType = vrk::StringTableType::s_instance;
  for (uint32_t at : {8u, 184u, 352u}) {
    const char* name = RecordText(settings, at);
    LoadUIPackage(name, &d.packages);
    vrk::StringTable* table = tableType != nullptr && *name != '\0' ? vrk::FindStringTable(tableType, vrk::Symbol(name)) : nullptr;
    if (table != nullptr) d.tables.Add(vrk::RefPtr<vrk::StringTable>(table));
  }
  vrk::UnloadNamedBigFile();
  StartFadeGraph();
  return true;
}

void FrontEnd::Shutdown() {
  FrontEndData& d = Data();
  if (!d.initialised) return;
  ClearScreens();
  if (d.fadeGraph) {
    d.fadeGraph->Stop();
    d.fadeGraph = nullptr;
    d.fadeGraphRunning = false;
  }
  UIEventRegistry::Unregister(kOpenControlsEvent);
  for (int32_t k = 0; k < kMissionEvents; ++k) UIEventRegistry::Unregister(kFirstMissionEvent + k);
  d.settings = nullptr;
  d.packages.Clear();
  d.tables.Clear();
  d.initialised = false;
  d.transitionState = 0;
  d.pendingScreen = vrk::Symbol();
  d.advanceMovie = false;
}

void FrontEnd::Update(float) {
  FrontEndData& d = Data();
  if (!d.initialised) return;
  if (d.fadeGraphRunning && d.fadeGraph) {
    float value = 1.0f;
    d.fadeGraph->Evaluate(&value);
    GlobalHUDFade = value;
  }
  if (d.transitionState == 1) {
    if (!Fading()) Swap();
  } else if (d.transitionState == 2 && !Fading()) {
    d.transitionState = 0;
  }
}

void FrontEnd::RequestScreen(const vrk::Symbol& type, const vrk::Vector4& colour, float seconds) {
  FrontEndData& d = Data();
  if (!d.initialised || d.transitionState != 0) return;
  d.pendingScreen = type;
  d.fadeColour = colour;
  d.transitionState = 1;
  if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenFrom(colour, seconds);
}

void FrontEnd::RequestScreenAdvancingMovie(const vrk::Symbol& type, const vrk::Vector4& colour, float seconds) {
  const bool idle = Data().initialised && Data().transitionState == 0;
  RequestScreen(type, colour, seconds);
  if (idle) Data().advanceMovie = true;
}

bool FrontEnd::IsTransitionBusy() { return Data().transitionState != 0; }
bool FrontEnd::IsActive() { return Data().initialised; }
bool FrontEnd::IsKeepingMainCinematic() { return Data().keepMainCinematic; }
UIRecord FrontEnd::GetSettings() { return Settings(); }
int32_t FrontEnd::GetMovieIndex() { return Data().movieIndex; }

bool FrontEnd::PushScreen(const vrk::Symbol& type) {
  HUDManager* hud = HUDManager::Get();
  if (!Data().initialised || hud == nullptr) return false;
  return hud->PushScreen(type, nullptr, nullptr, Settings()) != 0;
}

void FrontEnd::PopScreen() {
  HUDManager* hud = HUDManager::Get();
  if (Data().initialised && hud != nullptr && hud->GetScreenCount() > 0) hud->PopScreen();
}

void FrontEnd::ClearScreens() {
  if (HUDManager* hud = HUDManager::Get(); Data().initialised && hud != nullptr) hud->ClearScreens();
}

float FrontEnd::GetFadeInTime(const vrk::Symbol& type) {
  const UIRecord settings = Settings();
  const char* name = type.GetText();
  if (name == nullptr) return 0.0f;
  const std::string_view t(name);
  if (t == "festartscreen") return RecordFloat(settings, 188);
  if (t == "femainscreen" || t == "femarkettingscreen") return RecordFloat(settings, 360);
  if (t == "controlsscreen") return RecordFloat(settings, 876);
  return 0.0f;
}

void FrontEnd::PlayNextAttractMovie() {
  FrontEndData& d = Data();
  const UIRecord settings = Settings();
  int32_t count = 0;
  UIRecord names;
  if (!settings.Int(884, count) || count <= 0 || !settings.Array(880, static_cast<uint32_t>(count), 4, names)) return;
  if (d.movieIndex >= count) d.movieIndex = 0;
  const char* movie = RecordText(names.Element(static_cast<uint32_t>(d.movieIndex), 4), 0);
  if (game::MovieQueue* queue = game::MovieQueue::Get(); queue != nullptr && *movie != '\0') queue->Add(movie);
  vrk::GetDebugStream().Printf("front end: attract movie %d \"%s\"\n", d.movieIndex, movie);
  d.movieIndex = (d.movieIndex + 1) % count;
}

}  // namespace sp
