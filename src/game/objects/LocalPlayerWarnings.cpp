#include "game/objects/LocalPlayerWarnings.h"

#include <cmath>

#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

const LocalPlayerWarnings* s_warnings = nullptr;

vrk::Vector3 PositionOf(const vrk::Creature* c) {
  const vrk::Vector4& p = c->GetPosition();
  return vrk::Vector3(p.x, p.y, p.z);
}

bool IsLocalPlayer(const vrk::Creature* host) { return host != nullptr && host == vrk::GetPlayerCreature(); }

}  // namespace

void SetLocalPlayerWarnings(const LocalPlayerWarnings* warnings) { s_warnings = warnings; }

vrk::Vector3 TurnedDirection(const vrk::Vector3& from, const vrk::Vector3& to, float zAngle) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float c = std::cos(-zAngle), s = std::sin(-zAngle);
  return vrk::Vector3(dx * c - dy * s, dx * s + dy * c, to.z - from.z);
}

bool WarnLocalPlayerOfBomb(vrk::Creature* host, vrk::Creature* bomb) {
  if (s_warnings == nullptr || s_warnings->bombWarning == nullptr || bomb == nullptr || !IsLocalPlayer(host))
    return false;
  s_warnings->bombWarning(true, TurnedDirection(PositionOf(host), PositionOf(bomb), host->GetOrientation().z));
  return true;
}

void EndLocalPlayerBombWarning() {
  if (s_warnings != nullptr && s_warnings->bombWarning != nullptr) s_warnings->bombWarning(false, vrk::Vector3());
}

void ShowLocalPlayerDevice(vrk::Creature* host, vrk::Creature* device) {
  if (s_warnings == nullptr || s_warnings->damageDirection == nullptr || device == nullptr || !IsLocalPlayer(host))
    return;
  s_warnings->damageDirection(TurnedDirection(PositionOf(host), PositionOf(device), device->GetOrientation().z));
}

}  // namespace game
