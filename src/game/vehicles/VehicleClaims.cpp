#include "game/vehicles/VehicleClaims.h"

#include <cmath>

#include "game/objects/DamageMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace game {

namespace {

CreatureNameMap* g_map = nullptr;

float Distance(const vrk::Vector4& a, const vrk::Vector4& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

CreatureNameMap* CreatureNameMap::Create() {
  if (g_map == nullptr) g_map = new CreatureNameMap;
  return g_map;
}

void CreatureNameMap::Destroy() {
  delete g_map;
  g_map = nullptr;
}

CreatureNameMap* CreatureNameMap::Get() { return g_map; }

void CreatureNameMap::Add(vrk::Creature* vehicle) {
  if (vehicle == nullptr) return;
  Entry& e = entries_[vehicle->GetName()];
  e.vehicle = vehicle;
}

const CreatureNameMap::Entry* CreatureNameMap::Find(vrk::Creature* vehicle) const {
  if (vehicle == nullptr) return nullptr;
  auto it = entries_.find(vehicle->GetName());
  return it != entries_.end() ? &it->second : nullptr;
}

void CreatureNameMap::Claim(vrk::Creature* vehicle, vrk::Creature* claimant, bool notify) {
  if (vehicle == nullptr || claimant == nullptr) return;
  auto it = entries_.find(vehicle->GetName());
  if (it == entries_.end()) return;
  Entry& e = it->second;
  // Held by handle so that the previous claimant is told even when it is
  // the new one; a claimant that died is told nothing.
  vrk::WeakRef previous = notify ? e.claimant : vrk::WeakRef();
  e.claimed = 1;
  e.claimant = CountedHandle(claimant);
  if (vrk::Creature* told = HandleCreature(previous))
    told->SendMessage(vrk::CreatureMessage(kClaimLostMessageId, 0, nullptr));
}

void CreatureNameMap::Release(vrk::Creature* vehicle, vrk::Creature* claimant) {
  if (vehicle == nullptr) return;
  auto it = entries_.find(vehicle->GetName());
  if (it == entries_.end() || claimant == nullptr || HandleCreature(it->second.claimant) != claimant) return;
  it->second.claimed = 0;
}

int32_t CreatureNameMap::Remove(vrk::Creature* vehicle) {
  if (vehicle == nullptr) return 0;
  return static_cast<int32_t>(entries_.erase(vehicle->GetName()));
}

void CreatureNameMap::Update() {
  for (auto& [name, e] : entries_) {
    vrk::Creature* claimant = HandleCreature(e.claimant);
    if (e.claimed != 0 || claimant == nullptr || e.vehicle == nullptr) continue;
    if (Distance(e.vehicle->GetPosition(), claimant->GetPosition()) > kForgetDistance) e.claimant.Reset();
  }
}

}  // namespace game
