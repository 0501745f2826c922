#include "mp/AssaultPointNetwork.h"

#include <algorithm>
#include <deque>

#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "game/support/GameNet.h"
#include "world/creatures/Creature.h"
#include "world/regions/Region.h"

AssaultPointNetwork::AssaultPointNetwork(vrk::Creature* base0, vrk::Creature* base1,
                                         const std::map<vrk::Creature*, uint16_t>& points, vrk::Region* region) {
  const char* regionName = region != nullptr ? region->GetName().GetText() : "(none)";
  game::GameNetChunkHandler* handler = game::GameNetChunkHandler::Get();
  game::GameNet* net = handler != nullptr && region != nullptr ? handler->FindNet(region, vrk::Symbol(kNetworkName)) : nullptr;
  if (net == nullptr) {
    vrk::ReportError("AssaultPointNetwork: region %s has no network \"%s\"\n", regionName, kNetworkName);
    return;
  }
  if (net->Resolve(region) == 0) {
    vrk::ReportError("AssaultPointNetwork: network \"%s\" names a creature region %s lacks\n", kNetworkName, regionName);
    return;
  }
  if (base0 == nullptr || base1 == nullptr || base0 == base1 || !net->Contains(base0) || !net->Contains(base1)) {
    vrk::ReportError("AssaultPointNetwork: network \"%s\" of region %s lacks a team's base\n", kNetworkName, regionName);
    return;
  }
  Graph graph;
  std::map<vrk::Creature*, int32_t> numbers;
  auto nodeOf = [&](vrk::Creature* creature) {
    auto [it, added] = numbers.emplace(creature, static_cast<int32_t>(graph.nodes.size()));
    if (added) {
      Node node;
      if (creature == base0) {
        node.baseTeam = 0;
      } else if (creature == base1) {
        node.baseTeam = 1;
      } else if (auto p = points.find(creature); p != points.end()) {
        node.point = p->second;
      }
      graph.nodes.push_back(node);
      creatures_.push_back(creature->GetWeakRef());
    }
    return it->second;
  };
  nodeOf(base0);
  nodeOf(base1);
  for (const auto& [creature, index] : points) {
    if (creature == nullptr || !net->Contains(creature)) {
      vrk::ReportError("AssaultPointNetwork: point %u is not on network \"%s\" of region %s\n",
                       static_cast<unsigned>(index), kNetworkName, regionName);
      creatures_.clear();
      return;
    }
    nodeOf(creature);
  }
  for (int i = 0; i < net->GetLinkCount(); ++i) {
    const game::GameNet::Link& link = net->GetLink(i);
    vrk::Creature* a = game::GameNet::CreatureOf(*link.ends[0]);
    vrk::Creature* b = game::GameNet::CreatureOf(*link.ends[1]);
    if (a == nullptr || b == nullptr) continue;
    const int32_t first = nodeOf(a);
    graph.links.emplace_back(first, nodeOf(b));
  }
  Build(std::move(graph));
}

AssaultPointNetwork::AssaultPointNetwork(Graph graph) { Build(std::move(graph)); }

void AssaultPointNetwork::Build(Graph graph) {
  graph_ = std::move(graph);
  valid_ = false;
  neighbours_.assign(graph_.nodes.size(), {});
  bases_[0] = bases_[1] = -1;
  std::map<int32_t, int32_t> pointCount;
  const auto count = static_cast<int32_t>(graph_.nodes.size());
  for (int32_t n = 0; n < count; ++n) {
    const Node& node = graph_.nodes[static_cast<size_t>(n)];
    if (node.baseTeam == 0 || node.baseTeam == 1) {
      if (bases_[node.baseTeam] != -1) return;  // a second base of a team
      bases_[node.baseTeam] = n;
    } else if (node.point >= 0 && ++pointCount[node.point] > 1) {
      return;
    }
  }
  if (bases_[0] == -1 || bases_[1] == -1) return;
  for (const auto& [a, b] : graph_.links) {
    if (a < 0 || b < 0 || a >= count || b >= count) return;
    neighbours_[static_cast<size_t>(a)].push_back(b);
    neighbours_[static_cast<size_t>(b)].push_back(a);
  }
  valid_ = true;
}

std::vector<uint8_t> AssaultPointNetwork::Closeness(int32_t base) const {
  std::vector<uint8_t> closeness(graph_.nodes.size(), 0);
  std::deque<int32_t> queue{base};
  closeness[static_cast<size_t>(base)] = 255;
  while (!queue.empty()) {
    const int32_t n = queue.front();
    queue.pop_front();
    // Past 254 links every node reached stays 1, still closer than unreached.
    const uint8_t next = static_cast<uint8_t>(std::max(1, closeness[static_cast<size_t>(n)] - 1));
    for (int32_t m : neighbours_[static_cast<size_t>(n)]) {
      if (closeness[static_cast<size_t>(m)] != 0) continue;
      closeness[static_cast<size_t>(m)] = next;
      queue.push_back(m);
    }
  }
  return closeness;
}

bool AssaultPointNetwork::ShieldedFor(int32_t node, int32_t team, const PointMap& points) const {
  for (int32_t m : neighbours_[static_cast<size_t>(node)]) {
    const Node& other = graph_.nodes[static_cast<size_t>(m)];
    if (other.baseTeam == 0 || other.baseTeam == 1) {
      if (other.baseTeam != team) return false;
      continue;
    }
    if (other.point < 0) continue;
    auto it = points.find(static_cast<uint16_t>(other.point));
    if (it != points.end() && it->second.owner != team) return false;
  }
  return true;
}

void AssaultPointNetwork::ComputeFlags(uint8_t shields[2], PointMap& points) const {
  const auto count = static_cast<int32_t>(graph_.nodes.size());
  for (int32_t n = 0; n < count; ++n) {
    const Node& node = graph_.nodes[static_cast<size_t>(n)];
    if (node.baseTeam == 0 || node.baseTeam == 1 || node.point < 0) continue;
    auto it = points.find(static_cast<uint16_t>(node.point));
    if (it != points.end()) it->second.linked = ShieldedFor(n, it->second.owner, points) ? 1 : 0;
  }
  shields[0] = ShieldedFor(bases_[0], 0, points) ? 1 : 0;
  shields[1] = ShieldedFor(bases_[1], 1, points) ? 1 : 0;
}

bool AssaultPointNetwork::ComputeInitialState(uint8_t shields[2], PointMap& out) const {
  if (!valid_) return false;
  const std::vector<uint8_t> near0 = Closeness(bases_[0]);
  const std::vector<uint8_t> near1 = Closeness(bases_[1]);
  std::vector<int32_t> order;
  for (int32_t n = 0; n < static_cast<int32_t>(graph_.nodes.size()); ++n) {
    const Node& node = graph_.nodes[static_cast<size_t>(n)];
    if (node.baseTeam < 0 && node.point >= 0) order.push_back(n);
  }
  std::sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
    return graph_.nodes[static_cast<size_t>(a)].point < graph_.nodes[static_cast<size_t>(b)].point;
  });
  PointMap points;
  int8_t tie = 0;
  for (int32_t n : order) {
    const uint8_t a = near0[static_cast<size_t>(n)], b = near1[static_cast<size_t>(n)];
    AssaultPoint entry;
    if (a != b) {
      entry.owner = a > b ? 0 : 1;
    } else {
      entry.owner = tie;
      tie = static_cast<int8_t>(tie ^ 1);
    }
    points[static_cast<uint16_t>(graph_.nodes[static_cast<size_t>(n)].point)] = entry;
  }
  ComputeFlags(shields, points);
  out = std::move(points);
  return true;
}

bool AssaultPointNetwork::SetPointOwner(uint8_t shields[2], PointMap& points, uint16_t point, int8_t team) const {
  if (!valid_ || (team != 0 && team != 1)) return false;
  auto it = points.find(point);
  if (it == points.end()) return false;
  it->second.owner = team;
  ComputeFlags(shields, points);
  return true;
}

int32_t AssaultPointNetwork::TeamOf(int32_t node, const PointMap& points) const {
  const Node& n = graph_.nodes[static_cast<size_t>(node)];
  if (n.baseTeam == 0 || n.baseTeam == 1) return n.baseTeam;
  if (n.point < 0) return -1;
  auto it = points.find(static_cast<uint16_t>(n.point));
  return it != points.end() ? it->second.owner : -1;
}

void AssaultPointNetwork::GetLinks(const PointMap& points, std::vector<DisplayLink>& out) const {
  out.clear();
  if (!valid_) return;
  auto known = [this](int32_t n) {
    const Node& node = graph_.nodes[static_cast<size_t>(n)];
    return node.baseTeam == 0 || node.baseTeam == 1 || node.point >= 0;
  };
  for (const auto& [a, b] : graph_.links) {
    if (!known(a) || !known(b)) continue;
    DisplayLink link;
    link.nodes[0] = a;
    link.nodes[1] = b;
    if (!creatures_.empty()) {
      link.creatures[0] = creatures_[static_cast<size_t>(a)].Get<vrk::Creature>();
      link.creatures[1] = creatures_[static_cast<size_t>(b)].Get<vrk::Creature>();
    }
    const int32_t ta = TeamOf(a, points), tb = TeamOf(b, points);
    link.team = ta == tb ? ta : -1;
    out.push_back(link);
  }
}
