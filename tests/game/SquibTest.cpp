// Squibs: damage and push falling off from the centre to the radius, who is
// a victim, stuns, victims taken three a tick, detonating once, and the
// checks of the class record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "GameFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/Squib.h"
#include "game/objects/SendDamage.h"
#include "tools/SquibWriter.h"
#include "collision/ProbeAccelerator.h"
#include "game/core/GameTuneRecords.h"
#include "game/objects/Grenades.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/GrenadeWriter.h"
#include "tools/WeaponListWriter.h"
#include "world/creatures/LineOfSight.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/Region.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"

namespace {

struct Hits {
  std::vector<int32_t> sourceIds;
  std::vector<uint32_t> identities;
  std::vector<float> damage;
  std::vector<int32_t> types;
  std::vector<float> stuns;
  std::vector<vrk::Vector4> impulses;
  int flashes = 0;
  int facing = 0;
};

class Victim : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { hits_ = static_cast<Hits*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    switch (m.GetId()) {
      case game::DamageInfo::kId:
        hits_->damage.push_back(m.Payload<game::DamageInfo>()->amount);
        hits_->types.push_back(m.Payload<game::DamageInfo>()->type);
        hits_->sourceIds.push_back(m.Payload<game::DamageInfo>()->sourceId);
        hits_->identities.push_back(m.Payload<game::DamageInfo>()->networkIdentity);
        return true;
      case game::StunMessage::kId:
        hits_->stuns.push_back(m.Payload<game::StunMessage>()->seconds);
        return true;
      case game::Flash::kId:
        ++hits_->flashes;
        hits_->facing += m.Payload<game::Flash>()->facing;
        return true;
      case game::ImpulseMessage::kId:
        hits_->impulses.push_back(m.Payload<game::ImpulseMessage>()->impulse);
        return true;
      case game::PhysicalPropertiesQuery::kId:
        m.Payload<game::PhysicalPropertiesQuery>()->mass = 1000.0f;  // sqrt(1000 x 0.001) = 1
        return true;
      default:
        return false;
    }
  }

 private:
  Hits* hits_ = nullptr;
};

vrk::Behavior* MakeVictim(vrk::Creature*) { return new Victim; }

class Squibs : public gametest::GameTest {
 protected:
  vrk::Creature* Add(vrk::Creature* c) {
    creatures_.push_back(c);
    return c;
  }
  vrk::Creature* PlaceVictim(Hits& hits, float x) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("victim");
    setup.position = vrk::Vector4(x, 0, 0, 1);
    setup.mainBehavior = &MakeVictim;
    setup.parameters = &hits;
    vrk::Creature* c = Add(new vrk::Creature(setup));
    // The blast reaches a creature's bounds: put them x from the squib.
    vrk::Vector3 centre;
    float radius = 0.0f;
    c->GetBounds(centre, radius);
    c->SetPosition(vrk::Vector4(x + radius, 0, 0, 1));
    game::BroadcastGroups::Push(game::Squib::kBlastGroup, c);
    return c;
  }
  vrk::Creature* PlaceSquib(const tools::SquibRecordDef& def, vrk::Region* region = nullptr) {
    record_ = gametest::LoadRecord(tools::SquibRecord(def));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("squib");
    setup.region = region;
    setup.mainBehavior = game::FindObjectBehaviorFactory("squib");
    setup.classData = record_->GetData();
    setup.classDataExtent = vrk::RecordExtent(record_.Get());
    return Add(new vrk::Creature(setup));
  }
  static game::Squib* Of(vrk::Creature* c) { return static_cast<game::Squib*>(c->GetMainBehavior()); }
  static void Tick(vrk::Creature* squib, float dt = 0.1f) { Of(squib)->Update(dt); }
  void Clear() override {
    vrk::SetActiveCameraCreature(nullptr);
    game::SetSquibServices(nullptr);
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    record_ = nullptr;
  }
  std::vector<vrk::Creature*> creatures_;
  vrk::RefPtr<vrk::TuneData> record_;
};

TEST_F(Squibs, DamageAndPushFallOffFromTheCentreToTheRadius) {
  console::test::RunOnEe([this] {
    tools::SquibRecordDef def;
    def.damageKind = 1;  // every victim in the first tick
    def.maximumDamage = 100.0f;
    def.minimumDamage = 20.0f;
    def.maximumPush = 3.0f;
    def.minimumPush = 1.0f;
    def.radius = 100.0f;
    vrk::Creature* squib = PlaceSquib(def);
    ASSERT_NE(Of(squib)->GetClassRecord(), nullptr);
    struct Case {
      float distance;
      float damage;  // -1: not hit
      float push;
    };
    const Case cases[] = {{0.0f, 100.0f, 3.0f}, {50.0f, 60.0f, 2.0f}, {100.0f, 20.0f, 1.0f}, {100.01f, -1.0f, 0.0f}};
    Hits hits[4];
    for (int i = 0; i < 4; ++i) PlaceVictim(hits[i], cases[i].distance);
    game::Squib::Detonate(squib);
    EXPECT_EQ(Of(squib)->GetVictimCount(), 3) << "at most the radius away";
    Tick(squib);  // sound and notices
    Tick(squib);  // the blast
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(cases[i].distance);
      if (cases[i].damage < 0.0f) {
        EXPECT_TRUE(hits[i].damage.empty());
        EXPECT_TRUE(hits[i].impulses.empty());
        continue;
      }
      ASSERT_EQ(hits[i].damage.size(), 1u);
      EXPECT_FLOAT_EQ(hits[i].damage[0], cases[i].damage);
      EXPECT_EQ(hits[i].types[0], game::kDamageElectroMagnetic) << "kind 1 sends type 7";
      if (cases[i].distance > 0.0f) {
        ASSERT_EQ(hits[i].impulses.size(), 1u);
        EXPECT_NEAR(hits[i].impulses[0].x, cases[i].push * 1000.0f, 0.5f) << "away from the squib";
      }
    }
  });
}

TEST_F(Squibs, RadiusZeroDealsNothingAndABusySquibIgnoresDetonation) {
  console::test::RunOnEe([this] {
    tools::SquibRecordDef def;
    def.damageKind = 1;
    def.maximumPush = 5.0f;
    def.radius = 0.0f;
    vrk::Creature* squib = PlaceSquib(def);
    Hits touching, near;
    PlaceVictim(touching, 0.0f);
    PlaceVictim(near, 1.0f);
    game::Squib::Detonate(squib);
    EXPECT_EQ(Of(squib)->GetVictimCount(), 1) << "only what touches it";
    EXPECT_EQ(Of(squib)->GetState(), game::Squib::kDetonating);
    game::Squib::Detonate(squib);
    EXPECT_EQ(Of(squib)->GetVictimCount(), 1) << "a second detonation does nothing";
    for (int i = 0; i < 3; ++i) Tick(squib);
    EXPECT_TRUE(touching.damage.empty());
    EXPECT_TRUE(touching.impulses.empty());
    EXPECT_TRUE(near.damage.empty());
    EXPECT_EQ(Of(squib)->GetVictimCount(), 0);
  });
}

TEST_F(Squibs, StunsAndDamageKindsTakeVictimsThreeATick) {
  console::test::RunOnEe([this] {
    EXPECT_EQ(game::SquibDamageType(0), 3);
    EXPECT_EQ(game::SquibDamageType(6), 5);
    EXPECT_EQ(game::SquibDamageType(2), -1) << "stun";
    EXPECT_EQ(game::SquibDamageType(7), -1);
    tools::SquibRecordDef def;
    def.damageKind = 2;
    def.maximumDamage = 4.0f;
    def.minimumDamage = 2.0f;
    def.radius = 100.0f;
    vrk::Creature* squib = PlaceSquib(def);
    Hits hits[5];
    for (int i = 0; i < 5; ++i) PlaceVictim(hits[i], 10.0f * static_cast<float>(i + 1));
    // A camera behind the squib looking along +x sees the flash.
    vrk::CreatureSetup cameraSetup;
    cameraSetup.name = vrk::Symbol("camera");
    cameraSetup.position = vrk::Vector4(-100, 0, 0, 1);
    vrk::Creature* camera = Add(new vrk::Creature(cameraSetup));
    vrk::SetActiveCameraCreature(camera);
    game::Squib::Detonate(squib);
    ASSERT_EQ(Of(squib)->GetVictimCount(), 5);
    Tick(squib);
    Tick(squib);
    EXPECT_EQ(Of(squib)->GetVictimCount(), 2) << "three taken in the first running tick";
    Tick(squib);
    EXPECT_EQ(Of(squib)->GetVictimCount(), 0);
    int stunned = 0;
    for (const Hits& h : hits) {
      EXPECT_TRUE(h.damage.empty()) << "a stun sends no damage";
      stunned += static_cast<int>(h.stuns.size());
      EXPECT_EQ(h.flashes, static_cast<int>(h.stuns.size()));
      EXPECT_EQ(h.facing, h.flashes) << "the camera faces the squib";
    }
    // Victims hidden from the squib are passed over; without a collision
    // world every line is clear.
    EXPECT_EQ(stunned, 5);
    vrk::SetActiveCameraCreature(nullptr);
  });
}

TEST_F(Squibs, ClassRecordsAreCheckedBeforeUse) {
  console::test::RunOnEe([] {
    tools::SquibRecordDef def;
    def.sound = "boom";
    def.debris = {{"rubble", 3}};
    tools::EffectRecordDef smoke;
    smoke.delay = 0.5f;
    smoke.name = "smoke";
    def.timedEffects = {smoke};
    const tools::TuneRecord good = tools::SquibRecord(def);
    vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(good);
    const game::SquibClassRecord* r =
        game::CheckSquibClassRecord(record->GetData(), vrk::RecordExtent(record.Get()), "test");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->debris.get()[0].className.get(), "rubble");
    EXPECT_STREQ(r->timedEffects.get()[0].name.get(), "smoke");
    struct Fault {
      const char* what;
      uint32_t offset;
      uint32_t value;
    };
    for (const Fault& f : {Fault{"debris count", 36, 4000}, Fault{"negative effect count", 84, 0xFFFFFFFFu},
                           Fault{"sound name outside", 24, 0x10}}) {
      tools::TuneRecord bad = good;
      std::erase_if(bad.relocations, [&f](const tools::TuneRelocation& rel) { return rel.slot == f.offset; });
      for (int b = 0; b < 4; ++b) bad.data[f.offset + b] = static_cast<uint8_t>(f.value >> (8 * b));
      vrk::RefPtr<vrk::TuneData> wild = gametest::LoadRecord(bad);
      EXPECT_EQ(game::CheckSquibClassRecord(wild->GetData(), vrk::RecordExtent(wild.Get()), "test"), nullptr) << f.what;
    }
  });
}

TEST_F(Squibs, SpawnedSquibsCarryTheirSpawnerAndContextAndClassesTellTheirRadius) {
  console::test::RunOnEe([this] {
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("squib"), &game::SquibFactory);
    tools::SquibRecordDef def;
    def.damageKind = 0;
    def.maximumDamage = 50.0f;
    def.minimumDamage = 50.0f;
    def.radius = 80.0f;
    loader_.held.emplace_back(gametest::ReadNamed("bigboom", tools::SquibRecord(def)));
    tools::ClassTemplate squibClass;
    squibClass.behaviorType = "squib";
    ASSERT_NE(loader_.Class("bigboom", squibClass), nullptr);
    tools::ClassTemplate crateClass;
    crateClass.behaviorType = "donothing";
    loader_.Class("crate", crateClass);
    EXPECT_FLOAT_EQ(game::GetBlastRadiusOfClass("bigboom"), 80.0f);
    EXPECT_EQ(game::GetBlastRadiusOfClass("crate"), 0.0f);
    EXPECT_EQ(game::GetBlastRadiusOfClass("nothing"), 0.0f);

    Hits hits;
    PlaceVictim(hits, 10.0f);
    Hits thrower;
    vrk::Creature* instigator = PlaceVictim(thrower, 5000.0f);
    auto* context = new game::GameCallback(nullptr, 55, 0);  // the holder's reference
    context->AddRef();                                        // the test's
    game::GameCallback* holder = context;
    const int32_t sourceRecord[2] = {0, 1234};
    EXPECT_EQ(game::SpawnSquib(nullptr, "crate", vrk::Vector3(), vrk::Vector3(), instigator, sourceRecord, nullptr,
                               nullptr, &holder, 0),
              nullptr)
        << "not a squib class";
    EXPECT_EQ(context->GetReferenceCount(), 2);
    vrk::Creature* squib = game::SpawnAndDetonateSquib(nullptr, "bigboom", vrk::Vector3(), vrk::Vector3(), instigator,
                                                       sourceRecord, nullptr, nullptr, &holder, 1);
    ASSERT_NE(squib, nullptr);
    Add(squib);
    EXPECT_EQ(holder, nullptr) << "the caller's reference is taken over";
    EXPECT_EQ(context->GetReferenceCount(), 3) << "the test's, the parameters' and the squib's";
    EXPECT_EQ(Of(squib)->GetState(), game::Squib::kDetonating);
    Tick(squib);
    Tick(squib);
    ASSERT_EQ(hits.damage.size(), 1u);
    EXPECT_FLOAT_EQ(hits.damage[0], 50.0f);
    EXPECT_EQ(hits.types[0], game::kDamageFrag) << "kind 0 sends type 3";
    EXPECT_EQ(hits.sourceIds[0], 55) << "the blast context's argument";
    EXPECT_EQ(hits.identities[0], 1234u) << "the second word of the source record";
    creatures_.pop_back();
    delete squib;
    EXPECT_EQ(context->GetReferenceCount(), 1);
    context->Release();
  });
}

TEST_F(Squibs, AFreeSquibDeletesItselfOnceItsEffectsAreThroughAndASecondHasRun) {
  console::test::RunOnEe([this] {
    tools::SquibRecordDef def;
    tools::EffectRecordDef late;
    late.delay = 1.5f;
    late.name = "afterglow";
    def.timedEffects = {late};
    vrk::Creature* squib = PlaceSquib(def);
    const vrk::WeakRef ref = squib->GetWeakRef();
    game::Squib::Detonate(squib);
    Tick(squib, 0.0f);  // the first tick after detonation
    for (int i = 0; i < 14; ++i) Tick(squib, 0.1f);
    EXPECT_EQ(Of(squib)->GetState(), game::Squib::kRunning) << "1.4 s: its last effect starts at 1.5 s";
    Tick(squib, 0.1f);
    EXPECT_EQ(Of(squib)->GetState(), game::Squib::kFinished);
    creatures_.erase(std::find(creatures_.begin(), creatures_.end(), squib));
    vrk::DeletePendingCreatures();
    EXPECT_EQ(ref.Get<vrk::Creature>(), nullptr) << "queued for deletion";
  });
}

struct Started {
  int flashes = 0, decals = 0;
  float flashDuration = 0.0f;
  std::string decal;
  std::vector<std::pair<std::string, int32_t>> debris;
  std::vector<game::GameEvent> events;
} g_started;

class EventWitness : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::GameEvent::kId) return false;
    game::GameEvent copy;
    copy.category = m.Payload<game::GameEvent>()->category;
    copy.kind = m.Payload<game::GameEvent>()->kind;
    copy.creature = m.Payload<game::GameEvent>()->creature;
    g_started.events.push_back(copy);
    return true;
  }
};
vrk::Behavior* MakeEventWitness(vrk::Creature*) { return new EventWitness; }

TEST_F(Squibs, DetonationAnnouncesItselfAndStartsItsFlashDecalAndDebrisOnce) {
  console::test::RunOnEe([this] {
    g_started = Started();
    game::SquibServices services;
    services.flash = [](const vrk::Vector3&, const vrk::Vector3&, const game::SquibFlash& block) {
      ++g_started.flashes;
      g_started.flashDuration = block.duration;
    };
    services.decal = [](const vrk::Vector3&, const vrk::Vector3&, const game::SquibDecal& block, const vrk::RecordExtent&) {
      ++g_started.decals;
      g_started.decal = block.texture.get();
    };
    services.spawnDebris = [](const char* name, vrk::Creature*, int32_t index, int32_t count) {
      g_started.debris.emplace_back(name, index * 10 + count);
    };
    game::SetSquibServices(&services);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("listener");
    setup.mainBehavior = &MakeEventWitness;
    vrk::Creature* listener = Add(new vrk::Creature(setup));
    game::BroadcastGroups::Join(game::BroadcastGroups::kGameEvents, listener);

    tools::SquibRecordDef def;
    def.noiseKind = 1;
    def.flash = {1, 1, 1, 2.0f, 0.25f, 5.0f};
    def.decal = "scorch";
    def.decalEnable = 1;
    def.debris = {{"rubble", 3}, {"", 2}};
    vrk::Creature* squib = PlaceSquib(def);
    game::Squib::Detonate(squib);
    for (int i = 0; i < 4; ++i) Tick(squib);
    EXPECT_EQ(g_started.flashes, 1);
    EXPECT_FLOAT_EQ(g_started.flashDuration, 0.25f);
    EXPECT_EQ(g_started.decals, 1);
    EXPECT_EQ(g_started.decal, "scorch");
    const std::vector<std::pair<std::string, int32_t>> debris = {{"rubble", 3}, {"rubble", 13}, {"rubble", 23}};
    EXPECT_EQ(g_started.debris, debris) << "indices 0 to 2 of 3; an entry without a class spawns nothing";
    ASSERT_EQ(g_started.events.size(), 1u);
    EXPECT_EQ(g_started.events[0].kind, 0x1a) << "noise kind 1";
    EXPECT_EQ(g_started.events[0].category, 20) << "a placed squib is its own instigator and answers nothing";
    EXPECT_EQ(g_started.events[0].creature.Get<vrk::Creature>(), squib);
    game::SetSquibServices(nullptr);
  });
}

TEST_F(Squibs, ASquibOwnedByARegionFallsDormantAndCanGoOffAgain) {
  console::test::RunOnEe([this] {
    vrk::RefPtr<vrk::Region> yard(new vrk::Region(vrk::Symbol("yard")));
    tools::SquibRecordDef def;
    def.damageKind = 1;
    def.maximumDamage = 10.0f;
    def.minimumDamage = 10.0f;
    Hits hits;
    PlaceVictim(hits, 5.0f);
    vrk::Creature* squib = PlaceSquib(def, yard.Get());
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      game::Squib::Detonate(squib);
      EXPECT_EQ(Of(squib)->GetState(), game::Squib::kDetonating);
      Tick(squib);
      Tick(squib);
      EXPECT_EQ(Of(squib)->GetState(), game::Squib::kDormant) << "back to sleep once the blast is through";
      EXPECT_EQ(hits.damage.size(), static_cast<size_t>(round));
    }
    Clear();  // the creatures go before their region
  });
}

// A squib aims and looks from 6 units above its origin, and runs its line
// tests through a probe of its own only while victims remain.
TEST_F(Squibs, ASquibLooksFromItsAimPointThroughItsOwnProbe) {
  console::test::RunOnEe([this] {
    tools::SquibRecordDef def;
    def.maximumDamage = 10.0f;
    def.radius = 100.0f;
    vrk::Creature* squib = PlaceSquib(def);
    squib->SetPosition(vrk::Vector4(5, 6, 7, 1));
    for (int index : {0, 1, 2}) {
      vrk::Vector3 aim;
      vrk::GetMotionVector(aim, squib, index);
      EXPECT_FLOAT_EQ(aim.z, 13.0f) << index;
      EXPECT_FLOAT_EQ(aim.x, 5.0f) << index;
    }
    Hits hits[4];
    for (int i = 0; i < 4; ++i) PlaceVictim(hits[i], 10.0f + i);
    game::Squib::Detonate(squib);
    EXPECT_EQ(Of(squib)->GetProbe(), nullptr);
    Tick(squib);
    EXPECT_NE(Of(squib)->GetProbe(), nullptr) << "made with the blast";
    Tick(squib);
    EXPECT_NE(Of(squib)->GetProbe(), nullptr) << "one victim is left";
    Tick(squib);
    EXPECT_EQ(Of(squib)->GetProbe(), nullptr) << "no victims left";
    for (const Hits& h : hits) EXPECT_EQ(h.damage.size(), 1u);
  });
}

// When the flash-bang's record carries a facing angle, its cosine decides
// the facing byte whatever the camera looks at; without one there is no
// camera here and nobody faces the flash.
TEST_F(Squibs, TheFlashBangsAngleDecidesWhoFacesTheFlash) {
  console::test::RunOnEe([this] {
    tools::SquibRecordDef def;
    def.damageKind = 2;
    def.maximumDamage = 3.0f;
    def.minimumDamage = 3.0f;
    def.radius = 100.0f;
    struct Case {
      float angle;  // degrees; below 0: no angle record
      int facing;
    };
    for (const Case& c : {Case{-1.0f, 0}, Case{30.0f, 1}, Case{60.0f, 0}}) {
      SCOPED_TRACE(c.angle);
      GunAmmoList::Release();
      if (c.angle >= 0.0f) {
        tools::WeaponDefinition flashBang;
        flashBang.id = game::kFlashBangWeaponId;
        tools::WeaponSubRecord angle;
        angle.size = 4;
        angle.floats[0] = c.angle;
        flashBang.subRecords[game::WeaponRecordOffset::kFlashRecord] = angle;
        loader_.held.emplace_back(gametest::ReadNamed("gunammolist_net", tools::WeaponListRecord({flashBang})));
        GunAmmoList::Load();
      }
      Hits hits;
      PlaceVictim(hits, 10.0f);
      vrk::Creature* squib = PlaceSquib(def);
      game::Squib::Detonate(squib);
      Tick(squib);
      Tick(squib);
      EXPECT_EQ(hits.flashes, 1);
      EXPECT_EQ(hits.facing, c.facing);
      Clear();
      GunAmmoList::Release();
      if (c.angle >= 0.0f) loader_.held.pop_back();  // the next case names its own list
    }
  });
}

// A gas cloud class spawns like a squib, with the instigator, source id and
// context in its own creation record, and tells its radius as a blast's.
TEST_F(Squibs, GasCloudClassesSpawnThroughTheSquibCalls) {
  console::test::RunOnEe([this] {
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("gascloud"), &game::GasCloudFactory);
    tools::GasCloudRecordDef gas;
    gas.radius = 70.0f;
    loader_.held.emplace_back(gametest::ReadNamed("nerve", tools::GasCloudRecord(gas)));
    tools::ClassTemplate cloudClass;
    cloudClass.behaviorType = "gascloud";
    ASSERT_NE(loader_.Class("nerve", cloudClass), nullptr);
    EXPECT_FLOAT_EQ(game::GetBlastRadiusOfClass("nerve"), 70.0f);

    Hits thrower, victim;
    vrk::Creature* instigator = PlaceVictim(thrower, 5000.0f);
    vrk::Creature* inside = PlaceVictim(victim, 10.0f);
    game::BroadcastGroups::Join(game::GasCloud::kVictimGroup, inside);
    auto* context = new game::GameCallback(nullptr, 77, 0);
    context->AddRef();
    game::GameCallback* holder = context;
    const int32_t sourceRecord[2] = {0, 4321};
    vrk::Creature* cloud = game::SpawnAndDetonateSquib(nullptr, "nerve", vrk::Vector3(), vrk::Vector3(), instigator,
                                                       sourceRecord, nullptr, nullptr, &holder, 0);
    ASSERT_NE(cloud, nullptr);
    Add(cloud);
    EXPECT_EQ(holder, nullptr);
    auto* behaviour = dynamic_cast<game::GasCloud*>(cloud->GetMainBehavior());
    ASSERT_NE(behaviour, nullptr);
    behaviour->Update(0.5f);
    ASSERT_EQ(victim.damage.size(), 1u);
    EXPECT_EQ(victim.identities[0], 4321u) << "the source id is the persona credited";
    EXPECT_EQ(victim.sourceIds[0], 77) << "the context travels with the damage";
    creatures_.pop_back();
    delete cloud;
    EXPECT_EQ(context->GetReferenceCount(), 1);
    context->Release();
  });
}

}  // namespace
