// The player's statistics of the current match: one static record, cleared
// once at program start, uploaded by the multiplayer code under the keys
// beside the fields.
#pragma once
#include <cstdint>

namespace game {

class GameCallback;

struct PlayerStats {
  static constexpr int kWeaponSlots = 11;
  static constexpr int kBiomodSlots = 5;

  float timeAlive = 0.0f;        // "timeAlive"
  int32_t hitsTaken = 0;         // "numHitsTaken"
  int32_t shotsFired = 0;        // "numShotsFired"
  int32_t shotsThatHit = 0;      // "numShotsThatHit"
  int32_t enemiesKilled = 0;     // "numEnemiesKilled"
  int32_t alliesKilled = 0;      // "numAlliesKilled"
  int32_t unused[2] = {0, 0};
  float timeSinceLastShot = 0.0f;
  int16_t killsByWeapon[kWeaponSlots] = {};   // "killsNumCarbine" ... "killsNumMelee"
  int16_t deathsByWeapon[kWeaponSlots] = {};  // "deathsNumCarbine" ... "deathsNumMelee"
  int16_t biomodUses[kBiomodSlots] = {};      // "numUsesInvisibility" ... "numUsesVision"
};

PlayerStats& GetPlayerStats();
void ClearPlayerStats();
// The entry of a weapon id in the by-weapon tables: 1-8 -> 0-7, 102 -> 8,
// 105 -> 9, 202 (melee) -> 10; -1 for ids that are not counted.
int WeaponStatIndex(int32_t weaponId);
// Enemy flag: an enemy killed; else the ally flag: an ally; then the
// weapon's kill.
void CountKill(bool enemy, bool ally, int32_t weaponId);
void CountDeath(int32_t weaponId);
// The release of a shot's hit reference: a set reference whose callback's
// first word is 0 counts a hit while a local player creature exists; the
// reference is released and cleared.
void CountShotHit(GameCallback*& reference);

}  // namespace game
