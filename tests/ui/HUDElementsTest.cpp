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
#include "ui/HUDMessageBox.h"
#include "ui/HUDPlayerTags.h"
#include "ui/HUDTargets.h"
#include "ui/HUDTextPanel.h"
#include "ui/HUDWeaponGroups.h"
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

// A camera that maps (x, y, z) to pixels (x, y) and sees nothing with z < 0.
struct FlatCamera : HUDProjector {
  bool Project(const vrk::Vector3& p, float& x, float& y) const override {
    x = p.x, y = p.y;
    return p.z >= 0.0f;
  }
};

// Installs the camera for one test.
struct CameraScope {
  FlatCamera camera;
  CameraScope() { HUDProjector::Install(&camera); }
  ~CameraScope() { HUDProjector::Install(nullptr); }
};

// The shared start-up's HUD types ("hudtextpopup" comes with the text
// pop-ups) and the multiplayer program's tag display.
TEST(HUDElements, EveryElementTypeOfBothProgramsIsRegistered) {
  RunOnEe([] {
    WidgetStage stage;
    const char* names[] = {"cinematicscreen", "hudinteger", "hudmeterbar", "hudbiomodicon", "hudcirclemeter",
                           "hudcountdowntimer", "hudcurvedmeter", "hudicon", "hudplayerweaponreticle",
                           "hudprimaryweapongroup", "hudsecondaryweapongroup", "hudspinnerreticle", "hudtaggroup",
                           "hudtarget", "hudvehicletarget", "hudvehicleweaponreticle", "hudweaponicon"};
    const HUDManager::TypeTable& table = HUDManager::GetHUDTypeTable();
    for (const char* name : names) EXPECT_EQ(table.count(vrk::Symbol(name)), 1u) << name;
    RegisterPlayerTagsGroupType();  // the multiplayer program's own
    EXPECT_EQ(table.count(vrk::Symbol("hudplayertagsgroup")), 1u);
  });
}

TEST(HUDElements, TagGroupMarksTheTrackedPointsTheCameraSees) {
  RunOnEe([] {
    WidgetStage stage;
    CameraScope camera;
    tools::UIModelItemDesc marker = ModelNamed("knob");
    HUDTrackedPoints points;
    testing::internal::CaptureStderr();
    auto group = Make<HUDTagGroup>("hudtaggroup", stage.Read(tools::AddHUDTagGroup(stage.desc.records, marker, 6)), &points);
    ASSERT_TRUE(group->Load(stage.package.Get()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("hudtaggroup: 6 markers, 4 taken"), std::string::npos);
    EXPECT_EQ(group->GetMaximum(), 4u);
    struct Row {
      std::vector<vrk::Vector3> points;
      std::vector<vrk::Vector3> placed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {{{320.0f, 240.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}, {{0.0f, 0.0f, 0.0f}, {-320.0f, 240.0f, 0.0f}}},
        {{{10.0f, 20.0f, -1.0f}, {100.0f, 40.0f, 2.0f}}, {{-220.0f, 200.0f, 0.0f}}},  // behind: none
        {{{nan, 0.0f, 0.0f}}, {}},
        {{{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}}, {{-319, 239, 0}, {-318, 238, 0}, {-317, 237, 0}, {-316, 236, 0}}},
        {{}, {}},
    };
    for (const Row& r : rows) {
      points.count = static_cast<uint32_t>(r.points.size());
      for (size_t i = 0; i < r.points.size(); ++i) points.points[i] = r.points[i];
      group->Update(0.0f);
      ASSERT_EQ(group->GetPlacedCount(), r.placed.size()) << r.points.size() << " points";
      for (size_t j = 0; j < r.placed.size(); ++j) {
        EXPECT_FLOAT_EQ(group->GetPlacedPosition(static_cast<uint32_t>(j)).x, r.placed[j].x);
        EXPECT_FLOAT_EQ(group->GetPlacedPosition(static_cast<uint32_t>(j)).y, r.placed[j].y);
      }
      for (int c = static_cast<int>(r.placed.size()); c < group->GetChildCount(); ++c)
        EXPECT_TRUE(group->GetChild(c)->HasFlag(UIElement::kHidden)) << "marker " << c;
    }
    points.count = 1000;  // a count past the capacity reads the capacity
    group->Update(0.0f);
    EXPECT_EQ(group->GetPlacedCount(), 4u);
  });
}

TEST(HUDElements, TargetsMarkTheirFirstPointAboveIt) {
  RunOnEe([] {
    WidgetStage stage;
    HUDTrackedPoints points;
    const uint32_t at = tools::AddHUDTarget(stage.desc.records, ModelNamed("knob"), 15.0f);
    const UIRecord record = stage.Read(at);
    for (const char* type : {"hudtarget", "hudvehicletarget"}) {
      auto target = Make<HUDTarget>(type, record, &points);
      ASSERT_TRUE(target->Load(stage.package.Get())) << type;
      points.count = 1;
      points.points[0] = vrk::Vector3(300.0f, 100.0f, 5.0f);
      target->Update(0.0f);
      EXPECT_FALSE(target->IsShown()) << type << ": no camera installed";
      CameraScope camera;
      target->Update(0.0f);
      ASSERT_TRUE(target->IsShown()) << type;
      EXPECT_FLOAT_EQ(target->GetPosition().x, -20.0f);
      EXPECT_FLOAT_EQ(target->GetPosition().y, 240.0f - 115.0f) << "the height goes on the point";
      points.points[0].z = -5.0f;
      target->Update(0.0f);
      EXPECT_FALSE(target->IsShown()) << type << ": behind the camera";
      EXPECT_TRUE(target->HasFlag(UIElement::kHidden));
      points.count = 0;
      target->Update(0.0f);
      EXPECT_FALSE(target->IsShown()) << type << ": no target";
    }
  });
}

TEST(HUDElements, WeaponGroupsCapTheirSlotsAndColourThemByState) {
  RunOnEe([] {
    DialStage stage;
    tools::HUDWeaponGroupDesc d;
    d.icons = {{3, 1}, {8, 2}, {110, 7}};
    tools::UIModelItemDesc slot = ModelNamed("dial");
    slot.colourable = 1;
    d.slots.assign(10, slot);
    d.normal = {1.0f, 1.0f, 1.0f, 1.0f};
    d.highlight = {1.0f, 0.0f, 0.0f, 1.0f};
    const uint32_t tenAt = tools::AddHUDWeaponGroup(stage.desc.records, d);
    d.slots.assign(2, slot);
    const uint32_t twoAt = tools::AddHUDWeaponGroup(stage.desc.records, d);
    stage.desc.namedRecords.push_back({"two", twoAt});
    const UIRecord ten = stage.Read(tenAt);
    const UIRecord two = stage.package->FindRecord(vrk::Symbol("two"));
    int32_t ids[8] = {3, 8, 110, 5, -1, 3, 3, 3};
    struct Row {
      const char* type;
      const UIRecord* record;
      uint32_t slots;
      const char* report;
    };
    const Row rows[] = {{"hudprimaryweapongroup", &ten, 8, "hudprimaryweapongroup: 10 slots, 8 taken"},
                        {"hudsecondaryweapongroup", &ten, 4, "hudsecondaryweapongroup: 10 slots, 4 taken"},
                        {"hudsecondaryweapongroup", &two, 2, nullptr}};
    for (const Row& r : rows) {
      testing::internal::CaptureStderr();
      auto group = Make<HUDWeaponGroup>(r.type, *r.record, ids);
      ASSERT_TRUE(group->Load(stage.package.Get())) << r.type;
      const std::string report = testing::internal::GetCapturedStderr();
      if (r.report != nullptr) {
        EXPECT_NE(report.find(r.report), std::string::npos) << report;
      }
      ASSERT_EQ(group->GetSlotCount(), r.slots) << r.type;
      group->Update(0.0f);
      const int32_t frames[] = {1, 2, 3, -1, -1, 1, 1, 1};  // 110 maps to 7, kept to the last frame
      for (uint32_t i = 0; i < r.slots; ++i) EXPECT_EQ(group->GetSlot(i)->GetShownFrame(), frames[i]) << r.type << " slot " << i;
      EXPECT_TRUE(group->SetSlotState(1, 1));
      EXPECT_FLOAT_EQ(group->GetSlot(1)->GetColour().y, 0.0f) << "highlighted";
      EXPECT_FLOAT_EQ(group->GetSlot(0)->GetColour().y, 1.0f);
      EXPECT_TRUE(group->SetSlotState(1, 0));
      EXPECT_FLOAT_EQ(group->GetSlot(1)->GetColour().y, 1.0f);
      EXPECT_FALSE(group->SetSlotState(r.slots, 1)) << "no such slot";
      EXPECT_EQ(group->GetSlot(r.slots), nullptr);
    }
  });
}

TEST(HUDElements, SpinnerReticleTurnsItsPiecesAndThePlayerReticleIsTheReticle) {
  RunOnEe([] {
    WidgetStage stage;
    tools::HUDReticleDesc d;
    tools::UIModelItemDesc piece = ModelNamed("knob");
    piece.colourable = 1;
    d.pieces.models = {piece};
    const uint32_t spinAt = tools::AddHUDSpinnerReticle(stage.desc.records, d, 2.0f);
    const uint32_t nanAt = tools::AddHUDSpinnerReticle(stage.desc.records, d, std::numeric_limits<float>::infinity());
    stage.desc.namedRecords.push_back({"nan", nanAt});
    const UIRecord spin = stage.Read(spinAt);
    auto spinner = Make<HUDSpinnerReticle>("hudspinnerreticle", spin);
    ASSERT_TRUE(spinner->Load(stage.package.Get()));
    for (float expected : {0.5f, 1.0f, 1.5f}) {
      spinner->Update(0.25f);
      EXPECT_FLOAT_EQ(spinner->GetAngle(), expected);
    }
    spinner->Update(2.5f);  // 6.5 radians: past one turn
    EXPECT_NEAR(spinner->GetAngle(), 6.5f - 6.2831855f, 1e-5f);
    auto still = Make<HUDSpinnerReticle>("hudspinnerreticle", stage.package->FindRecord(vrk::Symbol("nan")));
    ASSERT_TRUE(still->Load(stage.package.Get()));
    still->Update(1.0f);
    EXPECT_FLOAT_EQ(still->GetAngle(), 0.0f) << "a rate that is not finite reads as 0";

    std::unique_ptr<UIElement> player(HUDManager::CreateHUDType(vrk::Symbol("hudplayerweaponreticle"), nullptr, nullptr, spin));
    auto* reticle = dynamic_cast<HUDReticle*>(player.get());
    ASSERT_NE(reticle, nullptr);
    ASSERT_TRUE(reticle->Load(stage.package.Get()));
    reticle->SetColour(vrk::Vector4(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(reticle->GetColour().z, 1.0f);
  });
}

tools::HUDTextPanelDesc Panel() {
  tools::HUDTextPanelDesc p;
  p.style.font = "sample_font";
  p.x = -100.0f;
  p.y = 100.0f;
  p.lineStep = 12.0f;
  p.maxLines = 3;
  p.frame.models = {ModelNamed("knob")};
  return p;
}

TEST(HUDElements, TextPanelTakesLinesUpToItsCountAndRefusesBadRecords) {
  RunOnEe([] {
    WidgetStage stage;
    const UIRecord record = stage.Read(tools::AddHUDTextPanel(stage.desc.records, Panel()));
    HUDTextPanel panel;
    EXPECT_FALSE(panel.AppendLine(vrk::UTF8String("early"))) << "not loaded";
    ASSERT_TRUE(panel.Load(stage.package.Get(), record));
    for (const char* name : {"ADA", "BO", "CY"}) EXPECT_TRUE(panel.AppendLine(vrk::UTF8String(name)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(panel.AppendLine(vrk::UTF8String("DEE")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("full at 3 lines"), std::string::npos);
    ASSERT_EQ(panel.GetLineCount(), 3);
    EXPECT_STREQ(panel.GetLine(2).CStr(), "CY");
    EXPECT_FLOAT_EQ(panel.GetLineY(2), 76.0f);
    panel.Update(0.1f);
    panel.Draw();

    struct Case {
      const char* what;
      void (*change)(tools::HUDTextPanelDesc&);
      const char* report;
    };
    const Case cases[] = {
        {"no lines", [](tools::HUDTextPanelDesc& p) { p.maxLines = 0; }, "line count is not 1 to 1024"},
        {"too many lines", [](tools::HUDTextPanelDesc& p) { p.maxLines = 1025; }, "line count is not 1 to 1024"},
        {"a step that is no number", [](tools::HUDTextPanelDesc& p) { p.lineStep = std::numeric_limits<float>::quiet_NaN(); }, "not a number"},
        {"an unknown font", [](tools::HUDTextPanelDesc& p) { p.style.font = "no_such_font"; }, "font is not loaded"},
    };
    for (const Case& c : cases) {
      WidgetStage bad;
      tools::HUDTextPanelDesc p = Panel();
      c.change(p);
      HUDTextPanel other;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(other.Load(bad.package.Get(), bad.Read(tools::AddHUDTextPanel(bad.desc.records, p)))) << c.what;
      EXPECT_NE(testing::internal::GetCapturedStderr().find(c.report), std::string::npos) << c.what;
      EXPECT_FALSE(other.AppendLine(vrk::UTF8String("x"))) << c.what;
    }
  });
}

TEST(HUDElements, PackageMessageBoxLoadsItsFrameAndShowsMessages) {
  RunOnEe([] {
    WidgetStage stage;
    tools::HUDMessageBoxDesc layout;
    layout.style.font = "sample_font";
    layout.rows = 2;
    tools::UIItemListDesc frame;
    frame.models = {ModelNamed("knob")};
    const UIRecord record = stage.Read(tools::AddHUDPackageMessageBox(stage.desc.records, layout, frame));
    HUDMessageBox box;
    ASSERT_TRUE(box.Load(stage.package.Get(), record));
    ASSERT_TRUE(box.AddMessage(vrk::UTF8String("HELLO"), vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f), 0.0f));
    box.Update(0.1f);
    box.Draw();
    EXPECT_EQ(box.GetShownCount(), 1);
    // The 60-byte layout alone is too short for a package's box.
    HUDMessageBox shortBox;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shortBox.Load(stage.package.Get(), record.Element(1, record.GetRemaining() - 60)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("shorter than its 240 bytes"), std::string::npos);
    EXPECT_FALSE(shortBox.AddMessage(vrk::UTF8String("x"), vrk::Vector4(), 0.0f));
  });
}

TEST(HUDRecords, SlotGroupsMarkersPanelsAndBoxesAtTheirOffsets) {
  RunOnEe([] {
    WidgetStage stage;
    tools::HUDWeaponGroupDesc g;
    g.icons = {{4, 2}};
    g.slots = {ModelNamed("knob"), ModelNamed("dial")};
    g.highlight = {0.25f, 0.5f, 0.75f, 1.0f};
    const uint32_t groupAt = tools::AddHUDWeaponGroup(stage.desc.records, g);
    const uint32_t tagsAt = tools::AddHUDTagGroup(stage.desc.records, ModelNamed("tag"), 3);
    const uint32_t targetAt = tools::AddHUDTarget(stage.desc.records, ModelNamed("aim"), 7.5f);
    const uint32_t spinAt = tools::AddHUDSpinnerReticle(stage.desc.records, {}, 1.25f);
    tools::HUDMessageBoxDesc layout;
    layout.rows = 5;
    const uint32_t boxAt = tools::AddHUDPackageMessageBox(stage.desc.records, layout, {});
    const uint32_t panelAt = tools::AddHUDTextPanel(stage.desc.records, Panel());
    const UIRecord block = stage.Read(0);
    const UIRecord group = block.Element(groupAt, 1), tags = block.Element(tagsAt, 1), target = block.Element(targetAt, 1);
    const UIRecord spin = block.Element(spinAt, 1), box = block.Element(boxAt, 1), panel = block.Element(panelAt, 1);
    uint32_t word = 0;
    float number = 0.0f;
    const char* name = nullptr;
    vrk::Vector4 colour;
    UIRecord slots, icons;
    ASSERT_TRUE(group.Word(HUDWeaponGroup::kSlotCountAt, word));
    EXPECT_EQ(word, 2u);
    ASSERT_TRUE(group.Array(HUDWeaponGroup::kSlotsAt, 2, 56, slots));
    ASSERT_TRUE(slots.Element(1, 56).String(0, name));
    EXPECT_STREQ(name, "dial");
    ASSERT_TRUE(group.Array(0, 1, 8, icons));
    ASSERT_TRUE(icons.Word(4, word));
    EXPECT_EQ(word, 2u);
    ASSERT_TRUE(group.Colour(HUDWeaponGroup::kHighlightAt, colour));
    EXPECT_FLOAT_EQ(colour.z, 0.75f);
    ASSERT_TRUE(tags.Word(HUDTagGroup::kMaximumAt, word));
    EXPECT_EQ(word, 3u);
    ASSERT_TRUE(tags.String(0, name));
    EXPECT_STREQ(name, "tag");
    ASSERT_TRUE(target.Float(HUDTarget::kHeightAt, number));
    EXPECT_FLOAT_EQ(number, 7.5f);
    ASSERT_TRUE(spin.Float(HUDSpinnerReticle::kRateAt, number));
    EXPECT_FLOAT_EQ(number, 1.25f);
    ASSERT_TRUE(spin.Word(0, word));
    EXPECT_EQ(word, UIItemList::kRecordType);
    ASSERT_TRUE(box.Word(48, word));
    EXPECT_EQ(word, 5u);
    ASSERT_TRUE(box.Word(HUDMessageBox::kFrameAt, word));
    EXPECT_EQ(word, UIItemList::kRecordType);
    ASSERT_TRUE(panel.Word(48, word));
    EXPECT_EQ(word, 3u);
    ASSERT_TRUE(panel.Word(HUDTextPanel::kFrameAt, word));
    EXPECT_EQ(word, UIItemList::kRecordType);
    ASSERT_TRUE(panel.String(0, name));
    EXPECT_STREQ(name, "sample_font");
    EXPECT_EQ(tagsAt - groupAt >= HUDWeaponGroup::kRecordSize, true);
  });
}

TEST(HUDRecords, NewRecordsCutShortOrPointingOutsideFailTheirLoads) {
  RunOnEe([] {
    WidgetStage stage;
    stage.desc.records.Reserve(4);
    const uint32_t at = stage.desc.records.Reserve(44);
    const UIRecord cut = stage.Read(at);
    const char* types[] = {"hudtaggroup", "hudtarget", "hudvehicletarget", "hudprimaryweapongroup",
                           "hudsecondaryweapongroup", "hudspinnerreticle", "hudplayerweaponreticle"};
    int32_t ids[8] = {};
    for (const char* type : types) {
      std::unique_ptr<UIElement> e(HUDManager::CreateHUDType(vrk::Symbol(type), ids, nullptr, cut));
      ASSERT_NE(e, nullptr) << type;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(e->Load(stage.package.Get())) << type;
      EXPECT_NE(testing::internal::GetCapturedStderr().find("outside its block"), std::string::npos) << type;
    }
    HUDTextPanel panel;
    HUDMessageBox box;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(panel.Load(stage.package.Get(), cut));
    EXPECT_FALSE(box.Load(stage.package.Get(), cut));
    testing::internal::GetCapturedStderr();

    // A group whose slot pointer leads past the block.
    WidgetStage other;
    tools::HUDWeaponGroupDesc g;
    g.slots = {ModelNamed("knob")};
    const uint32_t groupAt = tools::AddHUDWeaponGroup(other.desc.records, g);
    other.desc.records.PutU32(groupAt + HUDWeaponGroup::kSlotCountAt, 3);  // three slots: the array runs out
    auto group = Make<HUDWeaponGroup>("hudprimaryweapongroup", other.Read(groupAt), ids);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(group->Load(other.package.Get()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("slot records outside the block"), std::string::npos);
  });
}

}  // namespace
