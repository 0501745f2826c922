// The room light: its switches, damage, blinking and flicker patterns, its
// full-screen effect and its saved state, on a creature built from the
// writer's records.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GameFixture.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/RoomLight.h"
#include "render/screen/FullScreenEffect.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"

namespace {

class RoomLightTest : public gametest::GameTest {
 protected:
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    records_.clear();
  }
  const void* Keep(const tools::TuneRecord& record, vrk::RecordExtent& extent) {
    records_.push_back(gametest::LoadRecord(record));
    extent = vrk::RecordExtent(records_.back().Get());
    return records_.back()->GetData();
  }
  // A light placed with those parameters and flicker patterns.
  game::RoomLight* Place(const tools::TuneRecord& parameters,
                         const std::vector<tools::FlickerPatternSetDefinition>& sets = {}) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("light");
    setup.mainBehavior = &game::RoomLightFactory;
    setup.parameters = parameters_ = Keep(parameters, setup.parametersExtent);
    setup.classData = Keep(tools::RoomLightClassRecord(sets), setup.classDataExtent);
    return static_cast<game::RoomLight*>((new vrk::Creature(setup))->GetMainBehavior());
  }
  static void Send(game::RoomLight* light, uint32_t id, void* payload) {
    light->GetOwner()->SendMessage(vrk::CreatureMessage(id, 0, payload));
  }
  void Tick(game::RoomLight* light, float dt) {
    ++frame_;
    Send(light, vrk::kMsgProcess, &dt);
  }
  static void Damage(game::RoomLight* light) {
    game::DamageInfo damage;
    Send(light, game::DamageInfo::kId, &damage);
  }
  static void Switch(game::RoomLight* light, uint8_t on) {
    game::Switch message;
    message.on = on;
    Send(light, game::Switch::kId, &message);
  }
  static std::vector<uint8_t> Saved(game::RoomLight* light) {
    uint8_t bytes[8] = {};
    vrk::StateWriter writer(bytes, sizeof(bytes));
    light->SaveState(writer);
    return {bytes, bytes + writer.GetOffset()};
  }
  static tools::RoomLightDefinition Light(int32_t mode = 0, int32_t breakable = 0) {
    tools::RoomLightDefinition light;
    light.mode = mode;
    light.breakable = breakable;
    light.offIntensity = 0.25f;
    return light;
  }

  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  const void* parameters_ = nullptr;  // the last placed light's
};

TEST_F(RoomLightTest, DamageBreaksOnlyABreakableLightAndABrokenLightStaysDarkWhenSwitchedOn) {
  console::test::RunOnEe([this] {
    struct Case {
      int32_t breakable;
      float afterDamage, afterSwitchOn;
      bool enabled;
    };
    for (const Case& c : {Case{0, 1.0f, 1.0f, true}, Case{1, 0.25f, 0.25f, false}, Case{2, 1.0f, 1.0f, true}}) {
      SCOPED_TRACE(c.breakable);
      game::RoomLight* light = Place(tools::RoomLightRecord(Light(0, c.breakable)));
      EXPECT_EQ(light->GetIntensity(), 1.0f) << "a new light is on";
      Damage(light);
      EXPECT_EQ(light->GetIntensity(), c.afterDamage);
      Damage(light);
      Switch(light, 1);
      EXPECT_EQ(light->GetIntensity(), c.afterSwitchOn);
      EXPECT_EQ(light->IsEnabled(), c.enabled);
      Switch(light, 0);
      EXPECT_EQ(light->GetIntensity(), 0.25f);
      EXPECT_FALSE(light->IsEnabled());
    }
  });
}

TEST_F(RoomLightTest, SavesBrokenEnabledAndOnInThatOrderAndComesBackSo) {
  console::test::RunOnEe([this] {
    const tools::TuneRecord record = tools::RoomLightRecord(Light(0, 1));
    game::RoomLight* broken = Place(record);
    Damage(broken);
    game::RoomLight* off = Place(record);
    Switch(off, 0);
    game::RoomLight* lit = Place(record);
    struct Case {
      game::RoomLight* light;
      std::vector<uint8_t> bytes;
      float intensity;
    };
    for (const Case& c : {Case{broken, {1, 0, 0}, 0.25f}, Case{off, {0, 0, 0}, 0.25f}, Case{lit, {0, 1, 1}, 1.0f}}) {
      EXPECT_EQ(Saved(c.light), c.bytes);
      game::RoomLight* again = Place(record);
      vrk::StateReader reader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
      again->RestoreState(parameters_, reader);
      EXPECT_EQ(Saved(again), c.bytes);
      EXPECT_EQ(again->GetIntensity(), c.intensity);
      Switch(again, 1);
      EXPECT_EQ(again->GetIntensity(), c.bytes[0] ? 0.25f : 1.0f) << "only a broken light ignores switching on";
    }
  });
}

TEST_F(RoomLightTest, ShutdownRepairsTheLight) {
  console::test::RunOnEe([this] {
    game::RoomLight* light = Place(tools::RoomLightRecord(Light(0, 1)));
    Damage(light);
    light->Shutdown();
    EXPECT_EQ(Saved(light), (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_EQ(light->GetIntensity(), 1.0f);
  });
}

TEST_F(RoomLightTest, BlinkingWithTimesOfZeroTogglesEveryTickAndStopsWhileDisabled) {
  console::test::RunOnEe([this] {
    game::RoomLight* light = Place(tools::RoomLightRecord(Light(2)));
    for (float expected : {0.25f, 1.0f, 0.25f, 1.0f}) {
      Tick(light, 1.0f / 30);
      EXPECT_EQ(light->GetIntensity(), expected);
    }
    Switch(light, 0);
    Tick(light, 1.0f / 30);
    EXPECT_EQ(light->GetIntensity(), 0.25f);
    EXPECT_FALSE(light->IsOn());
  });
}

TEST_F(RoomLightTest, BlinkingKeepsItsOnAndOffTimes) {
  console::test::RunOnEe([this] {
    tools::RoomLightDefinition def = Light(2);
    def.blinkOffTime = 0.5f;
    def.blinkOnTime = 0.25f;
    game::RoomLight* light = Place(tools::RoomLightRecord(def));
    const float steps[] = {0.1f, 0.3f, 0.3f, 0.04f};  // the first tick's time carries over
    const float intensities[] = {0.25f, 0.25f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
      Tick(light, steps[i]);
      EXPECT_EQ(light->GetIntensity(), intensities[i]) << i;
    }
  });
}

TEST_F(RoomLightTest, FlickerStepsThroughARandomPatternThenRests) {
  console::test::RunOnEe([this] {
    tools::RoomLightDefinition def = Light(1);
    // A negative rest with a small jitter rests for no time at all.
    const std::vector<tools::FlickerPatternSetDefinition> sets = {{{{{0.1f, 0.2f}, {0.05f, 0.9f}}}, -1.0f, 0.1f}};
    game::RoomLight* light = Place(tools::RoomLightRecord(def), sets);
    EXPECT_EQ(light->GetPeriod(), 0.0f);
    EXPECT_EQ(light->GetIntensity(), 1.0f);
    Tick(light, 0.01f);
    EXPECT_EQ(light->GetIntensity(), 0.2f) << "the pattern's first step at once";
    EXPECT_EQ(light->GetPeriod(), 0.1f);
    Tick(light, 0.085f);
    EXPECT_EQ(light->GetIntensity(), 0.2f);
    Tick(light, 0.01f);
    EXPECT_EQ(light->GetIntensity(), 0.9f);
    EXPECT_EQ(light->GetPeriod(), 0.05f);
    Tick(light, 0.06f);
    EXPECT_EQ(light->GetIntensity(), 0.2f) << "the end rests for no time, then a pattern starts again";
  });
}

TEST_F(RoomLightTest, PatternsOfZeroDurationEndTheTickInsteadOfHoldingIt) {
  console::test::RunOnEe([this] {
    const std::vector<tools::FlickerPatternSetDefinition> sets = {{{{{0.0f, 0.5f}, {0.0f, 0.7f}}}, 0.0f, 0.0f}};
    game::RoomLight* light = Place(tools::RoomLightRecord(Light(1)), sets);
    Tick(light, 1.0f);
    const float intensity = light->GetIntensity();
    EXPECT_TRUE(intensity == 0.5f || intensity == 0.7f);
    Tick(light, 1.0f);
    EXPECT_TRUE(light->GetIntensity() == 0.5f || light->GetIntensity() == 0.7f);
  });
}

TEST_F(RoomLightTest, AFlickerWithoutAUsablePatternSetKeepsItsIntensity) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      int32_t set;
      std::vector<tools::FlickerPatternSetDefinition> sets;
    };
    const std::vector<Case> cases = {
        {"index past the sets", 1, {{{{{0.1f, 0.2f}}}, 0.0f, 0.0f}}},
        {"negative index", -1, {{{{{0.1f, 0.2f}}}, 0.0f, 0.0f}}},
        {"no patterns", 0, {{{}, 0.0f, 0.0f}}},
        {"a pattern without steps", 0, {{{{{0.1f, 0.2f}}, {}}, 0.0f, 0.0f}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      tools::RoomLightDefinition def = Light(1);
      def.patternSet = c.set;
      game::RoomLight* light = Place(tools::RoomLightRecord(def), c.sets);
      Tick(light, 0.5f);
      EXPECT_EQ(light->GetIntensity(), 1.0f);
    }
  });
}

TEST_F(RoomLightTest, ParametersThatDoNotFitLeaveTheLightInert) {
  console::test::RunOnEe([this] {
    tools::RoomLightDefinition def = Light(2, 1);
    tools::TuneRecord record = tools::RoomLightRecord(def);
    record.data.resize(76);  // cut inside the last field
    game::RoomLight* light = Place(record);
    Damage(light);
    Tick(light, 0.1f);
    Tick(light, 0.1f);
    EXPECT_EQ(Saved(light), (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_EQ(light->GetIntensity(), 1.0f);
  });
}

TEST_F(RoomLightTest, TheScreenEffectIsRequestedEveryTickWeightedByTheIntensity) {
  console::test::RunOnEe([this] {
    vrk::FullScreenEffectManager::Create();
    struct Case {
      bool invert;
      bool on;
      float weight;
    };
    for (const Case& c : {Case{false, true, 1.0f}, Case{false, false, 0.25f}, Case{true, false, 0.75f}}) {
      tools::RoomLightDefinition def = Light(0);
      def.effectName = "fsfx/dim";
      def.invertEffect = c.invert;
      game::RoomLight* light = Place(tools::RoomLightRecord(def));
      Switch(light, c.on ? 1 : 0);
      vrk::FullScreenEffectManager::ClearActive();
      Tick(light, 0.1f);
      vrk::FullScreenEffectManager* manager = vrk::FullScreenEffectManager::Get();
      ASSERT_EQ(manager->GetActiveCount(), 1);
      EXPECT_FLOAT_EQ(manager->GetActive(0).weight, c.weight);
    }
    vrk::FullScreenEffectManager::ClearActive();
    vrk::FullScreenEffectManager::Destroy();
  });
}

}  // namespace
