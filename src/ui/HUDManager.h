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
#include "foundation/Vector.h"
#include "foundation/WString.h"
#include "ui/HUDFader.h"
#include "ui/HUDLoadingScreen.h"
#include "ui/HUDMessageBox.h"
#include "ui/UIPackage.h"
#include "ui/UIRecord.h"

class PS2RenderDevice;
class UIElement;
class UIPopupMenuHost;
namespace vrk {
class FullScreenEffect;
class TuneData;
class ValueGraph;
}  // namespace vrk

// The HUD alpha factor (also called the global HUD fade): 1.0 while the HUD
// is not fading; HUD and UI widgets multiply their alpha by it unless their
// record exempts them.
extern float hudAlphaFactor;
// The same variable under its other name.
inline float& GlobalHUDFade = hudAlphaFactor;

// The in-game HUD the manager shows while its screen stack is empty (the
// player HUD): it takes the HUD modes it knows and is updated and drawn in
// place of a top screen.
class HUDGameLayer {
 public:
  virtual ~HUDGameLayer() = default;
  // True when the layer takes id (empty: none) as its mode.
  virtual bool SetMode(const vrk::Symbol& id, void* context) = 0;
  virtual void Update(float dt) = 0;
  virtual void Draw() = 0;
};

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

  // The shared set-up: finds the tune record "hud" and, when there is one,
  // holds it and takes what it gives (below). True without one.
  bool Init();
  // Takes the popup menu's five strings from the HUD tune record (five C
  // string pointers in 32-bit slots); false, with a report, when a slot is
  // outside the record or a string does not end inside its block. A record
  // of 28 bytes or more then points (slots 20 and 24, null for none) at the
  // loading screen's description and the message object's record; a bad
  // one is reported and left out, and the HUD goes on without it. The
  // record's block must outlive the manager (Init() holds it).
  bool Init(const UIRecord& hudTune);
  const vrk::String& GetPopupString(PopupString which) const { return popupStrings_[which]; }
  // The host of popup menus, made by Init when the controller manager
  // exists (null before); drawn by the draw pass.
  UIPopupMenuHost* GetPopupHost() const { return popupHost_; }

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
  // The in-game HUD (null: none); not owned.
  void SetGameLayer(HUDGameLayer* layer) { gameLayer_ = layer; }
  HUDGameLayer* GetGameLayer() const { return gameLayer_; }
  bool AreScreensHidden() const { return screensHidden_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  // The package pushed screens are loaded with (counted).
  void SetCurrentPackage(UIPackage* package) { package_ = vrk::RefPtr<UIPackage>(package); }
  UIPackage* GetCurrentPackage() const { return package_.Get(); }

  // Per frame: the backdrop graph and effect, the fader, then Update on the
  // top screen; an exited top is popped afterwards.
  void Update(float dt);
  // A pass of its own over the picture: the screens, then the fader over
  // the whole frame; flushed before it returns.
  void Render(PS2RenderDevice* device);
  // Draw, then DrawOverlay, of the top screen; nothing while hidden.
  void DrawPass();

  // The fader's fade in from colour to the picture over time seconds (0 or
  // less: at once, so a 0-second FadeScreenTo clears the fader).
  void FadeScreenTo(const vrk::Vector4& colour, float time);
  // The fader's fade out from the picture to colour; the colour stays until
  // the next fade.
  void FadeScreenFrom(const vrk::Vector4& colour, float time);
  bool IsFading() const { return fader_.IsFading(); }
  const HUDFader& GetFader() const { return fader_; }
  // The second fader, drawn behind the first.
  const HUDFader& GetFaderB() const { return faderB_; }

  // ---- the loading screen around a map's load ----
  // On: the loading screen starts and is all the HUD updates and draws;
  // off: back to the game HUD (a screen still showing is taken down).
  // Without a loading screen nothing is shown.
  void SetLoadingMode(bool on);
  bool IsLoadingMode() const { return loadingMode_; }
  // Starts the loading screen's closing.
  void StopLoadingScreen();
  // True once the loading screen is idle (at once without one).
  bool IsLoadingScreenClosed() const;
  const HUDLoadingScreen* GetLoadingScreen() const { return loadingScreen_; }

  // ---- announcements and the message object ----
  // Where announcements go (the player HUD's announcement line): the text,
  // the colour index (-1 neutral, 0 and 1 the teams) and the seconds (0:
  // the line's default time). Null: nowhere.
  using AnnouncementFn = void (*)(const vrk::WString& text, int32_t colourIndex, float seconds);
  void SetAnnouncementHandler(AnnouncementFn handler) { announce_ = handler; }
  // Hands the text on once while the HUD is enabled; nothing while not.
  void ShowMessage(const vrk::WString& text, int32_t colourIndex, float seconds);
  // The message object (null when the HUD tune gives none).
  HUDMessageBox* GetMessages() const { return messages_; }

  // At a map's unload: leaves nothing of the old map. Clears the screen
  // stack (and the active dialog), the backdrop effect and graph (the global
  // HUD alpha returns to 1), the overlay bit, both faders and the message
  // object's messages.
  void Reset();

  // ---- the backdrop behind in-game menus ----
  // Holds effect (counted; null: none) and its weight. Each update requests
  // it with that weight and scales the scene's own effects by 1 - weight;
  // without one, the update clears the HUD overlay bit of the cells' effect
  // flags.
  void SetBackdrop(vrk::FullScreenEffect* effect, float weight);
  vrk::FullScreenEffect* GetBackdrop() const { return backdrop_.Get(); }
  float GetBackdropWeight() const { return backdropWeight_; }
  // Holds graph (counted; null: none; one value a key, else refused with a
  // report); each update evaluates it into the global HUD alpha until it
  // has finished, then the alpha returns to 1.
  void SetBackdropGraph(vrk::ValueGraph* graph);
  vrk::ValueGraph* GetBackdropGraph() const { return backdropGraph_.Get(); }
  // The HUD overlay flags: bit 0 while a screen shows an overlay effect of
  // its own (the scene's effects are then not requested).
  static void SetOverlayFlag(bool on);
  static uint32_t GetOverlayFlags();
  // The overlay level: the weight the scene's own effects get this frame.
  static float GetOverlayLevel();

 private:
  HUDManager();
  ~HUDManager();
  // Takes the top off the stack; deleted now, or after the running Update.
  void Discard(UIElement* screen);
  void DeleteDiscarded();
  void UpdateBackdrop();
  void UpdateGameHUD(float dt);
  void LoadServices(const UIRecord& hudTune);

  static HUDManager* s_instance;
  vrk::Array<UIElement*> screens_{kCategory};
  vrk::Array<UIElement*> discarded_{kCategory};
  UIElement* updating_ = nullptr;
  vrk::RefPtr<UIPackage> package_;
  vrk::String popupStrings_[kPopupCount];
  bool enabled_ = true;
  bool screensHidden_ = false;
  // Sorted in front of the screens' art.
  HUDFader fader_{-5.5f};
  HUDFader faderB_{-6.0f};
  vrk::RefPtr<vrk::TuneData> tune_;
  HUDLoadingScreen* loadingScreen_ = nullptr;
  bool loadingMode_ = false;
  HUDMessageBox* messages_ = nullptr;
  UIPopupMenuHost* popupHost_ = nullptr;
  AnnouncementFn announce_ = nullptr;
  HUDGameLayer* gameLayer_ = nullptr;
  vrk::RefPtr<vrk::FullScreenEffect> backdrop_;
  float backdropWeight_ = 0.0f;
  vrk::RefPtr<vrk::ValueGraph> backdropGraph_;
};
