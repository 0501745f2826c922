// The sample data set's creature script (data/scripts/sample_creature.vxs)
// run by the engine's own native types: assembled from the data folder as
// make_disc assembles it (apart from package "native", whose classes it
// imports), its Sentry is the script of a creature. At birth it reads its
// creature's name, starts a one-shot alarm of 0.9 s and ramps the effect
// "sample/glow" from 0 to 1 over 0.75 s; when the alarm runs out, the
// creature script's timer event counts it and moves to state "alert", whose
// entry (at the creature's next tick) sets music variable 3 to the count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CreatureTestSupport.h"
#include "render/screen/FullScreenEffect.h"
#include "script/ScriptVM.h"
#include "support/EeRunner.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundSystem.h"
#include "world/scripts/EngineNatives.h"
#include "world/scripts/ScriptTimer.h"

namespace {

using console::test::RunOnEe;
using vrk::FullScreenEffectManager;

class SampleCreatureScriptTest : public creature_test::CreatureFixture {
 protected:
  void SetUp() override {
    RunOnEe([&] {
      OpenScripts(/*withStreamManager=*/true);
      vrk::CreateSoundManager();
      // Before loading: the "fsfx" constant of the class names its effect.
      FullScreenEffectManager::Create();
      vrk::RegisterEngineNativeTypes();
      OpenCreatures();
    });
  }
  void TearDown() override {
    RunOnEe([&] {
      CloseCreatures();
      vrk::ClearWantedNames();
      vrk::ScriptManager::KillAll(vm_.Get());
      CloseScripts();
      FullScreenEffectManager::Destroy();
      vrk::DestroySoundManager();
      // Binding "creaturescript" cached its event slots for every script.
      vrk::g_creatureEventSlotNoArg = -1;
      vrk::g_creatureEventSlotTimer = -1;
    });
  }

  // Assembles and loads data/scripts/<file>; what loading reported.
  std::string LoadDataScripts(const char* file) {
    return LoadReporting(script_fixture::ReadSampleScript(file));
  }

  // One game frame: the effect requests start empty, the creatures are
  // processed, then the VM's updaters (timers, ramps) step.
  void Step(float dt) {
    RunOnEe([&] {
      FullScreenEffectManager::ClearActive();
      Frame(dt);
      vrk::ScriptManager::Update(vm_.Get(), dt);
      vrk::DrainPendingReleases();
    });
  }

  // The symbol index a string variable holds.
  static uint16_t NameVar(const vrk::ScriptObject* o, const char* name) {
    uint16_t index = 0;
    if (const uint8_t* p = VarAddress(o, name)) std::memcpy(&index, p, sizeof index);
    return index;
  }
  static vrk::ScriptTimer* Timer(const vrk::ScriptObject* o, const char* name) {
    const uint8_t* p = VarAddress(o, name);
    return p ? reinterpret_cast<const vrk::RefPtr<vrk::ScriptTimer>*>(p)->Get() : nullptr;
  }
};

TEST_F(SampleCreatureScriptTest, ASentryNamesItselfRampsItsGlowAndRaisesTheAlarmOnTheFourthFrame) {
  EXPECT_EQ(LoadDataScripts("native.vxs"), "");
  EXPECT_EQ(LoadDataScripts("sample_creature.vxs"), "");
  vrk::ScriptClass* sentry = Class("samplecreature", "sentry");
  ASSERT_NE(sentry, nullptr);
  ASSERT_TRUE(sentry->IsBound());
  ASSERT_EQ(sentry->GetParent(), Class("native", "creaturescript"));

  vrk::Creature* creature = nullptr;
  RunOnEe([&] { creature = Spawn("gatekeeper", sentry); });
  ASSERT_NE(creature, nullptr);
  vrk::ScriptObject* script = creature->GetScriptObject();
  ASSERT_NE(script, nullptr);

  // Birth ran the entry of "idle": the creature's name, a running alarm
  // aimed at the script and a glow ramp, both with the VM.
  EXPECT_EQ(NameVar(script, "name"), vrk::Symbol("gatekeeper").GetIndex());
  vrk::ScriptTimer* alarm = Timer(script, "alarm");
  ASSERT_NE(alarm, nullptr);
  EXPECT_TRUE(alarm->IsRunning());
  EXPECT_EQ(vm_->GetUpdaterCount(), 2);
  EXPECT_EQ(script->GetState(), 0);
  vrk::FullScreenEffect* glow = FullScreenEffectManager::GetEffect(vrk::Symbol("sample/glow"));

  // Steps of 0.25 s: the ramp gives a third of the way a frame and holds 1
  // on the third, then ends; the 0.9 s alarm falls below zero on the
  // fourth, whose timer event counts it and enters "alert". A creature
  // script's new state first runs at its creature's next tick, so the
  // entry of "alert" sets the music variable on the fifth.
  struct Expected {
    float weight;
    int alarms;
    int state;
    int musicVar;
    int updaters;
  };
  const Expected frames[] = {
      {1.0f / 3.0f, 0, 0, 0, 2}, {2.0f / 3.0f, 0, 0, 0, 2}, {1.0f, 0, 0, 0, 1},
      {0.0f, 1, 1, 0, 0},        {0.0f, 1, 1, 1, 0},        {0.0f, 1, 1, 1, 0},
  };
  int frame = 0;
  for (const Expected& e : frames) {
    SCOPED_TRACE(testing::Message() << "frame " << ++frame);
    Step(0.25f);
    EXPECT_NEAR(FullScreenEffectManager::Get()->GetActiveWeight(glow), e.weight, 1e-6f);
    EXPECT_EQ(Var(script, "alarms"), e.alarms);
    EXPECT_EQ(script->GetState(), e.state);
    EXPECT_EQ(vrk::SoundSystem::GetVariable(3), e.musicVar);
    EXPECT_EQ(vm_->GetUpdaterCount(), e.updaters);
  }
  EXPECT_FALSE(alarm->IsRunning()) << "a one-shot alarm does not start over";
}

}  // namespace
