// Grenades and gas clouds: going off once whatever asks, the owner's touch
// held back for a quarter second of fuse, the warning's velocity estimate,
// gas clouds that end with their lifetime and hurt only what is inside,
// and the checks of both records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GameFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/Grenades.h"
#include "game/objects/Sticky.h"
#include "game/objects/Missiles.h"
#include "tests/world/TestSounds.h"
#include "tools/ClassTemplateWriter.h"
#include "game/objects/SendDamage.h"
#include "tools/GrenadeWriter.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "game/objects/Damageable.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/Movers.h"
#include "game/objects/PhysicalObjects.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace {

struct Seen {
  int goneOff = 0;
  std::vector<float> damage;
  std::vector<int32_t> types;
  std::vector<float> stuns;
  int warnings = 0;
  vrk::Vector4 warnedVelocity;
};

class Witness : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { seen_ = static_cast<Seen*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    switch (m.GetId()) {
      case game::GoneOffNotice::kId:
        ++seen_->goneOff;
        return true;
      case game::DamageInfo::kId:
        seen_->damage.push_back(m.Payload<game::DamageInfo>()->amount);
        seen_->types.push_back(m.Payload<game::DamageInfo>()->type);
        return true;
      case game::StunMessage::kId:
        seen_->stuns.push_back(m.Payload<game::StunMessage>()->seconds);
        return true;
      case game::GrenadeThreatQuery::kId:
        m.Payload<game::GrenadeThreatQuery>()->reaction = 1;
        return true;
      case game::GrenadeWarningNotice::kId:
        ++seen_->warnings;
        seen_->warnedVelocity = m.Payload<game::GrenadeWarningNotice>()->velocity;
        return true;
      default:
        return false;
    }
  }

 private:
  Seen* seen_ = nullptr;
};
vrk::Behavior* MakeWitness(vrk::Creature*) { return new Witness; }
// A player avatar, as far as the touch test can tell.
class Avatar : public Witness {};
vrk::Behavior* MakeAvatar(vrk::Creature*) { return new Avatar; }

// A sound whose instances play until stopped.
using LoopSound = testsupport::CountedSound;

bool g_networkActive = false;
uint32_t g_freeProjectile = 0;
bool NetworkActive() { return g_networkActive; }
uint32_t TakeProjectile() { return g_freeProjectile; }
const game::MissileNetwork kNetwork{&NetworkActive, &TakeProjectile};

class Grenades : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe(
        [] { vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("playeravatar"), &MakeAvatar); });
  }
  void Clear() override {
    game::SetMissileNetwork(nullptr);
    // Those queued for deletion go with the queue.
    for (vrk::Creature* c : creatures_) {
      if ((c->GetStateWord() & (1u << 27)) == 0) delete c;
    }
    vrk::DeletePendingCreatures();
    creatures_.clear();
    tunes_.clear();
  }
  vrk::Creature* Place(vrk::BehaviorFactory behaviour, Seen* seen, const vrk::Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("someone");
    setup.position = at;
    setup.mainBehavior = behaviour;
    setup.parameters = seen;
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }
  vrk::Creature* Make(vrk::BehaviorFactory behaviour, const tools::TuneRecord& record, const vrk::Vector4& at) {
    tunes_.push_back(gametest::LoadRecord(record));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("thrown");
    setup.position = at;
    setup.mainBehavior = behaviour;
    setup.classData = tunes_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(tunes_.back().Get());
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }
  vrk::Creature* Throw(const tools::GrenadeRecordDef& def, vrk::Creature* owner) {
    vrk::Creature* g = Make(&game::GrenadeFactory, tools::GrenadeRecord(def), vrk::Vector4(0, 0, 0, 1));
    game::OwnerNotice notice;
    notice.owner = owner;
    EXPECT_TRUE(game::SendGameMessage(g, notice));
    return g;
  }
  static game::Grenade* Of(vrk::Creature* c) { return static_cast<game::Grenade*>(c->GetMainBehavior()); }
  static game::GasCloud* CloudOf(vrk::Creature* c) { return static_cast<game::GasCloud*>(c->GetMainBehavior()); }
  static void Touch(vrk::Creature* grenade, vrk::Creature* partner) {
    game::MoverContact contact{};
    contact.partner = partner;
    game::MoverContacts contacts;
    contacts.contacts = &contact;
    contacts.count = 1;
    Of(grenade)->ProcessContacts(contacts);
  }

  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> tunes_;
};

TEST_F(Grenades, AGrenadeThatHasGoneOffNeverGoesOffAgain) {
  console::test::RunOnEe([this] {
    Seen owner;
    vrk::Creature* thrower = Place(&MakeAvatar, &owner, vrk::Vector4(500, 0, 0, 1));
    tools::GrenadeRecordDef def;
    def.type = 1;  // hurts itself to death; the creature stays
    def.fuseTime = 0.5f;
    def.goOffOnContact = 1;
    def.touchSetsOff = 1;
    vrk::Creature* g = Throw(def, thrower);
    for (int i = 0; i < 10; ++i) Of(g)->Update(0.1f);  // the fuse
    EXPECT_TRUE(Of(g)->HasGoneOff());
    Touch(g, thrower);  // contact and touch
    game::Trigger trigger;
    game::SendGameMessage(g, trigger);
    Of(g)->Explode();
    EXPECT_EQ(owner.goneOff, 1);
  });
}

TEST_F(Grenades, TheOwnersTouchSetsItOffOnlyAfterAQuarterSecondOfFuse) {
  console::test::RunOnEe([this] {
    Seen owner, stranger, crate;
    vrk::Creature* thrower = Place(&MakeAvatar, &owner, vrk::Vector4(500, 0, 0, 1));
    vrk::Creature* other = Place(&MakeAvatar, &stranger, vrk::Vector4(600, 0, 0, 1));
    vrk::Creature* box = Place(&MakeWitness, &crate, vrk::Vector4(700, 0, 0, 1));
    tools::GrenadeRecordDef def;
    def.type = 1;
    def.fuseTime = 5.0f;
    def.touchSetsOff = 1;
    vrk::Creature* g = Throw(def, thrower);
    Touch(g, thrower);
    Of(g)->Update(0.25f);
    Touch(g, thrower);  // exactly 0.25 s: not yet
    Touch(g, box);      // not an avatar, vehicle or assault base
    EXPECT_FALSE(Of(g)->HasGoneOff());
    Of(g)->Update(0.01f);
    Touch(g, thrower);
    EXPECT_TRUE(Of(g)->HasGoneOff());
    // Anyone else's touch counts at once.
    vrk::Creature* second = Throw(def, thrower);
    Touch(second, other);
    EXPECT_TRUE(Of(second)->HasGoneOff());
  });
}

TEST_F(Grenades, TheWarningEstimatesTheVelocityOverTheLastTick) {
  struct Case {
    float dt;
    bool estimate;
    float vx;
  };
  const Case cases[] = {{0.0f, false, 0.0f}, {-0.1f, false, 0.0f}, {0.1f, true, 100.0f}, {0.5f, true, 20.0f}};
  for (const Case& c : cases) {
    vrk::Vector3 v;
    EXPECT_EQ(game::EstimateVelocity(vrk::Vector3(10, 0, 0), vrk::Vector3(0, 0, 0), c.dt, v), c.estimate) << c.dt;
    if (c.estimate) {
      EXPECT_FLOAT_EQ(v.x, c.vx);
    }
  }
  console::test::RunOnEe([this] {
    Seen bystander, owner;
    vrk::Creature* thrower = Place(&MakeAvatar, &owner, vrk::Vector4(-500, 0, 0, 1));
    vrk::Creature* near = Place(&MakeWitness, &bystander, vrk::Vector4(50, 0, 0, 1));
    game::BroadcastGroups::Join(0, near);
    tools::GrenadeRecordDef def;
    def.type = 0;
    def.fuseTime = 0.0f;
    vrk::Creature* g = Throw(def, thrower);
    game::IncomingGrenadeWarning warning;
    game::SendGameMessage(g, warning);
    EXPECT_EQ(warning.warned, 0) << "no tick yet: no estimate";
    Of(g)->Update(0.1f);
    g->SetPosition(vrk::Vector4(5, 0, 0, 1));  // 50 units a second: still flying
    game::SendGameMessage(g, warning);
    EXPECT_EQ(warning.warned, 0) << "a grenade in flight may land anywhere";
    EXPECT_FALSE(Of(g)->HasWarned());
    Of(g)->Update(0.1f);
    g->SetPosition(vrk::Vector4(6, 0, 0, 1));  // 10 units a second: coming to rest
    game::SendGameMessage(g, warning);
    EXPECT_EQ(warning.warned, 1);
    EXPECT_TRUE(Of(g)->HasWarned());
    ASSERT_EQ(bystander.warnings, 1);
    EXPECT_FLOAT_EQ(bystander.warnedVelocity.x, 10.0f);
    game::SendGameMessage(g, warning);
    EXPECT_EQ(bystander.warnings, 1) << "one warning per grenade";
  });
}

TEST_F(Grenades, GasCloudsEndWithTheirLifetimeAndHurtWhatIsInside) {
  console::test::RunOnEe([this] {
    tools::GasCloudRecordDef def;
    def.lifetime = 0.0f;
    vrk::Creature* brief = Make(&game::GasCloudFactory, tools::GasCloudRecord(def), vrk::Vector4(0, 0, 0, 1));
    EXPECT_FALSE(CloudOf(brief)->IsGone());
    CloudOf(brief)->Update(1.0f / 30.0f);
    EXPECT_TRUE(CloudOf(brief)->IsGone());

    def.lifetime = 2.0f;
    def.radius = 100.0f;
    def.top = 50.0f;
    def.bottom = -10.0f;
    def.stunPerSecond = 1.0f;
    def.damagePerSecond = 10.0f;
    vrk::Creature* cloud = Make(&game::GasCloudFactory, tools::GasCloudRecord(def), vrk::Vector4(0, 0, 0, 1));
    struct Case {
      vrk::Vector3 p;
      bool inside;
    };
    const Case cases[] = {{vrk::Vector3(99, 0, 0), true},   {vrk::Vector3(100, 0, 0), false},
                          {vrk::Vector3(0, -50, 50), true}, {vrk::Vector3(0, 50, -10), true},
                          {vrk::Vector3(0, 0, 50.5f), false}, {vrk::Vector3(-30, -30, -10.5f), false}};
    for (const Case& c : cases) EXPECT_EQ(CloudOf(cloud)->IsInside(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    Seen in, out;
    game::BroadcastGroups::Join(0, Place(&MakeWitness, &in, vrk::Vector4(20, 20, 0, 1)));
    game::BroadcastGroups::Join(0, Place(&MakeWitness, &out, vrk::Vector4(20, 0, 80, 1)));
    CloudOf(cloud)->Update(0.5f);
    ASSERT_EQ(in.damage.size(), 1u);
    EXPECT_FLOAT_EQ(in.damage[0], 5.0f);
    EXPECT_EQ(in.types[0], 9);
    ASSERT_EQ(in.stuns.size(), 1u);
    EXPECT_FLOAT_EQ(in.stuns[0], 1.01f * 0.5f);
    EXPECT_TRUE(out.damage.empty());
    CloudOf(cloud)->Update(1.5f);
    EXPECT_TRUE(CloudOf(cloud)->IsGone());
    EXPECT_EQ(in.damage.size(), 1u);
  });
}

TEST_F(Grenades, ThrowingNeedsAPooledProjectileOnlyInANetworkGame) {
  console::test::RunOnEe([this] {
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("grenade"), &game::GrenadeFactory);
    tools::GrenadeRecordDef def;
    def.type = 1;
    loader_.held.emplace_back(gametest::ReadNamed("frag", tools::GrenadeRecord(def)));
    tools::ClassTemplate t;
    t.behaviorType = "grenade";
    ASSERT_NE(loader_.Class("frag", t), nullptr);
    Seen seen;
    vrk::Creature* thrower = Place(&MakeAvatar, &seen, vrk::Vector4(0, 0, 0, 1));
    const vrk::Vector3 velocity(0, 100, 100);
    vrk::Creature* local = game::SpawnGrenade(thrower, "frag", vrk::Vector3(0, 0, 10), velocity);
    ASSERT_NE(local, nullptr) << "outside a network game no pooled projectile is needed";
    creatures_.push_back(local);
    EXPECT_STREQ(local->GetName().GetText(), "grenade from someone");
    EXPECT_NEAR(local->GetOrientation().z, 3.14159265f / 2.0f, 1e-5f);
    EXPECT_NEAR(local->GetOrientation().y, -3.14159265f / 4.0f, 1e-5f);
    game::SetMissileNetwork(&kNetwork);
    g_networkActive = true;
    g_freeProjectile = 0;
    EXPECT_EQ(game::SpawnGrenade(thrower, "frag", vrk::Vector3(), velocity), nullptr);
    g_freeProjectile = 3;
    vrk::Creature* pooled = game::SpawnGrenade(nullptr, "frag", vrk::Vector3(), velocity);
    ASSERT_NE(pooled, nullptr);
    creatures_.push_back(pooled);
    EXPECT_STREQ(pooled->GetName().GetText(), "birthed grenade");
    g_networkActive = false;
  });
}

TEST_F(Grenades, RecordsAreCheckedBeforeUse) {
  console::test::RunOnEe([] {
    tools::GrenadeRecordDef def;
    def.explosionClass = "boom";
    tools::BehaviorFxDescDef spark;
    spark.beams = {"spark"};
    def.effects = {spark};
    tools::TuneRecord good = tools::GrenadeRecord(def);
    vrk::RefPtr<vrk::TuneData> tune = gametest::LoadRecord(good);
    EXPECT_NE(game::CheckGrenadeParameters(tune->GetData(), vrk::RecordExtent(tune.Get()), "test"), nullptr);
    tools::TuneRecord bad = good;
    const int32_t count = 90;
    std::memcpy(&bad.data[200], &count, 4);  // more variants than the data holds
    tune = gametest::LoadRecord(bad);
    EXPECT_EQ(game::CheckGrenadeParameters(tune->GetData(), vrk::RecordExtent(tune.Get()), "test"), nullptr);
    tools::TuneRecord cloud = tools::GasCloudRecord({});
    cloud.data.resize(40);
    tune = gametest::LoadRecord(cloud);
    EXPECT_EQ(game::CheckGasCloudParameters(tune->GetData(), vrk::RecordExtent(tune.Get()), "test"), nullptr);
  });
}

// The grenade moves by its physical body, which takes the pushes the
// grenade itself refuses; sticking takes the body away and holds the
// grenade where it touched.
TEST_F(Grenades, ABodyMovesTheGrenadeUntilItSticks) {
  console::test::RunOnEe([this] {
    tools::GrenadeRecordDef def;
    def.body = tools::MoverParametersDef{};
    def.damageable = true;
    def.stick = 1;
    def.attachments = {tools::CreatureAttachmentDef{}, tools::CreatureAttachmentDef{}};
    vrk::Creature* g = Make(&game::GrenadeFactory, tools::GrenadeRecord(def), vrk::Vector4(0, 0, 100, 1));
    auto* body = static_cast<game::PhysOb*>(Of(g)->Added(&game::PhysObFactory));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->GetMover(), nullptr);
    EXPECT_NE(Of(g)->Added(&game::DamageableFactory), nullptr);
    const auto* trails = g->GetComponent(vrk::kComponentTrails);
    EXPECT_NE(trails, nullptr) << "the record's attachments";
    game::PhysicalPropertiesQuery mass;
    EXPECT_TRUE(game::SendGameMessage(g, mass));
    EXPECT_FLOAT_EQ(mass.mass, 10.0f);
    game::AllowPush refuse;
    game::SendGameMessage(g, refuse);
    game::ImpulseMessage push;
    push.impulse = vrk::Vector4(5000, 0, 0, 0);
    push.point = vrk::Vector4(0, 0, 100, 1);
    EXPECT_TRUE(game::SendGameMessage(g, push));
    EXPECT_NEAR(body->GetMover()->GetVelocity().x, 500.0f, 0.01f) << "the body still took the push";

    game::MoverContact contact{};
    contact.point = vrk::Vector3(3, 4, 50);
    game::MoverContacts contacts;
    contacts.pose = vrk::Matrix::kIdentity;
    contacts.contacts = &contact;
    contacts.count = 1;
    Of(g)->ProcessContacts(contacts);
    EXPECT_TRUE(Of(g)->IsStuck());
    EXPECT_EQ(Of(g)->Added(&game::PhysObFactory), nullptr);
    EXPECT_NE(Of(g)->Added(&game::DamageableFactory), nullptr);
    EXPECT_FLOAT_EQ(g->GetPosition().z, 50.0f);
    EXPECT_FALSE(Of(g)->HasGoneOff());
    EXPECT_EQ(g->GetComponent(vrk::kComponentTrails), nullptr) << "sticking takes the attachments off";
    EXPECT_NE(Of(g)->Added(&game::StickyFactory), nullptr) << "a sticky holds it where it touched";
  });
}

// A wall 20 units east of a cloud of radius 100 cuts that sector short and
// no other; the loop sound fades out over the last fade time.
TEST_F(Grenades, AWallShortensOneSectorAndTheLoopFadesOut) {
  console::test::RunOnEe([this] {
    vrk::InitCollision();
    vrk::CollisionMeshDesc desc;
    const vrk::Vector3 a(20, -5, -50), b(20, 5, -50), c(20, -5, 50), d(20, 5, 50);
    const vrk::Vector3 tris[2][3] = {{a, c, b}, {d, b, c}};
    for (const auto& tri : tris) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
      desc.triangles.Add(t);
    }
    vrk::CollisionModel* model = vrk::BuildCollisionModel(desc);
    auto* owner = new vrk::Collideable;
    auto* instance = new vrk::CollisionInstance(owner, model, vrk::Matrix::kIdentity, 0x441u, 0, "wall");
    vrk::CollisionInstance* list[1] = {instance};
    owner->SetInstances(list, 1);
    vrk::CollisionSystem* system = vrk::CollisionSystem::Get();
    system->BeginStaticBatch();
    system->AddInstance(instance);
    vrk::StaticTreeHandle tree = system->EndStaticBatch();
    vrk::CreateSoundManager();
    {
      vrk::RefPtr<vrk::Sound> hiss(new LoopSound("gas_hiss"));
      tools::GasCloudRecordDef def;
      def.lifetime = 3.0f;
      def.fadeTime = 2.0f;
      def.loopSound = "gas_hiss";
      vrk::Creature* cloud = Make(&game::GasCloudFactory, tools::GasCloudRecord(def), vrk::Vector4(0, 0, 0, 1));
      EXPECT_NEAR(CloudOf(cloud)->GetExtent(0), 20.0f, 0.01f);
      for (int s = 1; s < game::GasCloud::kSectors; ++s) EXPECT_FLOAT_EQ(CloudOf(cloud)->GetExtent(s), 100.0f) << s;
      EXPECT_TRUE(CloudOf(cloud)->IsInside(vrk::Vector3(19, 0, 0)));
      EXPECT_FALSE(CloudOf(cloud)->IsInside(vrk::Vector3(21, 0, 0)));
      EXPECT_TRUE(CloudOf(cloud)->IsInside(vrk::Vector3(-90, 0, 0)));
      const vrk::SoundInst* loop = CloudOf(cloud)->GetLoopSound();
      ASSERT_NE(loop, nullptr);
      CloudOf(cloud)->Update(0.5f);
      EXPECT_FLOAT_EQ(loop->GetVolume(), 1.0f) << "2.5 s left: not fading yet";
      CloudOf(cloud)->Update(1.5f);
      EXPECT_FLOAT_EQ(loop->GetVolume(), 0.5f);
      CloudOf(cloud)->Shutdown();
      EXPECT_EQ(CloudOf(cloud)->GetLoopSound(), nullptr);
    }
    vrk::DestroySoundManager();
    system->RemoveStaticTree(tree);
    vrk::DeleteCollideable(owner);
    vrk::DeleteCollisionModel(model);
    vrk::ShutdownCollision();
  });
}

}  // namespace
