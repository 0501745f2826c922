// "soundgrouphelper": a behaviour whose only job is to set the volume of
// named sound groups when its creature comes into the world. Its parameters
// (the creature class data) list {group name, volume} entries.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "world/creatures/Behavior.h"

namespace vrk {

// One entry of the parameter block: a null name is skipped, and a volume of
// exactly 1.0 leaves the group alone.
struct SoundGroupVolume {
  console::Ptr32<const char> name;
  float volume = 1.0f;
};
static_assert(sizeof(SoundGroupVolume) == 8, "an entry is a name pointer and a float");

// The parameter block: a count and the entries.
struct SoundGroupHelperParams {
  int32_t count = 0;
  console::Ptr32<const SoundGroupVolume> entries;
};
static_assert(sizeof(SoundGroupHelperParams) == 8, "a block is a count and a pointer");

class SoundGroupHelper : public Behavior {
 public:
  // The sound group parameter that scales a group's volume.
  static constexpr int32_t kVolumeParam = 1;

  // Keeps the block (not owned) and sets each listed group's volume factor
  // through the sound emitter; a group missing from the sound tree is made.
  void Initialise(const void* parameters) override;
  // Swallows the process message; nothing else is handled.
  bool HandleMessage(const CreatureMessage& message) override;

  const SoundGroupHelperParams* GetParams() const { return params_.get(); }

 private:
  console::Ptr32<const SoundGroupHelperParams> params_;
};

// The registry's factory.
Behavior* CreateSoundGroupHelper(Creature* owner);

}  // namespace vrk
