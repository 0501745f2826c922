#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/RefObject.h"
#include "platform/ValueGraph.h"
#include "tools/ValueGraphWriter.h"
#include "world/environment/TimeGroups.h"

namespace {

using vrk::RefPtr;
using vrk::ValueGraph;

class ValueGraphTest : public testing::Test {
 protected:
  void TearDown() override { vrk::ResetTimeGroupScales(); }

  // A graph parsed from text that the test owns through a reference.
  RefPtr<ValueGraph> Parse(const std::string& text, int dimension = 1, int group = 0) {
    bool ok = false;
    RefPtr<ValueGraph> g(new ValueGraph(ok, text.c_str(), dimension, group));
    EXPECT_TRUE(ok) << text;
    return g;
  }
  static float Value(ValueGraph& g) {
    float v = -99;
    g.Evaluate(&v);
    return v;
  }
};

TEST_F(ValueGraphTest, FadePlaysThroughItsKeysAndFinishes) {
  auto g = Parse("{fade 2,-1,(0,0.5),(1,0)}");
  EXPECT_EQ(g->GetName(), vrk::Symbol("fade"));
  EXPECT_EQ(g->GetCount(), 2);
  g->Start();
  EXPECT_EQ(ValueGraph::GetActiveCount(), 1);
  ValueGraph::UpdateAll(0.25f);
  EXPECT_FLOAT_EQ(Value(*g), 0.5f);
  ValueGraph::UpdateAll(0.25f);
  float v = 0;
  EXPECT_EQ(g->Evaluate(&v), ValueGraph::kFinished);
  EXPECT_FLOAT_EQ(v, 1.0f);
  EXPECT_EQ(ValueGraph::GetActiveCount(), 0) << "a finished graph leaves the list";
  ValueGraph::UpdateAll(1.0f);
  EXPECT_FLOAT_EQ(Value(*g), 1.0f);

  g->Start();  // restarts from key 0
  EXPECT_EQ(g->GetCurrentKey(), 0);
  EXPECT_FLOAT_EQ(Value(*g), 0.0f);
  g->Stop();
}

TEST_F(ValueGraphTest, LoopingGraphInterpolatesBackToTheLoopKey) {
  auto g = Parse(tools::WriteValueGraph("pulse", 0, {{{0}, 1}, {{1}, 1}}));
  g->Start();
  ValueGraph::UpdateAll(1.5f);
  EXPECT_FLOAT_EQ(Value(*g), 0.5f);
  ValueGraph::UpdateAll(1.0f);  // 2.5 s: back in key 0, halfway up
  EXPECT_FLOAT_EQ(Value(*g), 0.5f);
  EXPECT_EQ(g->GetCurrentKey(), 0);
  ValueGraph::UpdateAll(1e9f);  // a huge step still ends
  EXPECT_EQ(g->GetState(), ValueGraph::kPlaying);
  g->Stop();
}

TEST_F(ValueGraphTest, ZeroLengthKeysArePassedWithoutOutput) {
  auto g = Parse(tools::WriteValueGraph("jump", -1, {{{5}, 0}, {{0}, 1}, {{10}, 1}}));
  g->Start();
  EXPECT_EQ(g->GetCurrentKey(), 1) << "starting passes the zero-length key";
  EXPECT_FLOAT_EQ(Value(*g), 0.0f);

  // A loop made only of zero-length keys parks on the loop key.
  auto z = Parse(tools::WriteValueGraph("zeros", 1, {{{1}, 1}, {{2}, 0}, {{3}, 0}}));
  z->Start();
  ValueGraph::UpdateAll(1.5f);
  EXPECT_EQ(z->GetCurrentKey(), 1);
  float v = 0;
  EXPECT_EQ(z->Evaluate(&v), ValueGraph::kPlaying);
  EXPECT_FLOAT_EQ(v, 2.0f);
  z->Stop();

  // A stopped graph on a zero-length key gives that key's values.
  RefPtr<ValueGraph> s(new ValueGraph(1, 2, 0, vrk::Symbol("s")));
  const float a = 4, b = 8;
  s->SetKey(0, &a, 0);
  s->SetKey(1, &b, 1);
  EXPECT_FLOAT_EQ(Value(*s), 4.0f);
}

TEST_F(ValueGraphTest, TimeGroupScaleZeroFreezesItsGraphs) {
  auto frozen = Parse("{f 2,-1,(0,1),(1,1)}", 1, 3);
  auto normal = Parse("{n 2,-1,(0,1),(1,1)}", 1, 0);
  vrk::SetTimeGroupScale(3, 0.0f);
  frozen->Start();
  normal->Start();
  ValueGraph::UpdateAll(0.5f);
  EXPECT_FLOAT_EQ(Value(*frozen), 0.0f);
  EXPECT_FLOAT_EQ(Value(*normal), 0.5f);
  vrk::SetTimeGroupScale(3, 2.0f);
  ValueGraph::UpdateAll(0.25f);
  EXPECT_FLOAT_EQ(Value(*frozen), 0.5f);
  frozen->Stop();
  normal->Stop();
}

TEST_F(ValueGraphTest, StopResumesWhereItStopped) {
  auto g = Parse("{g 2,-1,(0,1),(1,1)}");
  g->Start();
  ValueGraph::UpdateAll(0.25f);
  g->Stop();
  EXPECT_EQ(ValueGraph::GetActiveCount(), 0);
  ValueGraph::UpdateAll(0.5f);
  EXPECT_FLOAT_EQ(Value(*g), 0.25f);
  g->Start();
  ValueGraph::UpdateAll(0.25f);
  EXPECT_FLOAT_EQ(Value(*g), 0.5f);
  g->Seek(1);
  EXPECT_EQ(g->GetCurrentKey(), 1);
  EXPECT_EQ(g->GetNextKey(), 0);
  EXPECT_FLOAT_EQ(Value(*g), 1.0f);
  g->Stop();
}

TEST_F(ValueGraphTest, KeysOfSeveralValues) {
  auto g = Parse("{rgb 2,-1, (0, 10, 100, 2) , (1, 20, 200, 2)}", 3);
  g->Start();
  ValueGraph::UpdateAll(1.0f);
  float v[3] = {};
  EXPECT_EQ(g->Evaluate(v), ValueGraph::kPlaying);
  EXPECT_FLOAT_EQ(v[0], 0.5f);
  EXPECT_FLOAT_EQ(v[1], 15.0f);
  EXPECT_FLOAT_EQ(v[2], 150.0f);
  EXPECT_EQ(g->GetKey(2), nullptr);
  EXPECT_EQ(g->GetKey(-1), nullptr);
  g->Stop();
}

TEST_F(ValueGraphTest, MalformedTextIsRejected) {
  const char* bad[] = {
      "{fade 2,2,(0,1),(1,1)}",    // loop key not below the count
      "{fade 2,-2,(0,1),(1,1)}",   // loop key below -1
      "fade 2,-1,(0,1),(1,1)}",    // no brace
      "{fade 2,-1,(0,1)}",         // a key missing
      "{fade 2,-1,(0,1),(1,1)",    // no closing brace
      "{fade 2,-1,(0 1),(1,1)}",   // value without its comma
      "{fade 2,-1,(0,x),(1,1)}",   // duration not a number
      "{fade 2}",                  // no loop key
      "{fade 2000000000,-1,(0,1)}",  // more keys than a graph may hold
      "{aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa 1,-1,(0,1)}",
      "",
  };
  for (const char* text : bad) {
    bool ok = true;
    RefPtr<ValueGraph> g(new ValueGraph(ok, text, 1, 0));
    EXPECT_FALSE(ok) << text;
  }
  bool ok = true;
  RefPtr<ValueGraph> none(new ValueGraph(ok, nullptr, 1, 0));
  EXPECT_FALSE(ok);

  // Eleven values per key are more than the text form fills: the keys are
  // there, all zero.
  RefPtr<ValueGraph> wide(new ValueGraph(ok, "{w 1,-1,(1,2,3,4,5,6,7,8,9,10,11,1)}", 11, 0));
  EXPECT_TRUE(ok);
  ASSERT_NE(wide->GetKey(0), nullptr);
  EXPECT_EQ(wide->GetKey(0)[0], 0.0f);

  // A graph without keys reports finished.
  RefPtr<ValueGraph> empty(new ValueGraph(1, 0, 0, vrk::Symbol("e")));
  float v = 0;
  EXPECT_EQ(empty->Evaluate(&v), ValueGraph::kFinished);
  empty->Start();
  EXPECT_EQ(ValueGraph::GetActiveCount(), 1);
  empty->Stop();
}

TEST_F(ValueGraphTest, DyingGraphLeavesTheActiveList) {
  {
    auto g = Parse("{d 1,0,(1,1)}");
    g->Start();
    EXPECT_EQ(ValueGraph::GetActiveCount(), 1);
  }
  EXPECT_EQ(ValueGraph::GetActiveCount(), 0);
  ValueGraph::UpdateAll(1.0f);
}

}  // namespace
