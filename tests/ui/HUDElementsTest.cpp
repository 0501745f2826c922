// The HUD's value elements: the fade weight and element timer rows, icons
// showing render-animation frames, countdown texts, meter fractions kept to
// 0..1, and the records read back at their offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "UIMenuRig.h"
#include "render/models/RenderModel.h"
#include "support/EeRunner.h"
#include "tools/HUDElementWriter.h"
#include "tools/RenderModelWriter.h"
#include "ui/HUDElements.h"
#include "ui/HUDManager.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/models/ModelSetInst.h"

namespace {

using console::test::RunOnEe;
using uitest::WidgetStage;

template <class T>
std::unique_ptr<T> Make(const char* type, const UIRecord& record, void* a = nullptr) {
  return std::unique_ptr<T>(static_cast<T*>(HUDManager::CreateHUDType(vrk::Symbol(type), a, nullptr, record)));
}

// A stage that also holds "ui/dial", a model with a four-frame render
// animation, placed by the locator "dial".
struct DialStage : WidgetStage {
  DialStage() {
    const std::vector<uint8_t> image = tools::WriteRenderModel(tools::AnimatedRigidModel({{0, 0, 4}}));
    dial = new vrk::Model(vrk::Symbol("ui/dial"));
    dial->SetRenderModel(vrk::CreateRenderModel(image.data(), static_cast<uint32_t>(image.size()), nullptr, nullptr));
    vrk::ModelManager::Get()->AddModel(dial.Get());
    desc.models.push_back("ui/dial");
    desc.locators.push_back({"dial", 1, {}, {10.0f, 20.0f, 0.0f}});
  }
  ~DialStage() { dial = nullptr; }
  vrk::RefPtr<vrk::Model> dial;
};

tools::UIModelItemDesc ModelNamed(const char* name) {
  tools::UIModelItemDesc item;
  item.model = name;
  return item;
}

TEST(HUDElements, FadeWeightRows) {
  struct Row {
    float fadeIn, fadeOut, elapsed, value;
  };
  const Row rows[] = {
      {1.0f, 2.0f, 0.5f, 5.0f},  {1.0f, 2.0f, 1.0f, 10.0f}, {1.0f, 2.0f, 2.0f, 5.0f},
      {1.0f, 2.0f, 3.0f, 0.0f},  {1.0f, 2.0f, 9.0f, 0.0f},  {0.0f, 2.0f, 0.0f, 10.0f},  // no fade-in: at the end value
      {0.0f, 0.0f, 0.0f, 0.0f},  {1.0f, 0.0f, 1.5f, 0.0f},  {0.0f, 2.0f, -1.0f, 10.0f},
  };
  for (const Row& r : rows) {
    const HUDFadeWeight fade{0.0f, 10.0f, r.fadeIn, r.fadeOut};
    const float v = fade.Value(r.elapsed);
    EXPECT_TRUE(std::isfinite(v)) << r.fadeIn << " " << r.fadeOut << " " << r.elapsed;
    EXPECT_FLOAT_EQ(v, r.value) << "in " << r.fadeIn << " out " << r.fadeOut << " at " << r.elapsed;
  }
}

TEST(HUDElements, ElementTimerModes) {
  struct Row {
    int32_t mode;
    float elapsed, rise, fall;
  };
  const Row rows[] = {{0, 3.5f, 1.0f, 2.0f}, {1, 3.5f, 1.0f, 2.0f}, {2, 0.5f, 1.0f, 2.0f}, {3, 0.5f, 2.0f, 1.0f}};
  for (const Row& r : rows) {
    HUDElementTimer timer{r.mode, {7, 9}, 1.0f, 2.0f, 2.5f};
    timer.Advance(1.0f);
    EXPECT_FLOAT_EQ(timer.elapsed, r.elapsed) << "mode " << r.mode;
    EXPECT_FLOAT_EQ(timer.rise, r.rise) << "mode " << r.mode;
    EXPECT_FLOAT_EQ(timer.fall, r.fall) << "mode " << r.mode;
    EXPECT_EQ(timer.words[0], 7u);
  }
  HUDElementTimer early{3, {0, 0}, 1.0f, 2.0f, 0.0f};
  early.Advance(2.9f);
  EXPECT_FLOAT_EQ(early.elapsed, 2.9f) << "before rise + fall nothing starts over";
  EXPECT_FLOAT_EQ(early.rise, 1.0f);
}

TEST(HUDElements, IconShowsTheFrameOfItsValue) {
  struct Row {
    int32_t value, frames, frame;
  };
  const Row rows[] = {{-1, 4, -1}, {0, 4, 0}, {2, 4, 2}, {3, 4, 3}, {4, 4, 3}, {1000, 4, 3}, {-7, 4, -1}, {5, 0, 0}};
  for (const Row& r : rows)
    EXPECT_EQ(HUDIcon::FrameFor(r.value, r.frames), r.frame) << r.value << " of " << r.frames;

  RunOnEe([] {
    DialStage stage;
    int32_t value = 2;
    auto icon = Make<HUDIcon>("hudicon", stage.Read(tools::AddHUDIcon(stage.desc.records, ModelNamed("dial"))), &value);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(icon->Load(stage.package.Get()));
    ASSERT_EQ(icon->GetModel()->GetRenderAnimLength(0, 0), 4);
    for (const Row& r : {Row{2, 4, 2}, Row{9, 4, 3}, Row{-1, 4, -1}, Row{0, 4, 0}}) {
      value = r.value;
      icon->Update(0.0f);
      EXPECT_EQ(icon->GetShownFrame(), r.frame) << "value " << r.value;
    }
  });
}

TEST(HUDElements, WeaponIconShowsItsIdThroughTheIconSet) {
  RunOnEe([] {
    DialStage stage;
    const uint32_t setAt = tools::AddHUDIconSet(stage.desc.records, {{3, 1}, {8, 2}, {110, 7}});
    const uint32_t iconAt = tools::AddHUDIcon(stage.desc.records, ModelNamed("dial"));
    stage.desc.namedRecords.push_back({"set", setAt});
    const UIRecord record = stage.Read(iconAt);
    const UIRecord set = stage.package->FindRecord(vrk::Symbol("set"));
    int32_t weapon = 3;
    for (const char* type : {"hudweaponicon", "hudbiomodicon"}) {
      std::unique_ptr<HUDWeaponIcon> icon(static_cast<HUDWeaponIcon*>(
          HUDManager::CreateHUDType(vrk::Symbol(type), &weapon, const_cast<UIRecord*>(&set), record)));
      ASSERT_NE(icon, nullptr) << type;
      ASSERT_TRUE(icon->Load(stage.package.Get())) << type;
      const struct {
        int32_t id, frame;
      } rows[] = {{3, 1}, {8, 2}, {110, 3}, {5, -1}, {-1, -1}};
      for (const auto& r : rows) {
        weapon = r.id;
        icon->Update(0.0f);
        EXPECT_EQ(icon->GetShownFrame(), r.frame) << type << " id " << r.id;
      }
    }
    testing::internal::CaptureStderr();
    auto bare = Make<HUDWeaponIcon>("hudweaponicon", record, &weapon);
    EXPECT_FALSE(bare->Load(stage.package.Get())) << "no icon set";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no icon set"), std::string::npos);
  });
}

float s_timeLeft = 0.0f;
float TimeLeft() { return s_timeLeft; }

TEST(HUDElements, CountdownTexts) {
  struct Row {
    float seconds;
    const char* plain;
    const char* hundredths;
  };
  const Row rows[] = {
      {75.5f, "1:15", "1:15:50"},
      {0.0f, "0:00", "0:00:00"},
      {-3.0f, "0:00", "0:00:00"},  // a negative time shows zero
      {59.99f, "0:59", "0:59:99"},
      {3600.25f, "60:00", "60:00:25"},
      {std::numeric_limits<float>::quiet_NaN(), "0:00", "0:00:00"},
      {std::numeric_limits<float>::infinity(), "166666:39", "166666:39:00"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(HUDCountdownTimer::Format(r.seconds, false), r.plain) << r.seconds;
    EXPECT_EQ(HUDCountdownTimer::Format(r.seconds, true), r.hundredths) << r.seconds;
  }

  RunOnEe([] {
    WidgetStage stage;
    tools::HUDCountdownTimerDesc d;
    d.text.name = "a";
    d.text.font = "sample_font";
    d.hundredths = 1;
    d.alternative = ModelNamed("knob");
    auto timer = Make<HUDCountdownTimer>("hudcountdowntimer",
                                         stage.Read(tools::AddHUDCountdownTimer(stage.desc.records, d)),
                                         reinterpret_cast<void*>(&TimeLeft));
    ASSERT_TRUE(timer->Load(stage.package.Get()));
    s_timeLeft = 75.5f;
    timer->Update(0.0f);
    EXPECT_EQ(timer->GetShownText(), "1:15:50");
    ASSERT_NE(timer->GetAlternative(), nullptr);
    timer->SetDigitsHidden(true);
    EXPECT_TRUE(timer->AreDigitsHidden());
    timer->Draw();  // the alternative model instead of the digits
    s_timeLeft = -1.0f;
    timer->Update(0.0f);
    EXPECT_EQ(timer->GetShownText(), "0:00:00");
  });
}

TEST(HUDElements, MeterFractionsAreClamped) {
  struct Row {
    float value, shown;
  };
  const Row rows[] = {{0.25f, 0.25f}, {-0.5f, 0.0f}, {1.5f, 1.0f}, {1.0f, 1.0f},
                      {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  RunOnEe([&] {
    DialStage stage;
    tools::HUDMeterBarDesc d;
    d.bar = ModelNamed("dial");
    d.frame = ModelNamed("knob");
    float fraction = 0.0f;
    auto bar = Make<HUDMeterBar>("hudmeterbar", stage.Read(tools::AddHUDMeterBar(stage.desc.records, d)), &fraction);
    ASSERT_TRUE(bar->Load(stage.package.Get()));
    vrk::ModelSetInst* model = dynamic_cast<UIModelItem*>(bar->GetChild(0))->GetModel();
    bar->SetDataSource(nullptr);
    bar->Update(0.0f);
    EXPECT_FLOAT_EQ(bar->GetShownFraction(), 0.0f) << "unbound: empty";
    float other = 0.75f;
    bar->SetDataSource(&other);
    bar->Update(0.0f);
    EXPECT_FLOAT_EQ(bar->GetShownFraction(), 0.75f) << "bound by its owner";
    bar->SetDataSource(&fraction);
    for (const Row& r : rows) {
      fraction = r.value;
      bar->Update(0.0f);
      EXPECT_FLOAT_EQ(bar->GetShownFraction(), r.shown) << r.value;
      EXPECT_FLOAT_EQ(model->GetTransform()->m[0][0], r.shown) << "the bar is stretched along x";
      EXPECT_FLOAT_EQ(model->GetTransform()->m[3][0], 10.0f) << "from its own place";
    }
  });
}

TEST(HUDElements, CircleAndCurvedMetersFollowTheirFraction) {
  const struct {
    float fraction;
    int32_t frame;  // of 4
    float angle;    // start 0.5, sweep 2
  } rows[] = {{0.0f, 0, 0.5f},  {0.5f, 2, 1.5f},  {1.0f, 3, 2.5f},
              {1.7f, 3, 2.5f},  {-1.0f, 0, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0, 0.5f}};
  RunOnEe([&] {
    DialStage stage;
    float fraction = 0.0f;
    const uint32_t curvedAt = tools::AddHUDIcon(stage.desc.records, ModelNamed("dial"));
    stage.desc.namedRecords.push_back({"curved", curvedAt});
    const UIRecord dial = stage.Read(tools::AddHUDCircleMeter(stage.desc.records, ModelNamed("dial"), 0.5f, 2.0f));
    auto circle = Make<HUDCircleMeter>("hudcirclemeter", dial, &fraction);
    auto curved = Make<HUDCurvedMeter>("hudcurvedmeter", stage.package->FindRecord(vrk::Symbol("curved")), &fraction);
    ASSERT_TRUE(circle->Load(stage.package.Get()));
    ASSERT_TRUE(curved->Load(stage.package.Get()));
    for (const auto& r : rows) {
      fraction = r.fraction;
      circle->Update(0.0f);
      curved->Update(0.0f);
      EXPECT_FLOAT_EQ(circle->GetShownAngle(), r.angle) << r.fraction;
      EXPECT_EQ(curved->GetShownFrame(), r.frame) << r.fraction;
    }
  });
}

TEST(HUDElements, ReticleColoursItsPieces) {
  RunOnEe([] {
    WidgetStage stage;
    tools::HUDReticleDesc d;
    tools::UIModelItemDesc piece = ModelNamed("knob");
    piece.colourable = 1;
    d.pieces.models = {piece};
    d.colour = {0.0f, 1.0f, 0.0f, 1.0f};
    auto reticle = Make<HUDReticle>("hudvehicleweaponreticle", stage.Read(tools::AddHUDReticle(stage.desc.records, d)));
    ASSERT_TRUE(reticle->Load(stage.package.Get()));
    auto* knob = dynamic_cast<UIModelItem*>(reticle->GetChild(0));
    ASSERT_NE(knob, nullptr);
    EXPECT_FLOAT_EQ(knob->GetColour().x, 0.0f) << "the record's colour at load";
    EXPECT_FLOAT_EQ(knob->GetColour().y, 1.0f);
    reticle->SetColour(vrk::Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(knob->GetColour().x, 1.0f);
    EXPECT_FLOAT_EQ(reticle->GetColour().x, 1.0f);
  });
}

TEST(HUDRecords, WrittenAtTheirOffsetsAndReadBack) {
  RunOnEe([] {
    WidgetStage stage;
    tools::HUDMeterBarDesc bar;
    bar.bar = ModelNamed("knob");
    bar.frame = ModelNamed("frame");
    bar.axis = 1;
    tools::HUDCountdownTimerDesc timer;
    timer.text.name = "a";
    timer.text.format = "%d";
    timer.hundredths = 1;
    timer.alternative = ModelNamed("alt");
    const uint32_t barAt = tools::AddHUDMeterBar(stage.desc.records, bar);
    const uint32_t iconAt = tools::AddHUDIcon(stage.desc.records, ModelNamed("badge"));
    const uint32_t timerAt = tools::AddHUDCountdownTimer(stage.desc.records, timer);
    stage.desc.namedRecords.push_back({"bar", barAt});
    stage.desc.namedRecords.push_back({"icon", iconAt});
    const UIRecord t = stage.Read(timerAt);
    const UIRecord b = stage.package->FindRecord(vrk::Symbol("bar"));
    const UIRecord i = stage.package->FindRecord(vrk::Symbol("icon"));
    const char* name = nullptr;
    uint32_t word = 0;
    ASSERT_TRUE(b.String(0, name));
    EXPECT_STREQ(name, "knob");
    ASSERT_TRUE(b.String(HUDMeterBar::kFrameAt, name));
    EXPECT_STREQ(name, "frame");
    ASSERT_TRUE(b.Word(HUDMeterBar::kAxisAt, word));
    EXPECT_EQ(word, 1u);
    ASSERT_TRUE(i.String(0, name));
    EXPECT_STREQ(name, "badge");
    ASSERT_TRUE(t.String(28, name));
    EXPECT_STREQ(name, "a");
    ASSERT_TRUE(t.String(32, name));
    EXPECT_EQ(name, nullptr) << "the countdown writes no format";
    ASSERT_TRUE(t.Word(HUDCountdownTimer::kHundredthsAt, word));
    EXPECT_EQ(word, 1u);
    ASSERT_TRUE(t.String(HUDCountdownTimer::kAlternativeAt, name));
    EXPECT_STREQ(name, "alt");
  });
}

TEST(HUDRecords, RecordsCutShortFailTheirLoads) {
  RunOnEe([] {
    WidgetStage stage;
    // The last bytes of the block: too few for each record.
    stage.desc.records.Reserve(4);
    const uint32_t at = stage.desc.records.Reserve(60);
    const UIRecord cut = stage.Read(at);
    float fraction = 0.5f;
    testing::internal::CaptureStderr();
    auto bar = Make<HUDMeterBar>("hudmeterbar", cut, &fraction);
    EXPECT_FALSE(bar->Load(stage.package.Get()));
    auto timer = Make<HUDCountdownTimer>("hudcountdowntimer", cut, reinterpret_cast<void*>(&TimeLeft));
    EXPECT_FALSE(timer->Load(stage.package.Get()));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("hudmeterbar: record outside its block"), std::string::npos);
    EXPECT_NE(report.find("hudcountdowntimer: record outside its block"), std::string::npos);
  });
}

}  // namespace
