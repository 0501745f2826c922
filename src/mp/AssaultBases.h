// The assault bases on this station while a session runs: the base
// objects learn where a hit the master took goes (the base's creature)
// and who runs the round upkeep; each base's game object holds the map's
// base creature of its team; and the "assaultbase" behaviour's questions
// (registration, health, who masters the base, a hit) are answered here.
// Installed with the networked-object manager.
#pragma once
#include <cstdint>

namespace vrk {
class Creature;
}

namespace AssaultBases {

void Install();
void Remove();

// The behaviour's hooks (game::TeamGame).
bool Register(int32_t team, vrk::Creature* base);
void Unregister(int32_t team, vrk::Creature* base);
int32_t HealthPct(int32_t team);
bool Mastered(int32_t team);
void SetHealthPct(int32_t team, int32_t pct);
// Only the local player's hits count, on the station that dealt them: 1
// when this station masters the base and the local persona may hurt it,
// 2 when the hit went to the master, else 0.
int32_t Hit(int32_t team, vrk::Creature* attacker, uint32_t networkIdentity, float amount);
// The shield of a team's base from the capture points.
int32_t Shield(int32_t team);

// The "assaultpoint" behaviour's hooks.
bool RegisterPoint(uint16_t id, vrk::Creature* point);
void UnregisterPoint(uint16_t id);
bool PointState(uint16_t id, int32_t& owner, bool& blocked);
bool MayCapture(uint16_t id);
void AttemptCapture(uint16_t id);

}  // namespace AssaultBases
