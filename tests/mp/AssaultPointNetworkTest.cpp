// The capture points' network: first owners by closeness to the bases
// (ties alternating), the shield flags, captures and the links shown on the
// map, on small networks; and the network of a map's region.
#include "mp/AssaultPointNetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameFixture.h"
#include "game/support/GameNet.h"
#include "tools/GameNetWriter.h"
#include "world/creatures/Creature.h"
#include "world/regions/Region.h"
#include "world/regions/RegionType.h"

namespace {

using Graph = AssaultPointNetwork::Graph;
using Node = AssaultPointNetwork::Node;
using PointMap = AssaultPointNetwork::PointMap;

Node Base(int8_t team) { return Node{team, -1}; }
Node Point(int32_t index) { return Node{-1, index}; }
Node Other() { return Node{}; }

// {index, owner, shielded}
struct Expected {
  uint16_t index;
  int32_t owner;
  int32_t linked;
};

void ExpectPoints(const PointMap& points, const std::vector<Expected>& expected, const char* name) {
  ASSERT_EQ(points.size(), expected.size()) << name;
  for (const Expected& e : expected) {
    auto it = points.find(e.index);
    ASSERT_NE(it, points.end()) << name << ": point " << e.index;
    EXPECT_EQ(it->second.owner, e.owner) << name << ": owner of point " << e.index;
    EXPECT_EQ(it->second.linked, e.linked) << name << ": flag of point " << e.index;
  }
}

// B0 - 1 - 2 - 3 - B1
Graph Chain() {
  return Graph{{Base(0), Point(1), Point(2), Point(3), Base(1)}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}};
}

TEST(AssaultPointNetwork, FirstOwnersAndFlags) {
  const struct {
    const char* name;
    Graph graph;
    std::vector<Expected> points;
    uint8_t shields[2];
  } cases[] = {
      // The middle point is as far from both: the first tie goes to team 0.
      {"chain", Chain(), {{1, 0, 1}, {2, 0, 0}, {3, 1, 0}}, {1, 1}},
      // Three ties: 0, 1, 0; every point touches the other team's base.
      {"ties alternate",
       Graph{{Base(0), Base(1), Point(1), Point(2), Point(3)}, {{0, 2}, {2, 1}, {0, 3}, {3, 1}, {0, 4}, {4, 1}}},
       {{1, 0, 0}, {2, 1, 0}, {3, 0, 0}},
       {0, 0}},
      // Ties are taken in index order, not in node order.
      {"ties by index", Graph{{Base(0), Base(1), Point(9), Point(3)}, {{0, 2}, {2, 1}, {0, 3}, {3, 1}}},
       {{3, 0, 0}, {9, 1, 0}},
       {0, 0}},
      // 2 and 3 hang on base 1's side only; 4 and 5 are reached from
      // neither and take the tie team in turn.
      {"unreachable", Graph{{Base(0), Point(1), Base(1), Point(2), Point(3), Point(4), Point(5)}, {{0, 1}, {2, 3}, {3, 4}}},
       {{1, 0, 1}, {2, 1, 1}, {3, 1, 1}, {4, 0, 1}, {5, 1, 1}},
       {1, 1}},
      // A node that is no point is walked through but never shields or
      // opens anything.
      {"through another node", Graph{{Base(0), Other(), Point(1), Base(1)}, {{0, 1}, {1, 2}, {2, 3}}},
       {{1, 1, 1}},
       {1, 1}},
  };
  for (const auto& c : cases) {
    AssaultPointNetwork network(c.graph);
    ASSERT_TRUE(network.IsValid()) << c.name;
    uint8_t shields[2] = {9, 9};
    PointMap points{{77, AssaultPoint{1, 1}}};
    ASSERT_TRUE(network.ComputeInitialState(shields, points)) << c.name;
    ExpectPoints(points, c.points, c.name);
    EXPECT_EQ(shields[0], c.shields[0]) << c.name;
    EXPECT_EQ(shields[1], c.shields[1]) << c.name;
  }
}

TEST(AssaultPointNetwork, CapturesMoveTheFlagsAndShields) {
  AssaultPointNetwork network(Chain());
  uint8_t shields[2];
  PointMap points;
  ASSERT_TRUE(network.ComputeInitialState(shields, points));
  const struct {
    uint16_t point;
    int8_t team;
    std::vector<Expected> points;
    uint8_t shields[2];
  } steps[] = {
      {2, 1, {{1, 0, 0}, {2, 1, 0}, {3, 1, 1}}, {1, 1}},
      // Team 1 takes the point next to base 0: base 0 opens.
      {1, 1, {{1, 1, 0}, {2, 1, 1}, {3, 1, 1}}, {0, 1}},
      // Team 0 takes it back: base 0 shields again.
      {1, 0, {{1, 0, 0}, {2, 1, 0}, {3, 1, 1}}, {1, 1}},
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(network.SetPointOwner(shields, points, s.point, s.team));
    const std::string name = "capture of " + std::to_string(s.point) + " by " + std::to_string(s.team);
    ExpectPoints(points, s.points, name.c_str());
    EXPECT_EQ(shields[0], s.shields[0]) << name;
    EXPECT_EQ(shields[1], s.shields[1]) << name;
  }

  // Refusals change nothing: a point the map lacks, a team that is none.
  const PointMap before = points;
  shields[0] = shields[1] = 7;
  EXPECT_FALSE(network.SetPointOwner(shields, points, 4, 0));
  EXPECT_FALSE(network.SetPointOwner(shields, points, 2, 2));
  EXPECT_FALSE(network.SetPointOwner(shields, points, 2, -1));
  EXPECT_EQ(points, before);
  EXPECT_EQ(shields[0], 7);
  EXPECT_EQ(shields[1], 7);
}

TEST(AssaultPointNetwork, LinksShowTheTeamHoldingBothEnds) {
  // B0 - 1 - 2 - 3 - B1, and 3 - x (no point): that link is not shown.
  Graph graph = Chain();
  graph.nodes.push_back(Other());
  graph.links.emplace_back(3, 5);
  AssaultPointNetwork network(graph);
  uint8_t shields[2];
  PointMap points;
  ASSERT_TRUE(network.ComputeInitialState(shields, points));
  std::vector<AssaultPointNetwork::DisplayLink> links(3);
  network.GetLinks(points, links);
  ASSERT_EQ(links.size(), 4u);
  const int32_t teams[] = {0, 0, -1, 1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(links[i].nodes[0], graph.links[i].first) << i;
    EXPECT_EQ(links[i].team, teams[i]) << i;
    EXPECT_EQ(links[i].creatures[0], nullptr) << "a bare graph has no creatures";
  }
  // A point the owner map does not know holds no team.
  points.erase(1);
  network.GetLinks(points, links);
  EXPECT_EQ(links[0].team, -1);
  EXPECT_EQ(links[1].team, -1);
}

TEST(AssaultPointNetwork, InvalidNetworksAnswerNothing) {
  const struct {
    const char* name;
    Graph graph;
  } cases[] = {
      {"no base of team 1", Graph{{Base(0), Point(1)}, {{0, 1}}}},
      {"two bases of team 0", Graph{{Base(0), Base(0), Base(1)}, {{0, 2}}}},
      {"a point index twice", Graph{{Base(0), Point(1), Point(1), Base(1)}, {{0, 1}, {2, 3}}}},
      {"a link past the nodes", Graph{{Base(0), Base(1)}, {{0, 2}}}},
      {"a negative link end", Graph{{Base(0), Base(1)}, {{-1, 1}}}},
  };
  for (const auto& c : cases) {
    AssaultPointNetwork network(c.graph);
    EXPECT_FALSE(network.IsValid()) << c.name;
    uint8_t shields[2] = {7, 7};
    PointMap points{{1, AssaultPoint{1, 1}}};
    EXPECT_FALSE(network.ComputeInitialState(shields, points)) << c.name;
    EXPECT_FALSE(network.SetPointOwner(shields, points, 1, 0)) << c.name;
    EXPECT_EQ(points.at(1).owner, 1) << c.name;
    EXPECT_EQ(shields[0], 7) << c.name;
    std::vector<AssaultPointNetwork::DisplayLink> links(1);
    network.GetLinks(points, links);
    EXPECT_TRUE(links.empty()) << c.name;
  }
}

// The map's network: looked up by name in the region, resolved among its
// creatures, and valid only with both bases and every point on it.
class AssaultPointMapNetworkTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([] {
      vrk::RegionType::Create();
      game::GameNetChunkHandler::Create();
    });
  }
  void Clear() override {
    game::GameNetChunkHandler::Destroy();
    vrk::RegionType::Destroy();
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    region_ = nullptr;
  }
  vrk::Creature* Spawn(const char* name) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.region = region_.Get();
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }
  void Read(const std::vector<tools::GameNetDesc>& nets) {
    std::vector<std::string> locals;
    const std::vector<uint8_t> bytes = tools::GameNetChunkBody(nets, locals);
    worldtest::Body body(bytes, locals);
    body.input.PushLimit(static_cast<uint32_t>(bytes.size()));
    game::GameNetChunkHandler::Get()->ReadChunk(body.input, *region_);
  }

  vrk::RefPtr<vrk::Region> region_;
  std::vector<vrk::Creature*> creatures_;
};

TEST_F(AssaultPointMapNetworkTest, TheRegionsNetworkJoinsTheBasesAndPoints) {
  console::test::RunOnEe([this] {
    region_ = new vrk::Region(vrk::Symbol("field"));
    vrk::Creature* red = Spawn("base_red");
    vrk::Creature* blue = Spawn("base_blue");
    vrk::Creature* near = Spawn("point_near");
    vrk::Creature* far = Spawn("point_far");
    vrk::Creature* stray = Spawn("point_stray");
    Read({{"assault_points",
           {"base_red", "point_near", "point_far", "base_blue"},
           {{"base_red", "point_near"}, {"point_near", "point_far"}, {"point_far", "base_blue"}}},
          {"other", {"point_stray"}, {}}});
    const std::map<vrk::Creature*, uint16_t> points{{near, 10}, {far, 20}};

    AssaultPointNetwork network(red, blue, points, region_.Get());
    ASSERT_TRUE(network.IsValid());
    uint8_t shields[2];
    PointMap owners;
    ASSERT_TRUE(network.ComputeInitialState(shields, owners));
    ExpectPoints(owners, {{10, 0, 0}, {20, 1, 0}}, "two points");
    EXPECT_EQ(shields[0], 1);
    EXPECT_EQ(shields[1], 1);
    std::vector<AssaultPointNetwork::DisplayLink> links;
    network.GetLinks(owners, links);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].creatures[0], red);
    EXPECT_EQ(links[0].creatures[1], near);
    EXPECT_EQ(links[2].creatures[1], blue);

    // Invalid: a point off the network, a missing base, the bases swapped
    // for one creature, a region without the network.
    EXPECT_FALSE(AssaultPointNetwork(red, blue, {{near, 10}, {stray, 30}}, region_.Get()).IsValid());
    EXPECT_FALSE(AssaultPointNetwork(red, nullptr, points, region_.Get()).IsValid());
    EXPECT_FALSE(AssaultPointNetwork(red, red, points, region_.Get()).IsValid());
    EXPECT_FALSE(AssaultPointNetwork(red, stray, points, region_.Get()).IsValid());
    EXPECT_FALSE(AssaultPointNetwork(red, blue, points, nullptr).IsValid());
    // A node's creature gone: the network no longer resolves.
    delete far;
    creatures_.erase(creatures_.begin() + 3);
    EXPECT_FALSE(AssaultPointNetwork(red, blue, {{near, 10}}, region_.Get()).IsValid());
  });
}

}  // namespace
