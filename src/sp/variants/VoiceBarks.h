// Voice barks: the short lines creatures speak when they perceive, react or
// act. A bark is spoken as a voice line on the creature: the line's name
// (the bark name joined with its suffix, "_r" relaxed or "_a" alert) is
// offered to the creature (message 0x30010), whose script may answer with
// the sound to play and the line's priority; otherwise the sound of the
// line's own name plays. A creature speaks one line at a time (its voice
// line, component 5): a new line starts only when none plays or the playing
// one has a lower priority. Every bark spoken is written to the log.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "world/creatures/Creature.h"

namespace vrk {
class SoundInst;
}

namespace sp {

// The sound-name query (0x30010): the line in, the sound and the priority
// out.
struct BarkSoundQuery {
  static constexpr uint32_t kId = 0x30010;
  static constexpr int32_t kMode = 0;
  vrk::String line;
  vrk::String sound;     // answer
  float priority = 0.0f;  // answer
};

// A creature's voice line (component 5): the playing instance and its
// priority (-1 while idle).
class VoiceLine : public vrk::CreatureComponent {
 public:
  static constexpr int32_t kComponentKey = 5;
  ~VoiceLine() override;
  // Stops the playing line; the priority goes back to -1.
  void Stop();
  bool IsPlaying() const;
  float GetPriority() const { return priority_; }

 private:
  friend class VoiceBarks;
  vrk::SoundInst* instance_ = nullptr;
  float priority_ = -1.0f;
};

class VoiceBarks {
 public:
  // Speaks the bark name followed by the suffix (none for null) on the
  // creature. True when a line started.
  static bool Speak(vrk::Creature* creature, const char* name, const char* suffix);
  // How many barks were spoken since start-up (started or not), for the
  // run's log and its checks.
  static uint32_t GetSpokenCount();
};

}  // namespace sp
