// The options screen: a menu of value widgets bound to the game options in
// the UI data store. Every change is applied at once so the player hears
// and feels it; leaving with accept keeps the values (and stores them in
// the current profile), leaving with cancel or the menu's back action
// restores what the screen found when it opened. Its layout comes from the
// options section of the "sharedscreens" block:
//   0 package name, 4 full-screen effect name, 8 effect weight (float),
//   12 "uimenu" record (256 bytes), 268 "uiitemlist" record (132 bytes),
//   400 name of the rumble played when vibration is switched on.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "render/screen/FullScreenEffect.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

class UIMenu;

class OptionsScreen : public UIScreen {
 public:
  static constexpr uint32_t kMenuOffset = 12;
  static constexpr uint32_t kItemListOffset = 268;
  static constexpr uint32_t kRumbleOffset = 400;
  // Stores the accepted options in the current profile (its option record
  // through GameOptions::SaveToProfile); does nothing without a current
  // profile. The profile store installs it.
  using ProfileUpdate = void (*)();

  static UIElement* Make(void* a, void* b, const UIRecord& record);
  static bool Register();
  static void SetProfileUpdate(ProfileUpdate update);
  // The multiplayer menu keeps the fourth item from the end shut; the
  // single-player one leaves every item enabled.
  static void SetAllItemsEnabled(bool all);

  explicit OptionsScreen(const UIRecord& record) : record_(record) {}
  ~OptionsScreen() override;
  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Exit(bool flag) override;
  void HandleCancel() override;
  void HandleAccept() override;
  void Update(float seconds) override;

  UIMenu* GetMenu() const { return menu_; }
  UIElement* GetHelpText() const { return helpText_; }
  bool GetAccept() const { return accept_; }

 private:
  bool LoadSection();
  void ApplyLive(bool vibrationBefore);
  void Leave();
  const char* Name(uint32_t offset) const;

  UIRecord record_;
  UIMenu* menu_ = nullptr;
  UIElement* helpText_ = nullptr;
  bool accept_ = true;
  bool left_ = false;
  bool menuSeenOpen_ = false;
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  float effectWeight_ = 0.0f;
};
