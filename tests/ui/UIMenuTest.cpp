// Menus walked with the pad: the cursor wraps and skips items it cannot
// stop on, a held direction repeats and keeps the other actions out,
// nested menus stack their input maps by priority, a chosen item raises its
// event, and bound values commit or revert as the menu closes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UIFixtures.h"
#include "UIMenuRig.h"
#include "support/EeRunner.h"
#include "support/FakePads.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIMenu.h"
#include "ui/UINumberItems.h"

namespace {

using console::test::RunOnEe;
using namespace uitest;

constexpr float kFrame = 1.0f / 30.0f;

// Pad channels of the menu's buttons.
int Channel(int button) {
  switch (button) {
    case kUp:
      return console::host::kPadUp;
    case kDown:
      return console::host::kPadDown;
    case kLeft:
      return console::host::kPadLeft;
    case kRight:
      return console::host::kPadRight;
    case kTriangle:
      return console::host::kPadTriangle;
    case kCross:
      return console::host::kPadCross;
    default:
      return console::host::kPadStart;
  }
}

tools::UIMenuItemDesc Item(uint32_t itemId) {
  tools::UIMenuItemDesc item;
  item.id = itemId;
  return item;
}

tools::UIMenuDesc Menu(int items, float repeat = 0.25f) {
  tools::UIMenuDesc menu;
  BindMenuPad(menu);
  menu.repeatInterval = repeat;
  for (int i = 0; i < items; ++i) menu.items.push_back(Item(10 + i));
  return menu;
}

// A menu read from a package of its record, driven by the fake pad.
struct MenuFixture {
  console::test::FakePads pads;
  std::unique_ptr<MenuInput> input;
  tools::UIPackageDesc desc;
  vrk::RefPtr<UIPackage> package;
  std::unique_ptr<UIMenu> menu;

  MenuFixture() {
    pads.Plug();
    input = std::make_unique<MenuInput>(&pads);
  }
  ~MenuFixture() {
    menu.reset();
    package = nullptr;
    input.reset();
  }
  UIRecord Record(const tools::UIMenuDesc& m) {
    desc.namedRecords.push_back({"menu", tools::AddUIMenu(desc.records, m)});
    package = ReadPackage(desc, "ui/menus");
    return package ? package->FindRecord(vrk::Symbol("menu")) : UIRecord();
  }
  UIMenu* Load(const tools::UIMenuDesc& m) {
    menu.reset(static_cast<UIMenu*>(HUDManager::CreateHUDType(vrk::Symbol("uimenu"), nullptr, nullptr, Record(m))));
    if (menu && !menu->Load(package.Get())) menu.reset();
    return menu.get();
  }
  void Hold(int button, bool down) { pads.Press(Channel(button), down); }
  // One frame: the pad read, then the menu's update.
  void Frame(UIMenu* which = nullptr) {
    MenuInput::Poll();
    (which ? which : menu.get())->Update(kFrame);
  }
  void Tap(int button) {
    Hold(button, true);
    Frame();
    Hold(button, false);
    Frame();
  }
};

TEST(UIMenu, TheCursorWrapsAndSkipsHiddenAndDisabledItems) {
  RunOnEe([] {
    MenuFixture fx;
    UIMenu* menu = fx.Load(Menu(4));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemCount(), 4);
    menu->GetItem(2)->SetFlag(UIElement::kHidden, true);
    menu->Open();
    EXPECT_EQ(menu->GetCurrentIndex(), 0);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
      fx.Tap(kDown);
      seen.push_back(menu->GetCurrentIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 0, 1}));
    fx.Tap(kUp);
    fx.Tap(kUp);
    EXPECT_EQ(menu->GetCurrentIndex(), 3) << "back over the start to the last";
    static_cast<UIMenuItem*>(menu->GetItem(1))->Disable();
    fx.Tap(kDown);
    fx.Tap(kDown);
    EXPECT_EQ(menu->GetCurrentIndex(), 3) << "0, then past the disabled 1 and the hidden 2";
    // Disabling the current item moves on to the next enabled one.
    EXPECT_TRUE(menu->SetItemEnabled(13, false));
    EXPECT_EQ(menu->GetCurrentIndex(), 0);
    EXPECT_TRUE(static_cast<UIMenuItem*>(menu->GetItem(0))->IsFocused());
    EXPECT_FALSE(static_cast<UIMenuItem*>(menu->GetItem(3))->IsFocused());
  });
}

TEST(UIMenu, AMenuWithNothingToStopOnSelectsNothing) {
  RunOnEe([] {
    MenuFixture fx;
    UIMenu* menu = fx.Load(Menu(3));
    ASSERT_NE(menu, nullptr);
    menu->GetItem(0)->SetFlag(UIElement::kHidden, true);
    static_cast<UIMenuItem*>(menu->GetItem(1))->Disable();
    menu->GetItem(2)->SetFlag(UIElement::kHidden, true);
    menu->Open();
    EXPECT_EQ(menu->GetCurrentItem(), nullptr);
    menu->SetCurrentItem(menu->GetItem(1));
    menu->MoveNext();
    EXPECT_EQ(menu->GetCurrentIndex(), 1) << "with a current item it stays there";
    menu->MovePrevious();
    EXPECT_EQ(menu->GetCurrentIndex(), 1);
  });
}

TEST(UIMenu, AHeldDirectionRepeatsAndKeepsTheOtherActionsOut) {
  RunOnEe([] {
    MenuFixture fx;
    tools::UIMenuDesc desc = Menu(8, 0.19f);
    desc.items[0].id = 3;  // selecting it would cancel the top screen
    UIMenu* menu = fx.Load(desc);
    ASSERT_NE(menu, nullptr);
    menu->Open();
    fx.Hold(kDown, true);
    std::vector<int> index;
    for (int frame = 0; frame < 14; ++frame) {
      if (frame == 3) fx.Hold(kCross, true);  // select while the direction is held
      if (frame == 4) fx.Hold(kTriangle, true);
      fx.Frame();
      index.push_back(menu->GetCurrentIndex());
    }
    // At once, then every 0.19 s (the sixth frame of 1/30 s after).
    EXPECT_EQ(index, (std::vector<int>{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3}));
    EXPECT_TRUE(menu->IsOpen()) << "back was not taken while next was held";
    EXPECT_EQ(UIEventRegistry::GetHandlerCount(), 0);
  });
}

TEST(UIMenu, NestedMenusStackAboveTheirParents) {
  RunOnEe([] {
    MenuFixture fx;
    tools::UIMenuDesc desc = Menu(2);
    auto sub = std::make_shared<tools::UIMenuDesc>(Menu(2));
    auto subsub = std::make_shared<tools::UIMenuDesc>(Menu(1));
    sub->items[1].submenu = subsub;
    sub->items[1].submenuOnSelect = 1;
    desc.items[0].submenu = sub;  // opens with the item's focus
    UIMenu* menu = fx.Load(desc);
    ASSERT_NE(menu, nullptr);
    UIMenu* child = static_cast<UIMenuItem*>(menu->GetItem(0))->GetSubmenu();
    ASSERT_NE(child, nullptr);
    UIMenu* grandchild = static_cast<UIMenuItem*>(child->GetItem(1))->GetSubmenu();
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(menu->GetInputMap()->GetPriority(), 162);
    EXPECT_EQ(child->GetInputMap()->GetPriority(), 163);
    EXPECT_EQ(grandchild->GetInputMap()->GetPriority(), 164);

    menu->Open();
    EXPECT_TRUE(child->IsOpen()) << "the focused item opens its submenu";
    EXPECT_EQ(menu->GetOpenSubmenu(), child);
    EXPECT_EQ(GetInputFocus(1), child->GetInputMap());
    EXPECT_TRUE(menu->GetInputMap()->IsBlocked());
    EXPECT_FALSE(child->GetInputMap()->IsBlocked());
    fx.Frame();
    EXPECT_TRUE(menu->GetCursor() == nullptr || menu->GetCursor()->HasFlag(UIElement::kHidden));
    // Only the top menu walks: next moves the submenu's cursor.
    fx.Tap(kDown);
    EXPECT_EQ(child->GetCurrentIndex(), 1);
    EXPECT_EQ(menu->GetCurrentIndex(), 0);
    EXPECT_FALSE(grandchild->IsOpen()) << "this one opens on select";
    child->Update(kFrame);
    fx.Hold(kCross, true);
    MenuInput::Poll();
    child->Update(kFrame);
    fx.Hold(kCross, false);
    EXPECT_TRUE(grandchild->IsOpen());
    EXPECT_EQ(GetInputFocus(2), grandchild->GetInputMap());
    // Closing the parent closes the open submenus below it.
    menu->Close(false);
    EXPECT_FALSE(child->IsOpen());
    EXPECT_EQ(GetInputFocus(0), nullptr);
  });
}

TEST(UIMenu, TheFocusStackKeepsPriorityOrderAndTwelvePlaces) {
  RunOnEe([] {
    MenuFixture fx;
    std::vector<std::unique_ptr<MenuInputMap>> maps;
    auto map = [&maps](uint8_t priority) {
      maps.emplace_back(new (MenuInputMap::kCategory) MenuInputMap(priority, true));
      return maps.back().get();
    };
    MenuInputMap* high = map(200);
    MenuInputMap* low = map(100);
    PushInputMap(high);
    PushInputMap(low);
    EXPECT_EQ(GetInputFocus(0), low) << "a lower priority goes below";
    EXPECT_EQ(GetInputFocus(1), high);
    EXPECT_TRUE(low->IsBlocked());
    EXPECT_FALSE(high->IsBlocked());
    RemoveInputMap(high);
    EXPECT_FALSE(low->IsBlocked()) << "removing the top unblocks the one below";
    EXPECT_EQ(GetInputFocus(0), low);
    for (int i = 1; i < kInputFocusPlaces; ++i) PushInputMap(map(150));
    MenuInputMap* extra = map(250);
    PushInputMap(extra);
    EXPECT_EQ(GetInputFocus(kInputFocusPlaces - 1)->GetPriority(), 150) << "a full stack ignores pushes";
    RemoveInputMap(extra);  // not in the stack: nothing changes
    EXPECT_EQ(GetInputFocus(0), low);
    RemoveInputMap(low);  // not the top: the places above move down
    EXPECT_EQ(GetInputFocus(0)->GetPriority(), 150);
    EXPECT_EQ(GetInputFocus(kInputFocusPlaces - 1), nullptr);
    ClearInputFocusStack();
  });
}

// Records the cancel the selected item's event reaches.
struct CancelScreen : UIScreen {
  void HandleCancel() override { ++cancels; }
  static inline int cancels = 0;
};

TEST(UIMenu, ASelectedItemRaisesItsEventAndIdThreeCancelsTheTopScreen) {
  RunOnEe([] {
    MenuFixture fx;
    CancelScreen::cancels = 0;
    HUDManager::AddHUDType(vrk::Symbol("menutestscreen"),
                           [](void*, void*, const UIRecord&) -> UIElement* { return new CancelScreen; });
    HUDManager::Get()->SetCurrentPackage(nullptr);
    tools::UIMenuDesc desc = Menu(2);
    desc.items[0].id = 3;
    UIMenu* menu = fx.Load(desc);
    ASSERT_NE(menu, nullptr);
    HUDManager::Get()->SetCurrentPackage(fx.package.Get());
    ASSERT_NE(HUDManager::Get()->PushScreen(vrk::Symbol("menutestscreen")), 0);
    menu->Open();
    fx.Tap(kCross);
    EXPECT_EQ(CancelScreen::cancels, 1);
    // A hidden item does nothing; a disabled one takes the select silently.
    auto* item = static_cast<UIMenuItem*>(menu->GetItem(0));
    item->Disable();
    EXPECT_TRUE(item->Select());
    EXPECT_EQ(CancelScreen::cancels, 1);
    item->Enable();
    item->SetFlag(UIElement::kHidden, true);
    EXPECT_FALSE(item->Select());
    EXPECT_EQ(CancelScreen::cancels, 1);
    HUDManager::Get()->ClearScreens();
  });
}

// A cursor part that keeps where it was moved since its last reset.
struct Mover : UIElement {
  void ResetPosition() override { at = vrk::Vector3(); }
  void MoveBy(const vrk::Vector3& d) override { at = vrk::Vector3(at.x + d.x, at.y + d.y, at.z + d.z); }
  static inline vrk::Vector3 at;
};

TEST(UIMenu, TheCursorGoesToEachItemsLocatorOrSteps) {
  RunOnEe([] {
    HUDManager::AddHUDType(vrk::Symbol("menutestmover"),
                           [](void*, void*, const UIRecord&) -> UIElement* { return new Mover; });
    for (bool locators : {true, false}) {
      SCOPED_TRACE(locators ? "locators" : "step");
      MenuFixture fx;
      fx.desc.locators.push_back({"c0", -1, {}, {5.0f, 40.0f, 0.0f}});
      fx.desc.locators.push_back({"c1", -1, {}, {5.0f, 10.0f, 0.0f}});
      fx.desc.locators.push_back({"c2", -1, {}, {15.0f, -30.0f, 0.0f}});
      tools::UIMenuDesc desc = Menu(3);
      desc.cursor = tools::UIItemListDesc();
      tools::TuneBlockBuilder& block = fx.desc.records;
      const uint32_t typed = block.Reserve(4);
      block.PutPointer(typed, block.AddString("menutestmover"));
      desc.cursor->typed = {typed};
      if (locators)
        desc.cursorLocators = {"c0", "c1", "c2"};
      else
        desc.cursorStep = {0.0f, -50.0f, 0.0f};
      UIMenu* menu = fx.Load(desc);
      ASSERT_NE(menu, nullptr);
      menu->Open();
      EXPECT_FLOAT_EQ(Mover::at.y, 0.0f);
      fx.Tap(kDown);
      fx.Tap(kDown);
      EXPECT_FLOAT_EQ(Mover::at.x, locators ? 10.0f : 0.0f);
      EXPECT_FLOAT_EQ(Mover::at.y, locators ? -70.0f : -100.0f);
      fx.Frame();
      EXPECT_FALSE(menu->GetCursor()->HasFlag(UIElement::kHidden)) << "shown while the menu has the pad";
      menu->Close(false);
      EXPECT_TRUE(menu->GetCursor()->HasFlag(UIElement::kHidden));
    }
  });
}

// An event handler that stays until told.
struct Waiting : UICallback {
  Waiting() : UICallback(12) {}
  bool Begin() override { return false; }
  bool Update() override { return done; }
  static inline bool done = false;
};

TEST(UIMenu, WhileAChosenItemsEventRunsTheMenuIgnoresThePad) {
  RunOnEe([] {
    MenuFixture fx;
    Waiting::done = false;
    UIEventRegistry::Register(12, []() -> UICallback* { return new Waiting; });
    UIMenu* menu = fx.Load(Menu(3));  // ids 10, 11, 12
    ASSERT_NE(menu, nullptr);
    menu->Open();
    menu->SelectIndex(2);
    fx.Tap(kCross);
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), 12);
    fx.Tap(kDown);
    EXPECT_EQ(menu->GetCurrentIndex(), 2) << "the menu waits for its item's event";
    Waiting::done = true;
    UIEventRegistry::Update();
    EXPECT_EQ(UIEventRegistry::GetActiveEvent(), 0);
    fx.Tap(kDown);
    EXPECT_EQ(menu->GetCurrentIndex(), 0);
    UIEventRegistry::Unregister(12);
  });
}

// A menu whose one item holds an edit integer bound to value 7.
tools::UIMenuDesc ValueMenu(uint32_t commitOnAccept, uint32_t revertOnBack) {
  tools::UIMenuDesc desc = Menu(1);
  tools::UIEditIntDesc edit;
  edit.number.name = "value";
  edit.number.font = "sample_font";
  edit.valueId = 7;
  edit.step = 5;
  edit.maximum = 100;
  desc.items[0].normal.editInts.push_back(edit);
  desc.commitOnAccept = commitOnAccept;
  desc.revertOnBack = revertOnBack;
  return desc;
}

TEST(UIMenu, BoundValuesCommitOnAcceptAndRevertOnBack) {
  RunOnEe([] {
    SampleFont font;
    struct Case {
      uint32_t commit, revert;
      int button;
      int32_t saved, current;
    } cases[] = {
        {1, 0, kStart, 20, 20},     // accepted: the stepped value is kept
        {0, 1, kTriangle, 10, 10},  // back: the value reverts
        {0, 2, kTriangle, 10, 20},  // only exactly 1 reverts
    };
    for (const Case& c : cases) {
      MenuFixture fx;
      fx.desc.locators.push_back({"value", -1, {}, {0.0f, 0.0f, 0.0f}});
      UIDataStore::Get()->SetValue(7, new UIIntValue(10));
      UIMenu* menu = fx.Load(ValueMenu(c.commit, c.revert));
      ASSERT_NE(menu, nullptr);
      menu->Open();
      fx.Tap(kRight);
      fx.Tap(kRight);
      EXPECT_EQ(UIDataStore::Get()->GetValue(7)->current, 20);
      fx.Tap(c.button);
      EXPECT_FALSE(menu->IsOpen());
      EXPECT_EQ(UIDataStore::Get()->GetValue(7)->saved, c.saved);
      EXPECT_EQ(UIDataStore::Get()->GetValue(7)->current, c.current);
    }
  });
}

// Where the menu record at points its items (the relocation of its items
// slot).
uint32_t ItemArray(const tools::TuneBlockBuilder& block, uint32_t at) {
  for (const auto& r : block.Record().relocations)
    if (r.slot == at + 108) return r.target;
  return 0;
}

TEST(UIMenu, DamagedRecordsFailTheLoad) {
  RunOnEe([] {
    struct Case {
      const char* what;
      void (*change)(tools::UIMenuDesc&);
    } cases[] = {
        {"another type", [](tools::UIMenuDesc& m) { m.type = 100; }},
        {"a decoration of another type", [](tools::UIMenuDesc& m) { m.decoration.type = 7; }},
        {"cursor locators that do not match the items",
         [](tools::UIMenuDesc& m) {
           m.cursor = tools::UIItemListDesc();
           m.cursorLocators = {"a"};
         }},
        {"a missing cursor locator",
         [](tools::UIMenuDesc& m) {
           m.cursor = tools::UIItemListDesc();
           m.cursorLocators = {"a", "nowhere"};
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      MenuFixture fx;
      fx.desc.locators.push_back({"a", -1, {}, {0.0f, 0.0f, 0.0f}});
      tools::UIMenuDesc desc = Menu(2);
      c.change(desc);
      EXPECT_EQ(fx.Load(desc), nullptr);
    }
    // A submenu that leads back to its own menu is refused, not followed.
    {
      MenuFixture fx;
      tools::UIMenuDesc desc = Menu(1);
      desc.items[0].submenu = std::make_shared<tools::UIMenuDesc>(Menu(1));
      const uint32_t at = tools::AddUIMenu(fx.desc.records, desc);
      // The first item's submenu slot (+288) points at the menu itself (the
      // later relocation of the slot wins).
      fx.desc.records.PutPointer(ItemArray(fx.desc.records, at) + 288, at);
      fx.desc.namedRecords.push_back({"loop", at});
      fx.package = ReadPackage(fx.desc, "ui/loop");
      ASSERT_TRUE(fx.package);
      testing::internal::CaptureStderr();
      std::unique_ptr<UIElement> loop(HUDManager::CreateHUDType(vrk::Symbol("uimenu"), nullptr, nullptr,
                                                                fx.package->FindRecord(vrk::Symbol("loop"))));
      ASSERT_NE(loop, nullptr);
      loop->Load(fx.package.Get());
      EXPECT_NE(testing::internal::GetCapturedStderr().find("nested deeper"), std::string::npos);
    }
    // An item count past the block fails; an item of another type is left out.
    MenuFixture fx;
    tools::UIMenuDesc desc = Menu(3);
    desc.items[1].type = 55;
    UIMenu* menu = fx.Load(desc);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetItemCount(), 2);
    EXPECT_EQ(menu->FindItemById(11), nullptr);
    EXPECT_NE(menu->FindItemById(12), nullptr);
  });
}

}  // namespace
