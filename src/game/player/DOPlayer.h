// The player's networked object (DOPlayer): in a networked session it
// tells the other stations about the player's shots. Outside a session the
// player has none, and every call through SendWeaponsFire does nothing.
#pragma once
#include <cstdint>
#include <vector>

namespace game {

struct PlayerData;

// Where a spang of a shotgun's alternate burst was fixed, as the peers get
// it: the position relative to the creature hit (rounded half away from
// zero), the relative orientation as angles x 256 / 2 pi (rounded, wrapped
// to 8 bits), the networked handle of the creature (0: the world) and the
// placement's node and kind. The session writes it field by field.
struct SpangHit {
  int16_t position[3] = {0, 0, 0};
  int8_t angles[3] = {0, 0, 0};
  uint8_t pad = 0;
  int32_t netHandle = 0;
  int32_t placement[2] = {0, 0};
};

class DOPlayer {
 public:
  virtual ~DOPlayer() = default;
  // The remote call announcing a shot (MakeFireWord).
  virtual void WeaponsFire(uint16_t fireWord) = 0;
  // The remote call "RMCEStormPulse": the electrical-storm arc to a target.
  virtual void StormPulse(uint32_t targetHandle) = 0;
  // The remote call "RMCWeaponsFireWithSpang": the spangs of one alternate
  // shotgun burst (possibly none).
  virtual void WeaponsFireWithSpang(const std::vector<SpangHit>& hits) = 0;
};

// The fire word: the weapon id in the low 13 bits, bit 13 for a dry shot,
// bit 14 when a target follows, bit 15 for an alternate shot.
uint16_t MakeFireWord(int32_t weaponId, bool alternate, bool dry, bool target);
// The networked game's object for the local player (null outside a
// networked game); a player takes it as it starts.
void SetNetworkDOPlayer(DOPlayer* player);
DOPlayer* GetNetworkDOPlayer();
// Sends the shot on the player's DOPlayer; nothing without one.
void SendWeaponsFire(const PlayerData& data, int32_t weaponId, bool alternate, bool dry, bool target);

}  // namespace game
