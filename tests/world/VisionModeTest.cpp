// The vision mode: its tune record read and checked, the overlays built from
// it and scrolled, switching on and off (creatures, graphs, the world's
// look), the effect weights, the timed flashes and their reclaiming, and
// the "vision" behaviour type.
#include "world/environment/VisionMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ClassFixtures.h"
#include "CreatureWorld.h"
#include "foundation/Alloc.h"
#include "foundation/Heap.h"
#include "platform/StreamManager.h"
#include "render/device/DrawCallbackHandle.h"
#include "render/device/RenderDevice.h"
#include "render/device/Vu1ProgramCache.h"
#include "render/screen/WorldLook.h"
#include "support/EeRunner.h"
#include "tools/VisionTuneWriter.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/EngineBehaviors.h"

namespace {

using console::test::RunOnEe;
using vrk::Creature;
using vrk::FullScreenEffect;
using vrk::FullScreenEffectManager;
using vrk::Symbol;
using vrk::ValueGraph;
using vrk::VisionFlashDef;
using vrk::VisionMode;
using vrk::VisionOverlay;

tools::VisionTune SampleTune() {
  tools::VisionTune t;
  t.effects = {"fx/vision/base", "", "fx/vision/glow"};
  t.weightGraph = "{ weights 1, 0, (0.25, 0.5, 0.75, 1) }";
  t.texture = "";
  t.colourGraph = "{ colour 1, 0, (1, 1, 1, 1, 1) }";
  t.worldIntensity = 0.5f;
  tools::VisionOverlayEntry plain;
  plain.x = 0.1f;
  plain.y = 0.2f;
  plain.width = 0.3f;
  plain.height = 0.4f;
  plain.uExtent = 2.0f;
  plain.vExtent = 3.0f;
  plain.blendType = 4;
  plain.graph = "{ scroll 1, 0, (0.3, 0.5, 1) }";
  tools::VisionOverlayEntry sideways = plain;
  sideways.flagA = 1;
  sideways.graph = "{ broken";  // does not parse: drawn unanimated
  t.lists[VisionMode::kListA] = {plain, sideways};
  t.lists[VisionMode::kListD] = {plain};
  return t;
}

class VisionModeTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      CreateStreamManager();
      vrk::CreateTuneDataType();
      FullScreenEffectManager::Create();
      worldtest::EnterCreatureWorld(&frame_);
      vrk::ResetWorldLook();
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      VisionMode::Destroy();
      worldtest::LeaveCreatureWorld();
      held_.clear();
      FullScreenEffectManager::ClearActive();
      FullScreenEffectManager::Destroy();
      vrk::DestroyTuneDataType();
      DestroyStreamManager();
      vrk::ResetWorldLook();
    });
  }
  void Load(const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendTuneRecord(w, record, locals);
    worldtest::Body body(w.Data(), locals);
    held_.emplace_back(vrk::GetTuneDataType()->Read(body.input, Symbol(VisionMode::kTuneName)));
    ASSERT_NE(held_.back().Get(), nullptr);
  }
  static Creature* Spawn(uint32_t secondFlags) {
    vrk::CreatureSetup setup;
    setup.name = Symbol("watcher");
    setup.mainBehavior = [](Creature*) -> vrk::Behavior* { return new vrk::VisionBehavior; };
    auto* c = new Creature(setup);
    c->SetSecondFlagBits(secondFlags);
    return c;
  }

  uint32_t frame_ = 1;
  std::vector<vrk::RefPtr<vrk::RefObject>> held_;
};

TEST_F(VisionModeTest, TheRecordBuildsEffectsOverlaysAndGraphs) {
  RunOnEe([this] {
    Load(tools::VisionRecord(SampleTune()));
    VisionMode* mode = VisionMode::Create();
    ASSERT_TRUE(mode->HasRecord());
    ASSERT_EQ(mode->GetEffectCount(), 3);
    EXPECT_EQ(mode->GetEffect(0), FullScreenEffectManager::GetEffect(Symbol("fx/vision/base")));
    EXPECT_EQ(mode->GetEffect(1), nullptr) << "a null name leaves a null entry";
    ASSERT_EQ(mode->GetOverlays(VisionMode::kListA).GetCount(), 2);
    EXPECT_EQ(mode->GetOverlays(VisionMode::kListD).GetCount(), 1);
    EXPECT_EQ(mode->GetOverlays(VisionMode::kListB).GetCount(), 0);

    // Corners top-left, top-right, bottom-right, bottom-left; texture
    // coordinates by flag A; colour opaque white.
    const struct {
      int overlay;
      float x[4], y[4], u[4], v[4];
    } kCorners[] = {
        {0, {0.1f, 0.4f, 0.4f, 0.1f}, {0.2f, 0.2f, 0.6f, 0.6f}, {0, 2, 2, 0}, {3, 3, 0, 0}},
        {1, {0.1f, 0.4f, 0.4f, 0.1f}, {0.2f, 0.2f, 0.6f, 0.6f}, {0, 0, 0, 2}, {3, 0, 3, 3}},
    };
    for (const auto& c : kCorners) {
      const VisionOverlay& o = *mode->GetOverlays(VisionMode::kListA)[c.overlay];
      for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(o.corners[i].x, c.x[i]) << c.overlay << " corner " << i;
        EXPECT_FLOAT_EQ(o.corners[i].y, c.y[i]) << c.overlay << " corner " << i;
        EXPECT_EQ(o.corners[i].u, c.u[i]) << c.overlay << " corner " << i;
        EXPECT_EQ(o.corners[i].v, c.v[i]) << c.overlay << " corner " << i;
        EXPECT_EQ(o.corners[i].colour, 0xFFFFFFFFu);
      }
      EXPECT_EQ(o.blend, 7u);
    }
    EXPECT_NE(mode->GetOverlays(VisionMode::kListA)[0]->graph.Get(), nullptr);
    EXPECT_EQ(mode->GetOverlays(VisionMode::kListA)[1]->graph.Get(), nullptr) << "a graph that does not parse is dropped";
  });
}

TEST_F(VisionModeTest, BadRecordsAreReportedAndLeaveTheModeEmpty) {
  RunOnEe([this] {
    struct Case {
      const char* name;
      tools::TuneRecord record;
    };
    std::vector<Case> cases;
    tools::TuneRecord good = tools::VisionRecord(SampleTune());
    {
      tools::TuneRecord r = good;
      r.data.resize(60);
      r.relocations.clear();
      cases.push_back({"too short", r});
    }
    {
      tools::TuneRecord r = good;
      std::memset(r.data.data() + 16, 0x7F, 4);  // an address no block holds
      cases.push_back({"texture pointer outside", r});
    }
    {
      tools::TuneRecord r = good;
      const uint32_t at = static_cast<uint32_t>(r.data.size());
      r.data.insert(r.data.end(), {'a', 'b', 'c', 'd'});
      r.relocations.push_back({16, at});
      cases.push_back({"text without its end", r});
    }
    {
      tools::TuneRecord r = good;
      const uint32_t huge = 0x10000000;
      std::memcpy(r.data.data() + 24, &huge, 4);  // list A's count
      cases.push_back({"more overlays than the record holds", r});
    }
    {
      tools::TuneRecord r = good;
      const float nan = NAN;
      std::memcpy(r.data.data() + 88, &nan, 4);
      cases.push_back({"intensity not a number", r});
    }
    for (const Case& c : cases) {
      VisionMode::Destroy();
      held_.clear();
      Load(c.record);
      testing::internal::CaptureStderr();
      VisionMode* mode = VisionMode::Create();
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_NE(report.find("\"vision\""), std::string::npos) << c.name << ": " << report;
      EXPECT_FALSE(mode->HasRecord()) << c.name;
      EXPECT_EQ(mode->GetEffectCount(), 0) << c.name;
      for (int l = 0; l < vrk::kVisionOverlayLists; ++l) EXPECT_EQ(mode->GetOverlays(l).GetCount(), 0) << c.name;
      // Switching on without a record keeps the world as it is.
      mode->SetEnabled(true);
      EXPECT_EQ(vrk::GetWorldIntensity(), 128) << c.name;
      mode->Tick(0.1f);
      mode->SetEnabled(false);
    }
  });
}

TEST_F(VisionModeTest, SwitchingOnDimsTheWorldStartsGraphsAndMarksCreatures) {
  RunOnEe([this] {
    Load(tools::VisionRecord(SampleTune()));
    VisionMode* mode = VisionMode::Create();
    Creature* marked = Spawn(Creature::kVisionMarker);
    Creature* plain = Spawn(0);

    mode->SetEnabled(true);
    EXPECT_EQ(vrk::GetWorldIntensity(), 64);
    EXPECT_EQ(vrk::GetAmbientSuppression() & vrk::kAmbientSuppressVision, vrk::kAmbientSuppressVision);
    EXPECT_NE(marked->GetSecondFlags() & Creature::kVisionHighlight, 0u);
    EXPECT_EQ(plain->GetSecondFlags() & Creature::kVisionHighlight, 0u);
    ValueGraph* scroll = mode->GetOverlays(VisionMode::kListA)[0]->graph.Get();
    EXPECT_EQ(scroll->GetState(), ValueGraph::kPlaying);
    ValueGraph::UpdateAll(0.4f);
    mode->SetEnabled(true);  // no change: the graph is not restarted
    EXPECT_FLOAT_EQ(scroll->GetTime(), 0.4f);

    // A creature marked later is highlighted on request; unmarking undoes it.
    plain->SetSecondFlagBits(Creature::kVisionMarker);
    mode->UpdateCreatureHighlight(plain);
    EXPECT_NE(plain->GetSecondFlags() & Creature::kVisionHighlight, 0u);
    plain->ClearSecondFlagBits(Creature::kVisionMarker);
    mode->UpdateCreatureHighlight(plain);
    EXPECT_EQ(plain->GetSecondFlags() & Creature::kVisionHighlight, 0u);

    mode->AddToVisionScene(marked);
    mode->AddToVisionScene(marked);
    EXPECT_EQ(mode->GetSceneCreatures().GetCount(), 1);

    mode->SetEnabled(false);
    EXPECT_EQ(vrk::GetWorldIntensity(), 128);
    EXPECT_EQ(vrk::GetAmbientSuppression(), 0u);
    EXPECT_EQ(marked->GetSecondFlags() & Creature::kVisionHighlight, 0u);
    EXPECT_EQ(mode->GetSceneCreatures().GetCount(), 0) << "the scene is cleared";
    EXPECT_EQ(scroll->GetState(), ValueGraph::kStopped);
  });
}

TEST_F(VisionModeTest, WhileOnTheEffectsAreRequestedWithTheirGraphWeights) {
  RunOnEe([this] {
    Load(tools::VisionRecord(SampleTune()));
    VisionMode* mode = VisionMode::Create();
    FullScreenEffectManager& m = *FullScreenEffectManager::Get();
    mode->Tick(0.1f);
    EXPECT_EQ(m.GetActiveCount(), 0) << "nothing while off";
    mode->SetEnabled(true);
    mode->Tick(0.1f);
    EXPECT_FLOAT_EQ(m.GetActiveWeight(mode->GetEffect(0)), 0.25f);
    EXPECT_FLOAT_EQ(m.GetActiveWeight(mode->GetEffect(2)), 0.75f);
    EXPECT_EQ(m.GetActiveCount(), 2);
    // The clock wraps within [0, 1).
    mode->Tick(0.95f);
    EXPECT_NEAR(mode->GetClock(), 0.15f, 1e-6f);
    EXPECT_NEAR(mode->GetTotalTime(), 1.15f, 1e-6f);
  });
}

TEST_F(VisionModeTest, AnOverlayScrollsByItsGraphAndWrapsBackOntoTheScreen) {
  RunOnEe([] {
    const struct {
      float base, extent, offset;
      bool flagA;
      float from, to;
    } kCases[] = {
        {0.9f, 0.2f, 0.3f, false, 0.2f, 0.4f},   // past the bottom: wraps to the top
        {0.1f, 0.2f, 0.3f, false, 0.4f, 0.6f},   // on screen
        {-0.5f, 0.2f, 0.1f, false, 0.8f, 1.0f},  // above the top: wraps to the bottom
        {0.9f, 0.2f, 0.3f, true, 0.2f, 0.4f},    // along x with flag A
    };
    for (const auto& c : kCases) {
      VisionOverlay o;
      o.flagA = c.flagA;
      o.baseX = o.baseY = c.base;
      o.width = o.height = c.extent;
      o.r = 1.0f;
      bool ok = false;
      const std::string text = "{ s 1, 0, (" + std::to_string(c.offset) + ", 0.5, 1) }";
      o.graph = new ValueGraph(ok, text.c_str(), 2, 0);
      ASSERT_TRUE(ok);
      float scroll = 0.0f;
      ASSERT_TRUE(vrk::ScrollOverlay(o, &scroll));
      const float top = c.flagA ? o.corners[0].x : o.corners[0].y;
      const float bottom = c.flagA ? o.corners[2].x : o.corners[2].y;
      EXPECT_NEAR(top, c.from, 1e-6f) << c.base << " + " << c.offset;
      EXPECT_NEAR(bottom, c.to, 1e-6f) << c.base << " + " << c.offset;
      EXPECT_EQ(o.corners[1].colour, 0x7FFF0000u) << "alpha from the graph";
    }
  });
}

int g_draws = 0;

// Counts the draw messages its creature gets.
class DrawCounter : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() != vrk::kMsgDraw) return false;
    ++g_draws;
    return true;
  }
};

// While the mode is on a marked creature skips the world's draw and is
// drawn in both of the mode's passes; once off it draws in the world again.
TEST_F(VisionModeTest, MarkedCreaturesDrawApartInTheModesPasses) {
  RunOnEe([this] {
    Load(tools::VisionRecord(SampleTune()));
    VisionMode* mode = VisionMode::Create();
    vrk::CreatureSetup setup;
    setup.name = Symbol("seen");
    setup.mainBehavior = [](Creature*) -> vrk::Behavior* { return new DrawCounter; };
    auto* seen = new Creature(setup);
    seen->EnableMessageHook(Symbol("draw_msg"));
    seen->CreateCellProxy();
    seen->SetSecondFlagBits(Creature::kVisionMarker);
    g_draws = 0;

    InstallVU1ProgramCache();
    PS2RenderDevice* device = CreateRenderDevice(false, 0x10000);
    mode->SetEnabled(true);
    ASSERT_EQ(device->BeginFrame(1.0f / 30), 1);
    device->SetView(PS2RenderDevice::View());
    EXPECT_TRUE(seen->Draw());
    EXPECT_EQ(g_draws, 0) << "not drawn with the world";
    EXPECT_EQ(mode->GetSceneCreatures().GetCount(), 1);
    const int32_t key = vrk::LastDrawKey();
    mode->Draw(0);
    EXPECT_EQ(g_draws, 2) << "once in each pass";
    EXPECT_EQ(mode->GetDrawKey(), key + 2);
    EXPECT_EQ(mode->GetSceneCreatures().GetCount(), 0) << "the scene is emptied after drawing";
    EXPECT_FALSE(mode->IsDrawing());
    device->FlushDrawLists();
    device->EndFrame();

    mode->SetEnabled(false);
    EXPECT_TRUE(seen->Draw());
    EXPECT_EQ(g_draws, 3) << "with the world again";
    DestroyRenderDevice();
    SetVu1ChainHooks(Vu1ChainHooks{});
  });
}

class VisionFlashTest : public VisionModeTest {
 protected:
  float Weight(const char* name) {
    return FullScreenEffectManager::Get()->GetActiveWeight(FullScreenEffectManager::GetEffect(Symbol(name)));
  }
};

TEST_F(VisionFlashTest, AFlashFadesInAndARestartOnlyChangesItsStrength) {
  RunOnEe([this] {
    VisionMode* mode = VisionMode::Create();
    VisionFlashDef def;
    def.effectA = "fx/flash";
    def.weightA = 0.8f;
    def.fadeIn = 0.5f;
    def.holdA = 10.0f;
    mode->StartFlash(&def, 1.0f);
    mode->Tick(0.25f);
    EXPECT_FLOAT_EQ(Weight("fx/flash"), 0.4f);
    EXPECT_FLOAT_EQ(vrk::GetAmbientEffectShare(), 0.6f);

    FullScreenEffectManager::ClearActive();
    mode->StartFlash(&def, 0.5f);
    EXPECT_EQ(mode->GetFlashCount(), 1);
    EXPECT_FLOAT_EQ(mode->FindFlash(&def)->elapsed, 0.25f);
    mode->Tick(0.125f);
    EXPECT_FLOAT_EQ(Weight("fx/flash"), 0.6f * 0.5f) << "level 0.75 of 0.8 at half strength";
  });
}

TEST_F(VisionFlashTest, TwoEffectsHoldAndCrossFadeThroughTheirCycle) {
  RunOnEe([this] {
    VisionMode* mode = VisionMode::Create();
    VisionFlashDef def;
    def.effectA = "fx/a";
    def.effectB = "fx/b";
    def.weightA = 1.0f;
    def.weightB = 0.5f;
    def.fadeIn = 1.0f;
    def.holdA = 1.0f;
    def.crossFade = 2.0f;
    def.holdB = 1.0f;  // cycle 5 s
    mode->StartFlash(&def, 1.0f);
    const struct {
      float step, a, b;
    } kSteps[] = {
        {0.5f, 0.5f, 0.0f},    // fading in
        // The cycle position counts from the flash's start: 1 s of A, then
        // the cross-fade, B's hold and the fade back.
        {0.75f, 0.875f, 0.0625f},  // 1.25: cross-fading towards B
        {1.0f, 0.375f, 0.3125f},   // 2.25
        {1.5f, 0.0f, 0.5f},        // 3.75: holding B
        {0.75f, 0.25f, 0.375f},    // 4.5: fading back towards A
    };
    for (const auto& s : kSteps) {
      FullScreenEffectManager::ClearActive();
      mode->Tick(s.step);
      EXPECT_NEAR(Weight("fx/a"), s.a, 1e-6f) << mode->FindFlash(&def)->elapsed;
      EXPECT_NEAR(Weight("fx/b"), s.b, 1e-6f) << mode->FindFlash(&def)->elapsed;
      EXPECT_NEAR(vrk::GetAmbientEffectShare(), 1.0f - s.a - s.b, 1e-6f);
    }
  });
}

TEST_F(VisionFlashTest, StoppingFadesOutOrFinishesAndTintIsRestored) {
  RunOnEe([this] {
    VisionMode* mode = VisionMode::Create();
    mode->SetBrightness(1, 0.5f);
    mode->SetBrightness(7, 0.0f);  // ignored
    VisionFlashDef tinted;
    tinted.effectA = "fx/red";
    tinted.weightA = 1.0f;
    tinted.holdA = 10.0f;
    tinted.fadeOut = 1.0f;
    tinted.tintOn = 1;
    tinted.tint[0] = 1.0f;
    tinted.intensityFactor = 0.5f;
    VisionFlashDef sudden = tinted;
    sudden.fadeOut = 0.0f;

    mode->StartFlash(&tinted, 1.0f);
    EXPECT_EQ(vrk::GetWorldTint()[0], 64) << "tint times the brightness";
    EXPECT_EQ(vrk::GetWorldIntensity(), 64);
    mode->Tick(0.5f);
    mode->StopFlash(&tinted, false);
    ASSERT_TRUE(mode->FindFlash(&tinted)->fadingOut);
    FullScreenEffectManager::ClearActive();
    mode->Tick(0.25f);
    EXPECT_FLOAT_EQ(Weight("fx/red"), 0.75f);
    mode->Tick(1.0f);
    EXPECT_EQ(mode->FindFlash(&tinted), nullptr) << "finished and reclaimed";
    EXPECT_EQ(vrk::GetWorldIntensity(), 128);
    EXPECT_EQ(vrk::GetWorldTint()[1], 64) << "back to the brightness";

    // A flash without a fade-out finishes at once when asked to stop.
    mode->StartFlash(&sudden, 1.0f);
    mode->StopFlash(&sudden, false);
    mode->Tick(0.0f);
    EXPECT_EQ(mode->GetFlashCount(), 0);
  });
}

TEST_F(VisionFlashTest, FinishedFlashesGiveTheirMemoryBack) {
  RunOnEe([this] {
    VisionMode* mode = VisionMode::Create();
    std::vector<VisionFlashDef> defs(40);
    for (VisionFlashDef& d : defs) {
      d.effectA = "fx/pulse";
      d.weightA = 1.0f;
      d.fadeIn = 0.1f;
      d.holdA = 0.1f;
      d.oneShot = 1;
      d.fadeOut = 0.1f;
    }
    FullScreenEffectManager::GetEffect(Symbol("fx/pulse"));  // cached before counting
    const uint32_t before = vrk::Alloc::s_systemHeap->GetBytesInUse();
    for (int round = 0; round < 3; ++round) {
      for (VisionFlashDef& d : defs) mode->StartFlash(&d, 1.0f);
      EXPECT_EQ(mode->GetFlashCount(), 40);
      for (int i = 0; i < 10; ++i) {
        mode->Tick(0.1f);
        FullScreenEffectManager::ClearActive();
      }
      EXPECT_EQ(mode->GetFlashCount(), 0) << "one-shot flashes end by themselves";
      for (VisionFlashDef& d : defs) mode->StartFlash(&d, 1.0f);
      mode->StopAllFlashes(true);
      mode->Tick(0.0f);
      EXPECT_EQ(mode->GetFlashCount(), 0);
    }
    EXPECT_EQ(vrk::Alloc::s_systemHeap->GetBytesInUse(), before);
  });
}

TEST_F(VisionModeTest, TheVisionBehaviourIsRegisteredByName) {
  RunOnEe([] {
    vrk::BehaviorRegistry::Create();
    vrk::RegisterEngineBehaviors();
    vrk::BehaviorFactory factory = vrk::BehaviorRegistry::FindFactory(Symbol("vision"));
    ASSERT_NE(factory, nullptr);
    vrk::Behavior* b = factory(nullptr);
    EXPECT_STREQ(b->GetTypeName().CStr(), "vision");
    delete b;
    vrk::BehaviorRegistry::Destroy();
  });
}

}  // namespace
