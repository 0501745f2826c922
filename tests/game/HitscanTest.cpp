// Hitscan shots: damage falloff, the EMP hit, the shot events' rate limit
// and shots that cannot happen or hit nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameFixture.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "game/core/GameCreatureList.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/SendDamage.h"
#include "game/support/HitscanShot.h"
#include "tests/world/CellGroupStream.h"
#include "tools/CellGroupWriter.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/CollisionModelWriter.h"
#include "tools/GameSurfaceWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/WeaponEffectsWriter.h"
#include "foundation/Matrix.h"
#include "world/models/ModelManager.h"
#include "world/creatures/Creature.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

using game::HitscanShots;

struct Heard {
  std::vector<int32_t> damageTypes;
  std::vector<float> amounts;
  std::vector<int32_t> eventKinds;
  std::vector<std::pair<float, int32_t>> stuns;
  std::vector<vrk::Vector4> impulses;
};
Heard g_heard;

class Listener : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == game::DamageInfo::kId) {
      const auto* info = m.Payload<game::DamageInfo>();
      g_heard.damageTypes.push_back(info->type);
      g_heard.amounts.push_back(info->amount);
      return true;
    }
    if (m.GetId() == game::StunMessage::kId) {
      g_heard.stuns.emplace_back(m.Payload<game::StunMessage>()->seconds, m.Payload<game::StunMessage>()->flag);
      return true;
    }
    if (m.GetId() == game::ImpulseMessage::kId) {
      g_heard.impulses.push_back(m.Payload<game::ImpulseMessage>()->impulse);
      return true;
    }
    if (m.GetId() == game::GameEvent::kId) {
      g_heard.eventKinds.push_back(m.Payload<game::GameEvent>()->kind);
      return true;
    }
    return false;
  }
};
vrk::Behavior* MakeListener(vrk::Creature*) { return new Listener; }

vrk::Creature* Spawn(float x, vrk::BehaviorFactory main) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol("target");
  setup.position = vrk::Vector4(x, 0, 0, 1);
  setup.mainBehavior = main;
  return new vrk::Creature(setup);
}

class Hitscan : public gametest::GameTest {
 protected:
  void Clear() override {
    ImpactEffectManager::Destroy();
    DestroyGameCreatureList();
    GameSurfaceDatabase::Destroy();
    loader_.held.clear();
    if (vrk::ModelManager::Get() != nullptr) vrk::ModelManager::Destroy();
  }
  // The weapon effects of a definition, read back from its record.
  const game::WeaponEffectsRecord* Effects(const tools::WeaponEffectsDefinition& definition) {
    record_ = gametest::LoadRecord(tools::WeaponEffectsRecordOf(definition));
    return vrk::CheckedRecord<game::WeaponEffectsRecord>(record_->GetData(), Extent(), "test");
  }
  vrk::RecordExtent Extent() const { return vrk::RecordExtent(record_.Get()); }
  // The model "bullethole" as the impact decal of surface slot `slot`
  // (impact kind 0), in a fresh surface database.
  void LoadBulletHoleDecals(int slot) {
    vrk::ModelManager::Create();
    tools::CellGroupModel cooked;
    cooked.hasMesh = true;
    cooked.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(2.0f, 0.4f));
    worldtest::Stream hole(tools::WriteModelStream(cooked));
    loader_.held.emplace_back(vrk::ModelManager::Get()->Read(hole.input, vrk::Symbol("bullethole")));
    tools::SurfaceTableDef table;
    tools::ImpactEffectDef element;
    element.keys = {0};
    element.decalModel = "bullethole";
    table[slot].impactEffects = {element};
    loader_.held.emplace_back(gametest::ReadNamed(GameSurfaceDatabase::kTuneName, tools::SurfaceTableRecord(table)));
    ASSERT_NE(GameSurfaceDatabase::Create()->GetTable(), nullptr);
  }
  vrk::RefPtr<vrk::TuneData> record_;
};

// A main behaviour that names itself as the player's does.
class AvatarStandIn : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override { return "player"; }
};
vrk::Behavior* MakeAvatar(vrk::Creature*) { return new AvatarStandIn; }

// A creature on the x axis whose collision is one solid sphere, struck by
// shots (category 0x80000).
vrk::Creature* SphereTarget(float x, const vrk::CollisionModel* ball, vrk::BehaviorFactory main) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol("sphere");
  setup.position = vrk::Vector4(x, 0, 0, 1);
  setup.mainBehavior = main;
  setup.collisionModel = ball;
  auto* creature = new vrk::Creature(setup);
  vrk::SetObjectCollisionFlags(creature, 0x80000, 0, -1);
  return creature;
}

TEST(HitscanDamage, FalloffBetweenStartAndEndDownToTheMinimum) {
  game::ShotDamage d;
  d.damage = 50;
  d.minimum = 10;
  d.falloffStart = 10;
  d.falloffEnd = 30;
  const float cases[][2] = {{5, 50}, {10, 50}, {20, 30}, {30, 10}, {40, 10}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(game::HitscanDamage(d, c[0]), c[1]) << c[0];
  d.falloffEnd = 0;
  EXPECT_FLOAT_EQ(game::HitscanDamage(d, 5000), 50) << "no falloff: full damage anywhere";
  d.falloffEnd = 10;
  EXPECT_FLOAT_EQ(game::HitscanDamage(d, 5000), 50) << "start not below end: no falloff";
}

TEST_F(Hitscan, EmpOnlyShotSendsOneElectroMagneticHit) {
  console::test::RunOnEe([] {
    g_heard = Heard();
    vrk::Creature* victim = Spawn(20, &MakeListener);
    vrk::Creature* shooter = Spawn(0, nullptr);
    game::ShotSource source;
    source.shooter = shooter;
    game::ShotGeometry geometry;
    game::ShotDamage damage;
    damage.emp = 20;
    damage.type = game::kDamagePierce;
    EXPECT_TRUE(HitscanShots::Hurt(source, geometry, damage, victim, vrk::Vector3(20, 0, 0), vrk::Vector3(0, 0, 1), 0,
                                   nullptr));
    EXPECT_EQ(g_heard.damageTypes, (std::vector<int32_t>{game::kDamageElectroMagnetic}));
    EXPECT_EQ(g_heard.amounts, (std::vector<float>{20}));
    // Damage with falloff and EMP: the falloff's amount, then the EMP hit.
    g_heard = Heard();
    damage.damage = 50;
    damage.minimum = 10;
    damage.falloffStart = 10;
    damage.falloffEnd = 30;
    HitscanShots::Hurt(source, geometry, damage, victim, vrk::Vector3(20, 0, 0), vrk::Vector3(0, 0, 1), 0, nullptr);
    EXPECT_EQ(g_heard.damageTypes, (std::vector<int32_t>{game::kDamagePierce, game::kDamageElectroMagnetic}));
    EXPECT_EQ(g_heard.amounts, (std::vector<float>{30, 20}));
    delete victim;
    delete shooter;
  });
}

// A hit with a push stuns the victim for the push's strength, of the push
// parameter's kind, and pushes it along the shot; without a push neither.
TEST_F(Hitscan, APushStunsAndPushesAlongTheShot) {
  console::test::RunOnEe([] {
    vrk::Creature* victim = Spawn(20, &MakeListener);
    vrk::Creature* shooter = Spawn(0, nullptr);
    game::ShotSource source;
    source.shooter = shooter;
    game::ShotGeometry geometry;
    game::ShotDamage damage;
    damage.damage = 5;
    for (float push : {0.0f, 1.5f}) {
      SCOPED_TRACE(push);
      g_heard = Heard();
      damage.push = push;
      damage.pushParameter = 3;
      HitscanShots::Hurt(source, geometry, damage, victim, vrk::Vector3(20, 0, 0), vrk::Vector3(-1, 0, 0), 0, nullptr);
      EXPECT_EQ(g_heard.amounts, (std::vector<float>{5})) << "the damage comes first, as always";
      if (push == 0.0f) {
        EXPECT_TRUE(g_heard.stuns.empty());
        EXPECT_TRUE(g_heard.impulses.empty());
        continue;
      }
      ASSERT_EQ(g_heard.stuns.size(), 1u);
      EXPECT_EQ(g_heard.stuns[0], std::make_pair(1.5f, 3));
      ASSERT_EQ(g_heard.impulses.size(), 1u);
      EXPECT_FLOAT_EQ(g_heard.impulses[0].x, 10000.0f);
      EXPECT_FLOAT_EQ(g_heard.impulses[0].y, 0.0f);
    }
    delete victim;
    delete shooter;
  });
}

TEST_F(Hitscan, QuietShotEventsComeAtMostOncePerHalfSecond) {
  console::test::RunOnEe([] {
    g_heard = Heard();
    CreateGameCreatureList();
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    vrk::Creature* listener = Spawn(100, &MakeListener);
    vrk::Creature* shooter = Spawn(0, nullptr);
    ASSERT_TRUE(game::BroadcastGroups::Join(4, listener));
    const vrk::Vector3 at(0, 0, 0);
    HitscanShots::SendShotEvent(*manager, shooter, at, 20, nullptr);
    UpdateGameCreatureList(0.3f);
    HitscanShots::SendShotEvent(*manager, shooter, at, 20, nullptr);
    EXPECT_EQ(g_heard.eventKinds, (std::vector<int32_t>{HitscanShots::kShot})) << "0.3 s later: none";
    UpdateGameCreatureList(0.3f);
    HitscanShots::SendShotEvent(*manager, shooter, at, 20, nullptr);
    EXPECT_EQ(g_heard.eventKinds.size(), 2u) << "0.6 s after the first: another";
    manager->Reset();
    HitscanShots::SendShotEvent(*manager, shooter, at, 20, nullptr);
    EXPECT_EQ(g_heard.eventKinds.size(), 3u) << "a level change forgets the shooters";
    delete listener;
    delete shooter;
  });
}

TEST_F(Hitscan, AShooterThatCannotActFiresNothingAndTheStatisticsAreReleased) {
  console::test::RunOnEe([] {
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    vrk::Creature* shooter = Spawn(0, nullptr);
    shooter->SetFlagWordBits(1ull << 58);  // unborn: it cannot act
    auto* statistics = new game::GameCallback(nullptr, 3, 0);
    statistics->AddRef();  // the test's own, to see the shot's go
    game::ShotSource source;
    source.shooter = shooter;
    game::ShotGeometry geometry;
    geometry.statistics = statistics;
    game::ShotDamage damage;
    damage.damage = 10;
    const vrk::RecordExtent none;
    EXPECT_EQ(HitscanShots::Fire(*manager, source, geometry, damage, nullptr, none, nullptr, 100), nullptr);
    EXPECT_EQ(statistics->GetReferenceCount(), 1);
    EXPECT_EQ(manager->GetTracers().GetCount(), 0u);
    statistics->Release();
    game::ShotSource nobody;
    EXPECT_EQ(HitscanShots::Fire(*manager, nobody, geometry, damage, nullptr, none, nullptr, 100), nullptr);
    shooter->ClearFlagWordBits(1ull << 58);  // born again, so that deleting it leaves the lists right
    delete shooter;
  });
}

struct Called {
  int calls = 0;
  const vrk::Creature* creature = nullptr;
  vrk::Vector3 point, direction;
};
Called g_called;
void NoteHit(vrk::Creature* creature, const vrk::Collideable*, const vrk::Vector3& point,
             const vrk::Vector3& direction) {
  ++g_called.calls;
  g_called.creature = creature;
  g_called.point = point;
  g_called.direction = direction;
}

TEST_F(Hitscan, AShotIntoNothingDrawsItsTracerAndLightAndTellsTheCallback) {
  console::test::RunOnEe([] {
    vrk::InitCollision();
    g_heard = Heard();
    g_called = Called();
    CreateGameCreatureList();
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    vrk::Creature* listener = Spawn(100, &MakeListener);
    vrk::Creature* shooter = Spawn(0, nullptr);
    ASSERT_TRUE(game::BroadcastGroups::Join(4, listener));
    tools::WeaponEffectsDefinition definition;
    definition.flashOffset = 0;
    definition.tracer.speed = 1000;
    vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(tools::WeaponEffectsRecordOf(definition));
    const vrk::RecordExtent extent(record.Get());
    const auto* read = vrk::CheckedRecord<game::WeaponEffectsRecord>(record->GetData(), extent, "test");
    ASSERT_NE(read, nullptr);
    const game::WeaponEffectsRecord& effects = *read;
    game::ShotSource source;
    source.shooter = shooter;
    game::ShotGeometry geometry;
    geometry.origin = vrk::Vector3(0, 0, 10);
    game::ShotDamage damage;
    damage.damage = 10;
    EXPECT_EQ(HitscanShots::Fire(*manager, source, geometry, damage, &effects, extent, &NoteHit, 500), nullptr);
    EXPECT_EQ(g_called.calls, 1);
    EXPECT_EQ(g_called.creature, nullptr);
    EXPECT_FLOAT_EQ(g_called.point.x, 500.0f) << "the aimed end";
    EXPECT_FLOAT_EQ(g_called.direction.x, 1.0f);
    EXPECT_EQ(manager->GetTracers().GetCount(), 1u);
    EXPECT_TRUE(manager->IsFlashLit(0));
    EXPECT_EQ(g_heard.eventKinds, (std::vector<int32_t>{HitscanShots::kShot})) << "no impact: only the shot";
    // Loud shots are told every time.
    geometry.loud = true;
    HitscanShots::Fire(*manager, source, geometry, damage, &effects, extent, nullptr, 500);
    EXPECT_EQ(g_heard.eventKinds, (std::vector<int32_t>{HitscanShots::kShot, HitscanShots::kLoudShot}));
    delete listener;
    delete shooter;
    ImpactEffectManager::Destroy();
    vrk::ShutdownCollision();
  });
}

TEST_F(Hitscan, TheMuzzlePointStartsTracerAndFlashAndItsFlagsChooseWhatPlays) {
  console::test::RunOnEe([this] {
    vrk::InitCollision();
    CreateGameCreatureList();
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    vrk::Creature* shooter = Spawn(0, nullptr);
    tools::WeaponEffectsDefinition definition;
    definition.flashOffset = 0;
    definition.tracer.speed = 1000;
    const game::WeaponEffectsRecord* effects = Effects(definition);
    ASSERT_NE(effects, nullptr);
    game::ShotSource source;
    source.shooter = shooter;
    game::ShotGeometry geometry;
    geometry.origin = vrk::Vector3(0, 0, 10);
    game::EffectAttachPoint muzzle;
    muzzle.InitAtPosition(vrk::Vector3(0, 30, 10));
    HitscanShots::Fire(*manager, source, geometry, game::ShotDamage(), effects, Extent(), nullptr, 500, &muzzle);
    ASSERT_EQ(manager->GetTracers().GetCount(), 1u);
    EXPECT_EQ(manager->GetTracers().At(0).start.y, 30.0f) << "the tracer leaves the muzzle, not the eye";
    EXPECT_FLOAT_EQ(manager->GetTracers().At(0).span.x, 500.0f) << "towards the aimed end from the origin";
    EXPECT_TRUE(manager->IsFlashLit(0));
    manager->Reset();
    HitscanShots::Fire(*manager, source, geometry, game::ShotDamage(), effects, Extent(), nullptr, 500, &muzzle,
                       HitscanShots::kMuzzleSound);
    EXPECT_FALSE(manager->IsFlashLit(0)) << "no effects flag: no flash";
    EXPECT_EQ(manager->GetTracers().GetCount(), 1u) << "the tracer is the shot's, not the muzzle's";
    delete shooter;
    ImpactEffectManager::Destroy();
    vrk::ShutdownCollision();
  });
}

// The muzzle's effect list, as the writer lays it out, is read name by
// name: empty names are skipped. A count that is negative or takes the list
// past its record's block, and names that lie outside the block, are
// refused with a report and read nothing.
TEST_F(Hitscan, TheMuzzleEffectsReadNothingOutsideTheirRecord) {
  console::test::RunOnEe([this] {
    vrk::Creature* shooter = Spawn(0, nullptr);
    tools::WeaponEffectsDefinition definition;
    definition.muzzleEffects = {"muzzle_smoke", "", "muzzle_flare"};
    const game::WeaponEffectsRecord* effects = Effects(definition);
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(effects->effectCount, 3);
    game::EffectAttachPoint muzzle;
    muzzle.kind = game::EffectAttachPoint::kNode;
    muzzle.creature = shooter;
    const vrk::Vector3 end(100, 0, 0);
    const uint32_t pastBlock = record_->GetDataAddress() + record_->GetSize();
    const uint32_t listEntries = (pastBlock - effects->effectList) / 4;
    struct Case {
      int32_t count;
      int32_t started;
    } cases[] = {{3, 2}, {-1, 0}, {static_cast<int32_t>(listEntries) + 1, 0}, {0x10000, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.count);
      game::WeaponEffectsRecord changed = *effects;
      changed.effectCount = c.count;
      const uint32_t errors = vrk::ErrorReportCount();
      EXPECT_EQ(HitscanShots::StartMuzzleEffectList(changed, Extent(), muzzle, vrk::Vector3(1, 0, 0), end), c.started);
      EXPECT_EQ(vrk::ErrorReportCount() - errors, c.started > 0 ? 0u : 1u);
    }
    // Names outside the block: the list's entries, the sound and the
    // oriented effect.
    ImpactEffectManager manager;
    game::WeaponEffectsRecord outside = *effects;
    outside.effectList = pastBlock;
    outside.effectCount = 1;
    outside.sound = pastBlock;
    outside.orientedEffect = pastBlock;
    const uint32_t errors = vrk::ErrorReportCount();
    game::EffectAttachPoint atPoint;
    atPoint.InitAtPosition(vrk::Vector3(0, 0, 0));
    HitscanShots::PlayMuzzleEffects(manager, outside, Extent(), atPoint, vrk::Vector3(1, 0, 0), vrk::Vector3(),
                                    HitscanShots::kMuzzleAll, end);
    EXPECT_EQ(vrk::ErrorReportCount() - errors, 3u);
    // The decal and the tracer read their names within the record too.
    DecalRecord decal{};
    decal.model = pastBlock;
    manager.AddModelDecal(vrk::Vector3(0, 0, 0), vrk::Vector3(0, 0, 1), decal, Extent());
    EXPECT_EQ(manager.GetModelDecal(0), nullptr);
    TracerRecord tracer = effects->tracer;
    tracer.speed = 100.0f;
    tracer.texture = pastBlock;
    manager.AddTracer(tracer, Extent(), vrk::Vector3(10, 0, 0), vrk::Vector3(110, 0, 0));
    ASSERT_EQ(manager.GetTracers().GetCount(), 1u);
    EXPECT_EQ(manager.GetTracers().At(0).texture.Get(), nullptr);
    EXPECT_EQ(vrk::ErrorReportCount() - errors, 5u);
    delete shooter;
  });
}

TEST_F(Hitscan, AttachPointsOnCreaturesWithoutAModelStayClearedAndSpreadStaysInItsCone) {
  console::test::RunOnEe([] {
    game::EffectAttachPoint point;
    point.InitAtPosition(vrk::Vector3(1, 2, 3));
    EXPECT_EQ(point.Resolve().z, 3.0f);
    vrk::Creature* bare = Spawn(40, nullptr);
    point.InitAtMarker(bare, 1);
    EXPECT_EQ(point.kind, game::EffectAttachPoint::kWorld);
    EXPECT_EQ(point.creature, nullptr) << "no model: cleared";
    point.InitAtNode(bare, 0, vrk::Vector3(1, 0, 0));
    EXPECT_EQ(point.creature, nullptr);
    point.SetNode(bare, 3, vrk::Vector3(1, 0, 0));
    EXPECT_EQ(point.node, 0) << "only a node point of the same creature changes";
    delete bare;

    vrk::Matrix m = vrk::Matrix::kIdentity;
    m.m[3][0] = 5;
    game::ApplySpread(m, 0.0f);
    EXPECT_EQ(m.m[0][0], 1.0f) << "no spread, no change";
    bool moved = false;
    for (int i = 0; i < 50; ++i) {
      vrk::Matrix s = m;
      game::ApplySpread(s, 0.2f);
      const float* f = s.m[0];
      EXPECT_NEAR(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 1.0f, 1e-5f);
      EXPECT_GE(f[0], std::cos(0.2f) - 1e-5f) << "within the spread of the old forward axis";
      EXPECT_EQ(s.m[3][0], 5.0f) << "the position stays";
      moved = moved || f[0] < 0.9999f;
    }
    EXPECT_TRUE(moved);
  });
}

TEST_F(Hitscan, ASurfaceImpactPlacesTheSurfacesDecalUnlessDecalsAreBarred) {
  console::test::RunOnEe([this] {
    vrk::ModelManager::Create();
    tools::CellGroupModel cooked;
    cooked.hasMesh = true;
    cooked.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(2.0f, 0.4f));
    worldtest::Stream model(tools::WriteModelStream(cooked));
    loader_.held.emplace_back(vrk::ModelManager::Get()->Read(model.input, vrk::Symbol("bullethole")));
    tools::SurfaceTableDef table;
    tools::ImpactEffectDef metal;
    metal.keys = {7};
    metal.decalModel = "bullethole";
    table[2].impactEffects = {metal};
    loader_.held.emplace_back(gametest::ReadNamed(GameSurfaceDatabase::kTuneName, tools::SurfaceTableRecord(table)));
    ASSERT_NE(GameSurfaceDatabase::Create()->GetTable(), nullptr);
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    const vrk::Vector3 point(50, 0, 0), normal(-1, 0, 0), direction(1, 0, 0);
    HitscanShots::PlayShotImpact(*manager, point, normal, direction, nullptr, 2, false, 7);
    EXPECT_EQ(manager->GetModelDecalCursor(), 0) << "decals barred";
    HitscanShots::PlayShotImpact(*manager, point, normal, direction, nullptr, 3, true, 7);
    EXPECT_EQ(manager->GetModelDecalCursor(), 0) << "another surface has no such element";
    HitscanShots::PlayShotImpact(*manager, point, normal, direction, nullptr, 2, true, 7);
    ASSERT_EQ(manager->GetModelDecalCursor(), 1);
    EXPECT_EQ(manager->GetModelDecalMatrix(0).m[3][0], 49.0f) << "one unit out of the wall";
    ImpactEffectManager::Destroy();
  });
}

TEST_F(Hitscan, AShotIntoAMetalWallPlaysTheMetalDecalAtTheHit) {
  console::test::RunOnEe([this] {
    vrk::InitCollision();
    CreateGameCreatureList();
    LoadBulletHoleDecals(2);  // slot 2: "metal"

    // A wall across the shot at x = 60, its two faces of material 0, "metal".
    const vrk::Vector3 corners[4] = {{60, -20, -20}, {60, 20, -20}, {60, -20, 20}, {60, 20, 20}};
    const uint16_t faces[2][4] = {{0, 2, 1, 0}, {2, 3, 1, 0}};  // facing -x, towards the shooter
    vrk::CollisionBuildItem items[2];
    for (int i = 0; i < 2; ++i) {
      items[i].kind = vrk::CollisionBuildItem::kFaceWithMaterial;
      items[i].data = faces[i];
    }
    vrk::CollisionModel* model = vrk::CreateCollisionModels(4, corners, 2, items);
    ASSERT_NE(model, nullptr);
    vrk::CollisionMaterialSource materials;
    vrk::KeywordSet metalSet;
    metalSet.SetSymbol(vrk::Symbol("GameSurface"), vrk::Symbol("metal"));
    materials.materials.Add(metalSet);
    model->SetMaterials(materials);
    auto* wall = new vrk::Collideable;
    auto* instance = new vrk::CollisionInstance(wall, model, vrk::Matrix::kIdentity, 0x80040, 0, "wall");
    vrk::CollisionInstance* list[1] = {instance};
    wall->SetInstances(list, 1);
    vrk::CollisionSystem::Get()->AddInstance(instance);

    ImpactEffectManager* manager = ImpactEffectManager::Create();
    vrk::Creature* shooter = Spawn(0, nullptr);
    game::ShotSource source;
    source.shooter = shooter;
    game::ShotGeometry geometry;
    {
      vrk::Vector3 end(500, 0, 0), normal;
      vrk::CollisionSummary summary;
      ASSERT_EQ(HitscanShots::TraceShot(vrk::Vector3(0, 0, 0), end, normal, nullptr, nullptr, summary), wall);
      EXPECT_EQ(GameSurfaceDatabase::FindSurface(summary), 2) << "its material names metal";
    }
    HitscanShots::Fire(*manager, source, geometry, game::ShotDamage(), nullptr, vrk::RecordExtent(), nullptr, 500);
    ASSERT_EQ(manager->GetModelDecalCursor(), 1) << "the wall's surface placed its decal";
    EXPECT_FLOAT_EQ(manager->GetModelDecalMatrix(0).m[3][0], 59.0f) << "one unit out of the wall, towards the shooter";
    delete shooter;
    ImpactEffectManager::Destroy();
    vrk::DeleteCollideable(wall);
    vrk::DeleteCollisionModel(model);
    vrk::ShutdownCollision();
  });
}

}  // namespace

namespace {

// A player avatar the trace meets more than 2 units from its start is
// passed through (its own hit detection takes such shots); one met nearer
// stops it, and so does any other creature.
TEST_F(Hitscan, TheTracePassesThroughAFarPlayerAvatarButStopsAtANearOneOrAnyOtherCreature) {
  console::test::RunOnEe([] {
    vrk::InitCollision();
    CreateGameCreatureList();
    vrk::CollisionMeshDesc desc;
    vrk::CollisionContact sphere;
    sphere.radius = 0.4f;  // the restart one unit past the hit is clear of it
    sphere.flags = 1;      // solid
    desc.spheres.Add(sphere);
    vrk::CollisionModel* ball = vrk::BuildCollisionModel(desc);
    ASSERT_NE(ball, nullptr);
    vrk::CollisionModel* backstopModel = nullptr;
    {
      desc = vrk::CollisionMeshDesc();
      sphere.radius = 5.0f;
      desc.spheres.Add(sphere);
      backstopModel = vrk::BuildCollisionModel(desc);
    }
    // Behind everything, at 60, something that always stops the shot.
    vrk::Creature* backstop = SphereTarget(65.0f, backstopModel, nullptr);
    struct Case {
      const char* what;
      float distance;  // from the start to where the trace meets the sphere
      vrk::BehaviorFactory main;
      bool passes;
    };
    const Case cases[] = {{"player avatar 10 units away", 10.0f, &MakeAvatar, true},
                          {"player avatar 1 unit away", 1.0f, &MakeAvatar, false},
                          {"player avatar 3 units away", 3.0f, &MakeAvatar, true},
                          {"another creature 10 units away", 10.0f, &MakeListener, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      vrk::Creature* target = SphereTarget(c.distance + 0.4f, ball, c.main);
      vrk::Vector3 end(500, 0, 0), normal;
      vrk::CollisionSummary summary;
      vrk::Collideable* hit = HitscanShots::TraceShot(vrk::Vector3(0, 0, 0), end, normal, nullptr, nullptr, summary);
      if (c.passes) {
        EXPECT_EQ(hit, backstop);
        EXPECT_NEAR(end.x, 60.0f, 1e-3f);
      } else {
        EXPECT_EQ(hit, target);
        EXPECT_NEAR(end.x, c.distance, 1e-3f);
        EXPECT_NEAR(normal.x, -1.0f, 1e-3f);
      }
      delete target;
    }
    delete backstop;
    vrk::DeleteCollisionModel(ball);
    vrk::DeleteCollisionModel(backstopModel);
    vrk::ShutdownCollision();
  });
}

// A shot into a creature plays the impact of its surface with a decal,
// unless the collision properties of the creature's model name
// "NoBulletHoles".
TEST_F(Hitscan, ACreatureWhoseModelSaysNoBulletHolesGetsNoDecal) {
  console::test::RunOnEe([this] {
    vrk::InitCollision();
    CreateGameCreatureList();
    LoadBulletHoleDecals(0);  // untagged faces
    ImpactEffectManager* manager = ImpactEffectManager::Create();
    vrk::Creature* shooter = Spawn(0, nullptr);
    struct Case {
      const char* model;
      bool barred;
    };
    const Case cases[] = {{"plain_box", false}, {"holeless_box", true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.model);
      tools::CellGroupModel cooked;
      cooked.hasMesh = true;
      cooked.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(2.0f, 0.4f));
      cooked.hasCollision = true;
      if (c.barred) cooked.collision.Int32("NoBulletHoles", {1});
      const int16_t lo[3] = {-2, -2, -2}, hi[3] = {2, 2, 2};
      cooked.collisionModels = {tools::CollisionModelRecord::SolidBox(lo, hi)};
      worldtest::Stream model(tools::WriteModelStream(cooked));
      loader_.held.emplace_back(vrk::ModelManager::Get()->Read(model.input, vrk::Symbol(c.model)));
      tools::ClassTemplate t;
      t.modelSets = {{{c.model, 0.0f, 0}}};
      vrk::CreatureFactory* factory = loader_.Class(c.model, t);
      ASSERT_NE(factory, nullptr);
      ASSERT_NE(factory->GetCollisionModel(), nullptr);
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("boxed");
      setup.position = vrk::Vector4(20, 0, 0, 1);
      setup.factory = factory;
      setup.mainBehavior = &MakeListener;
      setup.collisionModel = factory->GetCollisionModel();
      auto* target = new vrk::Creature(setup);
      vrk::SetObjectCollisionFlags(target, 0x80000, 0, -1);
      EXPECT_EQ(game::ModelHasCollisionFlag("NoBulletHoles", target), c.barred);
      const int before = manager->GetModelDecalCursor();
      game::ShotSource source;
      source.shooter = shooter;
      game::ShotGeometry geometry;
      const vrk::RecordExtent none;
      EXPECT_EQ(HitscanShots::Fire(*manager, source, geometry, game::ShotDamage(), nullptr, none, nullptr, 500), target);
      EXPECT_EQ(manager->GetModelDecalCursor() - before, c.barred ? 0 : 1);
      delete target;
    }
    delete shooter;
    ImpactEffectManager::Destroy();
    vrk::ShutdownCollision();
  });
}

}  // namespace
