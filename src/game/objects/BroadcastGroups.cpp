#include "game/objects/BroadcastGroups.h"

#include <vector>

#include "foundation/WeakRef.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

std::vector<vrk::WeakRef>& Group(int group) {
  static std::vector<vrk::WeakRef> groups[BroadcastGroups::kGroupCount];
  return groups[group];
}

bool Valid(int group) { return group >= 0 && group < BroadcastGroups::kGroupCount; }

// Drops members that died.
void Sweep(std::vector<vrk::WeakRef>& members) {
  std::erase_if(members, [](const vrk::WeakRef& r) { return r.GetRaw() == nullptr; });
}

}  // namespace

bool BroadcastGroups::Join(int group, vrk::Creature* creature) {
  if (!Valid(group) || creature == nullptr) return false;
  if (!IsMember(group, creature)) Group(group).push_back(creature->GetWeakRef());
  return true;
}

bool BroadcastGroups::IsMember(int group, const vrk::Creature* creature) {
  if (!Valid(group) || creature == nullptr) return false;
  for (const vrk::WeakRef& r : Group(group)) {
    if (r.GetRaw() == creature) return true;
  }
  return false;
}

void BroadcastGroups::Leave(int group, const vrk::Creature* creature) {
  if (!Valid(group)) return;
  std::erase_if(Group(group), [creature](const vrk::WeakRef& r) { return r.GetRaw() == creature || r.IsNull(); });
  Sweep(Group(group));
}

void BroadcastGroups::LeaveAll(const vrk::Creature* creature) {
  for (int g = 0; g < kGroupCount; ++g) Leave(g, creature);
}

void BroadcastGroups::ClearAll() {
  for (int g = 0; g < kGroupCount; ++g) {
    Group(g).clear();
    Group(g).shrink_to_fit();
  }
}

int BroadcastGroups::Send(const vrk::CreatureMessage& message, const vrk::Creature* sender, int group) {
  if (!Valid(group)) return 0;
  Sweep(Group(group));
  // A handler may join or leave groups: deliver to the members as they were.
  const std::vector<vrk::WeakRef> members = Group(group);
  int handled = 0;
  for (const vrk::WeakRef& r : members) {
    vrk::Creature* member = r.Get<vrk::Creature>();
    if (member == nullptr || member == sender) continue;
    if (member->SendMessage(message)) ++handled;
  }
  return handled;
}

int BroadcastGroups::CollectInRange(int group, const vrk::Vector3& point, float radius, vrk::Creature** out,
                                    int capacity) {
  if (!Valid(group)) return 0;
  int n = 0;
  for (const vrk::WeakRef& r : Group(group)) {
    vrk::Creature* member = r.Get<vrk::Creature>();
    if (member == nullptr || n >= capacity) continue;
    const vrk::Vector4& p = member->GetPosition();
    const float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
    if (dx * dx + dy * dy + dz * dz <= radius * radius) out[n++] = member;
  }
  return n;
}

int BroadcastGroups::GetMemberCount(int group) {
  if (!Valid(group)) return 0;
  Sweep(Group(group));
  return static_cast<int>(Group(group).size());
}

}  // namespace game
