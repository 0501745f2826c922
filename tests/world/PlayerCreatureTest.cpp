// The player list: the player's creature found by game code, and emptied
// when that creature leaves the world.
#include <gtest/gtest.h>

#include "foundation/Symbol.h"
#include "support/EeRunner.h"
#include "CreatureWorld.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/StateStream.h"

namespace {

using vrk::Creature;

Creature* Spawn(const char* name) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol(name);
  return new Creature(setup);
}

class PlayerCreatureTest : public testing::Test {
 protected:
  void SetUp() override {
    console::test::RunOnEe([] {
      worldtest::EnterCreatureWorld(&frame_);
    });
  }
  void TearDown() override {
    console::test::RunOnEe([] {
      worldtest::LeaveCreatureWorld();
    });
  }
  static inline uint32_t frame_ = 10;
};

TEST_F(PlayerCreatureTest, TheFirstPlayerIsThePlayerUntilRemoved) {
  console::test::RunOnEe([] {
    EXPECT_EQ(vrk::GetPlayerCreature(), nullptr);
    Creature* one = Spawn("one");
    Creature* two = Spawn("two");
    EXPECT_FALSE(vrk::IsPlayerCreature(one));
    vrk::AddPlayerCreature(one);
    vrk::AddPlayerCreature(two);
    vrk::AddPlayerCreature(one);
    EXPECT_EQ(vrk::GetPlayerCreature(), one);
    EXPECT_TRUE(vrk::IsPlayerCreature(two));
    // Every occurrence goes.
    vrk::RemovePlayerCreature(one);
    EXPECT_FALSE(vrk::IsPlayerCreature(one));
    EXPECT_EQ(vrk::GetPlayerCreature(), two);
    vrk::RemovePlayerCreature(one);  // absent: nothing
    vrk::RemovePlayerCreature(two);
    EXPECT_EQ(vrk::GetPlayerCreature(), nullptr);
  });
}

// A player creature that is unbirthed or destroyed without its behaviour
// removing it does not stay behind as a dangling player.
TEST_F(PlayerCreatureTest, APlayerLeavingTheWorldLeavesTheList) {
  console::test::RunOnEe([] {
    Creature* player = Spawn("player");
    Creature* other = Spawn("other");
    vrk::AddPlayerCreature(player);
    vrk::AddPlayerCreature(other);
    vrk::UnbirthCreature(player);
    EXPECT_FALSE(vrk::IsPlayerCreature(player));
    EXPECT_EQ(vrk::GetPlayerCreature(), other);
    vrk::DestroyAllCreatures();
    EXPECT_EQ(vrk::GetPlayerCreature(), nullptr);
  });
}

}  // namespace
