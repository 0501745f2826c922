// The pause menu ("hudpause") and the objectives panel
// ("igobjectivesscreen"), both made from the "ingamescreens" block.
//
// Pause block (offset 0): 0 UI package name, 4 the menu ("uimenu"), 260
// the frame ("uiitemlist"), 392 a full-screen effect's name (may be empty),
// 396 its weight.
// Objectives block (offset 400): 0 UI package name, 4 the colour of
// completed objectives, 20 / 24 the first group's row records
// ("uiitemlist", 132 bytes apart) and their count, 28 / 32 the second
// group's, 36 the frame ("uiitemlist"). A row's first text is the
// objective, its second the status.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

class UIMenu;
namespace vrk {
class FullScreenEffect;
}

namespace sp {

// Registers "hudpause" and "igobjectivesscreen"; how many.
int RegisterPauseScreenTypes();

class ObjectivesPanel : public UIContainer {
 public:
  static constexpr uint32_t kRowSize = 132;
  // data: the whole "ingamescreens" block.
  explicit ObjectivesPanel(const UIRecord& data) : block_(data.Element(1, 400)) {}
  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  // Pushed on its own (event 504) it is not a screen that ends: it stays
  // until the in-game screens above the pause menu are closed.
  bool IsExited() const override { return false; }
  // Hides every row, then shows the visible objectives of the current map,
  // those of kind 0 in the first group and of kind 1 in the second; a group
  // with none shows "no_objectives" in its first row.
  void Fill();
  int32_t GetRowCount(int group) const { return rows_[group]; }
  UIContainer* GetRow(int group, int32_t i) const;

 private:
  UIRecord block_;
  int32_t rows_[2] = {0, 0};
};

class PauseScreen : public UIScreen {
 public:
  explicit PauseScreen(const UIRecord& data);
  ~PauseScreen() override;
  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float seconds) override;
  UIMenu* GetMenu() const { return menu_; }
  ObjectivesPanel* GetObjectives() const { return objectives_; }

 private:
  UIRecord data_;
  UIMenu* menu_ = nullptr;  // a child
  ObjectivesPanel* objectives_ = nullptr;  // a child
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  float weight_ = 0.0f;
  bool closeRequested_ = false;
  // The menu was open at the end of the last update.
  bool menuSeenOpen_ = false;
};

}  // namespace sp
