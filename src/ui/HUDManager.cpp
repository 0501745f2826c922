#include "ui/HUDManager.h"

#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "platform/TuneData.h"
#include "platform/ValueGraph.h"
#include "render/device/RenderDevice.h"
#include "render/screen/FullScreenEffect.h"
#include "world/cells/Cell.h"
#include "ui/UIDialogs.h"
#include "ui/UIElement.h"
#include "ui/UIPopupMenu.h"
#include "platform/ControllerManager.h"

float hudAlphaFactor = 1.0f;

HUDManager* HUDManager::s_instance = nullptr;

HUDManager::HUDManager() = default;

HUDManager::~HUDManager() {
  ClearScreens();
  DeleteDiscarded();
  delete loadingScreen_;
  delete messages_;
  delete popupHost_;
  // The backdrop graph wrote the global alpha: leave the HUD opaque.
  hudAlphaFactor = 1.0f;
}

void HUDManager::Create() {
  if (s_instance) return;
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(HUDManager), kCategory);
  if (p) s_instance = ::new (p) HUDManager();
  hudAlphaFactor = 1.0f;
}

void HUDManager::Destroy() {
  HUDManager* hud = s_instance;
  if (!hud) return;
  hud->~HUDManager();
  s_instance = nullptr;
  vrk::Alloc::s_defAllocator->Free(hud);
}

// ---- types ----

HUDManager::TypeTable& HUDManager::GetHUDTypeTable() {
  // Made on first use and kept for the program's life: types are registered
  // once at start-up.
  static TypeTable* table = new TypeTable(vrk::kMemStlMap);
  return *table;
}

bool HUDManager::AddHUDType(const vrk::Symbol& type, Factory factory) {
  TypeTable& table = GetHUDTypeTable();
  if (table.find(type) != table.end()) return false;
  table[type] = factory;
  return true;
}

UIElement* HUDManager::CreateHUDType(const vrk::Symbol& type, void* a, void* b, const UIRecord& record) {
  TypeTable& table = GetHUDTypeTable();
  const auto it = table.find(type);
  if (it == table.end() || it->second == nullptr) {
    vrk::GetDebugStream().Printf("HUDManager : CreateHUDType unable to find %s Type\n", type.GetText());
    return nullptr;
  }
  return it->second(a, b, record);
}

bool HUDManager::Init(const UIRecord& hudTune) {
  for (int i = 0; i < kPopupCount; ++i) {
    const char* text = nullptr;
    if (!hudTune.String(static_cast<uint32_t>(i) * 4, text)) {
      vrk::ReportError("HUDManager : the HUD tune record's popup string %d lies outside it\n", i);
      return false;
    }
    popupStrings_[i] = vrk::String(text ? text : "");
  }
  // The popup host reads the pad through an input map, which needs the
  // controller manager.
  if (popupHost_ == nullptr && GetControllerManager() != nullptr) popupHost_ = new UIPopupMenuHost(popupStrings_);
  if (popupHost_ != nullptr) popupHost_->LoadFont();
  LoadServices(hudTune);
  return true;
}

bool HUDManager::Init() {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  vrk::TuneData* record = type != nullptr ? vrk::FindTuneData(type, vrk::Symbol("hud")) : nullptr;
  if (record == nullptr) return true;
  tune_ = vrk::RefPtr<vrk::TuneData>(record);
  return Init(UIRecord::Of(record));
}

namespace {

// A screen told to exit without its flag (a menu that makes room for the
// settings screen opened from it) stays on the stack below the screen pushed
// over it, and comes back when that one is popped. Without it, backing out of
// the settings would leave an empty stack: a black screen.
bool ExitedToMakeRoom(const UIElement* top) {
  const auto* screen = dynamic_cast<const UIScreen*>(top);
  return screen != nullptr && !screen->GetExitFlag();
}

// The record a slot of the HUD tune points at: false for a null slot (or a
// record too short to have it), or, with a report, for a pointer outside.
bool ServiceRecord(const UIRecord& tune, uint32_t slot, uint32_t size, const char* what, UIRecord& out) {
  uint32_t address = 0;
  if (tune.GetRemaining() < 28 || !tune.Word(slot, address) || address == 0) return false;
  if (tune.Array(slot, 1, size, out)) return true;
  vrk::ReportError("HUDManager : the HUD tune's %s lies outside it; the HUD goes on without it\n", what);
  return false;
}

}  // namespace

void HUDManager::LoadServices(const UIRecord& hudTune) {
  delete loadingScreen_;
  loadingScreen_ = nullptr;
  loadingMode_ = false;
  delete messages_;
  messages_ = nullptr;
  UIRecord record;
  if (ServiceRecord(hudTune, 20, HUDLoadingScreen::kSize, "loading screen", record)) {
    loadingScreen_ = new HUDLoadingScreen;
    if (loadingScreen_ != nullptr && !loadingScreen_->Load(record)) {
      vrk::ReportError("HUDManager : maps load without a loading screen\n");
      delete loadingScreen_;
      loadingScreen_ = nullptr;
    }
  }
  if (ServiceRecord(hudTune, 24, HUDMessageBox::kSize, "message object", record)) {
    messages_ = new HUDMessageBox;
    if (messages_ != nullptr && !messages_->Load(record)) {
      delete messages_;
      messages_ = nullptr;
    }
  }
}

// ---- the stack ----

int32_t HUDManager::PushScreen(const vrk::Symbol& type, void* a, void* b, const UIRecord& record) {
  UIElement* screen = CreateHUDType(type, a, b, record);
  if (screen == nullptr) return 0;
  UIElement* old = PeekTopScreen();
  screens_.Add(screen);
  if (!screen->Load(package_.Get())) {
    screens_.PopBack();
    delete screen;
    return 0;
  }
  if (old != nullptr) old->Deactivate(false);
  screen->Activate(false);
  return 1;
}

void HUDManager::Discard(UIElement* screen) {
  if (screen == updating_) {
    discarded_.Add(screen);
  } else {
    delete screen;
  }
}

void HUDManager::DeleteDiscarded() {
  for (UIElement* screen : discarded_) delete screen;
  discarded_.Clear();
}

void HUDManager::PopScreen() {
  UIElement* top = PeekTopScreen();
  if (top == nullptr) return;
  screens_.PopBack();
  top->Deactivate(true);
  Discard(top);
  if (UIElement* next = PeekTopScreen()) next->Activate(true);
}

void HUDManager::ClearScreens() {
  if (UIDialogs::IsDialogActive()) UIDialogs::CloseDialog();
  while (UIElement* top = PeekTopScreen()) {
    screens_.PopBack();
    top->Deactivate(true);
    Discard(top);
  }
}

void HUDManager::SwitchToScreen(const vrk::Symbol& screen, void* context) {
  if (screen.IsEmpty()) {
    ClearScreens();
    if (gameLayer_ != nullptr) gameLayer_->SetMode(screen, context);
    return;
  }
  // A mode of the in-game HUD replaces the screens.
  if (gameLayer_ != nullptr && gameLayer_->SetMode(screen, context)) {
    ClearScreens();
    return;
  }
  PushScreen(screen, context);
}

void HUDManager::Update(float dt) {
  UpdateBackdrop();
  if (loadingMode_) {
    if (loadingScreen_ != nullptr) loadingScreen_->Update(dt);
    return;
  }
  UpdateGameHUD(dt);
}

void HUDManager::UpdateGameHUD(float dt) {
  fader_.Update(dt);
  faderB_.Update(dt);
  if (messages_ != nullptr) messages_->Update(dt);
  UIElement* top = GetTopScreen();
  if (top == nullptr) {
    if (enabled_ && gameLayer_ != nullptr) gameLayer_->Update(dt);
    return;
  }
  updating_ = top;
  top->Update(dt);
  updating_ = nullptr;
  DeleteDiscarded();
  if (PeekTopScreen() == top && top->IsExited() && !ExitedToMakeRoom(top)) PopScreen();
}

void HUDManager::Reset() {
  ClearScreens();
  backdrop_.Reset();
  backdropWeight_ = 0.0f;
  backdropGraph_.Reset();
  hudAlphaFactor = 1.0f;
  SetOverlayFlag(false);
  fader_.Clear();
  faderB_.Clear();
  if (messages_ != nullptr) messages_->Reset();
}

// ---- the loading screen ----

void HUDManager::SetLoadingMode(bool on) {
  loadingMode_ = on;
  if (loadingScreen_ == nullptr) return;
  if (on) {
    loadingScreen_->Start();
    vrk::GetDebugStream().Printf("HUD: loading screen shown\n");
  } else if (!loadingScreen_->IsIdle()) {
    loadingScreen_->Stop();
  }
}

void HUDManager::StopLoadingScreen() {
  if (loadingScreen_ == nullptr) return;
  loadingScreen_->StartClosing();
  vrk::GetDebugStream().Printf("HUD: loading screen closing\n");
}

bool HUDManager::IsLoadingScreenClosed() const { return loadingScreen_ == nullptr || loadingScreen_->IsIdle(); }

// ---- announcements ----

void HUDManager::ShowMessage(const vrk::WString& text, int32_t colourIndex, float seconds) {
  if (enabled_ && announce_ != nullptr) announce_(text, colourIndex, seconds);
}

// ---- the backdrop ----

void HUDManager::SetBackdrop(vrk::FullScreenEffect* effect, float weight) {
  backdrop_ = vrk::RefPtr<vrk::FullScreenEffect>(effect);
  backdropWeight_ = weight;
}

void HUDManager::SetBackdropGraph(vrk::ValueGraph* graph) {
  // The graph is evaluated into one float.
  if (graph != nullptr && graph->GetDimension() != 1) {
    vrk::ReportError("HUDManager : a backdrop graph gives %d values, not 1\n", static_cast<int>(graph->GetDimension()));
    graph = nullptr;
  }
  backdropGraph_ = vrk::RefPtr<vrk::ValueGraph>(graph);
}

void HUDManager::UpdateBackdrop() {
  if (vrk::ValueGraph* graph = backdropGraph_.Get()) {
    float value = 1.0f;
    if (graph->Evaluate(&value) == vrk::ValueGraph::kFinished) {
      hudAlphaFactor = 1.0f;
      backdropGraph_.Reset();
    } else {
      hudAlphaFactor = value;
    }
  }
  if (backdrop_) {
    vrk::FullScreenEffectManager::AddActive(backdrop_.Get(), backdropWeight_);
    vrk::SetFullScreenEffectWeight(1.0f - backdropWeight_);
  } else {
    SetOverlayFlag(false);
  }
}

void HUDManager::SetOverlayFlag(bool on) { vrk::SetCellFullScreenEffectFlags(vrk::kCellEffectsHudOverlay, on); }

uint32_t HUDManager::GetOverlayFlags() { return vrk::GetCellFullScreenEffectFlags() & vrk::kCellEffectsHudOverlay; }

float HUDManager::GetOverlayLevel() { return vrk::GetFullScreenEffectWeight(); }

void HUDManager::DrawPass() {
  if (screensHidden_) return;
  UIElement* top = GetTopScreen();
  if (top == nullptr) {
    if (enabled_ && gameLayer_ != nullptr) gameLayer_->Draw();
  } else {
    top->Draw();
    top->DrawOverlay();
  }
  if (popupHost_ != nullptr) popupHost_->Draw();
}

void HUDManager::Render(PS2RenderDevice* device) {
  if (device == nullptr) return;
  // A pass of its own over the picture (no clear): the screens' quads and
  // the fader go into it and are flushed with it.
  PS2RenderDevice::View view;
  view.clearKind = 0;
  device->SetView(view);
  if (loadingMode_) {
    // The loading screen is all there is.
    if (loadingScreen_ != nullptr) loadingScreen_->Draw();
  } else {
    DrawPass();
    if (messages_ != nullptr) messages_->Draw();
    // Last, so that a fade covers the screens as well as the scene.
    faderB_.Draw();
    fader_.Draw();
  }
  device->FlushDrawLists();
}

void HUDManager::FadeScreenTo(const vrk::Vector4& colour, float time) { fader_.FadeTo(colour, time); }

void HUDManager::FadeScreenFrom(const vrk::Vector4& colour, float time) { fader_.FadeFrom(colour, time); }
