// Missiles and their spawning: the refusals of SpawnProjectile, the motor
// lit at once or after its delay, contacts (the shooter's own missile flies
// on, others are hit and it detonates), detonation births the explosion,
// and the checks of the missile record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GameFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/HerfBarb.h"
#include "game/objects/Missiles.h"
#include "game/objects/ProjectilePayload.h"
#include "game/objects/Sticky.h"
#include "game/objects/SendDamage.h"
#include "game/objects/Squib.h"
#include "game/objects/Window.h"
#include "game/objects/GameSurfaces.h"
#include "tests/world/TestSounds.h"
#include "tools/GameSurfaceWriter.h"
#include "foundation/KeywordSet.h"
#include "collision/CollisionModel.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/MissileWriter.h"
#include "tools/SquibWriter.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureDraw.h"
#include "world/creatures/CreatureProcess.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "world/regions/Region.h"

namespace {

struct Hits {
  std::vector<float> damage;
  std::vector<int32_t> types;
};

class Target : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { hits_ = static_cast<Hits*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::DamageInfo::kId) return false;
    hits_->damage.push_back(m.Payload<game::DamageInfo>()->amount);
    hits_->types.push_back(m.Payload<game::DamageInfo>()->type);
    return true;
  }

 private:
  Hits* hits_ = nullptr;
};
// A sound whose instances play until stopped.
using LoopSound = testsupport::CountedSound;

vrk::Behavior* MakeTarget(vrk::Creature*) { return new Target; }

bool g_networkActive = false;
uint32_t g_freeProjectile = 0;
int g_takes = 0;
bool NetworkActive() { return g_networkActive; }
uint32_t TakeProjectile() {
  ++g_takes;
  return g_freeProjectile;
}
const game::MissileNetwork kNetwork{&NetworkActive, &TakeProjectile};

class Projectiles : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("missile"), &game::MissileFactory);
      vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("squib"), &game::SquibFactory);
      region_ = new vrk::Region(vrk::Symbol("range"));
      shooter_ = Place(&hits_[0], vrk::Vector4(0, 0, 0, 1));
    });
  }
  void Clear() override {
    game::SetMissileNetwork(nullptr);
    vrk::ProcessKillList();
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    region_ = nullptr;
  }
  vrk::Creature* Place(Hits* hits, const vrk::Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("target");
    setup.position = at;
    setup.region = region_.Get();
    setup.mainBehavior = &MakeTarget;
    setup.parameters = hits;
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }
  void DefineMissile(const char* name, const tools::MissileRecordDef& def) {
    loader_.held.emplace_back(gametest::ReadNamed(name, tools::MissileRecord(def)));
    tools::ClassTemplate t;
    t.behaviorType = "missile";
    ASSERT_NE(loader_.Class(name, t), nullptr);
  }
  void DefineBoom() {
    tools::SquibRecordDef def;
    def.radius = 40.0f;
    loader_.held.emplace_back(gametest::ReadNamed("boom", tools::SquibRecord(def)));
    tools::ClassTemplate t;
    t.behaviorType = "squib";
    ASSERT_NE(loader_.Class("boom", t), nullptr);
  }
  vrk::Creature* Fire(const char* name, game::LaunchMode mode, game::GameCallback* context = nullptr) {
    vrk::Creature* c = game::SpawnProjectile(shooter_, name, vrk::Vector3(0, 0, 10), vrk::Vector3(1, 0, 0),
                                             vrk::Vector3(), vrk::Vector3(), nullptr, context, mode);
    if (c != nullptr) creatures_.push_back(c);
    return c;
  }
  static game::Missile* Of(vrk::Creature* c) { return static_cast<game::Missile*>(c->GetMainBehavior()); }
  static void Touch(vrk::Creature* missile, vrk::Creature* partner) {
    game::MoverContact contact{};
    contact.point = vrk::Vector3(5, 0, 10);
    contact.normal = vrk::Vector3(-1, 0, 0);
    contact.partner = partner;
    game::MoverContacts contacts;
    contacts.contacts = &contact;
    contacts.count = 1;
    Of(missile)->ProcessContacts(contacts);
  }

  vrk::RefPtr<vrk::Region> region_;
  std::vector<vrk::Creature*> creatures_;
  Hits hits_[2];
  vrk::Creature* shooter_ = nullptr;
};

TEST_F(Projectiles, SpawningRefusesWhatItCannotLaunchAndReleasesTheContext) {
  console::test::RunOnEe([this] {
    DefineMissile("rocket", {});
    tools::ClassTemplate crate;
    crate.behaviorType = "donothing";
    loader_.Class("crate", crate);
    auto* context = new game::GameCallback(nullptr, 7, 0);  // the test's reference
    auto fire = [&](const char* name, game::LaunchMode mode) {
      context->AddRef();  // handed to the spawn
      return Fire(name, mode, context);
    };
    EXPECT_EQ(fire("rocket", game::LaunchMode::kPooled), nullptr) << "no network game";
    game::SetMissileNetwork(&kNetwork);
    g_networkActive = true;
    g_freeProjectile = 0;
    EXPECT_EQ(fire("rocket", game::LaunchMode::kPooled), nullptr) << "no free pooled projectile";
    EXPECT_EQ(fire("crate", game::LaunchMode::kLocal), nullptr) << "not a missile class";
    EXPECT_EQ(fire("nothing", game::LaunchMode::kLocal), nullptr) << "no class";
    EXPECT_EQ(context->GetReferenceCount(), 1);
    g_freeProjectile = 12;
    const int takes = g_takes;
    EXPECT_EQ(fire("crate", game::LaunchMode::kPooled), nullptr);
    EXPECT_EQ(g_takes, takes) << "what cannot be launched takes no pooled projectile";
    vrk::Creature* pooled = fire("rocket", game::LaunchMode::kPooled);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(Of(pooled)->GetState(), game::Missile::kBurning);
    EXPECT_EQ(context->GetReferenceCount(), 2) << "the spawn record's";
    g_networkActive = false;
    context->Release();
  });
}

TEST_F(Projectiles, IgnitionDelayZeroLightsTheMotorOnTheFirstFrame) {
  console::test::RunOnEe([this] {
    tools::MissileRecordDef now;
    now.ignitionDelay = 0.0f;
    DefineMissile("rocket", now);
    tools::MissileRecordDef later = now;
    later.ignitionDelay = 0.25f;
    DefineMissile("slowrocket", later);
    vrk::Creature* a = Fire("rocket", game::LaunchMode::kLocal);
    vrk::Creature* b = Fire("slowrocket", game::LaunchMode::kLocal);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Of(a)->GetState(), game::Missile::kBurning);
    EXPECT_EQ(Of(b)->GetState(), game::Missile::kCoasting);
    // It leaves at its launch speed along its aim.
    EXPECT_NEAR(Of(b)->GetMover()->GetVelocity().x, 300.0f, 1.0f);
    Of(b)->Update(0.1f);
    Of(b)->Update(0.1f);
    EXPECT_EQ(Of(b)->GetState(), game::Missile::kCoasting);
    Of(b)->Update(0.1f);
    EXPECT_EQ(Of(b)->GetState(), game::Missile::kBurning);
    EXPECT_GT(Of(b)->GetDistanceTravelled(), 0.0f);
  });
}

TEST_F(Projectiles, TheShootersOwnMissileFliesOnAndOthersAreHit) {
  console::test::RunOnEe([this] {
    DefineBoom();
    tools::MissileRecordDef def;
    def.directDamage = 35.0f;
    def.explosionClass = "boom";
    DefineMissile("rocket", def);
    vrk::Creature* victim = Place(&hits_[1], vrk::Vector4(5, 0, 10, 1));
    vrk::Creature* missile = Fire("rocket", game::LaunchMode::kIndependent);
    ASSERT_NE(missile, nullptr);
    EXPECT_FLOAT_EQ(Of(missile)->GetBlastRadius(), 40.0f);
    Touch(missile, shooter_);
    EXPECT_NE(Of(missile)->GetState(), game::Missile::kDetonated);
    EXPECT_TRUE(hits_[0].damage.empty());
    Touch(missile, victim);
    EXPECT_EQ(Of(missile)->GetState(), game::Missile::kDetonated);
    ASSERT_EQ(hits_[1].damage.size(), 1u);
    EXPECT_FLOAT_EQ(hits_[1].damage[0], 35.0f);
    EXPECT_EQ(hits_[1].types[0], 4) << "type 0 means impact";
    // Detonated: later contacts and ticks do nothing.
    Touch(missile, victim);
    Of(missile)->Update(0.1f);
    EXPECT_EQ(hits_[1].damage.size(), 1u);
  });
}

TEST_F(Projectiles, WorldContactDetonatesAndAMissileWithoutExplosionTellsMinusOne) {
  console::test::RunOnEe([this] {
    tools::MissileRecordDef def;
    def.range = 50.0f;
    DefineMissile("dud", def);
    vrk::Creature* missile = Fire("dud", game::LaunchMode::kLocal);
    ASSERT_NE(missile, nullptr);
    game::BlastRadiusQuery radius;
    ASSERT_TRUE(game::SendGameMessage(missile, radius));
    EXPECT_EQ(radius.blastRadius, -1.0f);
    EXPECT_FLOAT_EQ(radius.outerRadius, -1.1f);
    game::OwnerQuery owner;
    ASSERT_TRUE(game::SendGameMessage(missile, owner));
    EXPECT_EQ(owner.owner.get(), shooter_);
    Touch(missile, nullptr);
    EXPECT_EQ(Of(missile)->GetState(), game::Missile::kDetonated);
    // Out of range: it detonates on its own.
    vrk::Creature* far = Fire("dud", game::LaunchMode::kLocal);
    for (int i = 0; i < 10 && Of(far)->GetState() != game::Missile::kDetonated; ++i) Of(far)->Update(0.1f);
    EXPECT_EQ(Of(far)->GetState(), game::Missile::kDetonated);
    EXPECT_GT(Of(far)->GetDistanceTravelled(), 50.0f);
  });
}

TEST_F(Projectiles, TheProximityFuseCountsItsBoundaryButNotTheShooter) {
  console::test::RunOnEe([this] {
    tools::MissileRecordDef def;
    def.proximityRadius = 30.0f;
    def.launchSpeed = 0.0f;
    def.thrust = 0.0f;
    def.mover.weight = 2.2e6f;  // too heavy to fall far in a tick
    DefineMissile("seeker", def);
    game::BroadcastGroups::Join(0, shooter_);
    vrk::Creature* missile = Fire("seeker", game::LaunchMode::kLocal);
    ASSERT_NE(missile, nullptr);
    shooter_->SetPosition(missile->GetPosition());
    Of(missile)->Update(0.001f);
    EXPECT_NE(Of(missile)->GetState(), game::Missile::kDetonated) << "the shooter is not a target";
    const vrk::Vector4 at = missile->GetPosition();
    vrk::Creature* passer = Place(&hits_[1], vrk::Vector4(at.x + 60.0f, at.y, at.z, 1));
    game::BroadcastGroups::Join(8, passer);
    Of(missile)->Update(0.001f);
    EXPECT_NE(Of(missile)->GetState(), game::Missile::kDetonated);
    const vrk::Vector4 now = missile->GetPosition();
    passer->SetPosition(vrk::Vector4(now.x + 30.0f, now.y, now.z, 1));
    Of(missile)->Update(0.001f);
    EXPECT_EQ(Of(missile)->GetState(), game::Missile::kDetonated);
  });
}

TEST_F(Projectiles, MissileRecordsAreCheckedBeforeUse) {
  console::test::RunOnEe([] {
    tools::MissileRecordDef def;
    def.explosionClass = "boom";
    def.motorEffect = "flame";
    def.mover.impactSounds = {{"thud", 10.0f, 0}};
    tools::TuneRecord good = tools::MissileRecord(def);
    vrk::RefPtr<vrk::TuneData> tune = gametest::LoadRecord(good);
    EXPECT_NE(game::CheckMissileParameters(tune->GetData(), vrk::RecordExtent(tune.Get()), "test"), nullptr);
    tools::TuneRecord shortRecord;
    shortRecord.data.assign(good.data.begin(), good.data.begin() + 200);
    tune = gametest::LoadRecord(shortRecord);
    EXPECT_EQ(game::CheckMissileParameters(tune->GetData(), vrk::RecordExtent(tune.Get()), "test"), nullptr);
    // An impact sound list of the mover parameters that runs past the data.
    tools::TuneRecord bad = good;
    const int32_t count = 500;
    std::memcpy(&bad.data[140 + 24], &count, 4);
    tune = gametest::LoadRecord(bad);
    EXPECT_EQ(game::CheckMissileParameters(tune->GetData(), vrk::RecordExtent(tune.Get()), "test"), nullptr);
  });
}

// A pane in the way shatters under the largest impact and the missile goes
// on through it; a purely local missile leaves it whole.
TEST_F(Projectiles, AMissileShattersAWindowAndFliesOn) {
  console::test::RunOnEe([this] {
    DefineBoom();
    tools::MissileRecordDef def;
    def.explosionClass = "boom";
    DefineMissile("rocket", def);
    std::vector<vrk::RefPtr<vrk::TuneData>> panes;
    auto pane = [&] {
      panes.push_back(gametest::LoadRecord(tools::WindowRecord({})));
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("pane");
      setup.mainBehavior = &game::WindowFactory;
      setup.classData = panes.back()->GetData();
      setup.classDataExtent = vrk::RecordExtent(panes.back().Get());
      creatures_.push_back(new vrk::Creature(setup));
      return creatures_.back();
    };
    for (game::LaunchMode mode : {game::LaunchMode::kIndependent, game::LaunchMode::kLocal}) {
      vrk::Creature* window = pane();
      vrk::Creature* missile = Fire("rocket", mode);
      ASSERT_NE(missile, nullptr);
      Touch(missile, window);
      EXPECT_NE(Of(missile)->GetState(), game::Missile::kDetonated);
      const auto* glass = static_cast<const game::Window*>(window->GetMainBehavior());
      EXPECT_EQ(glass->IsBroken(), mode != game::LaunchMode::kLocal);
    }
  });
}

// Ignition starts the motor loop, the motor light behind the missile and
// the ignition flash; detonation stops the loop.
TEST_F(Projectiles, IgnitionLightsTheMotorAndDetonationStopsItsLoop) {
  static int lights = 0, flashes = 0;
  static float lightRadius = 0.0f, lightOffset = 0.0f;
  lights = flashes = 0;
  console::test::RunOnEe([this] {
    vrk::CreateSoundManager();
    vrk::RefPtr<vrk::Sound> loop(new LoopSound("motor_loop"));
    game::SquibServices services;
    services.attachLight = [](vrk::Creature*, float radius, const vrk::Vector3& offset, const float*) {
      ++lights;
      lightRadius = radius;
      lightOffset = offset.x;
    };
    services.flash = [](const vrk::Vector3&, const vrk::Vector3&, const game::SquibFlash&) { ++flashes; };
    game::SetSquibServices(&services);
    tools::MissileRecordDef def;
    def.ignitionDelay = 0.2f;
    def.motorLoopSound = "motor_loop";
    def.lightRadius = 30.0f;
    def.motorOffset = 8.0f;
    def.flash = {1, 1, 1, 1, 0.5f, 0};
    DefineMissile("rocket", def);
    vrk::Creature* missile = Fire("rocket", game::LaunchMode::kLocal);
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(Of(missile)->GetMotorSound(), nullptr) << "coasting: no motor yet";
    EXPECT_EQ(lights, 0);
    Of(missile)->Update(0.25f);
    ASSERT_EQ(Of(missile)->GetState(), game::Missile::kBurning);
    EXPECT_NE(Of(missile)->GetMotorSound(), nullptr);
    EXPECT_EQ(lights, 1);
    EXPECT_FLOAT_EQ(lightRadius, 30.0f);
    EXPECT_FLOAT_EQ(lightOffset, -8.0f);
    EXPECT_EQ(flashes, 1);
    Of(missile)->Detonate();
    EXPECT_EQ(Of(missile)->GetMotorSound(), nullptr);
    game::SetSquibServices(nullptr);
    loop = nullptr;
    vrk::DestroySoundManager();
  });
}

std::vector<vrk::Vector3> g_impacts;
bool NoteImpact(const vrk::Vector3& point) {
  g_impacts.push_back(point);
  return false;
}

// A stopping contact plays the struck surface's impact under the missile's
// impact key; a pane it flies through plays none.
TEST_F(Projectiles, AStoppingContactPlaysTheSurfacesImpact) {
  console::test::RunOnEe([this] {
    tools::SurfaceTableDef table;
    table[2].sounds.impacts = {{{7}, {"ricochet"}}};  // metal, key 7
    loader_.held.emplace_back(
        gametest::ReadNamed(GameSurfaceDatabase::kTuneName, tools::SurfaceTableRecord(table)));
    GameSurfaceDatabase::Create();
    game::SetSurfaceSoundGate(&NoteImpact);
    vrk::KeywordSet set = vrk::KeywordSet::Create();
    set.SetSymbol(vrk::Symbol("GameSurface"), vrk::Symbol("metal"));
    auto* metal = new vrk::CollisionMaterial(set);
    tools::MissileRecordDef def;
    def.impactKey = 7;
    DefineMissile("rocket", def);
    g_impacts.clear();
    vrk::Creature* missile = Fire("rocket", game::LaunchMode::kLocal);
    ASSERT_NE(missile, nullptr);
    game::MoverContact contact{};
    contact.point = vrk::Vector3(5, 0, 10);
    contact.normal = vrk::Vector3(-1, 0, 0);
    contact.material = metal;
    game::MoverContacts contacts;
    contacts.contacts = &contact;
    contacts.count = 1;
    contact.partner = shooter_;
    Of(missile)->ProcessContacts(contacts);
    EXPECT_TRUE(g_impacts.empty()) << "the shooter's touch plays nothing";
    contact.partner = nullptr;
    Of(missile)->ProcessContacts(contacts);
    ASSERT_EQ(g_impacts.size(), 1u);
    EXPECT_FLOAT_EQ(g_impacts[0].x, 5.0f);
    EXPECT_EQ(Of(missile)->GetState(), game::Missile::kDetonated);
    game::SetSurfaceSoundGate(nullptr);
    GameSurfaceDatabase::Destroy();
    delete metal;
  });
}

// A creature that answers the allegiance query and keeps the barb creation
// record it was born with.
game::BarbCreationRecord g_planted;
int g_plantedCount = 0;
class Planted : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override {
    if (const auto* r = game::Made<game::BarbCreationRecord>(parameters, GetParametersExtent())) {
      g_planted.host = r->host;
      g_planted.networkHandle = r->networkHandle;
      g_planted.sourceId = r->sourceId;
      g_planted.stuckDirection = r->stuckDirection;
      g_planted.attachment = r->attachment;
      ++g_plantedCount;
    }
  }
};
vrk::Behavior* MakePlanted(vrk::Creature*) { return new Planted; }
uint32_t g_freeBarb = 0;
uint32_t TakeBarb() { return g_freeBarb; }
uint32_t LocalPersona() { return 0x5150; }
const game::MissileNetwork kBarbNetwork{&NetworkActive, &TakeProjectile, &TakeBarb, nullptr, &LocalPersona};

TEST_F(Projectiles, TheMissileCarriesThePayloadItsRecordNamesFirst) {
  console::test::RunOnEe([this] {
    tools::MissileRecordDef none;
    DefineMissile("plain", none);
    tools::MissileRecordDef trailing;
    trailing.attachments = {tools::CreatureAttachmentDef{}, tools::CreatureAttachmentDef{}};
    DefineMissile("trailing", trailing);
    tools::MissileRecordDef homing;
    homing.homing.emplace();
    DefineMissile("homer", homing);
    tools::MissileRecordDef sticky;
    sticky.sticky = tools::StickyPayloadDefinition{};
    DefineMissile("sticker", sticky);
    tools::MissileRecordDef guide;
    guide.guideLine = true;
    DefineMissile("wire", guide);
    tools::MissileRecordDef barb;
    barb.barbClass = "barbclass";
    DefineMissile("dart", barb);
    EXPECT_EQ(Of(Fire("plain", game::LaunchMode::kLocal))->GetPayload(), nullptr);
    vrk::Creature* trailed = Fire("trailing", game::LaunchMode::kLocal);
    ASSERT_NE(trailed, nullptr);
    int trails = 0;
    for (auto* t = dynamic_cast<vrk::CreatureTrail*>(trailed->GetComponent(vrk::kComponentTrails)); t != nullptr;
         t = t->GetNext())
      ++trails;
    EXPECT_EQ(trails, 2) << "the record's attachments are its trails";
    EXPECT_NE(dynamic_cast<game::HomingPayload*>(Of(Fire("homer", game::LaunchMode::kLocal))->GetPayload()), nullptr);
    EXPECT_NE(dynamic_cast<game::StickyPayload*>(Of(Fire("sticker", game::LaunchMode::kLocal))->GetPayload()), nullptr);
    EXPECT_NE(dynamic_cast<game::GuideLinePayload*>(Of(Fire("wire", game::LaunchMode::kLocal))->GetPayload()), nullptr);
    EXPECT_NE(dynamic_cast<game::BarbPayload*>(Of(Fire("dart", game::LaunchMode::kLocal))->GetPayload()), nullptr);
  });
}

class Allied : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::AllegianceQuery::kId) return false;
    m.Payload<game::AllegianceQuery>()->allegiance = 1;
    return true;
  }
};
vrk::Behavior* MakeAllied(vrk::Creature*) { return new Allied; }

TEST_F(Projectiles, AHomingMissileTakesTheNearestHostileInItsConeAndSteersAtIt) {
  console::test::RunOnEe([this] {
    tools::MissileRecordDef def;
    def.homing.emplace();
    def.homing->halfAngle = 0.5f;
    def.thrust = 0.0f;
    def.mover.weight = 2.2e6f;
    DefineMissile("homer", def);
    vrk::Creature* missile = Fire("homer", game::LaunchMode::kLocal);
    ASSERT_NE(missile, nullptr);
    auto* homing = dynamic_cast<game::HomingPayload*>(Of(missile)->GetPayload());
    ASSERT_NE(homing, nullptr);
    // Flying along +x from (0, 0, 10): a friend closest, a hostile ahead and
    // a little to the left, a nearer one behind and one far off the cone.
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("friend");
    setup.position = vrk::Vector4(50, 0, 10, 1);
    setup.region = region_.Get();
    setup.mainBehavior = &MakeAllied;
    vrk::Creature* ally = new vrk::Creature(setup);
    creatures_.push_back(ally);
    vrk::Creature* ahead = Place(&hits_[1], vrk::Vector4(200, 40, 10, 1));
    vrk::Creature* behind = Place(&hits_[1], vrk::Vector4(-60, 0, 10, 1));
    vrk::Creature* wide = Place(&hits_[1], vrk::Vector4(100, 150, 10, 1));
    for (vrk::Creature* c : {ally, ahead, behind, wide}) game::BroadcastGroups::Join(0, c);
    EXPECT_EQ(homing->GetTarget(), nullptr);
    Of(missile)->Update(0.01f);
    EXPECT_EQ(homing->GetTarget(), ahead) << "the first update runs a pulse at once";
    const vrk::Vector3 force = homing->GetSteeringForce();
    EXPECT_NEAR(force.x, 0.0f, 1.0f) << "at right angles to the flight";
    EXPECT_GT(force.y, 0.0f) << "toward the target";
    EXPECT_FALSE(homing->Acquires(behind));
    EXPECT_FALSE(homing->Acquires(wide));
  });
}

TEST_F(Projectiles, AGlancingHitRicochetsUntilTheBouncesRunOut) {
  console::test::RunOnEe([this] {
    tools::MissileRecordDef def;
    def.homing.emplace();
    def.homing->ricochetAngle = 60.0f;
    def.homing->maxBounces = 1;
    DefineMissile("skipper", def);
    // Flying along +x, a normal of x -0.45 is glancing at 60 degrees (the
    // cosine is at least -cos 60 = -0.5); one of x -0.9 is not.
    const vrk::Vector3 glancing(-0.45f, 0.0f, 0.893f);
    const vrk::Vector3 steep(-0.9f, 0.0f, 0.436f);
    auto hit = [](vrk::Creature* missile, const vrk::Vector3& normal) {
      game::MoverContact contact{};
      contact.point = vrk::Vector3(5, 0, 10);
      contact.normal = normal;
      game::MoverContacts contacts;
      contacts.contacts = &contact;
      contacts.count = 1;
      Of(missile)->ProcessContacts(contacts);
    };
    vrk::Creature* head_on = Fire("skipper", game::LaunchMode::kLocal);
    ASSERT_NE(head_on, nullptr);
    hit(head_on, steep);
    EXPECT_EQ(Of(head_on)->GetState(), game::Missile::kDetonated) << "a steep hit stops it";

    vrk::Creature* missile = Fire("skipper", game::LaunchMode::kLocal);
    ASSERT_NE(missile, nullptr);
    hit(missile, glancing);
    EXPECT_NE(Of(missile)->GetState(), game::Missile::kDetonated) << "the first glancing hit bounces";
    const vrk::Vector3 v = Of(missile)->GetMover()->GetVelocity();
    EXPECT_GT(glancing.x * v.x + glancing.z * v.z, 100.0f) << "the velocity's part along the normal is reversed";
    hit(missile, glancing);
    EXPECT_EQ(Of(missile)->GetState(), game::Missile::kDetonated) << "no bounces left";
  });
}

// A missile whose record asks for the vision marker is seen in vision mode.
TEST_F(Projectiles, TheRecordsVisionMarkerMarksTheMissile) {
  console::test::RunOnEe([this] {
    tools::MissileRecordDef marked;
    marked.visionMarker = 1;
    DefineMissile("marked", marked);
    DefineMissile("unmarked", tools::MissileRecordDef{});
    vrk::Creature* a = Fire("marked", game::LaunchMode::kLocal);
    vrk::Creature* b = Fire("unmarked", game::LaunchMode::kLocal);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->GetSecondFlags() & vrk::Creature::kVisionMarker, 0u);
    EXPECT_EQ(b->GetSecondFlags() & vrk::Creature::kVisionMarker, 0u);
  });
}

TEST_F(Projectiles, AGuideLineSteersOnlyOnceTheMotorBurns) {
  console::test::RunOnEe([this] {
    tools::MissileRecordDef def;
    def.guideLine = true;
    def.ignitionDelay = 0.05f;
    DefineMissile("wire", def);
    vrk::Creature* missile = Fire("wire", game::LaunchMode::kLocal);
    ASSERT_NE(missile, nullptr);
    auto* guide = dynamic_cast<game::GuideLinePayload*>(Of(missile)->GetPayload());
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(guide->IsActive());
    const vrk::Vector3 idle = guide->GetSteeringTorque();
    EXPECT_EQ(idle.y, 0.0f);
    EXPECT_EQ(idle.z, 0.0f);
    Of(missile)->Update(0.1f);
    EXPECT_TRUE(guide->IsActive());
    // The line runs 30 above the launch point: the missile, launched level
    // below it, has turned its nose up (its forward axis climbs).
    EXPECT_GT(Of(missile)->GetMover()->GetMatrix().m[0][2], 0.1f);
    EXPECT_LT(Of(missile)->GetMover()->GetAngularVelocity().y, 0.0f) << "a negative turn about y raises the nose";
  });
}

TEST_F(Projectiles, ABarbDartPlantsItsBarbOnlyWithANetworkedBarbToGive) {
  console::test::RunOnEe([this] {
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("planted"), &MakePlanted);
    tools::ClassTemplate planted;
    planted.behaviorType = "planted";
    ASSERT_NE(loader_.Class("barbclass", planted), nullptr);
    tools::MissileRecordDef def;
    def.barbClass = "barbclass";
    DefineMissile("dart", def);
    vrk::Creature* host = Place(&hits_[1], vrk::Vector4(5, 0, 10, 1));
    g_plantedCount = 0;
    vrk::Creature* alone = Fire("dart", game::LaunchMode::kIndependent);
    ASSERT_NE(alone, nullptr);
    Touch(alone, host);
    EXPECT_EQ(Of(alone)->GetState(), game::Missile::kDetonated);
    EXPECT_EQ(g_plantedCount, 0) << "no network game: the dart leaves nothing";

    game::SetMissileNetwork(&kBarbNetwork);
    g_networkActive = true;
    g_freeProjectile = 3;
    g_freeBarb = 9;
    vrk::Creature* dart = Fire("dart", game::LaunchMode::kPooled);
    ASSERT_NE(dart, nullptr);
    Touch(dart, host);
    ASSERT_EQ(g_plantedCount, 1);
    EXPECT_EQ(g_planted.host, host);
    EXPECT_EQ(g_planted.networkHandle, 9u);
    EXPECT_EQ(g_planted.sourceId, 0x5150) << "the barb carries the shooter's persona as its source";
    EXPECT_FLOAT_EQ(g_planted.stuckDirection.x, 1.0f) << "the contact normal, negated";
    EXPECT_EQ(g_planted.attachment.kind, game::AttachmentRecord::kParentNodeAlt);
    EXPECT_EQ(g_planted.attachment.parent.get(), host);
    g_networkActive = false;
  });
}

TEST_F(Projectiles, AHomingMissileWithAnAppearanceDelayStartsOutOfTheWorld) {
  console::test::RunOnEe([this] {
    tools::MissileRecordDef def;
    def.homing.emplace();
    def.homing->appearanceDelay = 0.15f;
    DefineMissile("ghost", def);
    vrk::Creature* missile = Fire("ghost", game::LaunchMode::kLocal);
    ASSERT_NE(missile, nullptr);
    EXPECT_TRUE(missile->IsOutOfWorld());
    Of(missile)->Update(0.1f);
    EXPECT_TRUE(missile->IsOutOfWorld()) << "0.1 s: not yet";
    Of(missile)->Update(0.1f);
    EXPECT_FALSE(missile->IsOutOfWorld()) << "back once the delay has passed";
  });
}

}  // namespace
