// The player's networked object (DOPlayer): in a networked session it
// tells the other stations about the player's shots. Outside a session the
// player has none, and every call through SendWeaponsFire does nothing.
#pragma once
#include <cstdint>

namespace game {

struct PlayerData;

class DOPlayer {
 public:
  virtual ~DOPlayer() = default;
  // The remote call announcing a shot (MakeFireWord).
  virtual void WeaponsFire(uint16_t fireWord) = 0;
  // The remote call "RMCEStormPulse": the electrical-storm arc to a target.
  virtual void StormPulse(uint32_t targetHandle) = 0;
};

// The fire word: the weapon id in the low 13 bits, bit 13 for a dry shot,
// bit 14 when a target follows, bit 15 for an alternate shot.
uint16_t MakeFireWord(int32_t weaponId, bool alternate, bool dry, bool target);
// Sends the shot on the player's DOPlayer; nothing without one.
void SendWeaponsFire(const PlayerData& data, int32_t weaponId, bool alternate, bool dry, bool target);

}  // namespace game
