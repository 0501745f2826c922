// Movers: falling under the fixed gravity, landing and coming to rest,
// waking by impulse, piles of debris, proposed poses, point masses, and the
// checks of the parameter record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "GameFixture.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/ImpactDamage.h"
#include "collision/Collideable.h"
#include "foundation/KeywordSet.h"
#include "tools/GameSurfaceWriter.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/Movers.h"
#include "tools/MoverWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"

namespace {

using game::MoverContact;
using game::MoverContacts;
using vrk::Vector3;

constexpr float kDt = 1.0f / 60.0f;

// An owner that forwards its messages to its mover, as debris does.
class MoverHost : public vrk::Behavior {
 public:
  ~MoverHost() override { delete mover; }
  void Initialise(const void* parameters) override {
    const auto* p = static_cast<const game::MoverParameters*>(parameters);
    if (p->pointMover != 0) {
      mover = new game::PointMover(GetOwner(), *p);
    } else {
      mover = new game::RigidBodyMover(GetOwner(), *p, nullptr, true);
    }
  }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == game::ImpactClassQuery::kId) {
      m.Payload<game::ImpactClassQuery>()->impactClass = game::kImpactObject;
      return true;
    }
    return mover != nullptr && mover->HandleMessage(m);
  }
  game::Mover* mover = nullptr;
};

// A window: a breakable that keeps what reached it.
struct Witnessed {
  std::vector<float> damage;
  std::vector<vrk::Vector4> impulses;
  std::vector<game::GameEvent> events;
};
class Witness : public vrk::Behavior {
 public:
  void Initialise(const void* p) override { seen_ = static_cast<Witnessed*>(const_cast<void*>(p)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    switch (m.GetId()) {
      case game::ImpactClassQuery::kId:
        m.Payload<game::ImpactClassQuery>()->impactClass = game::kImpactBreakable;
        return true;
      case game::DamageInfo::kId:
        seen_->damage.push_back(m.Payload<game::DamageInfo>()->amount);
        return true;
      case game::ImpulseMessage::kId:
        seen_->impulses.push_back(m.Payload<game::ImpulseMessage>()->impulse);
        return true;
      case game::GameEvent::kId: {
        const game::GameEvent* e = m.Payload<game::GameEvent>();
        game::GameEvent copy;
        copy.category = e->category;
        copy.kind = e->kind;
        copy.creature = e->creature;
        seen_->events.push_back(copy);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  Witnessed* seen_ = nullptr;
};
vrk::Behavior* MakeWitness(vrk::Creature*) { return new Witness; }

vrk::Behavior* MakeHost(vrk::Creature*) { return new MoverHost; }

game::MoverParameters Parameters(float wakeFactor = 1.0f) {
  game::MoverParameters p{};
  p.weight = 22.0f;  // mass 10
  p.friction = 0.5f;
  p.restitution = 0.0f;
  p.maximumSpin = 15.0f;
  p.eventThreshold = 1e9f;
  p.eventKind = -1;
  p.inertiaScale = 1.0f;
  p.wakeFactor = wakeFactor;
  return p;
}

class Movers : public gametest::GameTest {
 protected:
  game::Mover* Place(const game::MoverParameters& p, float x, float y, float z) {
    params_.push_back(std::make_unique<game::MoverParameters>(p));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("debris");
    setup.position = vrk::Vector4(x, y, z, 1);
    setup.mainBehavior = &MakeHost;
    setup.parameters = params_.back().get();
    vrk::Creature* c = new vrk::Creature(setup);
    creatures_.push_back(c);
    return static_cast<MoverHost*>(c->GetMainBehavior())->mover;
  }
  void Clear() override {
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
  }
  std::vector<std::unique_ptr<game::MoverParameters>> params_;
  std::vector<vrk::Creature*> creatures_;
};

// The contacts of a body standing on the floor z = 0 under (x, y): one
// point, or the four corners of a 100-unit square.
MoverContacts Floor(const game::Mover& m, std::vector<MoverContact>& points, bool corners,
                    vrk::Creature* partner = nullptr) {
  const vrk::Matrix& pose = m.GetMatrix();
  const float x = pose.m[3][0], y = pose.m[3][1];
  points.clear();
  const float offsets[][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
  for (int i = 0; i < (corners ? 4 : 1); ++i) {
    MoverContact c{};
    c.point = corners ? Vector3(x + offsets[i][0], y + offsets[i][1], 0) : Vector3(x, y, 0);
    c.normal = Vector3(0, 0, -1);
    c.partner = partner;
    points.push_back(c);
  }
  MoverContacts contacts;
  contacts.pose = pose;
  contacts.pose.m[3][2] = 0.0f;
  contacts.contacts = points.data();
  contacts.count = static_cast<int32_t>(points.size());
  return contacts;
}

void Step(game::Mover* m) { m->Step(kDt, Vector3(), Vector3(), true, false); }

TEST_F(Movers, ADroppedBodyLandsOnTimeAndRestsAfterTwoQuietSeconds) {
  console::test::RunOnEe([this] {
    game::Mover* m = Place(Parameters(), 0, 0, 100);
    m->Start();
    std::vector<MoverContact> points;
    float t = 0.0f, landed = -1.0f, rested = -1.0f;
    for (int i = 0; i < 600 && rested < 0.0f; ++i) {
      Step(m);
      t += kDt;
      if (!m->IsActive()) {
        rested = t;
        break;
      }
      if (m->GetMatrix().m[3][2] <= 0.0f) {
        if (landed < 0.0f) landed = t;
        m->ProcessContacts(Floor(*m, points, false));
      }
    }
    EXPECT_NEAR(landed, std::sqrt(2.0f * 100.0f / game::kMoverGravity), kDt) << "0.583 s";
    ASSERT_GT(rested, 0.0f);
    EXPECT_GT(rested, landed + 2.0f) << "quiet for more than 2 s first";
    EXPECT_LE(rested, landed + 2.0f + 3 * kDt);
    EXPECT_NEAR(m->GetCreature()->GetPosition().z, 0.0f, 0.5f);
    EXPECT_EQ(game::Mover::GetActiveCount(), 0);
  });
}

TEST_F(Movers, ABodyHeldUpSlowlyRestsAtOnceAndOneSlidingAwayDoesNot) {
  console::test::RunOnEe([this] {
    game::Mover* held = Place(Parameters(), 0, 0, 0);
    held->Start();
    std::vector<MoverContact> points;
    held->ProcessContacts(Floor(*held, points, true));
    Step(held);
    EXPECT_FALSE(held->IsActive()) << "four corners hold the centre and it barely moves";

    game::Mover* sliding = Place(Parameters(), 500, 0, 0);
    sliding->Start();
    sliding->SetVelocity(Vector3(60, 0, 0));
    sliding->ProcessContacts(Floor(*sliding, points, true));
    Step(sliding);
    EXPECT_TRUE(sliding->IsActive()) << "too fast to rest";

    // Sliding slowly on one point, without friction: not held up, but it
    // stays within 3 units and rests after more than two seconds.
    game::MoverParameters slippery = Parameters();
    slippery.friction = 0.0f;
    game::Mover* creeping = Place(slippery, 1000, 0, 0);
    creeping->Start();
    creeping->SetVelocity(Vector3(1, 0, 0));
    int steps = 0;
    while (creeping->IsActive() && steps < 300) {
      Step(creeping);
      creeping->ProcessContacts(Floor(*creeping, points, false));
      ++steps;
    }
    EXPECT_GT(steps, 120);
    EXPECT_LE(steps, 123);
    EXPECT_NEAR(creeping->GetCreature()->GetPosition().x, 1000.0f + steps * kDt, 0.05f) << "still sliding";
  });
}

TEST_F(Movers, AnImpulseBelowTheWakeThresholdLeavesARestingBodyAlone) {
  console::test::RunOnEe([this] {
    game::Mover* m = Place(Parameters(), 0, 0, 0);
    // The engine's set-matrix message carries a bare matrix: the mover
    // leaves it to the creature and reads no contacts from it.
    vrk::Matrix moved = vrk::Matrix::kIdentity;
    moved.m[3][0] = 7.0f;
    m->GetCreature()->SetMatrixMessage(moved);
    EXPECT_FALSE(m->IsActive());
    const float threshold = m->GetWakeThreshold();
    EXPECT_NEAR(threshold, 10.0f * std::sqrt(117.6f * 200.0f), 0.01f) << "a 200-unit box without a model";
    ASSERT_FALSE(m->IsActive());
    game::ImpulseMessage weak;
    weak.impulse = vrk::Vector4(0, 0, threshold * 0.999f, 0);
    weak.point = m->GetCreature()->GetPosition();
    EXPECT_TRUE(game::SendGameMessage(m->GetCreature(), weak));
    EXPECT_FALSE(m->IsActive());
    EXPECT_EQ(m->GetVelocity().z, 0.0f);
    game::ImpulseMessage strong = weak;
    strong.impulse.z = threshold;
    game::SendGameMessage(m->GetCreature(), strong);
    EXPECT_TRUE(m->IsActive());
    EXPECT_NEAR(m->GetVelocity().z, threshold / 10.0f, 1e-3f);
  });
}

TEST_F(Movers, AFourthPieceOnAPileOfThreeScattersThePile) {
  console::test::RunOnEe([this] {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("ledge");
    vrk::Creature* ledge = new vrk::Creature(setup);
    creatures_.push_back(ledge);
    std::vector<game::Mover*> pieces;
    std::vector<MoverContact> points;
    for (int i = 0; i < 4; ++i) {
      game::Mover* m = Place(Parameters(0.0f), 300.0f * static_cast<float>(i), 0, 0);
      m->Start();
      m->ProcessContacts(Floor(*m, points, true, ledge));
      Step(m);
      pieces.push_back(m);
      if (i < 3) {
        EXPECT_FALSE(m->IsActive()) << "piece " << i << " rests";
        EXPECT_EQ(game::Mover::GetPileCount(ledge), i + 1);
      }
    }
    EXPECT_EQ(game::Mover::GetPileCount(ledge), 0) << "the pile is scattered";
    // The throw's upward part is random between none and twice the sideways
    // scale; the fourth piece scattered inside its own step and then took
    // that step's gravity.
    for (size_t i = 0; i < pieces.size(); ++i) {
      const float fall = i == 3 ? game::kMoverGravity * kDt : 0.0f;
      EXPECT_TRUE(pieces[i]->IsActive());
      EXPECT_GT(pieces[i]->GetVelocity().z, -fall - 1e-3f) << "piece " << i << " thrown up and about";
    }
  });
}

TEST_F(Movers, AProposalNeedingTooMuchForceOnlyWakesTheBody) {
  console::test::RunOnEe([this] {
    game::Mover* m = Place(Parameters(), 0, 0, 0);
    const vrk::Matrix before = m->GetMatrix();
    vrk::Matrix far = before;
    far.m[3][0] = 1000.0f;
    m->ResolveWith(far, Vector3(1000, 0, 0), kDt);  // needs 10 x 60000 x 60 of force
    EXPECT_TRUE(m->IsActive());
    EXPECT_EQ(m->GetMatrix().m[3][0], before.m[3][0]);
    EXPECT_EQ(m->GetVelocity().x, 0.0f);
    vrk::Matrix near = before;
    near.m[3][0] = 0.1f;
    m->ResolveWith(near, Vector3(0.1f, 0, 0), kDt);  // 3600 of force: within 10 x the threshold
    EXPECT_EQ(m->GetMatrix().m[3][0], 0.1f);
    EXPECT_NEAR(m->GetVelocity().x, 6.0f, 1e-3f);
    EXPECT_EQ(m->GetCreature()->GetPosition().x, 0.1f) << "copied to the creature";
  });
}

TEST_F(Movers, PointMassesSpinTheirSecondAngleAndKeepAwakeOnRequest) {
  console::test::RunOnEe([this] {
    game::MoverParameters p = Parameters();
    p.pointMover = 1;
    p.simpleRotation = 1;
    game::Mover* point = Place(p, 0, 0, 1000);
    point->Start();
    point->SetAngularVelocity(Vector3(5, 5, 5));
    point->SetKeepAwake(true);
    for (int i = 0; i < 60; ++i) point->Step(kDt, Vector3(), Vector3(), true, true);
    EXPECT_NEAR(point->GetCreature()->GetOrientation().y, 10.0f, 1e-3f) << "10 rad/s whatever it was given";
    EXPECT_EQ(point->GetCreature()->GetOrientation().x, 0.0f);
    EXPECT_TRUE(point->IsActive()) << "kept awake though it did not move";
    point->SetKeepAwake(false);
    for (int i = 0; i < 40; ++i) point->Step(kDt, Vector3(), Vector3(), true, true);
    EXPECT_FALSE(point->IsActive()) << "still for more than 0.5 s";
    // The rigid body ignores the request.
    game::Mover* rigid = Place(Parameters(), 500, 0, 0);
    rigid->Start();
    rigid->SetKeepAwake(true);
    std::vector<MoverContact> points;
    rigid->ProcessContacts(Floor(*rigid, points, true));
    Step(rigid);
    EXPECT_FALSE(rigid->IsActive());
  });
}

TEST_F(Movers, ParameterRecordsAreCheckedBeforeUse) {
  console::test::RunOnEe([] {
    tools::MoverParametersDef def;
    def.impactSounds = {{"thud", 100.0f, 3}, {"crash", 1000.0f, 4}};
    tools::TuneRecord good = tools::MoverParametersRecord(def);
    vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(good);
    const game::MoverParameters* p =
        game::CheckMoverParameters(record->GetData(), vrk::RecordExtent(record.Get()), "test");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->impactSoundCount, 2);
    EXPECT_STREQ(p->impactSounds.get()[1].sound.get(), "crash");
    struct Fault {
      const char* what;
      uint32_t offset;
      uint32_t value;
    };
    const Fault faults[] = {{"sound count past the record", 24, 500},
                            {"negative sound count", 24, 0xFFFFFFFFu},
                            {"no weight", 0, 0},
                            {"weight not a number", 0, 0x7FC00000u}};
    for (const Fault& f : faults) {
      tools::TuneRecord bad = good;
      for (int b = 0; b < 4; ++b) bad.data[f.offset + b] = static_cast<uint8_t>(f.value >> (8 * b));
      vrk::RefPtr<vrk::TuneData> r = gametest::LoadRecord(bad);
      EXPECT_EQ(game::CheckMoverParameters(r->GetData(), vrk::RecordExtent(r.Get()), "test"), nullptr) << f.what;
    }
    tools::TuneRecord shortRecord = good;
    shortRecord.data.resize(40);
    shortRecord.relocations.clear();
    vrk::RefPtr<vrk::TuneData> r = gametest::LoadRecord(shortRecord);
    EXPECT_EQ(game::CheckMoverParameters(r->GetData(), vrk::RecordExtent(r.Get()), "test"), nullptr);
  });
}

// A contact sends the speed into the surface back out times the
// restitution, and the friction takes at most its factor of the normal
// impulse from the slide, never turning it round. The parameters come
// through the writer's record with values that differ, so that a swap of
// the two anywhere shows.
TEST_F(Movers, AContactReboundsByTheRestitutionAndTheFrictionSlowsTheSlide) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      int32_t pointMover;
      Vector3 in, out;
    };
    // Restitution 0.25, friction 0.5: at 200 into the floor the normal
    // impulse per unit mass is 1.25 x 200 = 250, of which the friction may
    // take 125 from the slide.
    const Case cases[] = {
        {"point mass sliding fast", 1, {300, 0, -200}, {175, 0, 50}},
        {"point mass sliding slowly", 1, {100, 0, -200}, {0, 0, 50}},
        {"body landing flat", 0, {0, 0, -200}, {0, 0, 50}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      tools::MoverParametersDef def;
      def.restitution = 0.25f;
      def.friction = 0.5f;
      def.eventThreshold = 1e9f;
      def.pointMover = c.pointMover;
      vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(tools::MoverParametersRecord(def));
      const game::MoverParameters* p =
          game::CheckMoverParameters(record->GetData(), vrk::RecordExtent(record.Get()), "test");
      ASSERT_NE(p, nullptr);
      game::Mover* m = Place(*p, 0, 0, 0);
      m->Start();
      m->SetVelocity(c.in);
      std::vector<MoverContact> points;
      m->ProcessContacts(Floor(*m, points, false));
      EXPECT_NEAR(m->GetVelocity().x, c.out.x, 0.01f);
      EXPECT_NEAR(m->GetVelocity().y, c.out.y, 0.01f);
      EXPECT_NEAR(m->GetVelocity().z, c.out.z, 0.01f);
    }
  });
}

TEST_F(Movers, AHardLandingOnAWindowBreaksItPushesItAndIsAnnounced) {
  console::test::RunOnEe([this] {
    Witnessed seen;
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("window");
    setup.mainBehavior = &MakeWitness;
    setup.parameters = &seen;
    vrk::Creature* window = new vrk::Creature(setup);
    creatures_.push_back(window);
    game::BroadcastGroups::Join(game::BroadcastGroups::kGameEvents, window);
    struct Case {
      float speed;  // falling, units per second
      int32_t eventKind;
      size_t damaged, events;
      int32_t kind;
    };
    // 176 units/s is exactly 10 mph.
    for (const Case& c : {Case{176.0f, 0, 0, 1, 28}, Case{300.0f, 1, 1, 1, 29}, Case{300.0f, 2, 1, 0, 0}}) {
      SCOPED_TRACE(c.speed);
      seen = Witnessed();
      game::MoverParameters p = Parameters();
      p.eventThreshold = 1.0f;
      p.eventKind = c.eventKind;
      game::Mover* m = Place(p, 0, 0, 0);
      m->Start();
      m->SetVelocity(Vector3(0, 0, -c.speed));
      std::vector<MoverContact> points;
      m->ProcessContacts(Floor(*m, points, false, window));
      EXPECT_EQ(seen.damage.size(), c.damaged);
      if (c.damaged > 0) {
        EXPECT_FLOAT_EQ(seen.damage[0], 25.0f);
      }
      ASSERT_EQ(seen.impulses.size(), 1u);
      EXPECT_LT(seen.impulses[0].z, 0.0f) << "the window is pushed down";
      EXPECT_GE(m->GetVelocity().z, 0.0f) << "the mover stops falling";
      ASSERT_EQ(seen.events.size(), c.events);
      if (c.events > 0) {
        EXPECT_EQ(seen.events[0].category, 8);
        EXPECT_EQ(seen.events[0].kind, c.kind);
        EXPECT_EQ(seen.events[0].creature.Get<vrk::Creature>(), m->GetCreature());
      }
    }
  });
}

std::vector<vrk::Vector3> g_gated;
bool Gate(const vrk::Vector3& point) {
  g_gated.push_back(point);
  return true;
}

TEST_F(Movers, ImpactsPlayTheSurfacesContactEffectsOfTheStrongestEntryTheyPass) {
  console::test::RunOnEe([this] {
    tools::SurfaceTableDef table;
    table[2].sounds.contacts = {{3, {"clang"}}};  // metal: key 3 only
    loader_.held.emplace_back(gametest::ReadNamed(GameSurfaceDatabase::kTuneName, tools::SurfaceTableRecord(table)));
    GameSurfaceDatabase::Create();
    game::SetSurfaceSoundGate(&Gate);
    vrk::KeywordSet set = vrk::KeywordSet::Create();
    set.SetSymbol(vrk::Symbol("GameSurface"), vrk::Symbol("metal"));
    auto* metal = new vrk::CollisionMaterial(set);
    tools::MoverParametersDef def;
    def.restitution = 0.0f;
    def.impactSounds = {{"", 100.0f, 3}, {"", 2000.0f, 4}};
    vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(tools::MoverParametersRecord(def));
    const game::MoverParameters* p =
        game::CheckMoverParameters(record->GetData(), vrk::RecordExtent(record.Get()), "test");
    ASSERT_NE(p, nullptr);
    struct Case {
      float speed;  // a mass of 10: the impulse is 10 x the speed
      size_t played;
    };
    // 500 passes the threshold 100 (key 3: "clang"); 5000 passes 2000 too,
    // whose key 4 has no element; 50 passes none.
    for (const Case& c : {Case{5.0f, 0}, Case{50.0f, 1}, Case{500.0f, 0}}) {
      SCOPED_TRACE(c.speed);
      g_gated.clear();
      game::Mover* m = Place(*p, 0, 0, 0);
      m->Start();
      m->SetVelocity(Vector3(0, 0, -c.speed));
      std::vector<MoverContact> points;
      MoverContacts contacts = Floor(*m, points, false);
      points[0].material = metal;
      m->ProcessContacts(contacts);
      EXPECT_EQ(g_gated.size(), c.played);
    }
    game::SetSurfaceSoundGate(nullptr);
    GameSurfaceDatabase::Destroy();
    delete metal;
  });
}

}  // namespace
