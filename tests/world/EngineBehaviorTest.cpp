// The engine's own behaviour types: every registered name builds its class
// with the expected type name and keeps no save state; the do-nothing family
// answers the animated-entity query; "animated" stops at its end only
// without loop; "flag" pushes only bones of its range and only while drawn;
// the region keeper registers with its region and the keeper class's data
// sets the world settings; the bendy wave generator and "bendyhelper".
#include "world/creatures/EngineBehaviors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "ClassFixtures.h"
#include "CreatureWorld.h"
#include "anim/AnimClass.h"
#include "anim/AnimController.h"
#include "anim/AnimDriver.h"
#include "anim/ClipNoise.h"
#include "foundation/Random.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "render/effects/EffectManager.h"
#include "support/EeRunner.h"
#include "support/EeRecords.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/CreatureFactoryWriter.h"
#include "tools/TuneDataWriter.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/models/BendyWave.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/models/ModelSetInst.h"
#include "world/regions/Region.h"
#include "world/regions/RegionKeeper.h"
#include "world/creatures/StateStream.h"

namespace {

using console::test::RunOnEe;
using vrk::Behavior;
using vrk::Creature;
using vrk::CreatureMessage;
using vrk::RefObject;
using vrk::Symbol;
using vrk::Vector3;
using vrk::Vector4;

using console::test::EeRecords;

class EngineBehaviorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      worldtest::EnterCreatureWorld(&frame_);
      vrk::EffectManager::Create();
      vrk::BehaviorRegistry::Create();
      vrk::RegisterEngineBehaviors();
      vrk::BendyWaves::Create();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      worldtest::LeaveCreatureWorld();
      vrk::BendyWaves::Destroy();
      vrk::BehaviorRegistry::Destroy();
      vrk::EffectManager::KillAll();
      vrk::EffectManager::Destroy();
      vrk::ResetWorldSettings();
    });
  }
  template <class F>
  void Ee(F body) {
    RunOnEe([&] { body(); });
  }
  // A creature whose main behaviour is the registered type.
  static Creature* Spawn(const char* type, const void* parameters = nullptr, const void* classData = nullptr,
                         vrk::Region* region = nullptr) {
    vrk::CreatureSetup setup;
    setup.name = Symbol("subject");
    setup.mainBehavior = vrk::BehaviorRegistry::FindFactory(Symbol(type));
    EXPECT_NE(setup.mainBehavior, nullptr) << type;
    setup.parameters = parameters;
    setup.classData = classData;
    setup.region = region;
    return new Creature(setup);
  }
  static bool Send(Behavior* b, uint32_t id, void* payload) {
    return b->HandleMessage(CreatureMessage(id, CreatureMessage::kModeTargeted, payload));
  }
  static bool Step(Behavior* b, float dt) { return Send(b, vrk::kMsgProcess, &dt); }
  // Gives the creature an animation controller over one animation of the
  // given length.
  static vrk::AnimController* Animate(Creature* c, float length) {
    vrk::RefPtr<vrk::AnimClass> cls(new vrk::AnimClass);
    cls->AddAnimation(Symbol("cycle"), length);
    auto* controller = new vrk::AnimController(cls.Get());
    c->SetComponent(vrk::kComponentRender, new vrk::CreatureModel(new vrk::ModelSetInst, nullptr, controller, 1));
    return controller;
  }

  uint32_t frame_ = 10;
  EeRecords ee_;
};

TEST_F(EngineBehaviorTest, EveryRegisteredNameBuildsItsClassWithItsNameAndNoSavedState) {
  Ee([] {
    const struct {
      const char* type;
      const char* name;
    } kCases[] = {{"donothing", "NO NAME"},         {"donothing_lit", "NO NAME"},
                  {"donothing_nosimcull", "NO NAME"}, {"donothing_process_lit", "NO NAME"},
                  {"animated", "NO NAME"},          {"dumbanimated", "NO NAME"},
                  {"regionkeeper", "NO NAME"},      {"windhelper", "NO NAME"},
                  {"bendyhelper", "NO NAME"},       {"soundvolumehelper", "NO NAME"},
                  {"lightninghelper", "NO NAME"},   {"lightningbeamhelper", "lightningbeamhelper"},
                  {"rainhelper", "NO NAME"},        {"roomlabelhelper", "roomlabelhelper"},
                  {"cellhelper", "NO NAME"},        {"flag", "NO NAME"}};
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.type);
      vrk::BehaviorFactory factory = vrk::BehaviorRegistry::FindFactory(Symbol(c.type));
      ASSERT_NE(factory, nullptr);
      Behavior* b = factory(nullptr);
      ASSERT_NE(b, nullptr);
      EXPECT_STREQ(b->GetTypeName().CStr(), c.name);
      // None keeps state: a save writes nothing, so the states saved after
      // it stay where their readers expect them.
      uint8_t bytes[16] = {};
      vrk::StateWriter writer(bytes, sizeof bytes);
      b->SaveState(writer);
      EXPECT_EQ(writer.GetOffset(), 0u);
      delete b;
    }
  });
}

TEST_F(EngineBehaviorTest, TheDoNothingFamilyChoosesProcessingAndAnswersTheEntityQuery) {
  Ee([] {
    Creature* lit = Spawn("donothing_lit");
    Creature* processLit = Spawn("donothing_process_lit");
    Creature* plain = Spawn("donothing");
    EXPECT_FALSE(Step(lit->GetMainBehavior(), 0.1f)) << "donothing_lit answers nothing";
    EXPECT_TRUE(Step(processLit->GetMainBehavior(), 0.1f));
    EXPECT_NE(plain->GetStateWord() & Creature::kProcessHookDisabled, 0u);
    EXPECT_EQ(processLit->GetStateWord() & Creature::kProcessHookDisabled, 0u);

    vrk::Array<vrk::ActorEntity> entities{vrk::kMemBehaviors};
    vrk::ActorQueryPayload want;
    want.wantCreature = 1;
    want.entities = &entities;
    EXPECT_TRUE(Send(plain->GetMainBehavior(), vrk::kMsgActorQuery, &want));
    EXPECT_EQ(want.result, plain);
    EXPECT_EQ(entities.GetCount(), 0);

    vrk::ActorQueryPayload list;
    list.entities = &entities;
    EXPECT_TRUE(Send(plain->GetMainBehavior(), vrk::kMsgActorQuery, &list));
    ASSERT_EQ(entities.GetCount(), 1);
    EXPECT_EQ(entities[0].entity, static_cast<vrk::PhysAnimEntity*>(plain));
    EXPECT_EQ(list.result, nullptr);

    vrk::ActorQueryPayload answered;
    answered.answered = 1;
    answered.wantCreature = 1;
    answered.entities = &entities;
    EXPECT_TRUE(Send(plain->GetMainBehavior(), vrk::kMsgActorQuery, &answered));
    EXPECT_EQ(answered.result, nullptr);
    EXPECT_EQ(entities.GetCount(), 1);
  });
}

TEST_F(EngineBehaviorTest, AnimatedStopsForGoodAtItsEndOnlyWithoutLoop) {
  Ee([] {
    for (bool loop : {true, false}) {
      SCOPED_TRACE(loop);
      Creature* c = Spawn("donothing");
      vrk::AnimController* controller = Animate(c, 1.0f);
      auto* b = static_cast<vrk::AnimatedBehavior*>(
          c->AddBehavior(vrk::BehaviorRegistry::FindFactory(Symbol("animated")), nullptr, nullptr, nullptr, nullptr));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(controller->GetLayerTime(0), 0.0f);
      b->SetLoop(loop);
      b->SetRate(2.0f);
      EXPECT_TRUE(Step(b, 0.25f));
      EXPECT_FLOAT_EQ(controller->GetLayerTime(0), 0.5f) << "the step is scaled by the rate";
      EXPECT_TRUE(Step(b, 0.3f));
      EXPECT_NE(b->GetLastEvents() & vrk::AnimController::kEventEnded, 0);
      EXPECT_EQ(b->IsFinished(), !loop);
      EXPECT_TRUE(Step(b, 0.1f));
      if (!loop) {
        EXPECT_EQ(b->GetLastEvents(), 0) << "a finished animation no longer advances";
      }
    }
  });
}

// The flag record's bone range: only bones in it are pushed, a negative end
// pushes none, and a flag not drawn in the last two frames does nothing.
TEST_F(EngineBehaviorTest, FlagPushesRandomBonesOfItsRangeWithTheWindWhileDrawn) {
  Ee([this] {
    vrk::EffectManager::SetWind(2.0f, Vector3(1, 0, 0));
    const struct {
      int32_t first, last;
      bool drawn;
      bool pushes;
    } kCases[] = {{2, 5, true, true}, {-1, 5, true, false}, {2, -1, true, false}, {2, 5, false, false}};
    for (const auto& k : kCases) {
      SCOPED_TRACE(testing::Message() << k.first << ".." << k.last << (k.drawn ? " drawn" : " hidden"));
      auto* record = ee_.New<vrk::FlagRecord>();
      record->animationName = console::Ptr32<const char>(ee_.Text("flutter"));
      record->firstBone = k.first;
      record->lastBone = k.last;
      record->windScale = 0.5f;
      Creature* c = Spawn("donothing");
      vrk::AnimController* controller = Animate(c, 100.0f);
      controller->PlayAnimationIndex(0, c, 0);
      auto* b = static_cast<vrk::FlagBehavior*>(
          c->AddBehavior(vrk::BehaviorRegistry::FindFactory(Symbol("flag")), nullptr, record, nullptr, nullptr));
      ASSERT_NE(b->GetDriver(), nullptr);
      EXPECT_TRUE(b->GetDriver()->IsStarted());
      EXPECT_STREQ(b->GetDriver()->GetName().GetText(), "flutter");
      c->SetLastDrawnFrame(k.drawn ? frame_ - 1 : frame_ - 2);
      for (int i = 0; i < 40; ++i) EXPECT_TRUE(Step(b, 0.1f));
      const auto& entries = b->GetDriver()->GetEntries();
      EXPECT_EQ(entries.GetCount() > 0, k.pushes);
      for (const vrk::AnimDriver::Entry& e : entries) {
        EXPECT_GE(e.bone, 2);
        EXPECT_LE(e.bone, 5);
        EXPECT_FLOAT_EQ(e.push.x, 1.0f) << "wind 2 along x, scaled by 0.5";
      }
      if (k.pushes) {
        EXPECT_EQ(entries.GetCount(), 4) << "40 draws cover all four bones";
      }
      EXPECT_NEAR(controller->GetLayerTime(0), k.drawn ? 4.0f : 0.0f, 1e-4f);
    }
  });
}

TEST_F(EngineBehaviorTest, AFlagWithoutAnimationNameStillAdvancesItsAnimation) {
  Ee([this] {
    auto* record = ee_.New<vrk::FlagRecord>();
    record->firstBone = 0;
    record->lastBone = 3;
    Creature* c = Spawn("donothing");
    vrk::AnimController* controller = Animate(c, 10.0f);
    controller->PlayAnimationIndex(0, c, 0);
    auto* b = static_cast<vrk::FlagBehavior*>(
        c->AddBehavior(vrk::BehaviorRegistry::FindFactory(Symbol("flag")), nullptr, record, nullptr, nullptr));
    c->SetLastDrawnFrame(frame_);
    EXPECT_EQ(b->GetDriver(), nullptr);
    Step(b, 0.5f);
    EXPECT_FLOAT_EQ(controller->GetLayerTime(0), 0.5f);
  });
}

TEST_F(EngineBehaviorTest, TheKeeperRegistersWithItsRegionAndItsFlagWordMarksIt) {
  Ee([this] {
    for (int32_t word : {1, 2}) {
      SCOPED_TRACE(word);
      vrk::RefPtr<vrk::Region> region(new vrk::Region(Symbol("keep")));
      auto* params = ee_.New<vrk::RegionKeeperParams>();
      params->keeperFlag = word;
      Creature* keeper = Spawn("regionkeeper", params, nullptr, region.Get());
      EXPECT_EQ(region->GetKeeperFlag(), word == 1 ? 1 : 0);
      EXPECT_EQ(region->GetKeeperCreature(), keeper);
      EXPECT_NE(keeper->GetStateWord() & Creature::kFrameStep, 0u) << "processed with the whole frame step";
      vrk::ResetPayload reset;
      EXPECT_TRUE(Send(keeper->GetMainBehavior(), vrk::kMsgReset, &reset)) << "a keeper ignores resets";
      keeper->Unbirth();
      EXPECT_EQ(region->GetKeeperCreature(), nullptr);
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
    }
  });
}

RefObject* ReadRecord(::ResourceType* type, const char* name,
                      const std::function<void(tools::ResourceWriter&, std::vector<std::string>&)>& write) {
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  write(w, locals);
  vrk::SymbolTable table;
  for (const std::string& local : locals) table.Add(Symbol(local.c_str()));
  vrk::MemoryInputStream input(w.Data().data(), static_cast<uint32_t>(w.Data().size()));
  input.SetSymbolTable(&table);
  RefObject* record = type->Read(input, Symbol(name));
  input.SetSymbolTable(nullptr);
  return record;
}

// The keeper class's data record sets the world settings at start-up; a
// record too short for them is refused with a report and changes nothing.
class KeeperSettingsTest : public EngineBehaviorTest {
 protected:
  void SetUp() override {
    EngineBehaviorTest::SetUp();
    RunOnEe([] {
      CreateStreamManager();
      worldtest::CreateClassTypes();
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      held_.clear();
      worldtest::DestroyClassTypes();
      DestroyStreamManager();
    });
    EngineBehaviorTest::TearDown();
  }
  void LoadKeeper(const std::vector<float>& words) {
    std::vector<uint8_t> data(words.size() * 4);
    std::memcpy(data.data(), words.data(), data.size());
    held_.emplace_back(ReadRecord(vrk::GetEtpDataType(), "regionkeeper", [](auto& w, auto& locals) {
      tools::AppendClassTemplate(w, tools::ClassTemplate{}, locals);
    }));
    held_.emplace_back(ReadRecord(vrk::GetTuneDataType(), "regionkeeper", [&](auto& w, auto& locals) {
      tools::TuneRecord record;
      record.data = data;
      tools::AppendTuneRecord(w, record, locals);
    }));
    held_.emplace_back(ReadRecord(vrk::CreatureFactoryType::Get(), "regionkeeper", [](auto& w, auto& locals) {
      tools::AppendCreatureFactoryRecord(w, "regionkeeper", locals);
    }));
  }
  std::vector<vrk::RefPtr<RefObject>> held_;
};

TEST_F(KeeperSettingsTest, TheKeeperRecordSetsTheWorldSettings) {
  Ee([this] {
    vrk::ApplyRegionKeeperSettings();
    EXPECT_EQ(vrk::GetRegionKeeperData(), nullptr);
    EXPECT_EQ(vrk::GetRegionKeeperDrawRange(), nullptr);
    EXPECT_FLOAT_EQ(vrk::GetWorldSettings().vectorC.z, 800.0f) << "the static default stays";

    LoadKeeper({0, 0, 1.5f, 30, 2.5f, 3, 0, 4, 7, 8, 9, 12});
    vrk::ApplyRegionKeeperSettings();
    const vrk::WorldSettings& s = vrk::GetWorldSettings();
    EXPECT_FLOAT_EQ(vrk::GetWorldSettingScale(), 1.5f);
    EXPECT_FLOAT_EQ(s.settingB, 2.5f);
    EXPECT_FLOAT_EQ(s.vectorC.x, 3.0f);
    EXPECT_FLOAT_EQ(s.vectorC.z, 4.0f);
    EXPECT_FLOAT_EQ(s.vectorCLength, 5.0f);
    EXPECT_FLOAT_EQ(s.settingD, 7.0f);
    EXPECT_FLOAT_EQ(s.settingF, 9.0f);
    ASSERT_NE(vrk::GetRegionKeeperDrawRange(), nullptr);
    EXPECT_FLOAT_EQ(*vrk::GetRegionKeeperDrawRange(), 12.0f);
  });
}

TEST_F(KeeperSettingsTest, AKeeperRecordTooShortIsRefusedWithAReport) {
  Ee([this] {
    LoadKeeper({0, 0, 1.5f, 30, 2.5f});
    testing::internal::CaptureStderr();
    vrk::ApplyRegionKeeperSettings();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("region keeper"), std::string::npos) << errors;
    EXPECT_FLOAT_EQ(vrk::GetWorldSettingScale(), 0.0f);
    EXPECT_EQ(vrk::GetRegionKeeperDrawRange(), nullptr);
  });
}

// ---------------------------------------------------------------------------
// Bendy waves

TEST_F(EngineBehaviorTest, AfterAResetOnlySlotZeroMovesAndAStepThatIsNotPositiveChangesNothing) {
  Ee([] {
    vrk::BendyWaves* waves = vrk::BendyWaves::Get();
    ASSERT_NE(waves, nullptr);
    waves->Tick(0.0f);
    waves->Tick(-1.0f);
    EXPECT_EQ(waves->GetClockA(), 0.0f);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(waves->GetBendVector(i).y, 0.0f) << i;
    waves->Tick(0.5f);
    EXPECT_FLOAT_EQ(waves->GetClockA(), 0.5f);
    EXPECT_NEAR(waves->GetClockB(), 0.5f, 0.003125f);
    // Kind 0 at clock B: vector 0's y is 50 * 0.15 cos(2 pi T / 5000).
    const float t = waves->GetClockB() * 960.0f;
    EXPECT_NEAR(waves->GetBendVector(0).y, 7.5f * std::cos(6.2831855f * t * 0.0002f), 1e-4f);
    int moved = 0;
    for (int i = 8; i < 64; ++i) moved += waves->GetBendVector(i).x != 0.0f || waves->GetBendVector(i).y != 0.0f;
    EXPECT_EQ(moved, 0);
  });
}

TEST_F(EngineBehaviorTest, BendyHelperRecordsFillTheirSlotsInOrder) {
  Ee([this] {
    auto* records = ee_.New<vrk::BendyWaveRecord>(4);
    // Slot 3 twice (the second wins), slot 9 (ignored) and slot 0 silenced.
    records[0] = {3, 0, {2, 1, 0, 0, 0, 0}, {1, 0, 0}};
    records[1] = {3, 1, {4, 1, -100, 100, 0, 0.5f}, {0, 0, 1}};
    records[2] = {9, 0, {}, {}};
    records[3] = {0, 2, {}, {}};
    auto* params = ee_.New<vrk::BendyHelperParams>();
    params->records = console::Ptr32<const vrk::BendyWaveRecord>(records);
    params->count = 4;
    vrk::BendyWaves* waves = vrk::BendyWaves::Get();
    waves->Tick(0.25f);
    const Vector3 before = waves->GetBendVector(0);
    Creature* c = Spawn("bendyhelper", params);
    EXPECT_NE(c->GetStateWord() & Creature::kProcessHookDisabled, 0u);
    EXPECT_EQ(waves->GetWave(3).function, &vrk::BendyWaveKind1);
    EXPECT_FLOAT_EQ(waves->GetWave(3).p1, 4.0f);
    EXPECT_EQ(waves->GetWave(0).function, nullptr);
    waves->Tick(0.25f);
    EXPECT_EQ(waves->GetBendVector(0).y, before.y) << "a silent slot keeps its last values";
    // Kind 1 points every vector along the wave's direction (z).
    for (int j = 0; j < 8; ++j) {
      EXPECT_EQ(waves->GetBendVector(24 + j).x, 0.0f);
      const float w = vrk::NoiseGenerator::ComponentValue(4, 0, -100, 100, 1, 0.5f + j * 0.5f);
      EXPECT_FLOAT_EQ(waves->GetBendVector(24 + j).z, w) << j;
    }
  });
}

TEST_F(EngineBehaviorTest, ABendyRecordTableOutsideMemoryIsRefusedWithAReport) {
  Ee([this] {
    auto* params = ee_.New<vrk::BendyHelperParams>();
    params->records.set_raw(0xFFFFFF00u);
    params->count = 3;
    testing::internal::CaptureStderr();
    Spawn("bendyhelper", params);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("bendyhelper"), std::string::npos) << errors;
    EXPECT_EQ(vrk::BendyWaves::Get()->GetWave(0).function, &vrk::BendyWaveKind0);
  });
}

}  // namespace
