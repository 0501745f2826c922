#include "game/objects/BroadcastGroups.h"

#include <cmath>
#include <vector>

#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

// A group in joining order: the front of the list is the back of the
// vector. Entries that leave while a send walks the groups are emptied in
// place and dropped once no walk runs, so a walk's positions stay valid.
struct Groups {
  std::vector<vrk::WeakRef> lists[BroadcastGroups::kGroupCount];
  int walking = 0;
};

Groups& State() {
  static Groups groups;
  return groups;
}

bool Valid(int group, const char* operation) {
  if (group >= 0 && group < BroadcastGroups::kGroupCount) return true;
  vrk::ReportError("ERROR: broadcast groups: %s of group %d, which is not 0-23; ignored\n", operation, group);
  return false;
}

// Drops emptied entries and members that died, unless a walk runs.
void Sweep(std::vector<vrk::WeakRef>& members) {
  if (State().walking > 0) return;
  std::erase_if(members, [](const vrk::WeakRef& r) { return r.GetRaw() == nullptr; });
}

void Empty(std::vector<vrk::WeakRef>& members, const vrk::Creature* creature) {
  for (vrk::WeakRef& r : members) {
    if (creature == nullptr || r.GetRaw() == creature) r.Reset();
  }
  Sweep(members);
}

}  // namespace

bool BroadcastGroups::Push(int group, vrk::Creature* creature) {
  if (!Valid(group, "join") || creature == nullptr) return false;
  State().lists[group].push_back(creature->GetWeakRef());
  return true;
}

bool BroadcastGroups::Join(int group, vrk::Creature* creature) {
  if (!Valid(group, "join") || creature == nullptr) return false;
  return IsMember(group, creature) || Push(group, creature);
}

bool BroadcastGroups::IsMember(int group, const vrk::Creature* creature) {
  if (!Valid(group, "membership test") || creature == nullptr) return false;
  for (const vrk::WeakRef& r : State().lists[group]) {
    if (r.GetRaw() == creature) return true;
  }
  return false;
}

void BroadcastGroups::Leave(int group, const vrk::Creature* creature) {
  if (!Valid(group, "leave") || creature == nullptr) return;
  Empty(State().lists[group], creature);
}

void BroadcastGroups::LeaveAll(const vrk::Creature* creature) {
  if (creature == nullptr) return;
  for (std::vector<vrk::WeakRef>& members : State().lists) Empty(members, creature);
}

void BroadcastGroups::ClearAll() {
  for (std::vector<vrk::WeakRef>& members : State().lists) {
    if (State().walking > 0) {
      Empty(members, nullptr);
    } else {
      members.clear();
      members.shrink_to_fit();
    }
  }
}

int BroadcastGroups::Send(const vrk::CreatureMessage& message, const vrk::Creature* sender, int group) {
  if (!Valid(group, "send")) return 0;
  Groups& state = State();
  std::vector<vrk::WeakRef>& members = state.lists[group];
  // Entries joined during the walk lie past its start; entries that leave
  // are emptied, not moved, until the outermost walk ends.
  ++state.walking;
  int handled = 0;
  for (size_t i = members.size(); i-- > 0;) {
    vrk::Creature* member = members[i].Get<vrk::Creature>();
    if (member == nullptr || member == sender) continue;
    if (member->SendMessage(message)) ++handled;
  }
  if (--state.walking == 0) {
    for (std::vector<vrk::WeakRef>& list : state.lists) Sweep(list);
  }
  return handled;
}

int BroadcastGroups::CollectInRange(int group, const vrk::Vector3& point, float radius, vrk::Creature** out,
                                    int capacity) {
  if (!Valid(group, "range query")) return 0;
  const std::vector<vrk::WeakRef>& members = State().lists[group];
  int n = 0;
  for (size_t i = members.size(); i-- > 0 && n < capacity;) {
    vrk::Creature* member = members[i].Get<vrk::Creature>();
    if (member == nullptr) continue;
    const vrk::Vector4& p = member->GetPosition();
    const float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
    if (dx * dx + dy * dy + dz * dz <= radius * radius) out[n++] = member;
  }
  return n;
}

vrk::Creature* BroadcastGroups::FindNearestInCone(const vrk::Creature* viewer,
                                                  const uint8_t (&groupMask)[kGroupCount], float maxDistance,
                                                  float minCosine) {
  if (viewer == nullptr) return nullptr;
  const vrk::Vector4& o = viewer->GetOrientation();
  vrk::Matrix rotation;
  vrk::Matrix::FromEuler(rotation, vrk::Vector3(o.x, o.y, o.z));
  const vrk::Vector3 forward(rotation.m[0][0], rotation.m[0][1], rotation.m[0][2]);
  const vrk::Vector4& from = viewer->GetPosition();
  vrk::Creature* nearest = nullptr;
  float nearestDistance = 0.0f;
  for (int g = 0; g < kGroupCount; ++g) {
    if (groupMask[g] == 0) continue;
    const std::vector<vrk::WeakRef>& members = State().lists[g];
    for (size_t i = members.size(); i-- > 0;) {
      vrk::Creature* member = members[i].Get<vrk::Creature>();
      if (member == nullptr) continue;
      const vrk::Vector4& p = member->GetPosition();
      const float dx = p.x - from.x, dy = p.y - from.y, dz = p.z - from.z;
      const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (distance <= 1.0f || distance > maxDistance) continue;
      if ((forward.x * dx + forward.y * dy + forward.z * dz) / distance <= minCosine) continue;
      if (nearest == nullptr || distance < nearestDistance) {
        nearest = member;
        nearestDistance = distance;
      }
    }
  }
  return nearest;
}

int BroadcastGroups::GetMemberCount(int group) {
  if (!Valid(group, "member count")) return 0;
  int n = 0;
  for (const vrk::WeakRef& r : State().lists[group]) n += r.GetRaw() != nullptr;
  return n;
}

}  // namespace game
