#include "game/support/AttachmentManager.h"

#include <algorithm>
#include <deque>

#include "foundation/DebugOutput.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace {

vrk::Creature* Resolve(const vrk::WeakRef& ref) { return ref.Get<vrk::Creature>(); }

const vrk::Matrix& WorldMatrix(const vrk::Creature* creature) {
  const vrk::Matrix* m = creature->GetWorldMatrix();
  return m != nullptr ? *m : vrk::Matrix::kIdentity;
}

vrk::Vector3 Position(const vrk::Creature* creature) {
  const vrk::Matrix& m = WorldMatrix(creature);
  return vrk::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

vrk::Vector3 Angles(const vrk::Creature* creature) {
  const vrk::Vector4& o = creature->GetOrientation();
  return vrk::Vector3(o.x, o.y, o.z);
}

}  // namespace

bool AttachmentManager::Attach(vrk::Creature* parent, vrk::Creature* child) {
  if (parent == nullptr || child == nullptr) return false;
  for (const AttachmentLink& link : links_) {
    if (Resolve(link.parent) == parent && Resolve(link.child) == child) return true;
  }
  if (parent == child || Carries(child, parent)) {
    vrk::ReportError("attachments: %s cannot carry %s, which carries it\n", parent->GetName().GetText(),
                     child->GetName().GetText());
    return false;
  }
  AttachmentLink link;
  link.parent = parent->GetWeakRef();
  link.child = child->GetWeakRef();
  parent->UpdateTransform();
  child->UpdateTransform();
  vrk::Matrix parentInverse;
  vrk::Matrix::InverseRigid(WorldMatrix(parent), parentInverse);
  vrk::Matrix::Multiply(link.relative, parentInverse, WorldMatrix(child));
  link.parentPosition = Position(parent);
  link.parentAngles = Angles(parent);
  links_.push_back(std::move(link));
  Order();
  return true;
}

void AttachmentManager::Detach(vrk::Creature* child) {
  links_.remove_if([child](const AttachmentLink& link) { return Resolve(link.child) == child; });
}

void AttachmentManager::DetachChildren(vrk::Creature* parent) {
  CreatureList children;
  CollectChildren(parent, children, nullptr);
  SendDetached(children);
}

void AttachmentManager::SendDetached(const CreatureList& children) {
  for (vrk::Creature* child : children) {
    Detach(child);
    child->SendMessage(vrk::CreatureMessage(game::DetachedFromParent::kId, game::DetachedFromParent::kMode, nullptr));
  }
}

void AttachmentManager::CollectChildren(vrk::Creature* parent, CreatureList& out,
                                        const vrk::Creature* excluded) const {
  for (const AttachmentLink& link : links_) {
    if (Resolve(link.parent) != parent) continue;
    vrk::Creature* child = Resolve(link.child);
    if (child != nullptr && child != excluded) out.push_back(child);
  }
}

int32_t AttachmentManager::CollectCarried(vrk::Creature* creature, CreatureList& out) const {
  CreatureList queue{creature};
  CreatureList next;
  int32_t levels = 1;
  while (!queue.empty()) {
    for (vrk::Creature* c : queue) {
      out.push_back(c);
      CollectChildren(c, next, creature);
    }
    queue.swap(next);
    next.clear();
    if (!queue.empty()) ++levels;
  }
  return levels;
}

bool AttachmentManager::IsAttached(const vrk::Creature* child) const {
  return std::any_of(links_.begin(), links_.end(),
                     [child](const AttachmentLink& link) { return Resolve(link.child) == child; });
}

bool AttachmentManager::Carries(const vrk::Creature* carrier, const vrk::Creature* creature) const {
  // Walk up from the creature through its carriers; links form no loop.
  std::deque<const vrk::Creature*> open{creature};
  std::vector<const vrk::Creature*> seen;
  while (!open.empty()) {
    const vrk::Creature* c = open.front();
    open.pop_front();
    if (c == carrier) return true;
    if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
    seen.push_back(c);
    for (const AttachmentLink& link : links_) {
      if (Resolve(link.child) == c && Resolve(link.parent) != nullptr) open.push_back(Resolve(link.parent));
    }
  }
  return false;
}

void AttachmentManager::Order() {
  // Each carrier's depth (how many carriers lie above it), found by
  // relaxing the links as often as there are links: the links form no loop,
  // so the depths settle within that many passes.
  std::vector<std::pair<const vrk::Creature*, int>> depths;
  auto depth = [&depths](const vrk::Creature* c) -> int& {
    for (auto& entry : depths) {
      if (entry.first == c) return entry.second;
    }
    depths.emplace_back(c, 0);
    return depths.back().second;
  };
  const size_t passes = links_.size();
  for (size_t pass = 0; pass < passes; ++pass) {
    bool changed = false;
    for (const AttachmentLink& link : links_) {
      const vrk::Creature* parent = Resolve(link.parent);
      const vrk::Creature* child = Resolve(link.child);
      if (parent == nullptr || child == nullptr) continue;
      const int below = depth(parent) + 1;
      int& d = depth(child);
      if (below > d) {
        d = below;
        changed = true;
      }
    }
    if (!changed) break;
  }
  // A stable sort by the parent's depth: a link that moves a creature comes
  // before the links in which that creature carries others. Integer keys
  // make this a strict weak ordering, whatever the links hold.
  std::vector<std::pair<int, vrk::List<AttachmentLink>::iterator>> keyed;
  for (auto it = links_.begin(); it != links_.end(); ++it) {
    const vrk::Creature* parent = Resolve(it->parent);
    keyed.emplace_back(parent != nullptr ? depth(parent) : 0, it);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : keyed) links_.splice(links_.end(), links_, entry.second);
}

void AttachmentManager::Update(float timeStep) {
  struct Queued {
    game::MovedWithParent message;
  };
  std::vector<Queued> queue;
  std::vector<vrk::WeakRef> orphans;
  for (auto it = links_.begin(); it != links_.end();) {
    vrk::Creature* parent = Resolve(it->parent);
    vrk::Creature* child = Resolve(it->child);
    if (child == nullptr) {
      it = links_.erase(it);
      continue;
    }
    if (parent == nullptr) {
      if (std::find(orphans.begin(), orphans.end(), it->child) == orphans.end()) orphans.push_back(it->child);
      ++it;
      continue;
    }
    AttachmentLink& link = *it++;
    vrk::Matrix before;
    vrk::Matrix::FromEuler(before, link.parentAngles);
    before.m[3][0] = link.parentPosition.x;
    before.m[3][1] = link.parentPosition.y;
    before.m[3][2] = link.parentPosition.z;
    before.m[3][3] = 1.0f;
    vrk::Matrix inverse, change;
    vrk::Matrix::InverseRigid(before, inverse);
    const vrk::Matrix& now = WorldMatrix(parent);
    vrk::Matrix::Multiply(change, now, inverse);
    vrk::Vector3 angles;
    vrk::Matrix::GetEulerAngles(angles, change);
    const vrk::Vector3 position = Position(parent);
    const vrk::Vector3 delta(position.x - link.parentPosition.x, position.y - link.parentPosition.y,
                             position.z - link.parentPosition.z);
    if (vrk::Vector3::IsZero(delta) && angles.x == 0.0f && angles.y == 0.0f && angles.z == 0.0f) continue;
    link.parentPosition = position;
    link.parentAngles = Angles(parent);
    Queued q;
    vrk::Matrix::Multiply(q.message.matrix, now, link.relative);
    q.message.delta = delta;
    q.message.angles = angles;
    q.message.timeStep = timeStep;
    q.message.child = link.child;
    queue.push_back(std::move(q));
  }
  // A handler may destroy creatures: each is looked up again as it is told.
  for (Queued& q : queue) {
    if (vrk::Creature* child = Resolve(q.message.child))
      child->SendMessage(vrk::CreatureMessage(game::MovedWithParent::kId, game::MovedWithParent::kMode, &q.message));
  }
  for (const vrk::WeakRef& orphan : orphans) {
    if (vrk::Creature* child = Resolve(orphan)) SendDetached({child});
  }
}
