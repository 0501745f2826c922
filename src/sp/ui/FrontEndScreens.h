// The front end's three screens, each made with the "festartscreens" data
// (layout in sp/ui/FrontEnd.h): the marketing pages ("femarkettingscreen"),
// the start screen ("festartscreen") and the main menu ("femainscreen").
// Marketing pages → (last page or any button) → start screen → (any button)
// → main menu → (backing out, or the idle time-out with an attract movie) →
// start screen.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "platform/InputMap.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

class UIMenu;
namespace vrk {
class Cinematic;
class FullScreenEffect;
}  // namespace vrk

namespace sp {

// Registers the three screen types; how many.
int RegisterFrontEndScreenTypes();

// Logical ids 0 to 15 bound to pad buttons 0 to 15.
InputMap* CreateAnyButtonMap(uint8_t priority);
// True when one of the 16 went down this frame.
bool AnyButtonPressed(const InputMap& map);

class FEMarkettingScreen : public UIContainer {
 public:
  static constexpr uint32_t kPageSize = 132;
  explicit FEMarkettingScreen(const UIRecord& settings);
  ~FEMarkettingScreen() override;
  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float seconds) override;
  void Draw() override;
  void DrawOverlay() override;
  // Not a screen of its own: it stays on the HUD's stack until the front
  // end swaps it.
  bool IsExited() const override { return false; }
  int32_t GetPageIndex() const { return pageIndex_; }
  int32_t GetPageCount() const { return pages_.GetCount(); }

 private:
  UIRecord settings_;
  InputMap* anyButton_ = nullptr;
  vrk::Array<UIElement*> pages_{kCategory};
  int32_t pageIndex_ = 0;
  float pageTimer_ = 0.0f;
};

class FEStartScreen : public UIScreen {
 public:
  explicit FEStartScreen(const UIRecord& settings);
  ~FEStartScreen() override;
  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float seconds) override;

 private:
  UIRecord settings_;
  InputMap* anyButton_ = nullptr;
  vrk::Cinematic* cinematic_ = nullptr;
};

class FEMainScreen : public UIScreen {
 public:
  explicit FEMainScreen(const UIRecord& settings);
  ~FEMainScreen() override;
  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float seconds) override;
  UIMenu* GetMenu() const { return menu_; }
  float GetIdleTimer() const { return idleTimer_; }

 private:
  UIRecord settings_;
  vrk::Cinematic* cinematic_ = nullptr;
  vrk::RefPtr<vrk::FullScreenEffect> backdrop_;
  float idleTimer_ = 0.0f;
  UIMenu* menu_ = nullptr;  // a child
  bool menuSeenOpen_ = false;
};

}  // namespace sp
