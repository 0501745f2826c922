// The effect routes installed for weapons and squibs: one muzzle-flash
// routine for both, and instant hits fired as hitscan shots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GameFixture.h"
#include "collision/CollisionSystem.h"
#include "game/WeaponEffectRoutes.h"
#include "game/core/GameCreatureList.h"
#include "game/objects/Squib.h"
#include "game/support/HitscanShot.h"
#include "game/support/ImpactEffectManager.h"
#include "game/weapons/Weapon.h"
#include "tools/WeaponEffectsWriter.h"
#include "world/creatures/Creature.h"

namespace {

class WeaponEffectRoutes : public gametest::GameTest {
 protected:
  void Clear() override {
    game::RemoveWeaponEffectRoutes();
    ImpactEffectManager::Destroy();
    DestroyGameCreatureList();
  }
};

struct Hit {
  int calls = 0;
  bool hitFlag = true;
  vrk::Vector4 position;
};
Hit g_hit;
void NoteHit(vrk::Creature*, bool hitFlag, const vrk::Vector4& position, const vrk::Vector3&) {
  ++g_hit.calls;
  g_hit.hitFlag = hitFlag;
  g_hit.position = position;
}

TEST_F(WeaponEffectRoutes, WeaponAndSquibFlashesLightTheSameManagersLights) {
  console::test::RunOnEe([] {
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    game::InstallWeaponEffectRoutes();
    ASSERT_NE(game::GetShotEffectRoutines().lightFlash, nullptr);
    game::ShotLightBlock block;
    block.colour[0] = 1.0f;
    block.a = 100.0f;  // radius
    block.b = 0.5f;    // duration
    game::ShotAim aim;
    game::GetShotEffectRoutines().lightFlash(vrk::Vector4(0, 0, 0, 1), aim, block);
    EXPECT_TRUE(manager->IsFlashLit(0));
    EXPECT_EQ(manager->GetFlashRemaining(0), 0.5f);
    const game::SquibFlash squib{{1, 1, 1}, 50.0f, 2.0f, 0.0f};
    game::SquibLightFlash(vrk::Vector3(5, 0, 0), vrk::Vector3(0, 0, 0), squib);
    EXPECT_EQ(manager->GetFlashRemaining(1), 2.0f) << "a squib's flash takes the next of the same eight";
    block.b = 0.0f;
    game::GetShotEffectRoutines().lightFlash(vrk::Vector4(0, 0, 0, 1), aim, block);
    EXPECT_FALSE(manager->IsFlashLit(2)) << "no duration, no light";
    game::RemoveWeaponEffectRoutes();
    EXPECT_EQ(game::GetShotEffectRoutines().lightFlash, nullptr);
  });
}

TEST_F(WeaponEffectRoutes, AnInstantHitIsAHitscanShotFromTheEyeWithItsEffectsAtTheMuzzle) {
  console::test::RunOnEe([] {
    vrk::InitCollision();
    CreateGameCreatureList();
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    game::InstallWeaponEffectRoutes();
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("shooter");
    auto* shooter = new vrk::Creature(setup);
    tools::WeaponEffectsDefinition definition;
    definition.flashOffset = 0;
    definition.tracer.speed = 1000;
    vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(tools::WeaponEffectsRecordOf(definition));
    uint8_t params[136] = {};
    std::memcpy(params, record->GetData(), sizeof(game::WeaponEffectsRecord));
    game::InstantHitShot shot;
    shot.owner = shooter;
    shot.eye = vrk::Vector3(0, 0, 10);
    shot.muzzle = vrk::Vector4(2, -3, 8, 1);
    shot.damage = 25;
    shot.instantHitParams = params;
    shot.paramsExtent = vrk::RecordExtent(record.Get());
    shot.hitCallback = &NoteHit;
    g_hit = Hit();
    EXPECT_EQ(game::FireInstantHitShot(shot), 0) << "nothing hit";
    EXPECT_EQ(g_hit.calls, 1);
    EXPECT_FALSE(g_hit.hitFlag);
    EXPECT_FLOAT_EQ(g_hit.position.x, game::HitscanShots::kDefaultRange) << "from the eye, 3072 along the aim";
    EXPECT_FLOAT_EQ(g_hit.position.z, 10.0f);
    ASSERT_EQ(manager->GetTracers().GetCount(), 1u);
    EXPECT_EQ(manager->GetTracers().At(0).start.y, -3.0f) << "the tracer leaves the muzzle";
    EXPECT_TRUE(manager->IsFlashLit(0)) << "the record's flash";
    // Without a manager nothing fires.
    ImpactEffectManager::Destroy();
    g_hit = Hit();
    EXPECT_EQ(game::FireInstantHitShot(shot), 0);
    EXPECT_EQ(g_hit.calls, 0);
    delete shooter;
    vrk::ShutdownCollision();
  });
}

// A shot with no target to reach shows its block's light flash at the
// muzzle but neither a tracer (there is no end point) nor a missing-manager
// crash.
TEST_F(WeaponEffectRoutes, AShotWithoutATargetFlashesAtTheMuzzleWithoutATracer) {
  console::test::RunOnEe([] {
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    game::InstallWeaponEffectRoutes();
    const auto impact = game::GetShotEffectRoutines().muzzleImpact;
    ASSERT_NE(impact, nullptr);
    tools::WeaponEffectsDefinition definition;
    definition.flashOffset = 0;
    definition.tracer.speed = 1000;
    vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(tools::WeaponEffectsRecordOf(definition));
    uint8_t params[136] = {};
    std::memcpy(params, record->GetData(), sizeof(game::WeaponEffectsRecord));
    const vrk::RecordExtent extent(record.Get());
    impact(params, extent, vrk::Vector3(2, -3, 8), vrk::Vector3(0, 1, 0));
    EXPECT_TRUE(manager->IsFlashLit(0)) << "the record's flash";
    EXPECT_EQ(manager->GetTracers().GetCount(), 0u);
    impact(nullptr, extent, vrk::Vector3(2, -3, 8), vrk::Vector3(0, 1, 0));
    EXPECT_FALSE(manager->IsFlashLit(1)) << "no block, nothing";
    ImpactEffectManager::Destroy();
    impact(params, extent, vrk::Vector3(2, -3, 8), vrk::Vector3(0, 1, 0));
  });
}

TEST(InstantHitParams, TheTailAfterTheEffectsRecordCarriesTheDamageWords) {
  uint8_t params[136] = {};
  const float words[5] = {0, 10.0f, 30.0f, 5.0f, 20.0f};
  const int32_t type = 2;
  std::memcpy(params + game::kInstantHitDamageWords, &type, 4);
  std::memcpy(params + game::kInstantHitDamageWords + 4, &words[1], 16);
  const float flashDuration = 0.25f;
  std::memcpy(params + 28 + 16, &flashDuration, 4);
  game::WeaponEffectsRecord effects{};
  game::ShotDamage damage;
  game::ReadInstantHitParams(params, effects, damage);
  EXPECT_EQ(damage.type, 2);
  EXPECT_EQ(damage.falloffStart, 10.0f);
  EXPECT_EQ(damage.falloffEnd, 30.0f);
  EXPECT_EQ(damage.minimum, 5.0f);
  EXPECT_EQ(damage.emp, 20.0f);
  EXPECT_EQ(effects.flash.duration, 0.25f);
}

}  // namespace
