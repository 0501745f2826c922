// An AI creature's alert cues: three levels of rising alarm, each with a
// sound the creature's class names. A level switched on plays its sound at
// the creature (one slot for all three, so a new cue replaces the last)
// and stays on for the class's hold time; a level that is tried rather than
// set only comes on when its own cooldown has run out, and the value it is
// tried with becomes its next cooldown.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
class SoundInst;
}

namespace sp {

class AICore;

class AlertCues : public vrk::CategoryAllocated<AlertCues> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr int kLevels = 3;

  // The cues of the owner, with the sounds and hold time of its body
  // section (none: silent cues).
  AlertCues(vrk::Creature* owner, const uint8_t* bodySection, const char* const (&sounds)[kLevels]);
  ~AlertCues();
  AlertCues(const AlertCues&) = delete;
  AlertCues& operator=(const AlertCues&) = delete;

  // Level 1-3 on (its sound plays) or off; force switches on through a
  // running cooldown.
  void SetLevel(int level, bool on, bool force);
  // Switches the level on when its cooldown has run out; value seconds is
  // its next cooldown. True when it switched on.
  bool TryLevel(int level, float value);
  // Counts the hold times and cooldowns down; a level whose hold has run
  // out goes off.
  void Update(float dt);
  bool IsOn(int level) const;
  float GetCooldown(int level) const;
  // Stops the cue sound.
  void Shutdown();

 private:
  struct Level {
    bool on = false;
    float hold = 0.0f;
    float cooldown = 0.0f;
    vrk::Symbol sound;
  };
  void SwitchOn(Level& level);

  vrk::WeakRef owner_;
  Level levels_[kLevels];
  float holdTime_ = 2.0f;
  vrk::SoundInst* sound_ = nullptr;
  vrk::Symbol soundName_;
};

}  // namespace sp
