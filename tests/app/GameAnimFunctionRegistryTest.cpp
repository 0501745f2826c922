#include <gtest/gtest.h>

#include "anim/AnimActions.h"
#include "game/support/GameAnimFunctionRegistry.h"

namespace {

TEST(GameAnimFunctionRegistry, GameNumbersFollowTheEngines) {
  const GameAnimFunctionRegistry game;
  EXPECT_EQ(game.GetActionFunction(5), &NoGameAction) << "the game's first action";
  EXPECT_EQ(game.GetActionFunction(4), &vrk::NoAction) << "below the engine count: the engine's";
  EXPECT_EQ(game.GetActionFunction(11), &vrk::AttachStreamByName) << "the engine's stream actions in the game table";
  EXPECT_EQ(game.GetActionFunction(12), &vrk::DetachStream);
  EXPECT_EQ(game.GetActionFunction(13), nullptr);
  EXPECT_EQ(game.GetCondition(1025), &vrk::ConditionOr);
  EXPECT_EQ(game.GetCondition(0), &vrk::ConditionAlways);
  EXPECT_EQ(game.GetCondition(15), nullptr) << "past the game's two conditions";
  EXPECT_EQ(game.GetDataReader(0), &vrk::ReadNoData);
  EXPECT_EQ(game.GetDataReader(3), nullptr);

  EXPECT_EQ(game.IndexOfActionFunction(&NoGameAction), 5);
  EXPECT_EQ(game.IndexOfActionFunction(&vrk::NoAction), 4);
  EXPECT_EQ(game.IndexOfActionFunction(&vrk::DetachStream), 12);
  EXPECT_EQ(game.IndexOfCondition(&vrk::ConditionAnd), 1026);
  EXPECT_EQ(game.IndexOfDataReader(&vrk::ReadNoData), 0);
}

}  // namespace
