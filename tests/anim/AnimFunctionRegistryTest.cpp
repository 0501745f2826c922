#include <gtest/gtest.h>

#include "anim/AnimActions.h"
#include "anim/AnimClass.h"
#include "anim/AnimFunctionRegistry.h"

namespace {

using vrk::AnimConditionRecord;
using vrk::AnimFunctionRegistry;

bool Never(const vrk::AnimClassData*, vrk::AnimLayerPlayer*, const void*, const vrk::AnimState*, void*) { return false; }
int g_calls = 0;
bool CountedAlways(const vrk::AnimClassData*, vrk::AnimLayerPlayer*, const void*, const vrk::AnimState*, void*) {
  ++g_calls;
  return true;
}

TEST(AnimFunctionRegistry, EngineNumbersAndReverseLookUps) {
  const AnimFunctionRegistry registry;
  EXPECT_EQ(registry.GetActionFunction(0), &vrk::KeepClipTime);
  EXPECT_EQ(registry.GetActionFunction(3), &vrk::SetMotionLayer);
  EXPECT_EQ(registry.GetActionFunction(4), &vrk::NoAction);
  EXPECT_EQ(registry.GetActionFunction(-1), nullptr);
  EXPECT_EQ(registry.GetActionFunction(5), nullptr);
  EXPECT_EQ(registry.GetCondition(0), &vrk::ConditionAlways);
  EXPECT_EQ(registry.GetCondition(1024), &vrk::ConditionNot);
  EXPECT_EQ(registry.GetCondition(1025), &vrk::ConditionOr);
  EXPECT_EQ(registry.GetCondition(1026), &vrk::ConditionAnd);
  EXPECT_EQ(registry.GetCondition(13), nullptr);
  EXPECT_EQ(registry.GetCondition(1023), nullptr);
  EXPECT_EQ(registry.GetCondition(1027), nullptr);
  EXPECT_EQ(registry.GetEventFunction(0), nullptr);
  EXPECT_EQ(registry.GetRecordFunction(0), nullptr);
  EXPECT_EQ(registry.GetDataReader(0), &vrk::ReadNoData);
  EXPECT_EQ(registry.GetDataMaker(0), &vrk::MakeNoData);
  EXPECT_EQ(registry.GetDataReader(1), nullptr);

  EXPECT_EQ(registry.IndexOfCondition(&vrk::ConditionAnd), 1026);
  EXPECT_EQ(registry.IndexOfCondition(&vrk::ConditionAlways), 0);
  EXPECT_EQ(registry.IndexOfCondition(&Never), -1);
  EXPECT_EQ(registry.IndexOfActionFunction(&vrk::NoAction), 4);
  EXPECT_EQ(registry.IndexOfRecordFunction(nullptr), 0) << "the one record entry is empty";
  EXPECT_EQ(registry.IndexOfEventFunction(nullptr), -1);
  EXPECT_EQ(registry.IndexOfDataMaker(&vrk::MakeNoData), 0);
}

// A combinator's argument is a typed value of type 8 naming its record.
vrk::AnimTypedValue RecordValue(const AnimConditionRecord* record) {
  vrk::AnimTypedValue v;
  v.type = 8;
  v.pointer = record;
  return v;
}

TEST(AnimFunctionRegistry, CombinatorsTestTheirRecordsInOrder) {
  AnimConditionRecord records[2] = {{nullptr, &CountedAlways}, {nullptr, &Never}};
  struct Case {
    vrk::AnimCondition combinator;
    const AnimConditionRecord* argument;
    bool holds;
    int calls;
  };
  const Case cases[] = {
      {&vrk::ConditionNot, &records[0], false, 1},
      {&vrk::ConditionNot, &records[1], true, 0},
      {&vrk::ConditionOr, &records[0], true, 1},  // a true first record ends it
      {&vrk::ConditionAnd, &records[0], false, 1},
  };
  for (const Case& c : cases) {
    g_calls = 0;
    const vrk::AnimTypedValue argument = RecordValue(c.argument);
    EXPECT_EQ(c.combinator(nullptr, nullptr, &argument, nullptr, nullptr), c.holds);
    EXPECT_EQ(g_calls, c.calls);
  }
  AnimConditionRecord noFunction[2] = {};
  const vrk::AnimTypedValue empty = RecordValue(noFunction);
  EXPECT_TRUE(vrk::ConditionNot(nullptr, nullptr, &empty, nullptr, nullptr)) << "a record without a function never holds";
  EXPECT_FALSE(vrk::ConditionOr(nullptr, nullptr, &empty, nullptr, nullptr));
  EXPECT_FALSE(vrk::ConditionAnd(nullptr, nullptr, nullptr, nullptr, nullptr));
  vrk::AnimTypedValue wrongType = RecordValue(records);
  wrongType.type = 2;
  EXPECT_FALSE(vrk::ConditionOr(nullptr, nullptr, &wrongType, nullptr, nullptr)) << "only type 8 names records";

  // With the class data, a pair must lie inside the class's records.
  vrk::AnimClassData data;
  data.conditions.Resize(1, AnimConditionRecord{nullptr, &CountedAlways});
  const vrk::AnimTypedValue last = RecordValue(data.conditions.Data());
  EXPECT_FALSE(vrk::ConditionOr(&data, nullptr, &last, nullptr, nullptr)) << "the second record would lie past the end";
  EXPECT_FALSE(vrk::ConditionNot(&data, nullptr, &last, nullptr, nullptr));
}

}  // namespace
