// What the core does with a hit: the friendly-fire test, the damage with
// the armour table and the sneak factors, the loss of health (or of the
// EMP reserve) with its bark, and, when health is gone, the name of the
// death animation chosen by stance, head shot and side of the hit. Barks
// are spoken through the world's voice-bark service with the alert state's
// suffix.
#include <cmath>

#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "game/core/ArmorDatabase.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIUtilities.h"
#include "sp/variants/VoiceBarks.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr int32_t kEmp = 7;
constexpr int32_t kDrain = 9;
constexpr int32_t kHeadShot = 1;
constexpr int32_t kArmour15 = 15;

// The ten names, made once.
const vrk::Symbol& DeathName(int i) {
  static const char* const kNames[] = {"death_head_fall_backward", "death_head_fall_forward",
                                       "death_fall_backward",      "death_fall_forward",
                                       "death_kneel_head_backward", "death_kneel_head_forward",
                                       "death_kneel_backward",     "death_kneel_forward",
                                       "dormant_disable",          "dormant_disable"};
  static const vrk::Symbol names[] = {vrk::Symbol(kNames[0]), vrk::Symbol(kNames[1]), vrk::Symbol(kNames[2]),
                                      vrk::Symbol(kNames[3]), vrk::Symbol(kNames[4]), vrk::Symbol(kNames[5]),
                                      vrk::Symbol(kNames[6]), vrk::Symbol(kNames[7]), vrk::Symbol(kNames[8]),
                                      vrk::Symbol(kNames[9])};
  return names[i];
}

}  // namespace

vrk::Symbol AICore::ChooseDeathAnimation(const AICore& core, int32_t, bool fromFront, int32_t deathParameter) {
  if (core.aiState == kAIDormant) return DeathName(8);
  if (core.aiState == kAIDisabled) return DeathName(9);
  const bool head = deathParameter == kHeadShot;
  switch (core.stance) {
    case 0:
      return DeathName(head ? (fromFront ? 0 : 1) : (fromFront ? 2 : 3));
    case 1:
    case 2:
      return DeathName(head ? (fromFront ? 4 : 5) : (fromFront ? 6 : 7));
    default:
      return DeathName(2);
  }
}

bool AICore::HitCounts(vrk::Creature* attacker) const {
  if (attacker == nullptr) return true;
  game::ItemKindQuery side;
  if (!game::SendGameMessage(attacker, side)) return true;
  const int32_t answer = side.kind;
  return !(game::DamageKindMatches(answer, this->side) && answer != 0 && answer != 13);
}

float AICore::ComputeDamage(const game::DamageInfo& hit, int32_t armour, bool sneak) const {
  const float multiplier = ArmorDatabase::GetDamageMultiplier(ArmorDatabase::Get(), armour, hit.type);
  float factor = 1.0f;
  if (sneak && (hit.type == 1 || hit.type == 2 || hit.type == 6)) {
    if (const uint8_t* section = Section(1)) {
      const uint32_t at = GetTarget() != nullptr ? AIHitOffset::kSneakAware : AIHitOffset::kSneakUnaware;
      const float f = console::wire::GetF32(section + at);
      factor = std::isfinite(f) && f >= 0.0f ? f : 1.0f;
    }
  }
  const float damage = hit.amount * multiplier * factor;
  return std::isfinite(damage) ? damage : 0.0f;
}

int32_t AICore::DamageReaction(float damage, int32_t damageType, vrk::Creature*) {
  if (damageType == kEmp) {
    if (pools[2] > 0.0f && pools[3] > 0.0f) {
      pools[3] -= damage;
      if (pools[3] <= 0.0f) {
        pools[3] = 0.0f;
        Bark("disable", false);
      } else {
        Bark("emp", false);
      }
      empClock = 0.0f;
      for (int level = 1; level <= 3; ++level) SetAlertCue(level, false, false);
    }
    return 0;
  }
  pools[1] -= damage;
  if (damageType != kDrain && pools[1] > 0.0f) Bark("gethit", false);
  return 0;
}

void AICore::ApplyHit(game::DamageInfo& hit) {
  vrk::Creature* attacker = game::HandleCreature(hit.attacker);
  if (!HitCounts(attacker)) return;
  const int32_t armour = (aiFlags & kAIFlagArmour15) != 0 ? kArmour15 : armourKind;
  const float damage = ComputeDamage(hit, armour, false);
  DamageReaction(damage, hit.type, attacker);
  vrk::Creature* c = owner.get();
  if (pools[1] <= 0.0f && c != nullptr) {
    vrk::Vector3 forward(1.0f, 0.0f, 0.0f);
    vrk::Vector3::RotateZ(forward, c->GetOrientation().z);
    const vrk::Vector3 at = PositionOf(c);
    const float dot = forward.x * (hit.hitPosition.x - at.x) + forward.y * (hit.hitPosition.y - at.y) +
                      forward.z * (hit.hitPosition.z - at.z);
    deathAnimation = vrk::String(ChooseDeathAnimation(*this, hit.type, dot > 0.0f, hit.hitPart));
    if (!(killer == hit.attacker)) killer = hit.attacker;
    hit.result = game::DamageInfo::kResultKilledTarget;
  } else {
    hit.result = game::DamageInfo::kResultTaken;
  }
}

void AICore::Bark(const char* name, bool withSuffix) {
  const char* suffix = withSuffix ? (alertState == 0 ? "_r" : "_a") : nullptr;
  VoiceBarks::Speak(owner.get(), name, suffix);
}

void AICore::HitLaunch(const vrk::Vector3& hitPosition) {
  // The launch a hit gives the body: away from the hit, upwards.
  vrk::Creature* c = owner.get();
  if (c == nullptr) return;
  const vrk::Vector3 at = PositionOf(c);
  vrk::Vector3 away(at.x - hitPosition.x, at.y - hitPosition.y, 0.0f);
  const float length = std::sqrt(away.x * away.x + away.y * away.y);
  if (length > 0.0f) away = vrk::Vector3(away.x / length, away.y / length, 0.0f);
  launchVector = vrk::Vector3(away.x, away.y, 1.0f);
}

}  // namespace sp
