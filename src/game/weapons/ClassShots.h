// Steps the gun classes share for their own instant-hit shots (the ones
// that do not go through Weapon::Fire): the body and model animation, the
// rumble, the counted instant hit and the report of the shot.
#pragma once
#include <cstdint>

#include "game/weapons/Weapon.h"

namespace game {

// "shoot" on the body's layer 1; the first-person model's hold flags
// cleared and "fire" played on it.
void PlayClassShotAnimations(vrk::Creature* owner, PlayerData& pd);
// Plays a named rumble effect on controller 0; nothing for none.
void PlayWeaponRumble(const char* name);
// One instant hit that counts for the statistics: the hit counter callback,
// the first-person model ignored, one more shot fired.
void FireCountedInstantHit(vrk::Creature* owner, PlayerData& pd, Weapon& weapon, const WeaponRecord& rec,
                           const ShotAim& aim);
// After a class's own shot: the biomods and statistics are told, and the
// shot goes to the peers as a primary shot.
void ReportClassShot(PlayerData& pd, const PlayerTune* tune, int32_t weaponId);
// A new hit-counting callback for the weapon id (one reference, the
// caller's).
GameCallback* NewShotHitCallback(int32_t weaponId);

}  // namespace game
