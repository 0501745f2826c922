#include "ui/HUDManager.h"

#include <new>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "ui/UIDialogs.h"
#include "ui/UIElement.h"

float hudAlphaFactor = 1.0f;

HUDManager* HUDManager::s_instance = nullptr;

HUDManager::HUDManager() = default;

HUDManager::~HUDManager() {
  ClearScreens();
  DeleteDiscarded();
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
  return true;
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
    return;
  }
  PushScreen(screen, context);
}

void HUDManager::Update(float dt) {
  if (fadeTime_ > 0.0f) fadeTime_ = dt >= fadeTime_ ? 0.0f : fadeTime_ - dt;
  UIElement* top = GetTopScreen();
  if (top == nullptr) return;
  updating_ = top;
  top->Update(dt);
  updating_ = nullptr;
  DeleteDiscarded();
  if (PeekTopScreen() == top && top->IsExited()) PopScreen();
}

void HUDManager::DrawPass() {
  if (screensHidden_) return;
  UIElement* top = GetTopScreen();
  if (top == nullptr) return;
  top->Draw();
  top->DrawOverlay();
}

void HUDManager::Render(PS2RenderDevice*) { DrawPass(); }

void HUDManager::FadeScreenTo(uint32_t colour, float time) {
  fadeColour_ = colour;
  fadeTime_ = time > 0.0f ? time : 0.0f;
  fadingFrom_ = false;
}

void HUDManager::FadeScreenFrom(uint32_t colour, float time) {
  FadeScreenTo(colour, time);
  fadingFrom_ = true;
}
