// The player's answer to damage (0x70036): ignored while dead or
// invulnerable; otherwise the hit is recorded (direction, amount, attacker,
// the killer's ids), health falls (never below 0) and a hit that reaches 0
// enters the death state once, with result code 4. Gas and blasts show
// screen effects and the HUD is told where the hit came from.
#pragma once

namespace game {

class PlayerBehavior;
struct DamageInfo;

// Answers handled (true) in every case.
bool HandlePlayerDamage(PlayerBehavior& player, DamageInfo& info);

// The end of tick's upkeep of the damage screen effects (gas, blast): each
// is requested at its weight while its time lasts.
void UpdateDamageScreenEffects(PlayerBehavior& player, float dt);

}  // namespace game
