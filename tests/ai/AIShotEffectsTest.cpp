// An enemy's shot shows as the player's do: one trigger pull of an AI gun
// whose weapon record holds a shot effects block lights the muzzle flash
// at the muzzle and starts a tracer to where the shot lands, counted on
// the impact-effect manager itself. A shooter nobody saw draw shows
// nothing, nor does a record without the block or too short to hold it;
// the shot is fired all the same.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "collision/CollisionSystem.h"
#include "foundation/Matrix.h"
#include "game/core/GameCreatureList.h"
#include "game/objects/GunModels.h"
#include "game/support/ImpactEffectManager.h"
#include "sp/ai/GunShoot.h"
#include "sp/variants/CombatServices.h"
#include "tests/game/GameFixture.h"
#include "tools/AITuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

using AIShotEffects = gametest::GameTest;

// A carbine's record: no muzzle node (the shot leaves the gun's
// position), reaching 1500, 1 damage a hit, no spread; with effects, a
// flash and a tracer at 0xC0.
tools::AITuneDefinition Carbine(bool effects, uint32_t size = 0xB30) {
  tools::AITuneDefinition record;
  record.size = size;
  record.ints[0x10] = -1;
  record.floats[0x20] = 1500.0f;
  record.floats[0x24] = 5.0f;
  record.floats[0x34] = 1.0f;
  if (effects) {
    tools::WeaponEffectsDefinition shot;
    shot.flashRadius = 200.0f;
    shot.flashDuration = 0.1f;
    shot.flashOffset = 0.0f;
    shot.tracer.speed = 3000.0f;
    record.effects[sp::AIShotOffset::kShotEffects] = shot;
  }
  return record;
}

vrk::Creature* Spawn(const char* name, const vrk::Vector4& at, vrk::BehaviorFactory main = nullptr,
                     vrk::TuneData* classData = nullptr) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol(name);
  setup.position = at;
  setup.mainBehavior = main;
  if (classData != nullptr) {
    setup.classData = classData->GetData();
    setup.classDataExtent = vrk::RecordExtent(classData);
  }
  return new vrk::Creature(setup);
}

struct Fired {
  uint32_t tracers = 0;
  bool flashLit = false;
  Tracer tracer;
};

// One pull of the gun from a shooter at the origin along +x (at the
// target when there is one), drawn in this frame or never.
Fired PullTrigger(const tools::AITuneDefinition& definition, bool drawn, bool withTarget) {
  Fired fired;
  console::test::RunOnEe([&] {
    vrk::InitCollision();
    CreateGameCreatureList();
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(tools::AITuneRecord(definition));
    vrk::Creature* owner = Spawn("soldier", vrk::Vector4(0, 0, 0, 1));
    if (drawn) owner->SetLastDrawnFrame(vrk::GetCreatureFrame());
    vrk::Creature* weapon = Spawn("carbine", vrk::Vector4(0, 0, 50, 1), &game::GunFactory, record.Get());
    vrk::Creature* target = withTarget ? Spawn("target", vrk::Vector4(400, 0, 50, 1)) : nullptr;
    {
      sp::GunShot shot;
      shot.Init(owner, target, weapon, static_cast<const uint8_t*>(record->GetData()), 0);
      const vrk::Creature* hit = shot.Fire(vrk::Matrix::kIdentity, false, -1.0f);
      EXPECT_EQ(hit, target) << "the shot is fired, seen or not";
    }
    fired.tracers = manager->GetTracers().GetCount();
    fired.flashLit = manager->IsFlashLit(0);
    if (fired.tracers > 0) fired.tracer = manager->GetTracers().At(0);
    delete target;
    delete weapon;
    delete owner;
    ImpactEffectManager::Destroy();
    DestroyGameCreatureList();
    vrk::ShutdownCollision();
  });
  return fired;
}

TEST_F(AIShotEffects, ASeenShotFlashesAtTheMuzzleAndDrawsItsTracerToWhereItLands) {
  // Into nothing: the tracer runs the gun's range along the aim.
  const Fired open = PullTrigger(Carbine(true), true, false);
  EXPECT_TRUE(open.flashLit);
  ASSERT_EQ(open.tracers, 1u);
  EXPECT_FLOAT_EQ(open.tracer.start.x, 0.0f) << "from the muzzle";
  EXPECT_FLOAT_EQ(open.tracer.start.z, 50.0f);
  EXPECT_NEAR(open.tracer.span.x, 1500.0f, 0.01f);

  // At a target it reaches: the tracer ends at the target.
  const Fired aimed = PullTrigger(Carbine(true), true, true);
  EXPECT_TRUE(aimed.flashLit);
  ASSERT_EQ(aimed.tracers, 1u);
  EXPECT_NEAR(aimed.tracer.span.x, 400.0f, 0.5f) << "not past the target";
  EXPECT_NEAR(aimed.tracer.span.z, 0.0f, 0.5f);
}

TEST_F(AIShotEffects, AnUnseenShooterOrARecordWithoutEffectsShowsNothing) {
  struct Case {
    const char* what;
    tools::AITuneDefinition record;
    bool drawn;
  };
  const Case cases[] = {
      {"the shooter was not drawn", Carbine(true), false},
      {"the record's block is empty", Carbine(false), true},
      {"the record ends before the block (a bare gun record)", Carbine(true, 184), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool withTarget : {false, true}) {
      const Fired fired = PullTrigger(c.record, c.drawn, withTarget);
      EXPECT_EQ(fired.tracers, 0u);
      EXPECT_FALSE(fired.flashLit);
    }
  }
}

}  // namespace
