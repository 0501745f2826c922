// The sample level's fountain: a placed creature of class "fountain" runs
// the "settableeffect" behaviour, whose record names the effect
// "spark_fountain" of the level's bigfile; after some frames of play its
// effect is running in the yard and particles are alive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SampleDisc.h"
#include "app/GameApplication.h"
#include "render/effects/EffectInstance.h"
#include "support/EeRunner.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/EmitterBehaviors.h"

namespace {

namespace fs = std::filesystem;

TEST(SampleEmitter, TheYardsFountainRunsItsEffectWithParticlesAlive) {
  const fs::path host = boot_test::UseSampleDisc("vx_sample_emitter");
  console::test::RunOnEe([] {
    std::string log;
    auto* app = boot_test::StartSampleLevel(&log);
    ASSERT_NE(app, nullptr);
    EXPECT_NE(log.find("region sample: creature yard_fountain born"), std::string::npos) << log;

    vrk::Creature* fountain = nullptr;
    for (vrk::Creature* c : vrk::GetActiveCreatures())
      if (c->GetName() == vrk::Symbol("yard_fountain")) fountain = c;
    ASSERT_NE(fountain, nullptr);
    auto* emitter = dynamic_cast<vrk::SettableParticleEmitter*>(fountain->GetMainBehavior());
    ASSERT_NE(emitter, nullptr) << "the class runs settableeffect";
    ASSERT_GE(emitter->GetEntryCount(), 1);
    EXPECT_STREQ(emitter->GetEntry(0).name.CStr(), "spark_fountain");
    EXPECT_TRUE(emitter->IsEnabled());

    for (int i = 0; i < 30; ++i) {
      app->RunUpdateSteps(1.0f / 60.0f, 0);
      ++g_frameCounter;
    }
    auto* effect = dynamic_cast<vrk::ParticleEmitter*>(emitter->GetEntry(0).GetEffect());
    ASSERT_NE(effect, nullptr) << "the fountain's effect is running";
    EXPECT_NEAR(effect->GetPosition().x, -10.0f, 1e-4f);
    EXPECT_NEAR(effect->GetPosition().y, 49.0f, 1e-4f);
    EXPECT_GT(effect->CountAlive(), 0);
    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
