// The capture points of a "tat" map as one network: the link network
// "assault_points" of the map's first region (a "gamenet" network,
// game/support/GameNet.h) over the two team bases and the capture points.
// It gives each point its first owner and, after every capture, which
// points and bases are shielded.
//
// - First owners: the team whose base is fewer links away; a point as far
//   from both bases, or reached from neither, goes to the tie team, which
//   starts at 0 and changes after each tie (points in ascending index).
// - Shields: a node is shielded for team t while none of its neighbours is
//   the other team's base or a known point held by another team. Base 0 is
//   shielded for team 0, base 1 for team 1, each point for its owner.
//
// A network that is missing, does not resolve among the region's
// creatures, or lacks a base or a point is invalid and answers nothing.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/WeakRef.h"
#include "net/ddl/DDLSupport.h"

namespace vrk {
class Creature;
class Region;
}  // namespace vrk

class AssaultPointNetwork {
 public:
  static constexpr const char* kNetworkName = "assault_points";
  // Point index -> {owner team, linked: shielded for its owner}.
  using PointMap = std::map<uint16_t, AssaultPoint>;

  // The network as its rules see it: nodes by number, each a team's base,
  // a point (by index) or neither, and links between node numbers.
  struct Node {
    int8_t baseTeam = -1;  // 0 or 1 for a base
    int32_t point = -1;    // the point's index, -1 for none
  };
  struct Graph {
    std::vector<Node> nodes;
    std::vector<std::pair<int32_t, int32_t>> links;
  };

  // A link for the map screen: its two nodes (and their creatures on a
  // map's network; null from a bare graph) and the team holding both ends
  // (-1 when they differ or either end is an unknown point).
  struct DisplayLink {
    int32_t nodes[2] = {-1, -1};
    vrk::Creature* creatures[2] = {nullptr, nullptr};
    int32_t team = -1;
  };

  // From the map: the two bases, the points (creature -> index) and the
  // region whose network is looked up and resolved.
  AssaultPointNetwork(vrk::Creature* base0, vrk::Creature* base1, const std::map<vrk::Creature*, uint16_t>& points,
                      vrk::Region* region);
  // From a bare graph: valid when it has exactly one base of each team, no
  // point index twice and every link between its nodes.
  explicit AssaultPointNetwork(Graph graph);

  bool IsValid() const { return valid_; }
  const Graph& GetGraph() const { return graph_; }

  // The first owners and every flag (out replaced) and the two base
  // shields. False, changing nothing, when invalid.
  bool ComputeInitialState(uint8_t shields[2], PointMap& out) const;
  // A capture: the point's owner becomes team and every flag and both
  // shields are worked out again. False, changing nothing, when invalid,
  // when the map does not hold the point or for a team other than 0 or 1.
  bool SetPointOwner(uint8_t shields[2], PointMap& points, uint16_t point, int8_t team) const;
  // Every link between two bases or points (out replaced), with the team
  // that holds both ends in points. Nothing when invalid.
  void GetLinks(const PointMap& points, std::vector<DisplayLink>& out) const;

 private:
  void Build(Graph graph);
  // The closeness of every node to the base node: 255 there, one less a
  // link (never below 1), 0 where the walk does not reach.
  std::vector<uint8_t> Closeness(int32_t base) const;
  bool ShieldedFor(int32_t node, int32_t team, const PointMap& points) const;
  void ComputeFlags(uint8_t shields[2], PointMap& points) const;
  int32_t TeamOf(int32_t node, const PointMap& points) const;

  Graph graph_;
  std::vector<std::vector<int32_t>> neighbours_;
  std::vector<vrk::WeakRef> creatures_;  // by node; empty from a bare graph
  int32_t bases_[2] = {-1, -1};
  bool valid_ = false;
};
