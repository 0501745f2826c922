#include "ui/UIEventRegistry.h"

#include <new>

#include "foundation/Alloc.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIElement.h"

namespace {

const vrk::Symbol& BlankScreenType() {
  static const vrk::Symbol* type = new vrk::Symbol("uiblankscreen");
  return *type;
}

}  // namespace

namespace {

// A handler's screen: it stays on the HUD's stack until its handler closes
// it (an element that reads as exited would be popped at the next update,
// and the handler's close would then pop the screen below).
class UIBlankScreen : public UIElement {
 public:
  bool IsExited() const override { return false; }
  const vrk::Symbol* GetTypeSymbol() const override { return &BlankScreenType(); }
};

}  // namespace

UIElement* NewUIBlankScreen(void*, void*, const UIRecord&) { return new UIBlankScreen; }

// ---- handlers ----

UICallback::~UICallback() = default;

bool UICallback::Begin() { return true; }

bool UICallback::Update() {
  CloseScreen();
  return true;
}

void UICallback::End() { CloseScreen(); }

void UICallback::OpenScreen() {
  if (screenOpen) return;
  HUDManager* hud = HUDManager::Get();
  screenOpen = hud != nullptr && hud->PushScreen(BlankScreenType()) != 0;
}

void UICallback::CloseScreen() {
  if (screenOpen) {
    // Only a blank screen: what went on top since is not this handler's.
    HUDManager* hud = HUDManager::Get();
    UIElement* top = hud != nullptr ? hud->PeekTopScreen() : nullptr;
    const vrk::Symbol* type = top != nullptr ? top->GetTypeSymbol() : nullptr;
    if (type != nullptr && *type == BlankScreenType()) hud->PopScreen();
  }
  screenOpen = 0;
}

// ---- the registry ----

UIEventRegistry* UIEventRegistry::s_instance = nullptr;

UIEventRegistry::UIEventRegistry() = default;

UIEventRegistry::~UIEventRegistry() = default;

void UIEventRegistry::Create() {
  if (s_instance) return;
  vrk::Alloc::EnsureInit();
  void* p = vrk::Alloc::s_defAllocator->Alloc(sizeof(UIEventRegistry), kCategory);
  if (p) s_instance = ::new (p) UIEventRegistry();
}

void UIEventRegistry::Destroy() {
  if (!s_instance) return;
  ClearAll();
  UIEventRegistry* registry = s_instance;
  s_instance = nullptr;
  registry->~UIEventRegistry();
  vrk::Alloc::s_defAllocator->Free(registry);
  s_frameTime = 0.0f;  // the next registry starts without a frame
}

void UIEventRegistry::Register(int32_t id, Factory factory) {
  if (s_instance) s_instance->factories_[id] = factory;
}

int32_t UIEventRegistry::Unregister(int32_t id) {
  return s_instance ? static_cast<int32_t>(s_instance->factories_.erase(id)) : 0;
}

// The handler whose Update runs, and whether it was ended meanwhile. Kept
// outside the registry: the registry may be destroyed (and another made)
// during that update, and the handler is still deleted once it returns.
UICallback* UIEventRegistry::s_updating = nullptr;
bool UIEventRegistry::s_updatingEnded = false;
float UIEventRegistry::s_frameTime = 0.0f;

void UIEventRegistry::Finish(UICallback* handler) {
  handler->End();
  if (handler == s_updating) {
    s_updatingEnded = true;
    return;
  }
  delete handler;
}

// A new handler of id that did not finish in Begin, or null.
UICallback* UIEventRegistry::Raise(int32_t id) {
  const auto it = factories_.find(id);
  if (it == factories_.end() || it->second == nullptr) return nullptr;
  UICallback* handler = it->second();
  if (handler == nullptr) return nullptr;
  // The id it was raised under, whatever its factory set.
  handler->eventId = id;
  if (!handler->Begin()) return handler;
  Finish(handler);
  return nullptr;
}

UICallback* UIEventRegistry::Dispatch(int32_t id) {
  UIEventRegistry* self = s_instance;
  if (!self) return nullptr;
  const HUDManager* hud = HUDManager::Get();
  UIElement* top = hud ? hud->GetTopScreen() : nullptr;
  switch (id) {
    case kNothing:
      return nullptr;
    case kAnswerYes:
    case kAnswerNo:
      if (!self->handlers_.IsEmpty()) self->handlers_.Back()->answer = id;
      UIDialogs::SetAnswer(id == kAnswerYes);
      return nullptr;
    case kCancel:
      if (top) top->HandleCancel();
      return nullptr;
    case kAccept:
      if (top) top->HandleAccept();
      return nullptr;
    default:
      break;
  }
  UICallback* handler = self->Raise(id);
  // The registry may have gone while the handler began.
  if (handler && s_instance == self) self->handlers_.Add(handler);
  return handler;
}

UICallback* UIEventRegistry::DispatchBeneath(int32_t id) {
  UIEventRegistry* self = s_instance;
  if (!self) return nullptr;
  if (self->handlers_.IsEmpty()) return Dispatch(id);
  UICallback* top = self->handlers_.Back();
  self->handlers_.PopBack();
  UICallback* handler = id >= 5 ? self->Raise(id) : nullptr;
  if (handler) self->handlers_.Add(handler);
  self->handlers_.Add(top);
  return handler;
}

void UIEventRegistry::Update(float dt) {
  s_frameTime = dt;
  Update();
}

void UIEventRegistry::Update() {
  UpdateTop();
  // Dialogs whose exit has ended close whether or not a handler ran.
  UIDialogs::Poll();
}

void UIEventRegistry::UpdateTop() {
  UIEventRegistry* self = s_instance;
  if (!self || self->handlers_.IsEmpty()) return;
  UICallback* top = self->handlers_.Back();
  s_updating = top;
  s_updatingEnded = false;
  const bool finished = top->Update();
  s_updating = nullptr;
  if (s_updatingEnded) {
    // Taken off the stack and ended during its own update (also by the
    // registry's destruction): deleted now.
    delete top;
    return;
  }
  if (s_instance != self || !finished) return;
  // Wherever it is by now (handlers it pushed meanwhile stay above it).
  for (int i = 0; i < self->handlers_.GetCount(); ++i) {
    if (self->handlers_[i] != top) continue;
    self->handlers_.Erase(self->handlers_.Data() + i);
    Finish(top);
    break;
  }
}

int32_t UIEventRegistry::GetActiveEvent() {
  if (!s_instance || s_instance->handlers_.IsEmpty()) return 0;
  return s_instance->handlers_.Back()->eventId;
}

bool UIEventRegistry::IsActive(int32_t id) {
  if (!s_instance) return false;
  for (const UICallback* handler : s_instance->handlers_) {
    if (handler->eventId == id) return true;
  }
  return false;
}

void UIEventRegistry::PopTop() {
  if (!s_instance || s_instance->handlers_.IsEmpty()) return;
  UICallback* top = s_instance->handlers_.Back();
  s_instance->handlers_.PopBack();
  Finish(top);
}

void UIEventRegistry::ClearAll() {
  while (s_instance && !s_instance->handlers_.IsEmpty()) PopTop();
}

bool UIEventRegistry::HasFactory(int32_t id) {
  return s_instance != nullptr && s_instance->factories_.find(id) != s_instance->factories_.end();
}

int32_t UIEventRegistry::GetHandlerCount() { return s_instance ? s_instance->handlers_.GetCount() : 0; }
