#include "game/player/PlayerStats.h"

#include "game/objects/SendDamage.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

PlayerStats s_stats;

}  // namespace

PlayerStats& GetPlayerStats() { return s_stats; }
void ClearPlayerStats() { s_stats = PlayerStats(); }

int WeaponStatIndex(int32_t weaponId) {
  if (weaponId >= 1 && weaponId <= 8) return weaponId - 1;
  switch (weaponId) {
    case 102: return 8;
    case 105: return 9;
    case 202: return 10;
    default: return -1;
  }
}

void CountKill(bool enemy, bool ally, int32_t weaponId) {
  if (enemy) {
    ++s_stats.enemiesKilled;
  } else if (ally) {
    ++s_stats.alliesKilled;
  }
  if (const int i = WeaponStatIndex(weaponId); i >= 0) ++s_stats.killsByWeapon[i];
}

void CountDeath(int32_t weaponId) {
  if (const int i = WeaponStatIndex(weaponId); i >= 0) ++s_stats.deathsByWeapon[i];
}

void CountShotHit(GameCallback*& reference) {
  if (reference == nullptr) return;
  if (reference->GetWord0() == 0 && vrk::GetPlayerCreature() != nullptr) ++s_stats.shotsThatHit;
  reference->Release();
  reference = nullptr;
}

}  // namespace game
