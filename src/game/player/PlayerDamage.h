// The player's answer to damage (0x70036): ignored while dead or
// invulnerable; otherwise the hit is recorded (direction, amount, attacker,
// the killer's ids), health falls (never below 0) and a hit that reaches 0
// enters the death state once, with result code 4.
#pragma once

namespace game {

class PlayerBehavior;
struct DamageInfo;

// Answers handled (true) in every case.
bool HandlePlayerDamage(PlayerBehavior& player, DamageInfo& info);

}  // namespace game
