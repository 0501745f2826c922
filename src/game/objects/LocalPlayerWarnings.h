// The HUD's indicators that objects raise for the local player: where a
// bomb stuck on the player sits, and the direction of a device the player
// placed. The player's HUD installs them; without a HUD nothing shows.
#pragma once

#include "foundation/Vector.h"

namespace vrk {
class Creature;
}

namespace game {

struct LocalPlayerWarnings {
  // A direction in the player's frame.
  // on: the bomb sits at direction; off: it went off or was taken away.
  void (*bombWarning)(bool on, const vrk::Vector3& direction) = nullptr;
  void (*damageDirection)(const vrk::Vector3& direction) = nullptr;
};
void SetLocalPlayerWarnings(const LocalPlayerWarnings* warnings);

// The vector from `from` to `to` turned about z by minus the angle.
vrk::Vector3 TurnedDirection(const vrk::Vector3& from, const vrk::Vector3& to, float zAngle);

// A bomb stuck on host: when the host is the local player, its warning
// indicator shows the bomb's direction in the player's frame (its yaw).
// True when a warning was shown, so its end must be told.
bool WarnLocalPlayerOfBomb(vrk::Creature* host, vrk::Creature* bomb);
// A bomb that warned went off or was taken away: the indicator goes out.
void EndLocalPlayerBombWarning();
// A device placed by host: when the host is the local player, the
// direction indicator shows it, turned by minus the device's z angle.
void ShowLocalPlayerDevice(vrk::Creature* host, vrk::Creature* device);

}  // namespace game
