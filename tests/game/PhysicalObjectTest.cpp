// Physical objects: the size class of a model's box, the queries they
// answer, setting them moving, and parameters that do not fit; composite
// objects and the parts they add.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/Damageable.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/Movers.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/PhysicalObjects.h"
#include "tools/MoverWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"

namespace {

TEST(PhysicalObjectSizes, TheDiagonalSortsObjectsIntoThreeClasses) {
  const struct {
    float diagonal;
    int32_t sizeClass;
  } cases[] = {{0.0f, 0}, {35.99f, 0}, {36.0f, 1}, {75.99f, 1}, {76.0f, 2}, {500.0f, 2}};
  for (const auto& k : cases) EXPECT_EQ(game::SizeClassOfDiagonal(k.diagonal), k.sizeClass) << k.diagonal;
}

class PhysicalObjects : public gametest::GameTest {
 protected:
  vrk::Creature* Place(const tools::TuneRecord& parameters) {
    record_ = gametest::LoadRecord(parameters);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("barrel");
    setup.position = vrk::Vector4(10.0f, 0.0f, 0.0f, 1.0f);
    setup.mainBehavior = game::FindObjectBehaviorFactory("physob");
    setup.parameters = record_->GetData();
    setup.parametersExtent = vrk::RecordExtent(record_.Get());
    creature_ = new vrk::Creature(setup);
    return creature_;
  }
  static game::PhysOb* Of(vrk::Creature* c) { return static_cast<game::PhysOb*>(c->GetMainBehavior()); }
  static int32_t Identity(vrk::Creature* c) {
    game::IdentifyQuery query;
    game::SendGameMessage(c, query);
    return query.identity;
  }
  void Clear() override {
    delete creature_;
    creature_ = nullptr;
    record_ = nullptr;
  }
  vrk::Creature* creature_ = nullptr;
  vrk::RefPtr<vrk::TuneData> record_;
};

TEST_F(PhysicalObjects, MotionSetMovesOnlyWhenItsFlagIsSet) {
  console::test::RunOnEe([this] {
    for (int32_t point : {0, 1}) {
      SCOPED_TRACE(point ? "point mover" : "rigid body");
      tools::MoverParametersDef def;
      def.pointMover = point;
      vrk::Creature* c = Place(tools::MoverParametersRecord(def));
      ASSERT_NE(Of(c)->GetMover(), nullptr);
      EXPECT_EQ(Of(c)->GetSizeClass(), 0) << "no model: small";
      game::ImpactClassQuery impact;
      game::SendGameMessage(c, impact);
      EXPECT_EQ(impact.impactClass, game::kImpactObject);
      EXPECT_EQ(Identity(c), 0) << "at rest";

      game::MotionSet motion;
      motion.position = vrk::Vector4(50.0f, 0.0f, 0.0f, 1.0f);
      motion.velocity = vrk::Vector4(0.0f, 100.0f, 0.0f, 0.0f);
      EXPECT_TRUE(game::SendGameMessage(c, motion));
      EXPECT_EQ(c->GetPosition().x, 10.0f) << "flag clear: nothing changes";
      EXPECT_FALSE(Of(c)->GetMover()->IsActive());
      motion.set = 1;
      game::SendGameMessage(c, motion);
      EXPECT_EQ(c->GetPosition().x, 50.0f);
      EXPECT_TRUE(Of(c)->GetMover()->IsActive());
      EXPECT_EQ(Of(c)->GetMover()->GetVelocity().y, 100.0f);
      EXPECT_EQ(Identity(c), game::PhysOb::kMovingIdentity);
      Clear();
    }
  });
}

TEST_F(PhysicalObjects, ParametersThatDoNotFitGiveNoMover) {
  console::test::RunOnEe([this] {
    tools::MoverParametersDef def;
    def.weight = 0.0f;  // no usable mass
    vrk::Creature* c = Place(tools::MoverParametersRecord(def));
    EXPECT_EQ(Of(c)->GetMover(), nullptr);
    game::MotionSet motion;
    motion.set = 1;
    motion.position = vrk::Vector4(50.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(game::SendGameMessage(c, motion));
    EXPECT_EQ(c->GetPosition().x, 10.0f);
  });
}

}  // namespace

namespace {

class CompositeObjects : public gametest::GameTest {
 protected:
  vrk::Creature* Place(const tools::MultiObDefinition& def, const uint8_t* saved = nullptr, uint32_t size = 0) {
    records_.push_back(gametest::LoadRecord(tools::MultiObRecord(def)));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("crate");
    setup.mainBehavior = game::FindObjectBehaviorFactory("multiob");
    setup.parameters = records_.back()->GetData();
    setup.parametersExtent = vrk::RecordExtent(records_.back().Get());
    vrk::Creature::s_deferInitialisation = true;
    vrk::Creature* c = new vrk::Creature(setup);
    vrk::Creature::s_deferInitialisation = false;
    creatures_.push_back(c);
    vrk::StateReader reader(saved, size);
    c->Initialise(saved != nullptr ? reader : vrk::StateReader::Empty());
    return c;
  }
  static game::MultiOb* Of(vrk::Creature* c) { return static_cast<game::MultiOb*>(c->GetMainBehavior()); }
  static game::Damageable* DamageableOf(vrk::Creature* c) {
    return static_cast<game::Damageable*>(Of(c)->Find(&game::DamageableFactory));
  }
  void Clear() override {
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
  }
  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(CompositeObjects, AnswerUseInformationWithOrWithoutParts) {
  console::test::RunOnEe([this] {
    for (bool parts : {false, true}) {
      SCOPED_TRACE(parts);
      tools::MultiObDefinition def;
      def.addPhysOb = def.addDamageable = parts;
      def.promptText = "use_crate";
      vrk::Creature* c = Place(def);
      EXPECT_EQ(Of(c)->Find(&game::PhysObFactory) != nullptr, parts);
      EXPECT_EQ(DamageableOf(c) != nullptr, parts);
      game::UsePrompt prompt;
      game::UseInformationQuery query;
      query.prompt = &prompt;
      EXPECT_TRUE(game::SendGameMessage(c, query));
      EXPECT_EQ(prompt.text, vrk::Symbol("use_crate"));
    }
  });
}

TEST_F(CompositeObjects, PartsTakeMessagesAndSaveInTurn) {
  console::test::RunOnEe([this] {
    tools::MultiObDefinition def;
    def.addPhysOb = def.addDamageable = true;
    def.damageable.states = tools::DamageStatesAt({1.0f, 0.5f});
    vrk::Creature* c = Place(def);
    game::DamageInfo hit;
    hit.type = game::kDamageBash;
    hit.amount = 60.0f;
    EXPECT_TRUE(c->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, &hit)));
    EXPECT_FLOAT_EQ(DamageableOf(c)->GetHealth(), 40.0f);
    game::ImpactClassQuery impact;
    game::SendGameMessage(c, impact);
    EXPECT_EQ(impact.impactClass, game::kImpactObject) << "the physical part answers first";

    uint8_t bytes[256] = {};
    vrk::StateWriter writer(bytes, sizeof(bytes));
    c->SaveInitialisationState(writer);
    ASSERT_FALSE(writer.Overflowed());
    vrk::Creature* back = Place(def, bytes, writer.GetOffset());
    EXPECT_FLOAT_EQ(DamageableOf(back)->GetHealth(), 40.0f);
    EXPECT_EQ(DamageableOf(back)->GetCurrentState(), 1);
  });
}

TEST_F(CompositeObjects, AMovingBodyComesBackMovingAndARestingOneResting) {
  console::test::RunOnEe([this] {
    tools::MultiObDefinition def;
    def.addPhysOb = true;
    for (const bool moving : {true, false}) {
      SCOPED_TRACE(moving ? "moving" : "resting");
      vrk::Creature* c = Place(def);
      auto* body = static_cast<game::PhysOb*>(Of(c)->Find(&game::PhysObFactory));
      ASSERT_NE(body, nullptr);
      game::MotionSet motion;
      motion.set = moving ? 1 : 0;
      motion.velocity = vrk::Vector4(0.0f, 0.0f, -40.0f, 0.0f);
      game::SendGameMessage(c, motion);
      uint8_t bytes[256] = {};
      vrk::StateWriter writer(bytes, sizeof(bytes));
      c->SaveInitialisationState(writer);
      ASSERT_FALSE(writer.Overflowed());
      vrk::Creature* back = Place(def, bytes, writer.GetOffset());
      const game::Mover* mover = static_cast<game::PhysOb*>(Of(back)->Find(&game::PhysObFactory))->GetMover();
      ASSERT_NE(mover, nullptr);
      EXPECT_EQ(mover->IsActive(), moving);
      EXPECT_EQ(mover->GetVelocity().z, moving ? -40.0f : 0.0f);
      Clear();
    }
  });
}

}  // namespace
