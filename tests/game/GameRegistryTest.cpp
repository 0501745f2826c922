// The game's behaviour type names: every one resolves after start-up's
// registration, the inert ones to the engine's "donothing", engine names
// keep the engine's factories, and creature classes birth or fail by them.
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "game/GameRegistrations.h"
#include "game/objects/EnemyBarrier.h"
#include "game/objects/LevelHelpers.h"
#include "game/objects/LevelScreenEffect.h"
#include "game/objects/CinematicActor.h"
#include "game/objects/ModelHelpers.h"
#include "game/objects/RoomLight.h"
#include "game/player/PlayerBehavior.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"

namespace {

using vrk::BehaviorRegistry;
using vrk::Symbol;

class GameRegistry : public gametest::GameTest {};

vrk::Behavior* MakeOther(vrk::Creature*) { return nullptr; }

TEST_F(GameRegistry, EveryNameResolvesAndTheInertOnesAreTheEnginesDoNothing) {
  console::test::RunOnEe([] {
    EXPECT_GT(RegisterGameBehaviors(), kGameBehaviorTypeCount);
    const vrk::BehaviorFactory inert = BehaviorRegistry::FindFactory(Symbol("donothing"));
    ASSERT_NE(inert, nullptr);
    for (int i = 0; i < kGameBehaviorTypeCount; ++i) {
      SCOPED_TRACE(GameBehaviorTypeName(i));
      EXPECT_NE(BehaviorRegistry::FindFactory(Symbol(GameBehaviorTypeName(i))), nullptr);
    }
    EXPECT_EQ(GameBehaviorTypeName(kGameBehaviorTypeCount), nullptr);
    for (const char* name : {"door", "cheatcamera", "keycollectible", "toplevelai"}) {
      EXPECT_EQ(BehaviorRegistry::FindFactory(Symbol(name)), inert) << name;
    }
    EXPECT_EQ(BehaviorRegistry::FindFactory(Symbol("player")), &game::PlayerBehaviorFactory);
    EXPECT_NE(BehaviorRegistry::FindFactory(Symbol("sunlensflare")), inert);
  });
}

TEST_F(GameRegistry, EngineNamesKeepTheEnginesFactories) {
  console::test::RunOnEe([] {
    RegisterGameBehaviors();
    for (const char* name : {"flag", "vision"}) {
      const vrk::BehaviorFactory before = BehaviorRegistry::FindFactory(Symbol(name));
      ASSERT_NE(before, nullptr) << name;
      vrk::RegisterBehaviorFactory(BehaviorRegistry::Get(), Symbol(name), &MakeOther);
      EXPECT_EQ(BehaviorRegistry::FindFactory(Symbol(name)), before) << name;
    }
    // Running the registration again changes nothing either.
    const vrk::BehaviorFactory player = BehaviorRegistry::FindFactory(Symbol("player"));
    RegisterGameBehaviors();
    EXPECT_EQ(BehaviorRegistry::FindFactory(Symbol("player")), player);
  });
}

TEST_F(GameRegistry, AnInertNameBirthsACreatureAndAnUnknownOneNothing) {
  console::test::RunOnEe([this] {
    RegisterGameBehaviors();
    struct Case {
      const char* className;
      const char* type;
      bool births;
    };
    for (const Case& c : {Case{"key", "keycollectible", true}, Case{"stray", "nosuchbehaviour", false}}) {
      SCOPED_TRACE(c.type);
      tools::ClassTemplate t;
      t.behaviorType = c.type;
      vrk::CreatureFactory* factory = loader_.Class(c.className, t);
      ASSERT_NE(factory, nullptr);
      EXPECT_EQ(factory->IsBroken(), !c.births);
      vrk::BirthParams params;
      params.factory = factory;
      vrk::Creature* creature = vrk::BirthCreature(params);
      EXPECT_EQ(creature != nullptr, c.births);
      if (creature != nullptr) {
        ASSERT_NE(creature->GetMainBehavior(), nullptr);
        EXPECT_EQ(creature->GetMainBehavior()->GetFactory(), BehaviorRegistry::FindFactory(Symbol("donothing")));
        EXPECT_FALSE(creature->SendMessage(vrk::CreatureMessage(0x70036, 0)));
      }
    }
  });
}

// The periphery objects' names give their own factories.
TEST_F(GameRegistry, PeripheryObjectNamesGiveTheirFactories) {
  console::test::RunOnEe([] {
    RegisterGameBehaviors();
    const struct {
      const char* name;
      vrk::BehaviorFactory factory;
    } rows[] = {{"roomlight", &game::RoomLightFactory},       {"mpfsfxhelper", &game::LevelScreenEffectFactory},
                {"doorswitch", &game::DoorSwitchFactory},     {"maplocation", &game::MapLocationFactory},
                {"changemodelhelper", &game::ChangeModelHelperFactory},
                {"enemybarrier", &game::EnemyBarrierFactory}, {"fixedcamera", &game::FixedCameraFactory},
                {"textureanimscroll", &game::TextureAnimScrollFactory},
                {"cintoplevel", &game::CinTopLevelFactory}};
    for (const auto& row : rows) EXPECT_EQ(BehaviorRegistry::FindFactory(Symbol(row.name)), row.factory) << row.name;
  });
}

}  // namespace
