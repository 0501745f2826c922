// The game's animation function registry: for every kind a table of the
// game's own functions numbered after the engine's (kind 0 from 5, kind 2
// from 0, kind 3 from 13, kinds 4 and 5 from 1); every other number, and
// every function not in a game table, is the engine registry's answer.
// Start-up hands it to the animation manager, which owns it.
#pragma once
#include <cstdint>

#include "anim/AnimFunctionRegistry.h"

class GameAnimFunctionRegistry : public vrk::AnimFunctionRegistry {
 public:
  // Game table sizes (kinds 4 and 5 share one count).
  static constexpr int32_t kGameActions = 8;
  static constexpr int32_t kGameRecords = 0;
  static constexpr int32_t kGameEvents = 26;
  static constexpr int32_t kGameConditions = 2;
  static constexpr int32_t kGameData = 2;

  vrk::AnimActionFunction GetActionFunction(int32_t n) const override;
  vrk::AnimRecordFunction GetRecordFunction(int32_t n) const override;
  vrk::AnimEventFunction GetEventFunction(int32_t n) const override;
  vrk::AnimCondition GetCondition(int32_t n) const override;
  vrk::AnimDataMaker GetDataMaker(int32_t n) const override;
  vrk::AnimDataReader GetDataReader(int32_t n) const override;
  int32_t IndexOfActionFunction(vrk::AnimActionFunction f) const override;
  int32_t IndexOfRecordFunction(vrk::AnimRecordFunction f) const override;
  int32_t IndexOfEventFunction(vrk::AnimEventFunction f) const override;
  int32_t IndexOfCondition(vrk::AnimCondition f) const override;
  int32_t IndexOfDataMaker(vrk::AnimDataMaker f) const override;
  int32_t IndexOfDataReader(vrk::AnimDataReader f) const override;
};

// The game's action that does nothing (its kind-0 position 0).
void NoGameAction(const void* argument, vrk::AnimLayerPlayer* player, void* context);
