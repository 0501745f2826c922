// The HUD manager's backdrop: the effect behind in-game menus with its
// weight, the scene effects' weight and flag word, and the backdrop graph
// that drives the global HUD alpha.
#include <gtest/gtest.h>

#include "foundation/RefObject.h"
#include "platform/StreamManager.h"
#include "platform/ValueGraph.h"
#include "render/screen/FullScreenEffect.h"
#include "support/EeRunner.h"
#include "ui/HUDManager.h"
#include "ui/UIElement.h"
#include "world/cells/Cell.h"

namespace {

using console::test::RunOnEe;

using vrk::FullScreenEffectManager;

// A blank screen that stays until it is taken off.
struct Blank : UIElement {
  bool IsExited() const override { return false; }
};
UIElement* MakeBlank(void*, void*, const UIRecord&) { return new Blank; }

class HUDBackdropTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      CreateStreamManager();
      FullScreenEffectManager::Create();
      HUDManager::Create();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      HUDManager::Destroy();
      FullScreenEffectManager::Destroy();
      DestroyStreamManager();
      vrk::SetCellFullScreenEffectFlags(~0u, false);
      vrk::SetFullScreenEffectWeight(1.0f);
    });
  }
};

TEST_F(HUDBackdropTest, TheBackdropIsRequestedEachUpdateAndTheSceneEffectsTakeTheRest) {
  RunOnEe([] {
    HUDManager& hud = *HUDManager::Get();
    FullScreenEffectManager& effects = *FullScreenEffectManager::Get();
    vrk::RefPtr<vrk::FullScreenEffect> first(FullScreenEffectManager::GetEffect(vrk::Symbol("fx/menu_a")));
    vrk::RefPtr<vrk::FullScreenEffect> second(FullScreenEffectManager::GetEffect(vrk::Symbol("fx/menu_b")));
    ASSERT_TRUE(first && second);
    const uint16_t held = first->GetRefCount();

    hud.SetBackdrop(first.Get(), 0.3f);
    EXPECT_EQ(first->GetRefCount(), held + 1) << "held counted";
    for (int frame = 0; frame < 2; ++frame) {
      FullScreenEffectManager::ClearActive();
      hud.Update(1.0f / 30);
      EXPECT_EQ(effects.GetActiveCount(), 1);
      EXPECT_FLOAT_EQ(effects.GetActiveWeight(first.Get()), 0.3f);
      EXPECT_FLOAT_EQ(HUDManager::GetOverlayLevel(), 0.7f);
    }

    // Replaced: the old one is released (the frame's request list holds
    // its own count until cleared), the new one requested.
    hud.SetBackdrop(second.Get(), 0.5f);
    FullScreenEffectManager::ClearActive();
    EXPECT_EQ(first->GetRefCount(), held);
    FullScreenEffectManager::ClearActive();
    hud.Update(1.0f / 30);
    EXPECT_EQ(effects.GetActiveWeight(first.Get()), 0.0f);
    EXPECT_FLOAT_EQ(effects.GetActiveWeight(second.Get()), 0.5f);

    // None: nothing requested, and the overlay bit is cleared while a
    // cinematic's bit stays.
    HUDManager::SetOverlayFlag(true);
    vrk::SetCellFullScreenEffectsEnabled(false);
    EXPECT_EQ(HUDManager::GetOverlayFlags(), 1u);
    hud.SetBackdrop(nullptr, 0.4f);
    FullScreenEffectManager::ClearActive();
    EXPECT_EQ(second->GetRefCount(), held);
    hud.Update(1.0f / 30);
    EXPECT_EQ(effects.GetActiveCount(), 0);
    EXPECT_EQ(HUDManager::GetOverlayFlags(), 0u);
    EXPECT_EQ(vrk::GetCellFullScreenEffectFlags(), vrk::kCellEffectsCinematic);
  });
}

TEST_F(HUDBackdropTest, TheBackdropGraphDrivesTheGlobalHudAlphaUntilItFinishes) {
  RunOnEe([] {
    HUDManager& hud = *HUDManager::Get();
    EXPECT_EQ(hudAlphaFactor, 1.0f);
    EXPECT_EQ(&GlobalHUDFade, &hudAlphaFactor);
    vrk::RefPtr<vrk::ValueGraph> graph(new vrk::ValueGraph(1, 2, 0, vrk::Symbol("backdrop")));
    const float low = 0.2f, high = 1.0f;
    graph->SetKey(0, &low, 1.0f);
    graph->SetKey(1, &high, 1.0f);
    graph->Start();
    hud.SetBackdropGraph(graph.Get());
    EXPECT_EQ(graph->GetRefCount(), 2);

    hud.Update(1.0f / 30);
    EXPECT_FLOAT_EQ(hudAlphaFactor, 0.2f);
    graph->Advance(0.5f);
    hud.Update(1.0f / 30);
    EXPECT_FLOAT_EQ(hudAlphaFactor, 0.6f);
    graph->Advance(2.0f);
    ASSERT_EQ(graph->GetState(), vrk::ValueGraph::kFinished);
    hud.Update(1.0f / 30);
    EXPECT_EQ(hudAlphaFactor, 1.0f);
    EXPECT_EQ(hud.GetBackdropGraph(), nullptr);
    EXPECT_EQ(graph->GetRefCount(), 1) << "released";

    // A graph of more than one value a key is refused.
    vrk::RefPtr<vrk::ValueGraph> wide(new vrk::ValueGraph(3, 1, 0, vrk::Symbol("wide")));
    hud.SetBackdropGraph(wide.Get());
    EXPECT_EQ(hud.GetBackdropGraph(), nullptr);

    // Destroying the HUD mid-graph leaves the HUD opaque.
    graph->Start();
    hud.SetBackdropGraph(graph.Get());
    hud.Update(1.0f / 30);
    EXPECT_NE(hudAlphaFactor, 1.0f);
    HUDManager::Destroy();
    EXPECT_EQ(hudAlphaFactor, 1.0f);
    HUDManager::Create();
  });
}

TEST_F(HUDBackdropTest, AResetAtAMapUnloadLeavesNothingOfTheOldMap) {
  RunOnEe([] {
    HUDManager& hud = *HUDManager::Get();
    const vrk::Symbol blank("hudbackdroptest_blank");
    HUDManager::AddHUDType(blank, &MakeBlank);
    ASSERT_EQ(hud.PushScreen(blank), 1);
    vrk::RefPtr<vrk::FullScreenEffect> effect(FullScreenEffectManager::GetEffect(vrk::Symbol("fx/menu_a")));
    const uint16_t held = effect->GetRefCount();
    hud.SetBackdrop(effect.Get(), 0.3f);
    vrk::RefPtr<vrk::ValueGraph> graph(new vrk::ValueGraph(1, 1, 0, vrk::Symbol("backdrop")));
    const float half = 0.5f;
    graph->SetKey(0, &half, 5.0f);
    graph->Start();
    hud.SetBackdropGraph(graph.Get());
    hud.Update(1.0f / 30);
    ASSERT_EQ(hudAlphaFactor, 0.5f);
    ASSERT_EQ(hud.GetScreenCount(), 1);
    HUDManager::SetOverlayFlag(true);
    hud.FadeScreenFrom(vrk::Vector4(0, 0, 0, 1), 0.0f);

    hud.Reset();
    FullScreenEffectManager::ClearActive();
    EXPECT_EQ(hud.GetScreenCount(), 0);
    EXPECT_EQ(hud.GetBackdrop(), nullptr);
    EXPECT_EQ(effect->GetRefCount(), held);
    EXPECT_EQ(hud.GetBackdropGraph(), nullptr);
    EXPECT_EQ(hudAlphaFactor, 1.0f);
    EXPECT_EQ(HUDManager::GetOverlayFlags(), 0u);
    EXPECT_FALSE(hud.IsFading());
    EXPECT_EQ(hud.GetFader().GetCoverage(), 0.0f);
  });
}

}  // namespace
