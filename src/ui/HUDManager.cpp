#include "ui/HUDManager.h"

#include <new>

#include "foundation/Alloc.h"
#include "ui/UIScreen.h"

HUDManager* HUDManager::s_instance = nullptr;

void HUDManager::Create() {
  if (s_instance) return;
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(HUDManager), kCategory);
  if (p) s_instance = ::new (p) HUDManager();
}

void HUDManager::Destroy() {
  if (!s_instance) return;
  s_instance->~HUDManager();
  vrk::Alloc::s_defAllocator->Free(s_instance);
  s_instance = nullptr;
}

void HUDManager::Update(float dt) {
  if (fadeTime_ > 0.0f) fadeTime_ = dt >= fadeTime_ ? 0.0f : fadeTime_ - dt;
  for (UIScreen* screen : screens_) screen->Update(dt);
}

void HUDManager::Render(PS2RenderDevice*) {}

void HUDManager::PushScreen(UIScreen* screen) {
  if (screen) screens_.push_back(screen);
}

void HUDManager::RemoveScreen(UIScreen* screen) { screens_.remove(screen); }

void HUDManager::FadeScreenTo(uint32_t colour, float time) {
  fadeColour_ = colour;
  fadeTime_ = time > 0.0f ? time : 0.0f;
  fadingFrom_ = false;
}

void HUDManager::FadeScreenFrom(uint32_t colour, float time) {
  FadeScreenTo(colour, time);
  fadingFrom_ = true;
}
