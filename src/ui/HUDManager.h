// The HUD manager: the registry of HUD and UI types (factories by type
// name), the owned stack of screens it updates and draws, the screen fade,
// and the HUD alpha factor every widget multiplies its alpha by.
//
// Screens are UI elements (a bare UIElement serves as a blank screen);
// the stack owns them. A screen popped or exited while its own Update runs
// is deleted only after that Update has returned.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "ui/UIPackage.h"
#include "ui/UIRecord.h"

class PS2RenderDevice;
class UIElement;

// The HUD alpha factor (also called the global HUD fade): 1.0 while the HUD
// is not fading; HUD and UI widgets multiply their alpha by it unless their
// record exempts them.
extern float hudAlphaFactor;
// The same variable under its other name.
inline float& GlobalHUDFade = hudAlphaFactor;

class HUDManager {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemUI;
  // Makes an element of a type from the creator's two arguments and its
  // description record; null when it cannot.
  using Factory = UIElement* (*)(void* a, void* b, const UIRecord& record);
  using TypeTable = vrk::Map<vrk::Symbol, Factory, vrk::SymbolIndexLess>;
  // The popup menu's strings of the HUD tune record, in slot order.
  enum PopupString { kPopupFont, kPopupOpenSound, kPopupCloseSound, kPopupMoveSound, kPopupSelectSound, kPopupCount };

  static void Create();
  // Clears the stack (deleting every screen) and the manager.
  static void Destroy();
  static HUDManager* Get() { return s_instance; }

  // ---- the type registry (static: it lives with the program) ----
  static TypeTable& GetHUDTypeTable();
  // False when the name is already registered (the first factory stays).
  static bool AddHUDType(const vrk::Symbol& type, Factory factory);
  // The factory's element, or null with a report for an unknown type.
  static UIElement* CreateHUDType(const vrk::Symbol& type, void* a = nullptr, void* b = nullptr,
                                  const UIRecord& record = UIRecord());

  // Takes the popup menu's five strings from the HUD tune record (five C
  // string pointers in 32-bit slots); false, with a report, when a slot is
  // outside the record or a string does not end inside its block.
  bool Init(const UIRecord& hudTune);
  const vrk::String& GetPopupString(PopupString which) const { return popupStrings_[which]; }

  // ---- the screen stack ----
  // Creates the type's screen, pushes it and loads it with the current
  // package; then the old top gets Deactivate(false) and the new one
  // Activate(false). 0 when the type is unknown or the load fails (the
  // screen is deleted; the old top is left as it was).
  int32_t PushScreen(const vrk::Symbol& type, void* a = nullptr, void* b = nullptr,
                     const UIRecord& record = UIRecord());
  // The top gets Deactivate(true) and goes; the new top gets Activate(true).
  void PopScreen();
  // Closes the active dialog, then deactivates and deletes every screen.
  void ClearScreens();
  // An empty name clears the stack; any other pushes that screen type with
  // the context as its first argument.
  void SwitchToScreen(const vrk::Symbol& screen, void* context);
  // The top screen; null when the stack is empty or the HUD is disabled.
  UIElement* GetTopScreen() const { return enabled_ ? PeekTopScreen() : nullptr; }
  UIElement* PeekTopScreen() const { return screens_.IsEmpty() ? nullptr : screens_.Back(); }
  int32_t GetScreenCount() const { return screens_.GetCount(); }
  UIElement* GetScreen(int32_t i) const { return i >= 0 && i < screens_.GetCount() ? screens_[i] : nullptr; }
  void SetScreensHidden(bool hidden) { screensHidden_ = hidden; }
  bool AreScreensHidden() const { return screensHidden_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  // The package pushed screens are loaded with (counted).
  void SetCurrentPackage(UIPackage* package) { package_ = vrk::RefPtr<UIPackage>(package); }
  UIPackage* GetCurrentPackage() const { return package_.Get(); }

  // Per frame: the fade, then Update on the top screen; an exited top is
  // popped afterwards.
  void Update(float dt);
  // Draw, then DrawOverlay, of the top screen; nothing while hidden.
  void Render(PS2RenderDevice* device);
  void DrawPass();

  // Fades the screen to colour (0xAABBGGRR) over time seconds (0: at once).
  void FadeScreenTo(uint32_t colour, float time);
  void FadeScreenFrom(uint32_t colour, float time);
  uint32_t GetFadeColour() const { return fadeColour_; }
  float GetFadeTime() const { return fadeTime_; }
  bool IsFadingFrom() const { return fadingFrom_; }

 private:
  HUDManager();
  ~HUDManager();
  // Takes the top off the stack; deleted now, or after the running Update.
  void Discard(UIElement* screen);
  void DeleteDiscarded();

  static HUDManager* s_instance;
  vrk::Array<UIElement*> screens_{kCategory};
  vrk::Array<UIElement*> discarded_{kCategory};
  UIElement* updating_ = nullptr;
  vrk::RefPtr<UIPackage> package_;
  vrk::String popupStrings_[kPopupCount];
  bool enabled_ = true;
  bool screensHidden_ = false;
  uint32_t fadeColour_ = 0;
  float fadeTime_ = 0.0f;
  bool fadingFrom_ = false;
};
