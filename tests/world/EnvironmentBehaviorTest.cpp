// Environment behaviours: the wind field from a wind helper, lightning
// strikes as fog overrides with their switch, beams that follow both ends
// and pause, rain layers on the camera and the splash budget, room labels by
// distance and their text query, the settings of named sound volumes, and
// the per-cell full-screen effects with the "cellhelper" tune record.
#include "world/creatures/EnvironmentBehaviors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CreatureWorld.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "render/screen/FullScreenEffect.h"
#include "render/textures/PixmapManager.h"
#include "support/EeRunner.h"
#include "support/EeRecords.h"
#include "tools/EffectWriter.h"
#include "tools/EnvironmentTuneWriter.h"
#include "tools/TextureImageWriter.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellHelper.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/cells/SimVolume.h"
#include "world/cells/VolumeShape.h"
#include "world/environment/WorldEnvironment.h"

namespace {

using console::test::RunOnEe;
using vrk::Behavior;
using vrk::Creature;
using vrk::CreatureMessage;
using vrk::EffectManager;
using vrk::RefPtr;
using vrk::RefObject;
using vrk::Symbol;
using vrk::Vector3;
using vrk::Vector4;

constexpr uint32_t kForever = 1u << 4;

using console::test::EeRecords;

class EnvironmentBehaviorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      CreateStreamManager();
      vrk::CreateTextureType();
      EffectManager::Create();
      vrk::FullScreenEffectManager::Create();
      vrk::CreateWorldEnvironment();
      vrk::CellGroupManager::Create(false);
      const std::vector<uint8_t> image = tools::SampleTextureImage(16);
      spark_ = vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16, "fx/spark",
                                 vrk::PixmapManager::Get());
      worldtest::EnterCreatureWorld(&frame_);
      vrk::BehaviorRegistry::Create();
      vrk::RegisterEngineBehaviors();
      tools::EffectDesc d;
      d.flags = 1 | kForever;
      d.textures = {"fx/spark"};
      const std::vector<uint8_t> body = tools::WriteEffectBody(d);
      vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
      input.PushLimit(static_cast<uint32_t>(body.size()));
      loop_ = EffectManager::Get()->ReadFactory(input, Symbol("fx/loop"));
      ASSERT_NE(loop_.Get(), nullptr);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      vrk::SetActiveCameraCreature(nullptr);
      worldtest::LeaveCreatureWorld();
      vrk::ReleaseEnvironmentLists();
      vrk::BehaviorRegistry::Destroy();
      vrk::CellHelper::LevelEnd();
      vrk::CellGroupManager::Destroy();
      vrk::DestroyWorldEnvironment();
      EffectManager::KillAll();
      loop_.Reset();
      spark_.Reset();
      vrk::FullScreenEffectManager::Destroy();
      EffectManager::Destroy();
      vrk::DestroyTextureType();
      DestroyStreamManager();
    });
  }
  template <class F>
  void Ee(F body) {
    RunOnEe([&] { body(); });
  }
  static Creature* Spawn(const char* type, const void* parameters, const void* classData = nullptr,
                         const char* name = "helper", const Vector3& at = Vector3()) {
    vrk::CreatureSetup setup;
    setup.name = Symbol(name);
    setup.mainBehavior = type != nullptr ? vrk::BehaviorRegistry::FindFactory(Symbol(type)) : nullptr;
    setup.parameters = parameters;
    setup.classData = classData;
    setup.position = Vector4(at.x, at.y, at.z, 1.0f);
    return new Creature(setup);
  }
  template <class T>
  static T* Main(Creature* c) {
    return static_cast<T*>(c->GetMainBehavior());
  }
  static bool Send(Behavior* b, uint32_t id, void* payload) {
    return b->HandleMessage(CreatureMessage(id, CreatureMessage::kModeTargeted, payload));
  }
  static bool Step(Behavior* b, float dt) { return Send(b, vrk::kMsgProcess, &dt); }
  static float WindStrength() { return EffectManager::Get()->GetWindField().strength; }

  uint32_t frame_ = 5;
  EeRecords ee_;
  RefPtr<vrk::Pixmap> spark_;
  RefPtr<vrk::EffectFactory> loop_;
};

// ---------------------------------------------------------------------------
// Wind

TEST_F(EnvironmentBehaviorTest, AWindOfStrengthZeroSwitchesTheFieldOffAndDoesNothingMore) {
  Ee([this] {
    EffectManager::Get()->GetWindField().enabled = 1;
    EffectManager::SetWind(3.0f, Vector3(1, 0, 0));
    auto* params = ee_.New<vrk::WindParams>();
    Creature* c = Spawn("windhelper", params);
    EXPECT_EQ(EffectManager::Get()->GetWindField().enabled, 0);
    Step(c->GetMainBehavior(), 0.5f);
    EXPECT_EQ(WindStrength(), 3.0f) << "the field is left as it was";
  });
}

// Strengths 2 and 6 give middle 4 and amplitude 2; the strength follows
// 4 + 2 sin(phase) with the phase a quarter turn further every quarter
// period; the direction is x turned by the creature's orientation.
TEST_F(EnvironmentBehaviorTest, OscillatingWindFollowsItsSineAndTheCreaturesHeading) {
  Ee([this] {
    auto* params = ee_.New<vrk::WindParams>();
    params->strength = 2.0f;
    params->oscillateStrength = 1;
    params->secondStrength = 6.0f;
    params->strengthPeriod = 1.0f;
    vrk::CreatureSetup setup;
    Creature* c = Spawn("windhelper", nullptr, nullptr, "wind", Vector3(7, 8, 9));
    c->SetOrientation(Vector4(0, 0, 1.5707964f, 0));
    Behavior* b = c->AddBehavior(vrk::BehaviorRegistry::FindFactory(Symbol("windhelper")), params, nullptr, nullptr,
                                 nullptr);
    auto* wind = static_cast<vrk::WindHelper*>(b);
    EXPECT_FLOAT_EQ(wind->GetMiddle(), 4.0f);
    EXPECT_FLOAT_EQ(wind->GetAmplitude(), 2.0f);
    const EffectManager::Wind& field = EffectManager::Get()->GetWindField();
    EXPECT_EQ(field.enabled, 1);
    EXPECT_FLOAT_EQ(field.strength, 2.0f) << "the first strength until the first step";
    EXPECT_FLOAT_EQ(field.origin.x, 7.0f);
    EXPECT_NEAR(field.wind.x, 0.0f, 1e-6f);
    EXPECT_NEAR(field.wind.y, 1.0f, 1e-6f);
    const float expected[] = {4.0f, 6.0f, 4.0f, 2.0f, 4.0f};
    for (float e : expected) {
      Step(b, 0.25f);
      EXPECT_NEAR(WindStrength(), e, 1e-4f);
    }
  });
}

// ---------------------------------------------------------------------------
// Lightning

class LightningTest : public EnvironmentBehaviorTest {
 protected:
  // A table of one curve of n values 0, 1/n, 2/n ...; thunder after 2 s.
  vrk::LightningTable* Table(int n) {
    auto* values = ee_.New<float>(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) values[i] = static_cast<float>(i) / static_cast<float>(n);
    auto* curve = ee_.New<vrk::StrikeCurve>();
    curve->values = console::Ptr32<const float>(values);
    curve->count = n;
    auto* table = ee_.New<vrk::LightningTable>();
    table->curves = console::Ptr32<const vrk::StrikeCurve>(curve);
    table->curveCount = 1;
    table->meanThunderDelay = 2.0f;
    table->fogFar = 900.0f;
    return table;
  }
  vrk::LightningParams* Params(float interval) {
    auto* p = ee_.New<vrk::LightningParams>();
    p->meanInterval = interval;
    p->flashBrightness = 0.5f;
    return p;
  }
  static bool Override(vrk::EnvironmentRecord& out) {
    vrk::WorldEnvironment::Get()->GetOverride(out);
    return vrk::WorldEnvironment::Get()->HasOverride();
  }
};

TEST_F(LightningTest, AThirtyValueCurveFlashesTheFogForHalfASecond) {
  Ee([this] {
    Creature* c = Spawn("lightninghelper", Params(1.0f), Table(30));
    auto* b = Main<vrk::LightningHelper>(c);
    EXPECT_NE(c->GetStateWord() & Creature::kForceProcess, 0u);
    EXPECT_FLOAT_EQ(b->GetCountdown(), 1.0f);
    Step(b, 0.75f);
    EXPECT_FALSE(b->IsStriking());
    Step(b, 0.25f);
    ASSERT_TRUE(b->IsStriking());
    EXPECT_FLOAT_EQ(b->GetThunderCountdown(), 1.75f) << "2 s, counting from the frame the strike began";
    Step(b, 0.25f);
    vrk::EnvironmentRecord r;
    ASSERT_TRUE(Override(r));
    // Sample 15 of 30 is 0.5; without world fog the flash fogs everything.
    EXPECT_FLOAT_EQ(r.fogNear, -0.5f);
    EXPECT_FLOAT_EQ(r.fogFar, 900.0f);
    EXPECT_FLOAT_EQ(r.red, 0.25f);
    EXPECT_EQ(r.fogEnabled, 1);
    Step(b, 0.25f);
    EXPECT_FALSE(b->IsStriking()) << "0.5 s: the curve has ended";
    EXPECT_FALSE(Override(r));
    EXPECT_FLOAT_EQ(b->GetCountdown(), 1.0f) << "the next strike is scheduled";
    EXPECT_FLOAT_EQ(b->GetThunderCountdown(), 1.25f) << "the thunder runs on";
  });
}

TEST_F(LightningTest, WithWorldFogTheFlashBlendsItsColour) {
  Ee([this] {
    vrk::EnvironmentRecord fog{10.0f, 500.0f, 0.2f, 0.4f, 0.6f, 1};
    vrk::WorldEnvironment::Get()->SetTarget(fog);
    vrk::WorldEnvironment::Get()->Update(0.0f);
    Creature* c = Spawn("lightninghelper", Params(1.0f), Table(30));
    Step(c->GetMainBehavior(), 1.0f);
    Step(c->GetMainBehavior(), 0.25f);
    vrk::EnvironmentRecord r;
    ASSERT_TRUE(Override(r));
    EXPECT_FLOAT_EQ(r.fogNear, 10.0f);
    EXPECT_FLOAT_EQ(r.fogFar, 500.0f);
    EXPECT_FLOAT_EQ(r.red, 0.5f * 0.5f + 0.5f * 0.2f);
    EXPECT_FLOAT_EQ(r.blue, 0.5f * 0.5f + 0.5f * 0.6f);
  });
}

TEST_F(LightningTest, NoIntervalNeverStrikesAndSwitchingOffLetsTheRunningStrikeFinish) {
  Ee([this] {
    Creature* idle = Spawn("lightninghelper", Params(0.0f), Table(30));
    for (int i = 0; i < 20; ++i) Step(idle->GetMainBehavior(), 1.0f);
    EXPECT_FALSE(Main<vrk::LightningHelper>(idle)->IsStriking());
    EXPECT_EQ(Main<vrk::LightningHelper>(idle)->GetStrikeIndex(), -1);

    Creature* c = Spawn("lightninghelper", Params(1.0f), Table(30));
    auto* b = Main<vrk::LightningHelper>(c);
    Step(b, 1.0f);
    ASSERT_TRUE(b->IsStriking());
    uint8_t off = 0;
    EXPECT_TRUE(Send(b, vrk::kMsgEnable, &off));
    Step(b, 0.25f);
    EXPECT_TRUE(b->IsStriking());
    Step(b, 0.25f);
    EXPECT_FALSE(b->IsStriking());
    const float thunder = b->GetThunderCountdown();
    for (int i = 0; i < 10; ++i) Step(b, 1.0f);
    EXPECT_FALSE(b->IsStriking());
    EXPECT_FLOAT_EQ(b->GetThunderCountdown(), thunder) << "switched off, the pending thunder waits";
  });
}

// A sound that counts how often it is asked to play.
class CountedSound : public vrk::Sound {
 public:
  explicit CountedSound(const char* name) : Sound(Symbol(name)) {}
  int plays = 0;

 protected:
  vrk::SoundInst* NewInstance() override {
    ++plays;
    return nullptr;
  }
};

TEST_F(LightningTest, TheThunderPlaysOnceAfterItsDelayEvenWhenTheStrikeIsLongOver) {
  Ee([this] {
    vrk::CreateSoundManager();
    {
      vrk::RefPtr<CountedSound> thunder(new CountedSound("thunder"));
      vrk::LightningTable* table = Table(30);
      table->thunderSound = ee_.Text32("thunder");
      Creature* c = Spawn("lightninghelper", Params(1.0f), table);
      Step(c->GetMainBehavior(), 1.0f);
      ASSERT_TRUE(Main<vrk::LightningHelper>(c)->IsStriking());
      for (int i = 0; i < 3; ++i) Step(c->GetMainBehavior(), 0.25f);
      EXPECT_EQ(thunder->plays, 0) << "1.75 s of the 2 s delay, the strike long over";
      Step(c->GetMainBehavior(), 0.25f);
      EXPECT_EQ(thunder->plays, 1);
      for (int i = 0; i < 6; ++i) Step(c->GetMainBehavior(), 0.25f);
      EXPECT_EQ(thunder->plays, 1) << "the next strike's thunder is still to come";
    }
    vrk::DestroySoundManager();
  });
}

TEST_F(LightningTest, ATableOfCurvesOutsideMemoryOrMisalignedIsRefusedWithAReport) {
  Ee([this] {
    for (bool outside : {true, false}) {
      SCOPED_TRACE(outside ? "outside memory" : "misaligned");
      vrk::LightningTable* table = Table(30);
      if (outside) {
        table->curves.set_raw(0xFFFFFF00u);
        table->curveCount = 4;
      } else {
        // A whole curve one byte further on: inside memory, off its alignment.
        auto* bytes = ee_.New<uint8_t>(sizeof(vrk::StrikeCurve) + 1);
        std::memcpy(bytes + 1, table->curves.get(), sizeof(vrk::StrikeCurve));
        table->curves.set_raw(console::ToAddr(bytes) + 1);
      }
      Creature* c = Spawn("lightninghelper", Params(1.0f), table);
      testing::internal::CaptureStderr();
      Step(c->GetMainBehavior(), 1.0f);
      const std::string errors = testing::internal::GetCapturedStderr();
      EXPECT_NE(errors.find("lightninghelper"), std::string::npos) << errors;
      EXPECT_FALSE(Main<vrk::LightningHelper>(c)->IsStriking());
      vrk::EnvironmentRecord r;
      EXPECT_FALSE(Override(r));
    }
  });
}

// ---------------------------------------------------------------------------
// Lightning beams

TEST_F(EnvironmentBehaviorTest, ABeamAlternatesBetweenOnAndGapAndFollowsItsCreature) {
  Ee([this] {
    auto* params = ee_.New<vrk::BeamParams>();
    params->minBeamTime = params->maxBeamTime = 1.0f;
    params->minGap = params->maxGap = 2.0f;
    params->effectType = ee_.Text32("fx/loop");
    params->targetName = ee_.Text32("rod");
    Spawn(nullptr, nullptr, nullptr, "rod", Vector3(0, 50, 0));
    Creature* c = Spawn("lightningbeamhelper", params, nullptr, "beam", Vector3(5, 0, 0));
    auto* b = Main<vrk::LightningBeamHelper>(c);
    ASSERT_TRUE(b->IsActive());
    EXPECT_TRUE(b->IsBeamOn());
    ASSERT_NE(b->GetEffect(), nullptr);
    EXPECT_FLOAT_EQ(b->GetEffect()->GetPosition().x, 5.0f);
    c->SetPosition(Vector4(6, 0, 0, 1));
    Step(b, 0.5f);
    EXPECT_FLOAT_EQ(b->GetEffect()->GetPosition().x, 6.0f);
    Step(b, 0.5f);
    EXPECT_FALSE(b->IsBeamOn());
    EXPECT_EQ(b->GetEffect(), nullptr);
    EXPECT_FLOAT_EQ(b->GetRemaining(), 2.0f);
    Step(b, 2.0f);
    EXPECT_TRUE(b->IsBeamOn());
    EXPECT_NE(b->GetEffect(), nullptr);

    params->startDisabled = 1;
    Creature* off = Spawn("lightningbeamhelper", params, nullptr, "off");
    EXPECT_FALSE(Main<vrk::LightningBeamHelper>(off)->IsActive());
    Step(off->GetMainBehavior(), 5.0f);
    EXPECT_EQ(Main<vrk::LightningBeamHelper>(off)->GetEffect(), nullptr);
  });
}

// ---------------------------------------------------------------------------
// Rain

TEST_F(EnvironmentBehaviorTest, RainNeedsACameraAndPutsItsLayersOnIt) {
  Ee([this] {
    auto* layers = ee_.New<vrk::RainLayerRecord>(1);
    layers[0].effectType = ee_.Text32("fx/loop");
    layers[0].offset[2] = 30.0f;
    auto* rain = ee_.New<vrk::RainRecord>();
    rain->layers = console::Ptr32<const vrk::RainLayerRecord>(layers);
    rain->layerCount = 1;
    rain->mainLayer = ee_.Text32("fx/loop");
    rain->precipitation[2] = -1.0f;
    Creature* none = Spawn("rainhelper", nullptr, rain);
    EXPECT_EQ(Main<vrk::RainHelper>(none)->GetEffectCount(), 0) << "no camera: no rain";

    vrk::SetActiveCameraCreature(Spawn(nullptr, nullptr, nullptr, "camera"));
    Creature* c = Spawn("rainhelper", nullptr, rain, "rain", Vector3(1, 2, 3));
    auto* b = Main<vrk::RainHelper>(c);
    ASSERT_EQ(b->GetEffectCount(), 2);
    EXPECT_FLOAT_EQ(b->GetEffect(0)->GetPosition().z, 203.0f);
    const vrk::CameraEnvironment& camera = vrk::GetCameraEnvironment();
    ASSERT_EQ(camera.attachedEffects.GetCount(), 2);
    EXPECT_EQ(camera.attachedEffects[0].follows, 0);
    EXPECT_FLOAT_EQ(camera.attachedEffects[0].offset.z, 30.0f);
    EXPECT_EQ(camera.attachedEffects[1].follows, 1);
    EXPECT_FLOAT_EQ(camera.precipitationDirection.z, -1.0f);

    vrk::WeakRef layer(b->GetEffect(0));
    c->Unbirth();
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    EXPECT_EQ(camera.attachedEffects.GetCount(), 0);
    EXPECT_EQ(layer.Get<vrk::EffectInstance>(), nullptr) << "the rain's effects go with it";
  });
}

// With 10 splashes a second and 1/20 s frames the frame budget is floor(0.5)
// = 0 and stays below 1; with 40 a second it is 2, and what is not spent
// carries at most 1.
TEST_F(EnvironmentBehaviorTest, TheSplashBudgetCarriesOnlyWhatAFrameCannotSpend) {
  Ee([this] {
    vrk::SetActiveCameraCreature(Spawn(nullptr, nullptr, nullptr, "camera"));
    for (int32_t budget : {10, 40}) {
      SCOPED_TRACE(budget);
      auto* rain = ee_.New<vrk::RainRecord>();
      rain->splashEffect = ee_.Text32("fx/loop");
      rain->splashChance = 50.0f;
      rain->splashBudget = budget;
      Creature* c = Spawn("rainhelper", nullptr, rain);
      EXPECT_NE(c->GetStateWord() & Creature::kFrameStep, 0u);
      auto* b = Main<vrk::RainHelper>(c);
      for (int i = 0; i < 5; ++i) Step(b, 0.05f);
      EXPECT_FLOAT_EQ(b->GetBudgetCarry(), budget == 10 ? 0.0f : 1.0f);
      EXPECT_FLOAT_EQ(b->GetChanceCarry(), 0.0f) << "no rain particles: no candidates";
    }
  });
}

// ---------------------------------------------------------------------------
// Room labels

TEST_F(EnvironmentBehaviorTest, ARoomLabelShowsWithinItsDistanceAndAnswersItsQuery) {
  Ee([this] {
    auto* classData = ee_.New<vrk::RoomLabelClassData>();
    classData->showDistance = 100.0f;
    classData->labelHeight = 12.0f;
    Creature* camera = Spawn(nullptr, nullptr, nullptr, "camera", Vector3(0, 0, 0));
    vrk::SetActiveCameraCreature(camera);
    const struct {
      const char* label;
      float ownDistance;
      bool classData;
      float x;
      bool shown;
    } kCases[] = {
        {"Armoury", 0.0f, true, 90.0f, true},
        {"Armoury", 0.0f, true, 110.0f, false},
        {nullptr, 200.0f, true, 150.0f, true},
        {"Armoury", 0.0f, false, 0.0f, false},  // no distance anywhere: never shown
    };
    for (const auto& k : kCases) {
      SCOPED_TRACE(k.x);
      auto* params = ee_.New<vrk::RoomLabelParams>();
      if (k.label != nullptr) params->label = ee_.Text32(k.label);
      params->query = ee_.Text32("armoury_query");
      params->showDistance = k.ownDistance;
      Creature* c = Spawn("roomlabelhelper", params, k.classData ? classData : nullptr, "label", Vector3(k.x, 0, 5));
      EXPECT_NE(c->GetStateWord() & Creature::kProcessHookDisabled, 0u);
      vrk::GetCreatureLabels().Clear();
      EXPECT_FALSE(Send(c->GetMainBehavior(), vrk::kMsgDraw, nullptr)) << "drawing is not marked handled";
      ASSERT_EQ(vrk::GetCreatureLabels().GetCount(), k.shown ? 1 : 0);
      if (k.shown) {
        const vrk::CreatureLabel& label = vrk::GetCreatureLabels()[0];
        EXPECT_STREQ(label.text.CStr(), k.label ? "Armoury\n" : "Edit me to change this text\n");
        EXPECT_FLOAT_EQ(label.position.z, 17.0f);
      }
      vrk::String text;
      EXPECT_TRUE(Send(c->GetMainBehavior(), vrk::kMsgLabelText, &text));
      EXPECT_STREQ(text.CStr(), "armoury_query");
    }
    // Labels of an earlier frame give way to those of the next.
    auto* params = ee_.New<vrk::RoomLabelParams>();
    Creature* near = Spawn("roomlabelhelper", params, classData, "near", Vector3(10, 0, 0));
    Send(near->GetMainBehavior(), vrk::kMsgDraw, nullptr);
    Send(near->GetMainBehavior(), vrk::kMsgDraw, nullptr);
    EXPECT_EQ(vrk::GetCreatureLabels().GetCount(), 2);
    ++frame_;
    Send(near->GetMainBehavior(), vrk::kMsgDraw, nullptr);
    EXPECT_EQ(vrk::GetCreatureLabels().GetCount(), 1);

    Creature* bare = Spawn("roomlabelhelper", nullptr);
    vrk::String text;
    EXPECT_FALSE(Send(bare->GetMainBehavior(), vrk::kMsgLabelText, &text));
  });
}

// ---------------------------------------------------------------------------
// Sound volumes

void AddSoundBox(vrk::CellGroup& group, const char* name, float x0) {
  vrk::Volume record;
  record.name = Symbol(name);
  record.kind = vrk::VolumeShape::kBox;
  record.position = Vector3(x0 + 5.0f, 5.0f, 0.0f);
  for (float p : {10.0f, 10.0f, 10.0f}) record.parameters.Add(p);
  record.usage = vrk::kVolumeUsageSound;
  ASSERT_TRUE(group.AddVolume(vrk::CreateVolumeShape(record), record.names));
}

TEST_F(EnvironmentBehaviorTest, NamedSoundVolumesTakeTheirRecordsSettings) {
  Ee([this] {
    RefPtr<vrk::CellGroup> group(new vrk::CellGroup(Symbol("rooms")));
    AddSoundBox(*group, "quiet", 0.0f);
    AddSoundBox(*group, "echo", 10.0f);
    AddSoundBox(*group, "other", 20.0f);
    group->Finish();
    vrk::CellGroupManager::Get()->AddCellGroup(group.Get());
    auto* records = ee_.New<vrk::SoundVolumeRecord>(3);
    records[0] = {ee_.Text32("quiet"), 3.0f, 0.5f, 0.0f, 0.0f, 7.0f, 9};
    records[1] = {ee_.Text32("echo"), 1.0f, 2.0f, 4.0f, 0.0f, 0.0f, 0};
    records[2] = {ee_.Text32("quiet"), 99.0f, 99.0f, 99.0f, 99.0f, 0.0f, 0};  // the first match wins
    auto* params = ee_.New<vrk::SoundVolumeParams>();
    params->count = 3;
    params->records = console::Ptr32<const vrk::SoundVolumeRecord>(records);
    Creature* c = Spawn("soundvolumehelper", params);
    EXPECT_TRUE(Step(c->GetMainBehavior(), 0.1f));

    vrk::SoundVolume* quiet = group->FindSoundVolume(Symbol("quiet"));
    EXPECT_FLOAT_EQ(quiet->GetOffset(0), 3.0f);
    EXPECT_FLOAT_EQ(quiet->GetFactor(0), 1.0f) << "a factor below 1 is raised to 1";
    EXPECT_EQ(quiet->GetTransition(), 0) << "C and D both 0 set only the first pair";
    EXPECT_FLOAT_EQ(quiet->GetOffset(1), 0.0f);
    EXPECT_FLOAT_EQ(quiet->GetSettingE(), 7.0f);
    EXPECT_EQ(quiet->GetSettingF(), 9);
    vrk::SoundVolume* echo = group->FindSoundVolume(Symbol("echo"));
    EXPECT_EQ(echo->GetTransition(), 1);
    EXPECT_FLOAT_EQ(echo->GetOffset(1), 1.0f);
    EXPECT_FLOAT_EQ(echo->GetFactor(1), 2.0f);
    EXPECT_FLOAT_EQ(echo->GetOffset(2), 4.0f);
    EXPECT_FLOAT_EQ(echo->GetFactor(2), 1.0f);
    vrk::SoundVolume* other = group->FindSoundVolume(Symbol("other"));
    EXPECT_FLOAT_EQ(other->GetOffset(0), 0.0f) << "a volume no record names keeps its values";
    vrk::CellGroupManager::Get()->RemoveCellGroup(group.Get());
  });
}

// ---------------------------------------------------------------------------
// Cell effects

TEST_F(EnvironmentBehaviorTest, ACellWithoutARecordOfItsOwnGetsTheDefaultPairs) {
  Ee([this] {
    RefPtr<vrk::Cell> hall(new vrk::Cell(Symbol("hall")));
    RefPtr<vrk::Cell> yard(new vrk::Cell(Symbol("yard")));
    vrk::CellGroupManager::Get()->AddCell(hall.Get());
    vrk::CellGroupManager::Get()->AddCell(yard.Get());
    yard->AddFullScreenEffect(vrk::FullScreenEffectManager::GetEffect(Symbol("fx/old")), 1.0f);
    auto* defaults = ee_.New<vrk::CellEffectPair>(1);
    defaults[0] = {0.25f, ee_.Text32("fx/grey")};
    auto* hallPairs = ee_.New<vrk::CellEffectPair>(2);
    hallPairs[0] = {0.5f, ee_.Text32("fx/warm")};
    hallPairs[1] = {0.75f, ee_.Text32("fx/glow")};
    auto* cells = ee_.New<vrk::CellEffectRecord>(1);
    cells[0] = {ee_.Text32("hall"), console::Ptr32<const vrk::CellEffectPair>(hallPairs), 2};
    auto* params = ee_.New<vrk::CellHelperParams>();
    params->defaults = console::Ptr32<const vrk::CellEffectPair>(defaults);
    params->defaultCount = 1;
    params->cells = console::Ptr32<const vrk::CellEffectRecord>(cells);
    params->cellCount = 1;
    Spawn("cellhelper", params);
    ASSERT_EQ(hall->GetFullScreenEffectCount(), 2);
    EXPECT_STREQ(hall->GetFullScreenEffect(1).effect->GetName().GetText(), "fx/glow");
    EXPECT_FLOAT_EQ(hall->GetFullScreenEffect(1).weight, 0.75f);
    ASSERT_EQ(yard->GetFullScreenEffectCount(), 1) << "the list is set anew";
    EXPECT_STREQ(yard->GetFullScreenEffect(0).effect->GetName().GetText(), "fx/grey");
    EXPECT_FLOAT_EQ(yard->GetFullScreenEffect(0).weight, 0.25f);
    vrk::CellGroupManager::Get()->RemoveCell(hall.Get());
    vrk::CellGroupManager::Get()->RemoveCell(yard.Get());
  });
}

RefObject* ReadTune(const tools::TuneRecord& record) {
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  tools::AppendTuneRecord(w, record, locals);
  vrk::SymbolTable table;
  for (const std::string& local : locals) table.Add(Symbol(local.c_str()));
  vrk::MemoryInputStream input(w.Data().data(), static_cast<uint32_t>(w.Data().size()));
  input.SetSymbolTable(&table);
  RefObject* read = vrk::GetTuneDataType()->Read(input, Symbol("cellhelper"));
  input.SetSymbolTable(nullptr);
  return read;
}

// The tune record names the engine-wide default effect; a record too short
// for it, or whose default lies outside memory, is refused with a report.
TEST_F(EnvironmentBehaviorTest, TheCellHelperTuneRecordSetsTheDefaultEffectOnceChecked) {
  Ee([] {
    vrk::CreateTuneDataType();
    tools::TuneRecord outside = tools::CellHelperTuneRecord("fx/dusk", 0.5f);
    outside.relocations.clear();
    outside.data[12] = 0x00;
    outside.data[13] = 0xFF;
    outside.data[14] = 0xFF;
    outside.data[15] = 0xFF;
    tools::TuneRecord none = tools::CellHelperTuneRecord("", 0.0f);
    const struct {
      const char* what;
      tools::TuneRecord record;
      const char* effect;  // null: no default
      const char* report;  // null: none
    } kCases[] = {
        {"good", tools::CellHelperTuneRecord("fx/dusk", 0.5f), "fx/dusk", nullptr},
        {"no default", none, nullptr, nullptr},
        {"too short", tools::TuneRecord{std::vector<uint8_t>(8, 0), {}, {}, {}}, nullptr, "too few"},
        {"outside its record", outside, nullptr, "outside its data"},
    };
    for (const auto& k : kCases) {
      SCOPED_TRACE(k.what);
      RefPtr<RefObject> held(ReadTune(k.record));
      ASSERT_NE(held.Get(), nullptr);
      testing::internal::CaptureStderr();
      vrk::CellHelper::LevelStart();
      const std::string errors = testing::internal::GetCapturedStderr();
      EXPECT_EQ(vrk::CellHelper::GetRecord(), held.Get());
      float weight = 0.0f;
      vrk::FullScreenEffect* effect = vrk::GetDefaultFullScreenEffect(&weight);
      if (k.effect != nullptr) {
        ASSERT_NE(effect, nullptr);
        EXPECT_STREQ(effect->GetName().GetText(), k.effect);
        EXPECT_FLOAT_EQ(weight, 0.5f);
      } else {
        EXPECT_EQ(effect, nullptr);
      }
      if (k.report != nullptr) {
        EXPECT_NE(errors.find(k.report), std::string::npos) << errors;
      } else {
        EXPECT_EQ(errors, "");
      }
      vrk::CellHelper::LevelEnd();
      EXPECT_EQ(vrk::GetDefaultFullScreenEffect(nullptr), nullptr);
      EXPECT_EQ(vrk::CellHelper::GetRecord(), nullptr);
    }
    vrk::DestroyTuneDataType();
  });
}

// A class record reaches only its own blocks: a curve table that points at
// good memory elsewhere is refused with a report and nothing strikes.
TEST_F(LightningTest, ACurveTableOutsideItsClassRecordIsRefused) {
  Ee([this] {
    vrk::CreateTuneDataType();
    {
      const vrk::LightningTable* elsewhere = Table(30);
      tools::TuneRecord bytes;
      bytes.data.resize(sizeof(vrk::LightningTable));
      std::memcpy(bytes.data.data(), elsewhere, sizeof(vrk::LightningTable));
      RefPtr<RefObject> held(ReadTune(bytes));
      ASSERT_NE(held.Get(), nullptr);
      auto* record = static_cast<vrk::TuneData*>(held.Get());
      vrk::CreatureSetup setup;
      setup.name = Symbol("helper");
      setup.mainBehavior = vrk::BehaviorRegistry::FindFactory(Symbol("lightninghelper"));
      setup.parameters = Params(1.0f);
      setup.classData = record->GetData();
      setup.classDataExtent = vrk::RecordExtent(record);
      Creature* c = new Creature(setup);
      testing::internal::CaptureStderr();
      Step(c->GetMainBehavior(), 1.0f);
      const std::string errors = testing::internal::GetCapturedStderr();
      EXPECT_NE(errors.find("strike curves at"), std::string::npos) << errors;
      EXPECT_NE(errors.find("lie outside its data"), std::string::npos) << errors;
      EXPECT_FALSE(Main<vrk::LightningHelper>(c)->IsStriking());
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
    }
    vrk::DestroyTuneDataType();
  });
}

}  // namespace
