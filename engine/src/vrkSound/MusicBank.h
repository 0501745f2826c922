// A music bank: a loaded music file, found by name. While it holds its data
// (the file image in EE memory and the sequencer slot it was loaded into) it
// can be played; unloading gives both up, and the bank object itself stays
// until its last reference goes.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/Symbol.h"

namespace vrk {

class MusicBank : public RefObject {
 public:
  static constexpr int32_t kNoSlot = -1;

  // Takes over image (an EE memory block from the default allocator, or
  // null) of size bytes, loaded into slot; enters the bank in the sound
  // manager's map under name.
  MusicBank(const Symbol& name, uint8_t* image, uint32_t size, int32_t slot);
  // Leaves the map and releases the data.
  ~MusicBank() override;

  // Frees the image and forgets the slot.
  void ReleaseData();
  bool IsLoaded() const { return image_ != nullptr || slot_ != kNoSlot; }

  const Symbol& GetName() const { return name_; }
  int32_t GetSlot() const { return slot_; }
  uint32_t GetImageSize() const { return imageSize_; }

 private:
  Symbol name_;
  uint8_t* image_;
  uint32_t imageSize_;
  int32_t slot_;
};

// The loaded music bank of that name, or null.
MusicBank* FindMusicBank(const Symbol& name);
// Releases the bank's data when it holds any; a null bank is ignored.
void UnloadMusicBank(MusicBank* bank);

// The music's master volume (0..1), which the group "music/midi/local"
// sets from its combined volume.
void SetMusicVolume(float volume);
float GetMusicVolume();

}  // namespace vrk
