// The HUD manager: its type registry and its owned screen stack.
#include <gtest/gtest.h>

#include "UIFixtures.h"
#include "support/EeRunner.h"
#include "tools/TuneBlockBuilder.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIScreens.h"

namespace {

using console::test::RunOnEe;
using uitest::Calls;
using uitest::Probe;

Calls* g_calls = nullptr;
int g_made = 0;
bool g_loads = true;

// Each screen made is tagged s1, s2, ... in order.
UIElement* MakeProbe(void*, void*, const UIRecord&) {
  auto* probe = new Probe(g_calls, "s" + std::to_string(++g_made));
  probe->loads = g_loads;
  return probe;
}

// A screen whose Update pops itself.
struct SelfPopper : UIElement {
  ~SelfPopper() override {
    if (g_calls) g_calls->push_back("popper.~");
  }
  void Update(float) override {
    HUDManager::Get()->PopScreen();
    if (g_calls) g_calls->push_back("popper.after-pop");  // still here: deletion waits for the return
  }
};
UIElement* MakeSelfPopper(void*, void*, const UIRecord&) { return new SelfPopper; }

// A screen that exits for good on its first update (a screen that exits
// without the flag only makes room for one pushed over it, and stays).
struct Leaver : UIScreen {
  bool Load(UIPackage*) override { return true; }
  void Update(float s) override {
    if (GetState() == kActive) Exit(true);
    UIScreen::Update(s);
  }
};
UIElement* MakeLeaver(void*, void*, const UIRecord&) { return new Leaver; }

const vrk::Symbol& ProbeType() {
  static const vrk::Symbol* type = new vrk::Symbol("hudtest_probe");
  return *type;
}

class HUDTypes : public testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls;
    g_made = 0;
    g_loads = true;
    RunOnEe([] {
      HUDManager::Create();
      HUDManager::AddHUDType(ProbeType(), &MakeProbe);
      HUDManager::AddHUDType(vrk::Symbol("hudtest_selfpopper"), &MakeSelfPopper);
      HUDManager::AddHUDType(vrk::Symbol("hudtest_leaver"), &MakeLeaver);
    });
  }
  void TearDown() override {
    RunOnEe([] { HUDManager::Destroy(); });
    g_calls = nullptr;
  }
  Calls calls;
};

TEST_F(HUDTypes, UnknownTypesAreReportedAndKnownNamesKeepTheirFirstFactory) {
  RunOnEe([] {
    testing::internal::CaptureStdout();
    EXPECT_EQ(HUDManager::CreateHUDType(vrk::Symbol("nosuchtype")), nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("HUDManager : CreateHUDType unable to find nosuchtype Type"), std::string::npos)
        << printed;
    EXPECT_FALSE(HUDManager::AddHUDType(ProbeType(), &MakeSelfPopper));
    UIElement* made = HUDManager::CreateHUDType(ProbeType());
    EXPECT_NE(dynamic_cast<Probe*>(made), nullptr);
    delete made;
    EXPECT_EQ(HUDManager::Get()->PushScreen(vrk::Symbol("nosuchtype")), 0);
    EXPECT_EQ(HUDManager::Get()->GetScreenCount(), 0);
  });
}

TEST_F(HUDTypes, PushAndPopActivateTheScreensInOrder) {
  RunOnEe([&] {
    HUDManager& hud = *HUDManager::Get();
    ASSERT_EQ(hud.PushScreen(ProbeType()), 1);
    ASSERT_EQ(hud.PushScreen(ProbeType()), 1);
    EXPECT_EQ(calls, (Calls{"s1.Load", "s1.Activate(0)", "s2.Load", "s1.Deactivate(0)", "s2.Activate(0)"}));
    calls.clear();
    hud.PopScreen();
    EXPECT_EQ(calls, (Calls{"s2.Deactivate(1)", "s2.~", "s1.Activate(1)"}));
    EXPECT_EQ(hud.GetScreenCount(), 1);
  });
}

TEST_F(HUDTypes, AFailedLoadLeavesTheOldTopUntouched) {
  RunOnEe([&] {
    HUDManager& hud = *HUDManager::Get();
    ASSERT_EQ(hud.PushScreen(ProbeType()), 1);
    UIElement* top = hud.GetTopScreen();
    calls.clear();
    g_loads = false;
    EXPECT_EQ(hud.PushScreen(ProbeType()), 0);
    EXPECT_EQ(calls, (Calls{"s2.Load", "s2.~"})) << "the old top is neither deactivated nor activated";
    EXPECT_EQ(hud.GetTopScreen(), top);
    EXPECT_EQ(hud.GetScreenCount(), 1);
  });
}

TEST_F(HUDTypes, TheTopIsHiddenWhileTheHudIsDisabledAndTheStackClears) {
  RunOnEe([&] {
    HUDManager& hud = *HUDManager::Get();
    ASSERT_EQ(hud.PushScreen(ProbeType()), 1);
    hud.SetEnabled(false);
    EXPECT_EQ(hud.GetTopScreen(), nullptr);
    EXPECT_NE(hud.PeekTopScreen(), nullptr);
    calls.clear();
    hud.Update(0.1f);
    EXPECT_TRUE(calls.empty()) << "a disabled HUD updates nothing";
    hud.SetEnabled(true);
    hud.SetScreensHidden(true);
    hud.DrawPass();
    EXPECT_TRUE(calls.empty()) << "hidden screens are not drawn";
    hud.SetScreensHidden(false);
    hud.DrawPass();
    EXPECT_EQ(calls, (Calls{"s1.Draw"}));

    ASSERT_EQ(hud.PushScreen(ProbeType()), 1);
    hud.SwitchToScreen(vrk::Symbol(), nullptr);
    EXPECT_EQ(hud.GetScreenCount(), 0);
    hud.SwitchToScreen(ProbeType(), nullptr);
    EXPECT_EQ(hud.GetScreenCount(), 1);
  });
}

TEST_F(HUDTypes, AScreenPoppedDuringItsOwnUpdateIsDeletedAfterItAndExitedScreensArePopped) {
  RunOnEe([&] {
    HUDManager& hud = *HUDManager::Get();
    ASSERT_EQ(hud.PushScreen(ProbeType()), 1);
    ASSERT_EQ(hud.PushScreen(vrk::Symbol("hudtest_selfpopper")), 1);
    calls.clear();
    hud.Update(0.1f);  // would read freed memory if the pop deleted at once
    EXPECT_EQ(hud.GetScreenCount(), 1);
    EXPECT_EQ(calls, (Calls{"s1.Activate(1)", "popper.after-pop", "popper.~"}));

    ASSERT_EQ(hud.PushScreen(vrk::Symbol("hudtest_leaver")), 1);
    hud.Update(0.1f);  // entering -> active
    EXPECT_EQ(hud.GetScreenCount(), 2);
    hud.Update(0.1f);  // exits, and with no exit animation is exited at once
    EXPECT_EQ(hud.GetScreenCount(), 1) << "an exited top is popped";
  });
}

TEST_F(HUDTypes, InitTakesThePopupStringsAndTheAlphaFactorStartsAtOne) {
  RunOnEe([] {
    EXPECT_EQ(hudAlphaFactor, 1.0f);
    tools::TuneBlockBuilder block;
    const uint32_t at = block.Reserve(28);  // no loading screen or message object
    const char* texts[] = {"sample_font", "open", "close", "move", "select"};
    for (int i = 0; i < 5; ++i) block.PutPointer(at + 4 * i, block.AddString(texts[i]));
    uitest::AnimationSet holder(tools::UIAnimationSetDesc{});  // only for its record loader
    holder.Load(block, at);
    HUDManager& hud = *HUDManager::Get();
    ASSERT_TRUE(hud.Init(UIRecord::Of(holder.record.Get())));
    EXPECT_STREQ(hud.GetPopupString(HUDManager::kPopupFont).CStr(), "sample_font");
    EXPECT_STREQ(hud.GetPopupString(HUDManager::kPopupSelectSound).CStr(), "select");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(hud.Init(UIRecord::Of(holder.record.Get()).Element(12, 1))) << "the slots past the record hold text, not pointers";
    testing::internal::GetCapturedStderr();
  });
}

TEST_F(HUDTypes, StartUpRegistersTheBlankAndCinematicScreens) {
  RunOnEe([] {
    RegisterHUDTypes();
    HUDManager& hud = *HUDManager::Get();
    ASSERT_EQ(hud.PushScreen(vrk::Symbol("cinematicscreen")), 1);
    EXPECT_EQ(*hud.GetTopScreen()->GetTypeSymbol(), vrk::Symbol("cinematicscreen"));
    ASSERT_EQ(hud.PushScreen(vrk::Symbol("uiblankscreen")), 1);
    EXPECT_EQ(*hud.GetTopScreen()->GetTypeSymbol(), vrk::Symbol("uiblankscreen"));
    EXPECT_FALSE(hud.GetTopScreen()->IsExited()) << "it stays until its handler closes it";
  });
}

}  // namespace
