#include "game/planner/NodeSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/MemCategory.h"
#include "game/planner/PlanNodeDatabase.h"

namespace {

constexpr float kMaxFloat = std::numeric_limits<float>::max();
constexpr float kEmptyCost = 1.1342745e38f;

int16_t s_stamp = 1;

struct SearchRecord {
  float h = kEmptyCost;
  float extra = kEmptyCost;
  int16_t node = -1;
  const SearchRecord* parent = nullptr;
  float g = kEmptyCost;
  float f = kMaxFloat;
};

using RecordList = vrk::List<SearchRecord>;

class GoalNodeTest {
 public:
  explicit GoalNodeTest(int32_t goal) : goal_(goal) {}
  virtual ~GoalNodeTest() = default;
  virtual bool IsGoal(int32_t node) const { return node == goal_; }
  virtual bool Accept(int32_t) const { return true; }

 private:
  int32_t goal_;
};

// One search: the open list in ascending f (equal keys first in, first
// out), the closed list whose records never move.
class Search {
 public:
  Search(PlanNodeDatabase& db, const PlannerInterface* planner, uint32_t flags, int32_t bodyKind, float limit,
         const vrk::Vector3& goal)
      : db_(db), planner_(planner), flags_(flags), bodyKind_(bodyKind), limit_(limit), goal_(goal),
        openAt_(static_cast<size_t>(db.GetNodeCount()), open_.end()) {}

  const SearchRecord* Run(int32_t start, const GoalNodeTest& test) {
    BeginStamp();
    const float extra = planner_ != nullptr ? planner_->NodeExtraCost(db_.Node(start).Position()) : 0.0f;
    if (!(extra < kMaxFloat)) return nullptr;
    SearchRecord first;
    first.h = Distance(db_.Node(start).Position(), goal_);
    first.extra = extra;
    first.node = static_cast<int16_t>(start);
    first.g = 0.0f;
    first.f = first.h + extra;
    Insert(first);
    for (;;) {
      if (open_.empty()) return nullptr;
      closed_.push_back(open_.front());
      openAt_[open_.front().node] = open_.end();
      open_.pop_front();
      const SearchRecord& r = closed_.back();
      if (test.IsGoal(r.node)) return &r;
      Expand(r, test);
    }
  }

 private:
  void BeginStamp() {
    const int16_t old = s_stamp;
    s_stamp = static_cast<int16_t>(static_cast<uint16_t>(s_stamp) + 1);
    if (s_stamp < old) {
      for (int32_t n = db_.GetFirstNode(); n != -1; n = db_.Node(n).next) {
        db_.Node(n).openStamp = -1;
        db_.Node(n).closedStamp = -1;
      }
      s_stamp = 0;
    }
  }

  void Insert(const SearchRecord& r) {
    auto at = std::find_if(open_.begin(), open_.end(), [&](const SearchRecord& o) { return o.f > r.f; });
    openAt_[r.node] = open_.insert(at, r);
    db_.Node(r.node).openStamp = s_stamp;
  }

  bool LinkAllowed(const PlanLink& link, int32_t target, uint32_t& kinds, const GoalNodeTest& test) const {
    kinds = 0;
    if ((flags_ & kSearchIgnoreBlocking) == 0 && bodyKind_ != kAnyBody) {
      const uint32_t mask = planner_ != nullptr ? planner_->BlockedKinds() & 0x1F : 0x1F;
      kinds = link.KindsFor(bodyKind_);
      if ((mask & kinds) != 0) return false;
    }
    if (!db_.Node(target).UsableBy(bodyKind_) || !link.UsableBy(bodyKind_)) return false;
    if ((link.word & PlanLink::kRestricted) != 0 && (flags_ & kSearchRestrictedLinks) == 0) return false;
    if (planner_ != nullptr && (planner_->SizeClassMask() & (1u << link.SizeClass())) == 0) return false;
    return test.Accept(target);
  }

  void Expand(const SearchRecord& r, const GoalNodeTest& test) {
    PlanNode& node = db_.Node(r.node);
    node.closedStamp = s_stamp;
    const vrk::Vector3 from = node.Position();
    for (int32_t l = node.firstLink; l != -1; l = db_.Link(l).next) {
      const PlanLink& link = db_.Link(l);
      const int32_t t = link.target;
      uint32_t kinds = 0;
      if (!LinkAllowed(link, t, kinds, test)) continue;
      const vrk::Vector3 to = db_.Node(t).Position();
      const float extra = planner_ != nullptr ? planner_->NodeExtraCost(to) + planner_->KindPenalty(kinds) : 0.0f;
      if (!(extra < kMaxFloat)) continue;
      const float g = r.g + Distance(from, to);
      const float h = Distance(to, goal_);
      if (!(g + h <= limit_)) continue;
      PlanNode& target = db_.Node(t);
      if (target.openStamp != s_stamp) {
        Insert(SearchRecord{h, extra, static_cast<int16_t>(t), &r, g, g + h + extra});
      } else if (target.closedStamp != s_stamp && openAt_[t] != open_.end() && openAt_[t]->g > g) {
        SearchRecord moved = *openAt_[t];
        moved.g = g;
        moved.f = g + moved.h + moved.extra;
        moved.parent = &r;
        open_.erase(openAt_[t]);
        Insert(moved);
      }
    }
  }

  PlanNodeDatabase& db_;
  const PlannerInterface* planner_;
  uint32_t flags_;
  int32_t bodyKind_;
  float limit_;
  vrk::Vector3 goal_;
  RecordList open_{vrk::kMemStlList};
  RecordList closed_{vrk::kMemStlList};
  std::vector<RecordList::iterator> openAt_;
};

}  // namespace

float Distance(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float RouteCostLimit(const vrk::Vector3& start, const vrk::Vector3& goal, float slack) {
  const float d = Distance(start, goal);
  return std::max(d + slack, 2.0f * d);
}

float PlannerInterface::CostLimit(const vrk::Vector3& start, const vrk::Vector3& goal) const {
  return RouteCostLimit(start, goal, 1800.0f);
}

bool FindNodePath(PlanNodeDatabase& database, int32_t start, int32_t goal, vrk::List<int16_t>& out,
                  const PlannerInterface* planner, uint32_t flags, int32_t bodyKind) {
  out.clear();
  const int32_t count = database.GetNodeCount();
  if (start < 0 || start >= count || goal < 0 || goal >= count) return false;
  const GoalNodeTest test(goal);
  const vrk::Vector3 from = database.Node(start).Position();
  const vrk::Vector3 to = database.Node(goal).Position();
  const float limit = planner != nullptr ? planner->CostLimit(from, to) : RouteCostLimit(from, to, 1800.0f);
  Search search(database, planner, flags, bodyKind, limit, to);
  const SearchRecord* last = search.Run(start, test);
  if (last == nullptr) return false;
  for (const SearchRecord* r = last; r != nullptr; r = r->parent) out.push_front(r->node);
  return true;
}

bool IsNodeOpenedThisSearch(const PlanNodeDatabase& database, int32_t node) {
  return database.Node(node).openStamp == s_stamp;
}

int16_t GetSearchStamp() { return s_stamp; }
void SetSearchStamp(int16_t stamp) { s_stamp = stamp; }

void FloodNodes(const PlanNodeDatabase& database, int32_t start, float maxCost, int32_t bodyKind,
                std::vector<FloodEntry>& out) {
  out.clear();
  const int32_t count = database.GetNodeCount();
  if (start < 0 || start >= count || !database.Node(start).UsableBy(bodyKind)) return;
  std::vector<float> cost(static_cast<size_t>(count), std::numeric_limits<float>::infinity());
  std::vector<uint8_t> done(static_cast<size_t>(count), 0);
  using Item = std::pair<float, int32_t>;
  std::vector<Item> open;
  cost[static_cast<size_t>(start)] = 0.0f;
  open.push_back({0.0f, start});
  const auto later = [](const Item& a, const Item& b) { return a.first > b.first; };
  while (!open.empty()) {
    std::pop_heap(open.begin(), open.end(), later);
    const Item at = open.back();
    open.pop_back();
    if (done[static_cast<size_t>(at.second)] != 0) continue;
    done[static_cast<size_t>(at.second)] = 1;
    out.push_back({static_cast<int16_t>(at.second), at.first});
    const vrk::Vector3 from = database.Node(at.second).Position();
    // A loop-safe walk of the node's links (at most one per link record).
    int32_t steps = 0;
    for (int32_t l = database.GetFirstLink(at.second); l >= 0 && l < database.GetLinkCount() &&
                                                        steps < database.GetLinkCount();
         l = database.Link(l).next, ++steps) {
      const PlanLink& link = database.Link(l);
      const int32_t to = link.target;
      if (to < 0 || to >= count || done[static_cast<size_t>(to)] != 0) continue;
      if (!link.UsableBy(bodyKind) || !database.Node(to).UsableBy(bodyKind)) continue;
      if ((link.word & PlanLink::kBlockingBits) != 0) continue;
      const float c = at.first + Distance(from, database.Node(to).Position());
      if (c > maxCost || !(c < cost[static_cast<size_t>(to)])) continue;
      cost[static_cast<size_t>(to)] = c;
      open.push_back({c, to});
      std::push_heap(open.begin(), open.end(), later);
    }
  }
}
