#include "sp/objects/AlertCues.h"

#include <cmath>

#include "console/core/Wire.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AITune.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"

namespace sp {

namespace {

constexpr float kLongestHold = 60.0f;

}  // namespace

AlertCues::AlertCues(vrk::Creature* owner, const uint8_t* bodySection, const char* const (&sounds)[kLevels])
    : owner_(owner != nullptr ? owner->GetWeakRef() : vrk::WeakRef()) {
  for (int i = 0; i < kLevels; ++i) {
    if (sounds[i] != nullptr) levels_[i].sound = vrk::Symbol(sounds[i]);
  }
  if (bodySection != nullptr) {
    const float hold = console::wire::GetF32(bodySection + AIBodyOffset::kCueHold);
    if (std::isfinite(hold) && hold > 0.0f) holdTime_ = std::fmin(hold, kLongestHold);
  }
}

AlertCues::~AlertCues() { Shutdown(); }

void AlertCues::Shutdown() {
  if (sound_ != nullptr) vrk::StopSoundHandle(&sound_);
  sound_ = nullptr;
  soundName_ = vrk::Symbol();
}

void AlertCues::SwitchOn(Level& level) {
  level.on = true;
  level.hold = holdTime_;
  auto* owner = owner_.Get<vrk::Creature>();
  if (owner == nullptr || level.sound.IsEmpty()) return;
  const vrk::Vector4& at = owner->GetPosition();
  AICore::PlaySoundAt(&sound_, &soundName_, level.sound.GetText(), vrk::Vector3(at.x, at.y, at.z));
}

void AlertCues::SetLevel(int level, bool on, bool force) {
  if (level < 1 || level > kLevels) return;
  Level& l = levels_[level - 1];
  if (!on) {
    l.on = false;
    l.hold = 0.0f;
    return;
  }
  if (l.cooldown > 0.0f && !force) return;
  SwitchOn(l);
}

bool AlertCues::TryLevel(int level, float value) {
  if (level < 1 || level > kLevels) return false;
  Level& l = levels_[level - 1];
  if (l.cooldown > 0.0f) return false;
  SwitchOn(l);
  l.cooldown = std::isfinite(value) && value > 0.0f ? std::fmin(value, kLongestHold) : 0.0f;
  return true;
}

void AlertCues::Update(float dt) {
  if (!(dt > 0.0f)) return;
  for (Level& l : levels_) {
    if (l.cooldown > 0.0f) l.cooldown = std::fmax(0.0f, l.cooldown - dt);
    if (!l.on) continue;
    l.hold -= dt;
    if (l.hold <= 0.0f) {
      l.on = false;
      l.hold = 0.0f;
    }
  }
}

bool AlertCues::IsOn(int level) const { return level >= 1 && level <= kLevels && levels_[level - 1].on; }

float AlertCues::GetCooldown(int level) const {
  return level >= 1 && level <= kLevels ? levels_[level - 1].cooldown : 0.0f;
}

}  // namespace sp
