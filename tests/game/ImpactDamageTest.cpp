// Collision impact damage: the cases by impact class and speed, shares by
// mass, ownership, and an immovable partner.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "GameFixture.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/MoverMessages.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"

namespace {

// What a test object answers and what it took.
struct Body {
  int32_t impactClass = game::kImpactObject;
  float mass = 10.0f;  // FLT_MAX: does not answer
  int32_t owner = 0;
  std::vector<float> damage;
  std::vector<vrk::Creature*> from;
  float noticeMph = -1.0f;
};

class BodyBehavior : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { body_ = static_cast<Body*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    switch (m.GetId()) {
      case game::ImpactClassQuery::kId:
        m.Payload<game::ImpactClassQuery>()->impactClass = body_->impactClass;
        return true;
      case game::PhysicalPropertiesQuery::kId:
        if (body_->mass == FLT_MAX) return false;
        m.Payload<game::PhysicalPropertiesQuery>()->mass = body_->mass;
        return true;
      case game::NetworkOwnerQuery::kId:
        m.Payload<game::NetworkOwnerQuery>()->owner = body_->owner;
        return true;
      case game::DamageInfo::kId: {
        auto* info = m.Payload<game::DamageInfo>();
        EXPECT_EQ(info->type, 4) << "impact damage";
        body_->damage.push_back(info->amount);
        body_->from.push_back(game::HandleCreature(info->attacker));
        return true;
      }
      case game::ImpactNotice::kId:
        body_->noticeMph = m.Payload<game::ImpactNotice>()->mph;
        return true;
      default:
        return false;
    }
  }

 private:
  Body* body_ = nullptr;
};

vrk::Behavior* MakeBody(vrk::Creature*) { return new BodyBehavior; }

vrk::Creature* Place(Body& body) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol("body");
  setup.mainBehavior = &MakeBody;
  setup.parameters = &body;
  return new vrk::Creature(setup);
}

using ImpactDamage = gametest::GameTest;

float Taken(const Body& b) {
  float sum = 0.0f;
  for (float d : b.damage) sum += d;
  return sum;
}

TEST_F(ImpactDamage, ClassesAndSpeedsDecideTheDamage) {
  console::test::RunOnEe([] {
    struct Case {
      const char* what;
      int32_t classA, classB;
      float massA, massB;
      float mph;
      float takenA, takenB;
    };
    const Case cases[] = {
        {"objects at 20 mph", 1, 1, 10, 10, 20, 0, 0},
        {"objects at 40 mph", 1, 1, 10, 10, 40, 25, 25},
        {"heavy meets light at 40", 0, 1, 30, 10, 40, 0, 75},
        {"vehicle into a window at 16", 0, 4, 10, 50, 16, 0, 320},
        {"vehicle into an immovable window", 0, 4, 10, FLT_MAX, 16, 5, 320},
        {"vehicle into a window at 15", 0, 4, 10, FLT_MAX, 15, 0, 0},
        {"object into a window at exactly 10", 1, 4, 10, 10, 10, 0, 0},
        {"grenade into a window at exactly 10", 2, 4, 10, 10, 10, 0, 0},
        {"object into a window above 10", 1, 4, 10, 10, 10.5f, 0, 25},
        {"grenade into a window above 10", 2, 4, 10, 10, 60, 0, 25},
        {"object into an avatar", 1, 3, 10, 10, 60, 0, 0},
        {"breakable meets object", 4, 1, 10, 10, 60, 0, 0},
        {"silent partner", 1, 6, 10, 10, 60, 0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Body a, b;
      a.impactClass = c.classA;
      b.impactClass = c.classB;
      a.mass = c.massA;
      b.mass = c.massB;
      vrk::Creature* ca = Place(a);
      vrk::Creature* cb = Place(b);
      game::CollisionImpactDamage(ca, cb, vrk::Vector3(1, 2, 3), game::MphToUnits(c.mph));
      EXPECT_FLOAT_EQ(Taken(a), c.takenA);
      EXPECT_FLOAT_EQ(Taken(b), c.takenB);
      if (!b.from.empty()) {
        EXPECT_EQ(b.from[0], ca);
      }
      delete ca;
      delete cb;
    }
  });
}

TEST_F(ImpactDamage, AvatarsAreNotifiedAndOnlyLocallyOwnedObjectsAreHurt) {
  console::test::RunOnEe([] {
    Body vehicle, avatar;
    vehicle.impactClass = game::kImpactVehicle;
    avatar.impactClass = game::kImpactAvatar;
    vrk::Creature* cv = Place(vehicle);
    vrk::Creature* ca = Place(avatar);
    game::CollisionImpactDamage(cv, ca, vrk::Vector3(), -game::MphToUnits(30));
    EXPECT_FLOAT_EQ(avatar.noticeMph, 30.0f) << "the speed's size, in mph";
    EXPECT_TRUE(avatar.damage.empty());
    // The other vehicle belongs to persona 7; this station is persona 3.
    Body other;
    other.impactClass = game::kImpactVehicle;
    other.owner = 7;
    vehicle.owner = 3;
    vrk::Creature* co = Place(other);
    game::SetLocalPersonaQuery([] { return int32_t{3}; });
    game::CollisionImpactDamage(cv, co, vrk::Vector3(), game::MphToUnits(40));
    game::SetLocalPersonaQuery(nullptr);
    EXPECT_FLOAT_EQ(Taken(vehicle), 25.0f);
    EXPECT_TRUE(other.damage.empty()) << "left to its owner";
    // No partner: class 5, nothing happens.
    vehicle.damage.clear();
    game::CollisionImpactDamage(cv, nullptr, vrk::Vector3(), game::MphToUnits(100));
    EXPECT_TRUE(vehicle.damage.empty());
    EXPECT_EQ(game::GetImpactClass(nullptr), game::kImpactNoCreature);
    EXPECT_EQ(game::GetObjectMass(nullptr), FLT_MAX);
    for (vrk::Creature* c : {cv, ca, co}) delete c;
  });
}

TEST_F(ImpactDamage, AnImmovablePartnerGivesTheWholeSpeedNotAnInfiniteShare) {
  console::test::RunOnEe([] {
    Body mover, wall;
    wall.mass = FLT_MAX;  // answers no mass
    vrk::Creature* cm = Place(mover);
    vrk::Creature* cw = Place(wall);
    game::CollisionImpactDamage(cm, cw, vrk::Vector3(), game::MphToUnits(40));
    ASSERT_EQ(mover.damage.size(), 1u);
    EXPECT_FLOAT_EQ(mover.damage[0], 125.0f) << "(40 - 15) x 5";
    EXPECT_TRUE(wall.damage.empty());
    delete cm;
    delete cw;
  });
}

}  // namespace
