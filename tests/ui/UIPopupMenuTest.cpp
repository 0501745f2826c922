// Popup menus driven by the host's input map: moves wrap both ways, a move
// resets the chosen item, triangle closes, and a host without a font
// draws nothing.
#include <gtest/gtest.h>

#include <memory>

#include "UIMenuRig.h"
#include "support/EeRunner.h"
#include "support/FakePads.h"
#include "ui/UIPopupMenu.h"

namespace {

using console::test::RunOnEe;
using namespace uitest;

struct PopupFixture {
  console::test::FakePads pads;
  std::unique_ptr<MenuInput> input;
  std::unique_ptr<UIPopupMenuHost> host;

  explicit PopupFixture(const char* font = "") {
    pads.Plug();
    input = std::make_unique<MenuInput>(&pads);
    const vrk::String config[UIPopupMenuHost::kConfigCount] = {vrk::String(font), vrk::String(), vrk::String(),
                                                              vrk::String(), vrk::String()};
    host = std::make_unique<UIPopupMenuHost>(config);
  }
  ~PopupFixture() {
    host.reset();
    input.reset();
  }
  // Presses and releases a pad channel, letting the popup read each frame.
  void Tap(UIPopupMenu& popup, int channel) {
    pads.Press(channel, true);
    MenuInput::Poll();
    popup.HandleInput();
    pads.Press(channel, false);
    MenuInput::Poll();
    popup.HandleInput();
  }
};

TEST(UIPopupMenu, MovesWrapBothWaysAndAMoveResetsTheChoice) {
  RunOnEe([] {
    PopupFixture fx;
    UIPopupMenu popup;
    EXPECT_EQ(popup.AddItem("Happy sound"), 0);
    EXPECT_EQ(popup.AddItem("Sad sound"), 1);
    EXPECT_TRUE(popup.SetItemValue(1, 7));
    EXPECT_FALSE(popup.SetItemValue(2, 7));
    EXPECT_EQ(popup.GetItemValue(1), 7u);
    EXPECT_EQ(popup.GetItemValue(5), 0u);
    popup.Open();
    EXPECT_EQ(fx.host->GetCurrent(), &popup);
    EXPECT_TRUE(popup.GetPopupItem(0)->IsFocused());

    popup.MoveNext();
    popup.MoveNext();
    EXPECT_EQ(popup.GetCursor(), 0) << "next twice comes back to the first";
    popup.MovePrevious();
    EXPECT_EQ(popup.GetCursor(), 1) << "previous from the first is the last";
    EXPECT_TRUE(popup.GetPopupItem(1)->IsFocused());
    EXPECT_FALSE(popup.GetPopupItem(0)->IsFocused());

    fx.Tap(popup, console::host::kPadCross);
    EXPECT_EQ(popup.chosen, 1);
    fx.Tap(popup, console::host::kPadDown);
    EXPECT_EQ(popup.chosen, -1) << "a move drops the choice";
    EXPECT_EQ(popup.GetCursor(), 0);
    fx.Tap(popup, console::host::kPadUp);
    EXPECT_EQ(popup.GetCursor(), 1);

    fx.Tap(popup, console::host::kPadTriangle);
    EXPECT_FALSE(popup.IsOpen());
    EXPECT_EQ(fx.host->GetCurrent(), nullptr);
  });
}

TEST(UIPopupMenu, AnEmptyPopupIgnoresMovesAndAHostWithoutAFontHoldsNone) {
  RunOnEe([] {
    PopupFixture fx("no_such_font");
    EXPECT_FALSE(fx.host->LoadFont());
    UIPopupMenu popup;
    popup.Open();
    popup.MoveNext();
    popup.MovePrevious();
    EXPECT_EQ(popup.GetCursor(), -1);
    fx.host->Draw();  // nothing to draw with: no crash, no quads
    popup.Close();
  });
}

}  // namespace
