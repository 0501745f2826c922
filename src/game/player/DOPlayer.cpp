#include "game/player/DOPlayer.h"

#include "game/player/PlayerData.h"

namespace game {

namespace {
DOPlayer* g_networkPlayer = nullptr;
}  // namespace

void SetNetworkDOPlayer(DOPlayer* player) { g_networkPlayer = player; }
DOPlayer* GetNetworkDOPlayer() { return g_networkPlayer; }

uint16_t MakeFireWord(int32_t weaponId, bool alternate, bool dry, bool target) {
  uint32_t word = static_cast<uint32_t>(weaponId) & 0x1FFFu;
  if (dry) word |= 1u << 13;
  if (target) word |= 1u << 14;
  if (alternate) word |= 1u << 15;
  return static_cast<uint16_t>(word);
}

void SendWeaponsFire(const PlayerData& data, int32_t weaponId, bool alternate, bool dry, bool target) {
  if (data.doPlayer != nullptr) data.doPlayer->WeaponsFire(MakeFireWord(weaponId, alternate, dry, target));
}

}  // namespace game
